#include <cstdlib>
#include <vector>

#include "core/frame/trace.h"
#include "core/keys/certificate.h"
#include "core/keys/generate_once.h"
#include "core/keys/keys.h"
#include "core/keys/provider_session.h"
#include "core/keys/request_signature.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "provider/signature_identifiers.h"
#include "provider/vexa_oids.h"
#include "provider/vxs.h"

namespace {

constexpr uint32_t kSmallestKeyBits = 1024;
// The usage word recorded with a new pair, and with the extra usage bit.
constexpr uint32_t kKeyPairUsage = 0x5500D4;
constexpr uint32_t kKeyPairUsageExtended = 0x15500D4;

// The identifier the provider signs a certificate under: 4, 8, 16 or 32,
// or a scheme of another key kind. Certificates always carry the PKCS#1
// identifiers, so the standard-ids bit has no effect here. Null when the
// type is not one a certificate is made with.
const krynt::provider::SignatureIdentifier *CertificateSignature(uint32_t signatureAlgorithm) {
  const uint32_t type = krynt::keys::SignatureType(signatureAlgorithm);
  if (type == KRYN_SIG_ALG_MD2_RSA || type == KRYN_SIG_ALG_MD5_RSA || type == KRYN_SIG_ALG_DSA_SHA1 ||
      type == KRYN_SIG_ALG_DSA_SHA256)
    return nullptr;
  return krynt::provider::SignatureIdentifierForType(type);
}

// The provider's key algorithm and size for a new pair; false when the
// library does not make that kind or size. RSA as always (1024 bits and
// up); EC: keyBits 256, 384 or 521 names the curve; Ed25519 and Ed448: 0
// or their size.
struct NewKey {
  const unsigned char *oid;
  uint32_t bits;
};
int32_t KeyForCreation(uint32_t keyAlgorithm, uint32_t keyBits, NewKey *out) {
  static const unsigned char kEc[] = VEXA_OID_BYTES_EC_PUBLIC_KEY;
  static const unsigned char kEd25519[] = VEXA_OID_BYTES_ED25519;
  static const unsigned char kEd448[] = VEXA_OID_BYTES_ED448;
  switch (keyAlgorithm) {
    case KRYN_KEY_ALG_RSA:
      *out = {VEXA_OID_RSA, keyBits};
      return keyBits < kSmallestKeyBits ? KRYN_E_KEY_SIZE : 0;
    case KRYN_KEY_ALG_EC:
      *out = {kEc, keyBits};
      return keyBits == 256 || keyBits == 384 || keyBits == 521 ? 0 : KRYN_E_KEY_SIZE;
    case KRYN_KEY_ALG_ED25519:
      *out = {kEd25519, 256};
      return keyBits == 0 || keyBits == 256 ? 0 : KRYN_E_KEY_SIZE;
    case KRYN_KEY_ALG_ED448:
      *out = {kEd448, 456};
      return keyBits == 0 || keyBits == 456 ? 0 : KRYN_E_KEY_SIZE;
    default: return keyBits < kSmallestKeyBits ? KRYN_E_KEY_SIZE : KRYN_E_UNSUPPORTED_ALGORITHM;
  }
}

}  // namespace

int32_t CERTIFICATE::CreateCertificate(uint32_t keyAlgorithm, uint32_t keyBits, const unicode *subjectName,
                                       uint32_t signatureAlgorithm, uint32_t createFlags, int64_t notBefore,
                                       int64_t notAfter, uint32_t reserved, uint32_t keyFlags,
                                       const KRYN_ASN1_Extensions *extensions) {
  KTRACE("Entering CreateCertificate\n");
  FreePrivateKey();
  FreeCertificate();
  FreeCSR();

  int32_t rc = 0;
  std::vector<unsigned char> subject;
  krynt::keys::ProviderSession session;
  unsigned char *public_key = nullptr;
  uint32_t public_key_len = 0;
  unsigned char *validity = nullptr;
  uint32_t validity_len = 0;

  // Each step runs only while every earlier one succeeded.
  do {
    NewKey new_key{};
    const int32_t key_rc = KeyForCreation(keyAlgorithm, keyBits, &new_key);
    // An RSA size too small is refused first, as always.
    if (key_rc == KRYN_E_KEY_SIZE) {
      rc = KRYN_E_KEY_SIZE;
      break;
    }
    if ((createFlags & (KRYN_CREATE_REQUEST | KRYN_CREATE_CERTIFICATE)) == 0 || reserved != 0) {
      rc = KRYN_E_NOT_SUPPORTED;
      break;
    }
    if ((rc = krynt::keys::EncodeSubject(subjectName, &subject)) != 0) break;
    if ((rc = session.Open()) != 0) break;
    if (key_rc != 0) {
      rc = key_rc;
      break;
    }

    const VEXA_ALGORITHM rsa{new_key.oid, nullptr, 0};
    const VEXA_ATTRIBUTE pair_template[3] = {
        {VEXA_ATTR_USAGE, nullptr, 0, (keyFlags & KRYN_KEY_FLAG_EXTENDED_USAGE) ? kKeyPairUsageExtended : kKeyPairUsage},
        {VEXA_ATTR_KEY_BITS, nullptr, 0, new_key.bits},
        krynt::keys::BytesEntry(VEXA_ATTR_SUBJECT, subject),
    };
    unsigned char flag = 0;
    VEXA_HANDLE public_handle = VEXA_NO_HANDLE, private_handle = VEXA_NO_HANDLE;
    rc = VXS_GenerateKeyPair(session.context(), &rsa, pair_template, 3, &flag, &public_handle, &private_handle, 0);
    if (rc != 0) {
      KTRACE("Error %d creating Key Pair \n", rc);
      break;
    }
    if (flag != 0) {
      VXS_DestroyObject(session.context(), public_handle);
      VXS_DestroyObject(session.context(), private_handle);
      rc = KRYN_E_KEY_SIZE;
      break;
    }

    rc = getKeyPair(session.context(), public_handle, private_handle, &public_key, &public_key_len,
                    &mWrappedPrivateKey.data, &mWrappedPrivateKey.length);
    if (rc != 0) {
      KTRACE("CreateCertificate: Could not get the wrapped Private Key(%d)\n", rc);
      break;
    }

    if ((createFlags & KRYN_CREATE_CERTIFICATE) != 0) {
      if ((rc = PKI_EncodeValidityUTC(notBefore, notAfter, &validity, &validity_len)) != 0) break;
      const krynt::provider::SignatureIdentifier *signature_id = CertificateSignature(signatureAlgorithm);
      if (signature_id == nullptr) {
        rc = KRYN_E_UNSUPPORTED_ALGORITHM;
        break;
      }
      std::vector<VEXA_ATTRIBUTE> tmpl = {krynt::keys::BytesEntry(VEXA_ATTR_SUBJECT, subject),
                                          {VEXA_ATTR_VALIDITY, validity, validity_len, 0}};
      if ((rc = krynt::keys::AppendExtensions(extensions, &tmpl)) != 0) break;

      krynt::provider::SignatureDescriptor descriptor;
      krynt::provider::DescribeSignature(*signature_id, &descriptor);
      const VEXA_ALGORITHM &signature = descriptor.algorithm;
      const uint32_t count = static_cast<uint32_t>(tmpl.size());
      uint64_t estimate = krynt::keys::kCertificateOverhead + public_key_len;
      for (const VEXA_ATTRIBUTE &a : tmpl) estimate += a.length;
      int attempt = 0;
      rc = krynt::keys::GenerateOnce(
          estimate,
          [&](unsigned char *out, uint32_t *length) {
            return VXS_GenerateCertificate(session.context(), &signature, private_handle, VEXA_NO_HANDLE,
                                           public_handle, tmpl.data(), count, out, length);
          },
          &mCertificate, &attempt);
      if (rc != 0) {
        if (attempt == 1) KTRACE("CreateCertificate: VXS_GenerateCertificate #3 (%d)\n", rc);
        else if (attempt == 2) KTRACE("CreateCertificate: VXS_GenerateCertificate #4 (%d)\n", rc);
        else KTRACE("CreateCertificate: Unable to allocate memory for certificate 2\n");
        break;
      }
    }

    if ((createFlags & KRYN_CREATE_REQUEST) != 0) {
      rc = CreateCSR(session.context(), signatureAlgorithm, public_key, public_key_len, private_handle,
                     subject.data(), static_cast<uint32_t>(subject.size()), &mCSR.data, &mCSR.length);
      if (rc != 0) {
        KTRACE("CreateCertificate: Unable to create CSR (%d)\n", rc);
        break;
      }
    }
  } while (false);

  std::free(public_key);
  std::free(validity);
  KTRACE("Exiting CreateCertificate with ccode %d \n", rc);
  return rc;
}
