// The key cache's exchange with PKCS#12.
#include "core/store/key_cache.h"

#include <cstdlib>
#include <vector>

#include "core/decode/cx509.h"
#include "core/decode/cx509_list.h"
#include "core/keys/keys.h"
#include "core/keys/secret.h"
#include "core/store/pkcs12.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "provider/vxs.h"

// Defined here and not in the header, where PKCS12 is only declared: destroying the unique_ptr
// needs the complete type.
KeyCache::KeyCache() = default;
KeyCache::~KeyCache() = default;

namespace {

// A provider context for one call, destroyed with every object made in it.
struct Session {
  VEXA_HANDLE context = VEXA_NO_HANDLE;
  // Runs on every return of the calling method, so the early returns need no cleanup of their own.
  // If no context was created the handle is still VEXA_NO_HANDLE and nothing is destroyed.
  ~Session() {
    if (context != VEXA_NO_HANDLE) VXS_DestroyContext(context);
  }
};

// Wrapped keys of more than this many bytes are not imported.
constexpr uint32_t kWrappedKeyCapacity = 16384;

}  // namespace

int32_t KeyCache::ExportToPKCS12(uint32_t flags, const unicode *name, const char *path, const unicode *password,
                                 const unsigned char **pfx, uint32_t *pfxLength) {
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  Session session;
  if (const int32_t rc = VXS_CreateContext(0, &session.context); rc != 0) return rc;
  // Ends the previous export before the new object is built. A PFX pointer given out by that
  // export is dead from here on, even if this call fails later.
  pkcs12.reset();
  pkcs12 = std::make_unique<PKCS12>(session.context, password);

  // A successful read replaces the text held in pem, so the export covers what the file holds and
  // not elements added to the cache earlier.
  if (const int32_t rc = pem.read(flags, name, path, nullptr); rc != 0) return rc;

  CX509List certificates, trusted;
  VEXA_HANDLE key = VEXA_NO_HANDLE;
  // Sorts the elements into plain certificates, trusted certificates and a single key. The list
  // has no count here: KRYN_E_NOT_FOUND is the normal end, and any other error stops the export.
  for (uint32_t i = 0;; ++i) {
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    const int32_t rc = pem.elementInfo(i, &type, &data, &length, nullptr);
    if (rc == KRYN_E_NOT_FOUND) break;  // past the last element
    if (rc != 0) return rc;
    switch (type) {
      case KRYN_PEM_CERTIFICATE:
        if (const int32_t r = certificates.Modify(data, length, KRYN_CERTLIST_ADD, nullptr); r != 0) return r;
        break;
      case KRYN_PEM_TRUSTED_CERTIFICATE:
        if (const int32_t r = trusted.Modify(data, length, KRYN_CERTLIST_ADD, nullptr); r != 0) return r;
        break;
      case KRYN_PEM_WRAPPED_KEY:
        // A PFX is built around one key, so a second wrapped key is refused rather than one of
        // them being picked.
        if (key != VEXA_NO_HANDLE) return KRYN_E_MULTIPLE_KEYS;
        if (const int32_t r = rynt_UnwrapVexaKey(session.context, length, data, &key); r != 0) return r;
        break;
      default: break;
    }
  }
  if (key == VEXA_NO_HANDLE) return KRYN_E_KEY_NOT_FOUND;
  if (certificates.Count() == 0) return KRYN_E_CERT_NOT_FOUND;

  // The first trusted certificate under which the list sorts is the root.
  std::vector<unsigned char> root;
  bool sorted = false;
  // Tries each trusted certificate in turn: it is added to the list, the list is sorted, and a
  // sort that succeeds makes it the root. A trusted certificate that cannot be read is skipped.
  for (uint32_t t = 0; t < trusted.Count() && !sorted; ++t) {
    const unsigned char *der = nullptr;
    uint32_t der_length = 0;
    if (trusted.GetCertInfo(t, &der, &der_length) != 0) continue;
    if (certificates.Modify(der, der_length, KRYN_CERTLIST_ADD | KRYN_CERTLIST_SORT, nullptr) == 0) {
      sorted = true;
      root.assign(der, der + der_length);
    }
    // Removed after a success as well as a failure. After a failure the next candidate must not
    // meet this one in the list; after a success the root is handed to AddKey on its own and must
    // not be counted in the chain too.
    certificates.Modify(der, der_length, KRYN_CERTLIST_REMOVE, nullptr);
  }
  // Without trusted certificates the list must sort by itself, and root stays empty. If there were
  // some but none fitted, this is not tried and the export ends with KRYN_E_CHAIN_ORDER.
  if (trusted.Count() == 0) sorted = certificates.Modify(nullptr, 0, KRYN_CERTLIST_SORT, nullptr) == 0;
  if (!sorted) return KRYN_E_CHAIN_ORDER;

  const unsigned char *own = nullptr;
  uint32_t own_length = 0;
  // Entry 0 of the sorted list is taken as the key's own certificate; the rest form the chain.
  if (const int32_t rc = certificates.GetCertInfo(0, &own, &own_length); rc != 0) return rc;
  CX509 decoded;
  if (const int32_t rc = decoded.Decode(own, own_length); rc != 0) return rc;
  // The key must be the certificate's, as import requires: a PFX pairing
  // it with another certificate is never written.
  if (const int32_t rc = pkcs12->CheckKeyMatchesCertificate(key, own, own_length); rc != 0) return rc;
  static const unicode kNoName[] = {'?', 0};
  const unicode *friendly = decoded.GetSubjectName();
  if (friendly == nullptr || friendly[0] == 0) friendly = kNoName;

  std::vector<unsigned char> chain;
  // The chain is passed as DER certificates laid end to end, with only their number beside it.
  // With three certificates in the list, entries 1 and 2 go into chain and the count passed is 2.
  for (uint32_t i = 1; i < certificates.Count(); ++i) {
    const unsigned char *der = nullptr;
    uint32_t der_length = 0;
    if (const int32_t rc = certificates.GetCertInfo(i, &der, &der_length); rc != 0) return rc;
    chain.insert(chain.end(), der, der + der_length);
  }
  if (const int32_t rc = pkcs12->AddKey(friendly, key, root.empty() ? nullptr : root.data(), own,
                                        chain.empty() ? nullptr : chain.data(), certificates.Count() - 1);
      rc != 0)
    return rc;
  if (const int32_t rc = pkcs12->MakePFX(); rc != 0) return rc;
  // The object stays only for its bytes: the password goes now.
  pkcs12->DropPassword();
  // The caller gets a pointer into the object kept in pkcs12, not a copy, so it must be used
  // before the next export or the end of the cache.
  if (pfx != nullptr) *pfx = pkcs12->ReadPFX();
  if (pfxLength != nullptr) *pfxLength = pkcs12->PFXSize();
  return 0;
}

int32_t KeyCache::AddPKCS12Elements(const unicode *password, const unsigned char *pfx, uint32_t length,
                                    uint32_t *count) {
  if (count != nullptr) *count = 0;
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  Session session;
  if (const int32_t rc = VXS_CreateContext(0, &session.context); rc != 0) return rc;
  PKCS12 reader(session.context, password);
  if (const int32_t rc = reader.DecodePFX(pfx, length); rc != 0) return rc;
  reader.DropPassword();

  uint32_t added = 0;
  struct Count {
    uint32_t &added;
    uint32_t *out;
    // Reports the number added on every return below, failures included, since elements already
    // added stay in the list. If the key and its certificate went in and the first chain entry
    // fails, *count is 2.
    ~Count() {
      if (out != nullptr) *out = added;
    }
  } report{added, count};

  if (reader.GetPrivateKeyHandle() != VEXA_NO_HANDLE) {
    krynt::keys::SecretBuffer wrapped;
    if (!wrapped.Allocate(kWrappedKeyCapacity)) return KRYN_E_NO_MEMORY;
    // Holds the buffer's capacity going into the wrap call and is used as the wrapped key's length
    // afterwards.
    uint32_t wrapped_length = kWrappedKeyCapacity;
    if (const int32_t rc = rynt_WrapVexaKey(session.context, reader.GetPrivateKeyHandle(), &wrapped_length,
                                            wrapped.data());
        rc != 0)
      return rc;
    if (const int32_t rc = pem.encodeAndAdd(KRYN_PEM_WRAPPED_KEY, wrapped.data(), wrapped_length); rc != 0)
      return rc;
    ++added;
  }
  bool certificate_added = false;
  if (reader.GetCertificate() != nullptr) {
    if (const int32_t rc = pem.encodeAndAdd(KRYN_PEM_CERTIFICATE, reader.GetCertificate(),
                                            reader.GetCertificateLength());
        rc != 0)
      return rc;
    ++added;
    certificate_added = true;
  }
  const uint32_t chain = reader.GetCertificateChainCount();
  for (uint32_t i = 0; i < chain; ++i) {
    // The last chain entry is stored as trusted, the others as plain certificates: of three,
    // entries 0 and 1 are plain and 2 is trusted. A chain of one is trusted.
    const uint32_t type = i + 1 == chain ? KRYN_PEM_TRUSTED_CERTIFICATE : KRYN_PEM_CERTIFICATE;
    if (const int32_t rc = pem.encodeAndAdd(type, reader.GetIndexedChain(i), reader.GetIndexedChainLengths()[i]);
        rc != 0)
      return rc;
    ++added;
    certificate_added = true;
  }
  // These count as added but leave certificate_added alone, so they do not hold back the fallback
  // below.
  for (const PKCS12::Bytes &der : reader.UnpairedCertificates()) {
    if (const int32_t rc = pem.encodeAndAdd(KRYN_PEM_CERTIFICATE, der.data(), static_cast<uint32_t>(der.size()));
        rc != 0)
      return rc;
    ++added;
  }
  // Used only when the PFX gave neither a certificate for the key nor a chain.
  if (!certificate_added && reader.GetssCertificate() != nullptr) {
    if (const int32_t rc = pem.encodeAndAdd(KRYN_PEM_CERTIFICATE, reader.GetssCertificate(),
                                            reader.GetssCertificateLength());
        rc != 0)
      return rc;
    ++added;
  }
  return 0;
}
