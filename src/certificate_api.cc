// Exported calls of the certificate family: a CERTIFICATE behind a handle of
// the process-wide table; the signing calls take their key and CA
// certificate from a key cache. Nothing thrown inside leaves the call.
#include <deque>
#include <vector>

#include "core/handles/handle_table.h"
#include "core/keys/certificate.h"
#include "core/frame/trace.h"
#include "core/keys/secret.h"
#include "core/store/dpem.h"
#include "core/store/key_cache.h"
#include "core/text/unicode.h"
#include "krynt_certificate.h"
#include "krynt_errors.h"
#include "provider/vxs.h"
#include "src/context.h"

namespace {

using krynt::handles::Kind;

template <typename Body>
int32_t WithBuilder(uint32_t handle, Body &&body) noexcept {
  // The certificate handle alone is resolved here. Calls that also take a cache handle resolve
  // that one inside their body, so a bad certificate handle gives KRYN_E_BAD_HANDLE and a bad
  // cache handle gives KRYN_E_BAD_PARAMETER.
  return krynt::api::WithContext<CERTIFICATE>(Kind::kCertificate, handle, body);
}

// The info rule: a requested pointer or length that is absent is an error.
int32_t Info(const unsigned char *data, uint32_t length, uint32_t *out_length, const unsigned char **out_data) {
  // The pointer is stored even when it is null, so the caller does not keep a stale one. The early
  // return then leaves `*out_length` as it was.
  if (out_data != nullptr) {
    *out_data = data;
    if (data == nullptr) return KRYN_E_NOT_PRESENT;
  }
  // A caller that asks only for the length gets 0 stored together with KRYN_E_NOT_PRESENT. With
  // both outputs null nothing is tested and the result is 0.
  if (out_length != nullptr) {
    *out_length = length;
    if (length == 0) return KRYN_E_NOT_PRESENT;
  }
  return 0;
}

// The encode rule: outputs are written only on success. The member runs
// before this is called (its results are read here, after it).
int32_t Encoded(int32_t rc, const unsigned char *data, uint32_t length, uint32_t *out_length,
                const unsigned char **out_data) {
  // Returning before either output is touched keeps whatever the caller had in them when encoding
  // fails.
  if (rc != 0) return rc;
  if (out_data != nullptr) *out_data = data;
  if (out_length != nullptr) *out_length = length;
  return 0;
}

// What a call that walks a cache takes from its caller. Each look-up of
// the walk reuses (and may move) the cache's buffers, so an input that
// points into them (an element the caller has just read from the same
// cache) is copied before the walk begins; copies are wiped when the call
// ends. Inputs elsewhere are used in place.
class WalkInputs {
 public:
  // Only a reference is kept, so the cache must outlive this object. It must be built before the
  // first look-up, while the caller's pointers into the cache still refer to the intended octets.
  explicit WalkInputs(const KeyCache &cache) : cache_(cache) {}
  ~WalkInputs() {
    // The octets are cleared before the vectors release their memory, since an element copied out
    // of a key cache may be key material.
    for (std::vector<unsigned char> &c : copies_) krynt::keys::Wipe(c.data(), c.size());
  }
  // Pointers handed out refer to storage of this very object, and the nodes in `nodes_` link to
  // each other by address. A member-wise copy would hold nodes that still point into the original.
  WalkInputs(const WalkInputs &) = delete;
  WalkInputs &operator=(const WalkInputs &) = delete;

  // The result is borrowed either way, from the caller or from `copies_`, so it must not be used
  // after this object is destroyed.
  const unsigned char *Bytes(const unsigned char *p, uint32_t n) {
    if (!cache_.pem.holds(p, n)) return p;
    return Copy(p, n);
  }
  const unicode *Text(const unicode *s) {
    // Only the first unit is tested, because the length of the string is unknown until it has been
    // scanned.
    if (s == nullptr || !cache_.pem.holds(s, sizeof(unicode))) return s;
    // The terminator is copied too: a name of 5 units takes 6 * sizeof(unicode) octets.
    const std::size_t units = SEC_unilen(s) + 1;
    return reinterpret_cast<const unicode *>(Copy(reinterpret_cast<const unsigned char *>(s), units * sizeof(unicode)));
  }
  // A list any of whose nodes or values lie in the cache is copied whole
  // (as far as the signer reads: one node past its limit).
  const KRYN_ASN1_Extensions *Extensions(const KRYN_ASN1_Extensions *list) {
    // The first pass only counts the nodes and looks for one that touches the cache; the second
    // copies. One aliased node or value is enough to copy the whole list, since the links between
    // nodes have to be rewritten anyway.
    bool aliased = false;
    std::size_t n = 0;
    // The bound also ends a list that loops back on itself: `n` runs from 0 to 257, so at most 258
    // nodes are visited.
    for (const KRYN_ASN1_Extensions *e = list; e != nullptr && n <= kMaxListNodes; e = e->next, ++n)
      aliased = aliased || cache_.pem.holds(e, sizeof *e) || cache_.pem.holds(e->data, e->length);
    if (!aliased) return list;
    // Sized once, before the addresses of nodes are taken below; growing the vector later would
    // move them and break the links. For the same reason a second call that copies would
    // invalidate the list returned by the first.
    nodes_.resize(n);
    std::size_t i = 0;
    for (const KRYN_ASN1_Extensions *e = list; i < n; e = e->next, ++i) {
      nodes_[i] = *e;
      if (e->data != nullptr) nodes_[i].data = Copy(e->data, e->length);
      // The copied link still leads to the caller's next node and is redirected to the copy. With
      // three nodes, 0 leads to 1, 1 to 2, and 2 gets null; the last copied node ends the list
      // even if the original continued.
      nodes_[i].next = i + 1 < n ? &nodes_[i + 1] : nullptr;
    }
    return nodes_.empty() ? nullptr : nodes_.data();
  }

 private:
  static constexpr std::size_t kMaxListNodes = 257;
  unsigned char *Copy(const unsigned char *p, std::size_t n) {
    copies_.emplace_back(p, p + n);
    return copies_.back().data();
  }
  const KeyCache &cache_;
  // A deque leaves existing elements where they are when one is added at the end, so pointers
  // returned by earlier calls of Copy stay valid while further inputs are copied.
  std::deque<std::vector<unsigned char>> copies_;
  std::vector<KRYN_ASN1_Extensions> nodes_;
};

// Walks every element of the cache until `visit` says it is done; an
// element that cannot be read is skipped with a trace line, never taken
// for the end of the list.
template <typename Visit>
void WalkCache(KeyCache &cache, Visit &&visit) {
  // The count is read once, so `visit` must not add or remove elements.
  const uint32_t count = cache.pem.elementCount();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    // Each call may overwrite the octets that the previous one returned. A visitor that lets the
    // walk continue must copy what it wants to keep.
    if (const int32_t rc = cache.pem.elementInfo(i, &type, &data, &length, nullptr); rc != 0) {
      KTRACE("key cache: element %u skipped, it cannot be read (%d)\n", i, static_cast<int>(rc));
      continue;
    }
    // Stopping here means that no further look-up follows, so `data` of the last visited element
    // is still intact when the walk returns. FirstWrappedKey depends on this.
    if (visit(type, data, length)) return;
  }
}

}  // namespace

namespace {

// The CA signing of both exported calls; `signatureAlgorithm` 0 is the CA
// key's own scheme.
int32_t SignRequestAsCa(uint32_t handle, uint32_t cache, uint32_t flags, uint32_t signatureAlgorithm,
                        const unsigned char *request, uint32_t requestLength, const unicode *subjectName,
                        int64_t notBefore, int64_t notAfter, const KRYN_ASN1_Extensions *extensions) {
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  return WithBuilder(handle, [&](CERTIFICATE &c) -> int32_t {
    KeyCache *keys = krynt::handles::Get<KeyCache>(cache, Kind::kKeyCache);
    if (keys == nullptr) return KRYN_E_BAD_PARAMETER;
    // Declared before the walk and destroyed after SignCertificate returns, so the copies live as
    // long as the signer can read them. The three parameters are captured by reference and from
    // here on name either the caller's memory or these copies.
    WalkInputs inputs(*keys);
    request = inputs.Bytes(request, requestLength);
    subjectName = inputs.Text(subjectName);
    extensions = inputs.Extensions(extensions);
    // A request in PEM is decoded first; anything else is taken as DER.
    DPEM pem;
    // Declared outside the `if` because `request` points into it until the signing call.
    std::vector<unsigned char> der;
    const unsigned char *decoded = nullptr;
    uint32_t decoded_length = 0;
    // A failed parse is not an error: the octets stay as they are and the signer gets them as DER.
    // Only the block at index 0 is used. A null request skips the step and is passed on as null.
    if (request != nullptr &&
        pem.parsePEM(0, request, requestLength, nullptr, &decoded, &decoded_length, nullptr) == 0) {
      der.assign(decoded, decoded + decoded_length);
      request = der.data();
      requestLength = decoded_length;
    }
    // The key is copied out of the cache because finding the certificate may take more look-ups,
    // which reuse the buffer it was read from. The same holds for the certificate when the key
    // comes later.
    krynt::keys::SecretBuffer key;
    std::vector<unsigned char> certificate;
    int32_t rc = 0;
    WalkCache(*keys, [&](uint32_t type, const unsigned char *data, uint32_t length) {
      // The first key is kept, while a certificate replaces an earlier one until the walk stops
      // with both in hand. For the order certificate A, certificate B, key K, certificate C the
      // pair is K with B, and C is not read. For K, A, B it is K with A.
      if (type == KRYN_PEM_CERTIFICATE) {
        certificate.assign(data, data + length);
      } else if (type == KRYN_PEM_WRAPPED_KEY && key.data() == nullptr) {
        if (!key.Allocate(length)) {
          // Returning true only ends the walk; the failure itself travels in `rc`, which must be
          // tested before the checks for a missing key or certificate.
          rc = KRYN_E_NO_MEMORY;
          return true;
        }
        std::copy(data, data + length, key.data());
      }
      return key.data() != nullptr && !certificate.empty();
    });
    if (rc != 0) return rc;
    // The key is checked first, so a cache holding neither reports KRYN_E_NO_MATCHING_KEY.
    if (key.data() == nullptr) return KRYN_E_NO_MATCHING_KEY;
    if (certificate.empty()) return KRYN_E_CERT_NOT_FOUND;
    return c.SignCertificate(flags, key.data(), static_cast<uint32_t>(key.size()), certificate.data(),
                             static_cast<uint32_t>(certificate.size()), request, requestLength, subjectName,
                             notBefore, notAfter, extensions, signatureAlgorithm);
  });
}

// The cache's first wrapped key; false when it holds none.
bool FirstWrappedKey(KeyCache &keys, const unsigned char **out_key, uint32_t *out_length) {
  *out_key = nullptr;
  // The key is not copied: the result points into the cache's buffer and is good only until the
  // next look-up in that cache. When no key is found, `*out_length` is not written.
  WalkCache(keys, [&](uint32_t type, const unsigned char *element, uint32_t length) {
    if (type != KRYN_PEM_WRAPPED_KEY) return false;
    *out_key = element;
    *out_length = length;
    return true;
  });
  return *out_key != nullptr;
}

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_CertificateCreateContext(uint32_t *handle) {
  return krynt::api::CreateContext<CERTIFICATE>(Kind::kCertificate, handle);
}

KRYNT_API void KRYNT_CertificateFreeContext(uint32_t handle) { krynt::api::FreeContext(Kind::kCertificate, handle); }

KRYNT_API int32_t KRYNT_CertificateCreate(uint32_t handle, uint32_t keyAlgorithm, uint32_t keyBits,
                                          const unicode *subjectName, uint32_t signatureAlgorithm,
                                          uint32_t createFlags, int64_t notBefore, int64_t notAfter,
                                          uint32_t reserved, uint32_t keyFlags,
                                          const KRYN_ASN1_Extensions *extensions) {
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  return WithBuilder(handle, [&](CERTIFICATE &c) {
    return c.CreateCertificate(keyAlgorithm, keyBits, subjectName, signatureAlgorithm, createFlags, notBefore,
                               notAfter, reserved, keyFlags, extensions);
  });
}

KRYNT_API int32_t KRYNT_CertificateSignCertificate(uint32_t handle, uint32_t cache, uint32_t flags,
                                                   const unsigned char *request, uint32_t requestLength,
                                                   const unicode *subjectName, int64_t notBefore, int64_t notAfter,
                                                   const KRYN_ASN1_Extensions *extensions) {
  // The 0 asks for the scheme of the CA key itself.
  return SignRequestAsCa(handle, cache, flags, 0, request, requestLength, subjectName, notBefore, notAfter,
                         extensions);
}

KRYNT_API int32_t KRYNT_CertificateSignCertificateWithAlgorithm(uint32_t handle, uint32_t cache,
                                                                uint32_t signatureAlgorithm, uint32_t flags,
                                                                const unsigned char *request, uint32_t requestLength,
                                                                const unicode *subjectName, int64_t notBefore,
                                                                int64_t notAfter,
                                                                const KRYN_ASN1_Extensions *extensions) {
  // SignRequestAsCa reads 0 as "the key's own scheme", so a caller that must name an algorithm is
  // refused here instead of silently getting that default.
  if (signatureAlgorithm == 0) return KRYN_E_UNSUPPORTED_ALGORITHM;
  return SignRequestAsCa(handle, cache, flags, signatureAlgorithm, request, requestLength, subjectName, notBefore,
                         notAfter, extensions);
}

KRYNT_API int32_t KRYNT_CertificateCreateRequest(uint32_t handle, uint32_t cache, const unicode *subjectName,
                                                 uint32_t signatureAlgorithm, uint32_t flags) {
  // These arguments are tested before the provider is opened, so a bad call is reported without
  // depending on the provider.
  if (flags != 0 || subjectName == nullptr) return KRYN_E_BAD_PARAMETER;
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  return WithBuilder(handle, [&](CERTIFICATE &c) -> int32_t {
    KeyCache *keys = krynt::handles::Get<KeyCache>(cache, Kind::kKeyCache);
    if (keys == nullptr) return KRYN_E_BAD_PARAMETER;
    const unsigned char *key = nullptr;
    uint32_t key_length = 0;
    // The key is used straight from the cache's buffer. That holds as long as no other look-up in
    // this cache is placed between this line and CreateRequestForKey.
    if (!FirstWrappedKey(*keys, &key, &key_length)) return KRYN_E_NO_MATCHING_KEY;
    return c.CreateRequestForKey(key, key_length, subjectName, signatureAlgorithm);
  });
}

KRYNT_API int32_t KRYNT_CertificateSignData(uint32_t handle, uint32_t cache, uint32_t signatureAlgorithm,
                                            const unsigned char *data, uint32_t dataLength,
                                            const unsigned char **signature, uint32_t *signatureLength) {
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  return WithBuilder(handle, [&](CERTIFICATE &c) -> int32_t {
    KeyCache *keys = krynt::handles::Get<KeyCache>(cache, Kind::kKeyCache);
    if (keys == nullptr) return KRYN_E_BAD_PARAMETER;
    WalkInputs inputs(*keys);
    // The data may be an element just read from this cache. It must be copied before
    // FirstWrappedKey walks the cache, or the signature could cover the octets of another element.
    data = inputs.Bytes(data, dataLength);
    const unsigned char *key = nullptr;
    uint32_t key_length = 0;
    if (!FirstWrappedKey(*keys, &key, &key_length)) return KRYN_E_NO_MATCHING_KEY;
    unsigned char *out = nullptr;
    uint32_t out_length = 0;
    const int32_t rc = c.SignData(key, key_length, signatureAlgorithm, data, dataLength, &out, &out_length);
    // On failure both outputs keep their previous values. Either may be null when the caller does
    // not want it.
    if (rc == 0) {
      if (signature != nullptr) *signature = out;
      if (signatureLength != nullptr) *signatureLength = out_length;
    }
    return rc;
  });
}

KRYNT_API int32_t KRYNT_CertificateWrappedPriavateKeyInfo(uint32_t handle, uint32_t *length,
                                                          const unsigned char **data) {
  return WithBuilder(handle, [&](CERTIFICATE &c) {
    // Nothing is computed here, so the provider is not opened. A null key or a size of 0 is turned
    // into KRYN_E_NOT_PRESENT by Info, for the outputs requested.
    return Info(c.WrappedPrivateKey(), c.WrappedPrivateKeySize(), length, data);
  });
}

KRYNT_API int32_t KRYNT_CertificateCertificateInfo(uint32_t handle, uint32_t *length, const unsigned char **data) {
  return WithBuilder(handle, [&](CERTIFICATE &c) { return Info(c.Certificate(), c.CertificateSize(), length, data); });
}

KRYNT_API int32_t KRYNT_CertificateCSRInfo(uint32_t handle, uint32_t *length, const unsigned char **data) {
  return WithBuilder(handle, [&](CERTIFICATE &c) { return Info(c.CSR(), c.CSRSize(), length, data); });
}

KRYNT_API int32_t KRYNT_CertificateConvertKeyFormat(uint32_t handle, uint32_t fromForm, uint32_t toForm,
                                                    const unsigned char *key, uint32_t keyLength,
                                                    const unsigned char **result, uint32_t *resultLength) {
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  return WithBuilder(handle, [&](CERTIFICATE &c) -> int32_t {
    // Checked inside the body, so a provider failure or a bad handle is reported before a missing
    // key.
    if (key == nullptr || keyLength == 0) return KRYN_E_BAD_PARAMETER;
    unsigned char *out = nullptr;
    uint32_t out_length = 0;
    const int32_t rc = c.ConvertKeyFormat(fromForm, toForm, key, keyLength, &out, &out_length);
    if (rc == 0) {
      if (result != nullptr) *result = out;
      if (resultLength != nullptr) *resultLength = out_length;
    }
    return rc;
  });
}

KRYNT_API int32_t KRYNT_CertificateEncodeKeyUsageExtension(uint32_t handle, uint32_t keyUsage, uint32_t flags,
                                                           uint32_t *length, const unsigned char **data) {
  return WithBuilder(handle, [&](CERTIFICATE &c) {
    // Only the low 16 bits are used and higher ones are dropped without an error: 0x10006 is
    // encoded as 0x0006. The encoder runs in its own statement because the getters below must read
    // its result, and the order in which arguments of one call are evaluated is not fixed.
    const int32_t rc = c.EncodeKeyUsage(static_cast<uint16_t>(keyUsage & 0xFFFF), flags);
    return Encoded(rc, c.EncodedKeyUsageExtension(), c.EncodedKeyUsageExtensionSize(), length, data);
  });
}

KRYNT_API int32_t KRYNT_CertificateEncodeExtendedKeyUsageExtension(uint32_t handle, uint32_t usages, uint32_t flags,
                                                                   uint32_t *length, const unsigned char **data) {
  return WithBuilder(handle, [&](CERTIFICATE &c) {
    const int32_t rc = c.EncodeExtendedKeyUsage(usages, flags);
    return Encoded(rc, c.EncodedExtendedKeyUsageExtension(), c.EncodedExtendedKeyUsageExtensionSize(), length, data);
  });
}

KRYNT_API int32_t KRYNT_CertificateEncodeBasicConstraintsExtension(uint32_t handle, uint32_t cA, uint32_t pathLength,
                                                                   uint32_t flags, uint32_t *length,
                                                                   const unsigned char **data) {
  return WithBuilder(handle, [&](CERTIFICATE &c) {
    // `cA` and `pathLength` go to the encoder unchecked; a refusal comes back through `rc`, and
    // Encoded then leaves the outputs alone.
    const int32_t rc = c.EncodeBasicConstraints(cA, pathLength, flags);
    return Encoded(rc, c.EncodedBasicConstraintsExtension(), c.EncodedBasicConstraintsExtensionSize(), length, data);
  });
}

KRYNT_API int32_t KRYNT_CertificateEncodeSubjectAltNamesExtension(uint32_t handle, const KRYN_ExtAltNames *names,
                                                                  uint32_t flags, uint32_t *length,
                                                                  const unsigned char **data) {
  return WithBuilder(handle, [&](CERTIFICATE &c) {
    const int32_t rc = c.EncodeSubjectAltNames(names, flags);
    return Encoded(rc, c.EncodedSubjectAltNamesExtension(), c.EncodedSubjectAltNamesExtensionSize(), length, data);
  });
}

}  // extern "C"
