// The exported CRL-cache calls: contexts, admitting fetched CRLs, and the
// revocation check of one certificate against a cached CRL.
#include <memory>
#include <new>

#include "core/crlcache/cache_table.h"
#include "core/crlcache/crl_cache.h"
#include "core/decode/cx509.h"
#include "core/status/recording.h"
#include "krynt_crlcache.h"
#include "krynt_errors.h"
#include "provider/vxs.h"

namespace {

// A share of the cache of `context`, kept for the call (the context may be
// freed meanwhile); the process-wide one is made on first use.
std::shared_ptr<VERIFY_CRL_CACHE> CacheOf(int32_t context) {
  std::shared_ptr<VERIFY_CRL_CACHE> cache = krynt::crlcache::HoldCRLCache(context);
  // Only context 0 is created on demand. Any other number that finds no cache stays null, which
  // the callers turn into KRYN_E_BAD_HANDLE. The second hold is needed because the create call
  // hands nothing back here.
  if (cache == nullptr && context == 0) {
    krynt::crlcache::createGlobalCRLCache();
    cache = krynt::crlcache::HoldCRLCache(0);
  }
  return cache;
}

// True only when the getter reports the constraints as present and points to a nonzero CA byte.
// All three locals start empty, so a certificate without the extension counts as no CA. The path
// length is fetched because the getter takes it, but it plays no part in the answer.
bool IsCA(CX509 &x) {
  const unsigned char *ca = nullptr;
  const uint32_t *path = nullptr;
  uint32_t present = 0;
  x.GetBasicConstraintsInfo(&ca, &path, &present);
  return present != 0 && ca != nullptr && *ca != 0;
}

}  // namespace

KRYNT_API int32_t KRYNT_CreateCRLCacheContext(int32_t *context) {
  try {
    return krynt::crlcache::CreateCRLCacheContext(context);
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
}

// There is no return value to carry a code, so an exception ends here silently.
KRYNT_API void KRYNT_FreeCRLCacheContext(int32_t context) {
  try {
    krynt::crlcache::FreeCRLCacheContext(context);
  } catch (...) {
  }
}

KRYNT_API int32_t KRYNT_AddCRLsToCache(int32_t context, crl_List *list, const unsigned char *issuerCert,
                                       uint32_t issuerCertLen, const unsigned char *subjectCert,
                                       uint32_t subjectCertLen, KRYNT_ENHANCED_VERIFY_OPTIONS *options,
                                       uint32_t *invalidityReason) {
  // Cleared before the checks, so an early failure leaves 0 here. A reason is stored only when
  // addCRL itself returns a nonzero code.
  if (invalidityReason != nullptr) *invalidityReason = 0;
  if (list == nullptr) return KRYN_E_BAD_PARAMETER;
  // A null list was turned away first because there is nothing to release. From here on, each
  // early return frees the list, so the caller must not use it after such a failure.
  if (issuerCert == nullptr || subjectCert == nullptr || invalidityReason == nullptr || list->name[0] == 0 ||
      !krynt::crlcache::NameFits(list->name)) {
    krynt::crlcache::FreeCacheEntry(list);
    return KRYN_E_BAD_PARAMETER;
  }
  KRYN_ERROR *errors = nullptr;
  try {
    const std::shared_ptr<VERIFY_CRL_CACHE> cache = CacheOf(context);
    if (cache == nullptr) {
      krynt::crlcache::FreeCacheEntry(list);
      return KRYN_E_BAD_HANDLE;
    }
    CX509 subject;
    if (const int32_t rc = subject.Decode(subjectCert, subjectCertLen); rc != 0) {
      krynt::crlcache::FreeCacheEntry(list);
      return rc;
    }
    // CRL signatures are checked through the provider.
    if (const int32_t rc = VXS_InitIfClosed(); rc != 0) {
      krynt::crlcache::FreeCacheEntry(list);
      return rc;
    }
    // From this call on the list is addCRL's concern: it is not freed here afterwards, whatever
    // the code.
    const int32_t rc = cache->addCRL(&errors, list, issuerCert, issuerCertLen, &subject, options);
    // The reason is read before the recorded errors are released on the next line. A failure that
    // recorded nothing is reported as KRYN_REASON_CRL_NOT_FOUND.
    if (rc != 0) *invalidityReason = errors != nullptr ? errors->reason : KRYN_REASON_CRL_NOT_FOUND;
    krynt::crlcache::FreePendingErrors(&errors);
    return rc;
  } catch (...) {
    // `errors` is declared outside the try block so that this handler can still release what was
    // recorded before the throw.
    krynt::crlcache::FreePendingErrors(&errors);
    return KRYN_E_NO_MEMORY;
  }
}

KRYNT_API int32_t KRYNT_CheckCertificateWithCRLCache(int32_t context, const unicode *name, KRYN_CertChain *node,
                                                     const unsigned char *issuerCert, uint32_t issuerCertLen,
                                                     KRYNT_ENHANCED_VERIFY_OPTIONS *options) {
  if (name == nullptr || node == nullptr || node->cert == nullptr || issuerCert == nullptr ||
      !krynt::crlcache::NameFits(name))
    return KRYN_E_BAD_PARAMETER;
  try {
    const std::shared_ptr<VERIFY_CRL_CACHE> cache = CacheOf(context);
    if (cache == nullptr) return KRYN_E_BAD_HANDLE;
    CX509 subject;
    if (const int32_t rc = subject.Decode(node->cert, node->certLen); rc != 0) return rc;
    // The node's count restarts only once the certificate has decoded. An earlier failure leaves
    // the old count in place.
    node->numErrors = 0;
    krynt::verify::Outcome outcome;
    // The CA flag and serial number come from the decoded subject, which therefore has to live
    // until the call returns. `outcome` is local and dropped, so the caller learns the result from
    // the return code and from the node.
    return cache->checkCertificate(&outcome, node, name, IsCA(subject), issuerCert, issuerCertLen,
                                   subject.GetSerialNumber(), subject.GetSerialNumberLen(), options);
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
}
