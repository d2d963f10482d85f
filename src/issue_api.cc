// Exported calls of the issuing family: an IssueContext behind a handle; the
// CA's wrapped key and certificate come from a key cache as the certificate
// signing calls take them. Nothing thrown inside leaves the call.
#include <algorithm>
#include <span>
#include <vector>

#include "core/handles/handle_table.h"
#include "core/issue/issue_context.h"
#include "core/issue/issue_crl.h"
#include "core/keys/secret.h"
#include "core/store/key_cache.h"
#include "krynt_cache.h"
#include "krynt_errors.h"
#include "krynt_issue.h"
#include "provider/vxs.h"
#include "src/context.h"

namespace {

using krynt::handles::Kind;
using krynt::issue::IssueContext;

// Fixes the handle kind and context type together, so the calls below cannot pair one with the
// wrong other. Being noexcept, it would end the process if anything were thrown past WithContext.
template <typename Body>
int32_t WithIssuer(uint32_t handle, Body &&body) noexcept {
  return krynt::api::WithContext<IssueContext>(Kind::kIssue, handle, body);
}

// The cache's first wrapped key and the last certificate before it is
// complete (the certificate-signing calls' choice).
struct CaFromCache {
  // A null key pointer and an empty certificate both mean "not found yet"; ReadCa tests exactly
  // these to decide when to stop and which code to return.
  krynt::keys::SecretBuffer key;
  std::vector<unsigned char> certificate;
};

// Walks the cache in order and stops as soon as it holds both parts. With certificate A,
// certificate B, key 1, certificate C it returns key 1 with B: B replaced A, and the walk ended at
// key 1 before reaching C. With key 1, key 2, certificate A it returns key 1 with A. `out` must
// start empty, since its contents steer the walk.
int32_t ReadCa(uint32_t cache, CaFromCache *out) {
  KeyCache *keys = krynt::handles::Get<KeyCache>(cache, Kind::kKeyCache);
  if (keys == nullptr) return KRYN_E_BAD_PARAMETER;
  for (uint32_t i = 0;; ++i) {
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    const int32_t rc = keys->pem.elementInfo(i, &type, &data, &length, nullptr);
    // The loop has no bound of its own; this code marks the end of the cache. Any other failure
    // skips just that element.
    if (rc == KRYN_E_NOT_FOUND) break;
    if (rc != 0) continue;
    if (type == KRYN_PEM_CERTIFICATE) {
      out->certificate.assign(data, data + length);
    } else if (type == KRYN_PEM_WRAPPED_KEY && out->key.data() == nullptr) {
      if (!out->key.Allocate(length)) return KRYN_E_NO_MEMORY;
      std::copy(data, data + length, out->key.data());
    }
    if (out->key.data() != nullptr && !out->certificate.empty()) break;
  }
  // The key is tested first, so a cache with neither part reports the missing key.
  if (out->key.data() == nullptr) return KRYN_E_NO_MATCHING_KEY;
  if (out->certificate.empty()) return KRYN_E_CERT_NOT_FOUND;
  return 0;
}

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_IssueCreateContext(uint32_t *handle) {
  return krynt::api::CreateContext<IssueContext>(Kind::kIssue, handle);
}

KRYNT_API void KRYNT_IssueFreeContext(uint32_t handle) { krynt::api::FreeContext(Kind::kIssue, handle); }

KRYNT_API int32_t KRYNT_IssueCRL(uint32_t handle, uint32_t cache, const KRYN_CRLIssueOptions *options,
                                 const KRYN_CRLEntry *entries, uint32_t count, uint32_t *badEntry) {
  // The provider is opened before the handle is looked up, so a provider failure is returned even
  // when the handle is bad.
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  return WithIssuer(handle, [&](IssueContext &c) -> int32_t {
    // The old result goes before any check, so after a failed call KRYNT_IssueResult cannot return
    // an earlier CRL. Pointers it handed out before become invalid here.
    c.result.clear();
    c.result.shrink_to_fit();
    if (options == nullptr || options->size != sizeof(KRYN_CRLIssueOptions)) return KRYN_E_BAD_PARAMETER;
    // No entries at all is allowed: a null pointer passes as long as the count is 0.
    if (entries == nullptr && count != 0) return KRYN_E_BAD_PARAMETER;
    CaFromCache ca;
    if (const int32_t rc = ReadCa(cache, &ca); rc != 0) return rc;
    // The material is built from the key's pointer and size, so `ca` has to stay in scope until
    // IssueCrl returns.
    krynt::issue::CaMaterial material{{ca.key.data(), ca.key.size()}, ca.certificate};
    return krynt::issue::IssueCrl(*options, {entries, count}, material, &c.result, badEntry);
  });
}

KRYNT_API int32_t KRYNT_IssueResult(uint32_t handle, const unsigned char **data, uint32_t *length) {
  return WithIssuer(handle, [&](IssueContext &c) -> int32_t {
    if (data == nullptr || length == nullptr) return KRYN_E_BAD_PARAMETER;
    *data = nullptr;
    *length = 0;
    // An empty result means that nothing was issued or the last attempt failed; the outputs are
    // then null and 0. Otherwise the pointer refers to the context's own buffer: the caller must
    // not free it, and must copy it before issuing again or freeing the context.
    if (c.result.empty()) return KRYN_E_NOT_PRESENT;
    *data = c.result.data();
    *length = static_cast<uint32_t>(c.result.size());
    return 0;
  });
}

KRYNT_API int32_t KRYNT_IssueOCSPSource(uint32_t handle, uint32_t caCache, const unsigned char *crl,
                                        uint32_t crlLength, const KRYN_OCSPStatus *statuses, uint32_t count,
                                        uint32_t *badEntry) {
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  return WithIssuer(handle, [&](IssueContext &c) -> int32_t {
    // The CRL pointer and length must agree: null with 0 means no CRL is given, while null with 20
    // or a pointer with 0 is refused.
    if ((crl == nullptr) != (crlLength == 0) || (statuses == nullptr && count != 0)) return KRYN_E_BAD_PARAMETER;
    CaFromCache ca;
    if (const int32_t rc = ReadCa(caCache, &ca); rc != 0) return rc;
    uint32_t unused = 0;
    const krynt::issue::CaMaterial material{{ca.key.data(), ca.key.size()}, ca.certificate};
    // SetSource is given a place for the bad entry even when the caller passed none. The context's
    // result is not touched, so an earlier one can still be read.
    return c.ocsp.SetSource(material, {crl, crlLength}, {statuses, count}, badEntry != nullptr ? badEntry : &unused);
  });
}

KRYNT_API int32_t KRYNT_IssueOCSPResponse(uint32_t handle, uint32_t responderCache,
                                          const KRYN_OCSPRespondOptions *options, const unsigned char *request,
                                          uint32_t requestLength, uint32_t *responseStatus) {
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  return WithIssuer(handle, [&](IssueContext &c) -> int32_t {
    c.result.clear();
    if (options == nullptr || options->size != sizeof(KRYN_OCSPRespondOptions) || responseStatus == nullptr ||
        (request == nullptr && requestLength != 0))
      return KRYN_E_BAD_PARAMETER;
    CaFromCache responder;
    // A cache of 0 means no separate responder: ReadCa is skipped, the material below stays empty
    // and Respond gets null in its place.
    if (responderCache != 0) {
      if (const int32_t rc = ReadCa(responderCache, &responder); rc != 0) return rc;
    }
    const krynt::issue::CaMaterial material{{responder.key.data(), responder.key.size()}, responder.certificate};
    return c.ocsp.Respond(responderCache != 0 ? &material : nullptr, *options, {request, requestLength}, &c.result,
                          responseStatus);
  });
}

KRYNT_API int32_t KRYNT_IssueOCSPError(uint32_t handle, uint32_t responseStatus) {
  return WithIssuer(handle, [&](IssueContext &c) -> int32_t {
    c.result.clear();
    // A successful status needs a response body, and 4 is unassigned in OCSP, so neither can stand
    // as an error reply. Such replies are unsigned, which is why this call does not open the
    // provider.
    if (responseStatus == KRYN_OCSP_SUCCESSFUL || responseStatus == 4 || responseStatus > KRYN_OCSP_UNAUTHORIZED)
      return KRYN_E_BAD_PARAMETER;
    c.result = krynt::issue::OcspErrorResponse(responseStatus);
    return 0;
  });
}

}  // extern "C"
