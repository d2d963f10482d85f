// Exported calls of the certificate family: a CERTIFICATE behind a handle of
// the process-wide table; the signing calls take their key and CA
// certificate from a key cache. Nothing thrown inside leaves the call.
#include <vector>

#include "core/handles/handle_table.h"
#include "core/keys/certificate.h"
#include "core/keys/secret.h"
#include "core/store/dpem.h"
#include "core/store/key_cache.h"
#include "krynt_certificate.h"
#include "krynt_errors.h"
#include "provider/vxs.h"
#include "src/context.h"

namespace {

using krynt::handles::Kind;

template <typename Body>
int32_t WithBuilder(uint32_t handle, Body &&body) noexcept {
  return krynt::api::WithContext<CERTIFICATE>(Kind::kCertificate, handle, body);
}

// The info rule: a requested pointer or length that is absent is an error.
int32_t Info(const unsigned char *data, uint32_t length, uint32_t *out_length, const unsigned char **out_data) {
  if (out_data != nullptr) {
    *out_data = data;
    if (data == nullptr) return KRYN_E_NOT_PRESENT;
  }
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
  if (rc != 0) return rc;
  if (out_data != nullptr) *out_data = data;
  if (out_length != nullptr) *out_length = length;
  return 0;
}

// Walks the cache's elements until `done` says so or they run out; other
// look-up failures skip the element.
template <typename Visit>
void WalkCache(KeyCache &cache, Visit &&visit) {
  for (uint32_t i = 0;; ++i) {
    uint32_t type = 0, length = 0;
    const unsigned char *data = nullptr;
    const int32_t rc = cache.pem.elementInfo(i, &type, &data, &length, nullptr);
    if (rc == KRYN_E_NOT_FOUND) return;
    if (rc != 0) continue;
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
    // A request in PEM is decoded first; anything else is taken as DER.
    DPEM pem;
    std::vector<unsigned char> der;
    const unsigned char *decoded = nullptr;
    uint32_t decoded_length = 0;
    if (request != nullptr &&
        pem.parsePEM(0, request, requestLength, nullptr, &decoded, &decoded_length, nullptr) == 0) {
      der.assign(decoded, decoded + decoded_length);
      request = der.data();
      requestLength = decoded_length;
    }
    krynt::keys::SecretBuffer key;
    std::vector<unsigned char> certificate;
    int32_t rc = 0;
    WalkCache(*keys, [&](uint32_t type, const unsigned char *data, uint32_t length) {
      if (type == KRYN_PEM_CERTIFICATE) {
        certificate.assign(data, data + length);
      } else if (type == KRYN_PEM_WRAPPED_KEY && key.data() == nullptr) {
        if (!key.Allocate(length)) {
          rc = KRYN_E_NO_MEMORY;
          return true;
        }
        std::copy(data, data + length, key.data());
      }
      return key.data() != nullptr && !certificate.empty();
    });
    if (rc != 0) return rc;
    if (key.data() == nullptr) return KRYN_E_NO_MATCHING_KEY;
    if (certificate.empty()) return KRYN_E_CERT_NOT_FOUND;
    return c.SignCertificate(flags, key.data(), static_cast<uint32_t>(key.size()), certificate.data(),
                             static_cast<uint32_t>(certificate.size()), request, requestLength, subjectName,
                             notBefore, notAfter, extensions, signatureAlgorithm);
  });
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
  return SignRequestAsCa(handle, cache, flags, 0, request, requestLength, subjectName, notBefore, notAfter,
                         extensions);
}

KRYNT_API int32_t KRYNT_CertificateSignCertificateWithAlgorithm(uint32_t handle, uint32_t cache,
                                                                uint32_t signatureAlgorithm, uint32_t flags,
                                                                const unsigned char *request, uint32_t requestLength,
                                                                const unicode *subjectName, int64_t notBefore,
                                                                int64_t notAfter,
                                                                const KRYN_ASN1_Extensions *extensions) {
  if (signatureAlgorithm == 0) return KRYN_E_UNSUPPORTED_ALGORITHM;
  return SignRequestAsCa(handle, cache, flags, signatureAlgorithm, request, requestLength, subjectName, notBefore,
                         notAfter, extensions);
}

KRYNT_API int32_t KRYNT_CertificateSignData(uint32_t handle, uint32_t cache, uint32_t signatureAlgorithm,
                                            const unsigned char *data, uint32_t dataLength,
                                            const unsigned char **signature, uint32_t *signatureLength) {
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  return WithBuilder(handle, [&](CERTIFICATE &c) -> int32_t {
    KeyCache *keys = krynt::handles::Get<KeyCache>(cache, Kind::kKeyCache);
    if (keys == nullptr) return KRYN_E_BAD_PARAMETER;
    const unsigned char *key = nullptr;
    uint32_t key_length = 0;
    WalkCache(*keys, [&](uint32_t type, const unsigned char *element, uint32_t length) {
      if (type != KRYN_PEM_WRAPPED_KEY) return false;
      key = element;
      key_length = length;
      return true;
    });
    if (key == nullptr) return KRYN_E_NO_MATCHING_KEY;
    unsigned char *out = nullptr;
    uint32_t out_length = 0;
    const int32_t rc = c.SignData(key, key_length, signatureAlgorithm, data, dataLength, &out, &out_length);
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
