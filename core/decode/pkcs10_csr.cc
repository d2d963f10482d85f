#include "core/decode/pkcs10_csr.h"

#include "asn1/dasn1.h"
#include "core/decode/der.h"
#include "core/decode/public_key.h"
#include "core/decode/sig_alg.h"
#include "krynt_errors.h"
#include "krynt_x509.h"

namespace {

constexpr int32_t R = DASN1_REQUIRED;
constexpr int32_t O = DASN1_OPTIONAL;
constexpr int32_t E = DASN1_END;

// CertificationRequest ::= SEQUENCE { certificationRequestInfo ANY,
//   signatureAlgorithm AlgorithmIdentifier, signature BIT STRING }
// The algorithm is kept whole, so that its identifier is read at its real
// length by the AlgorithmIdentifier reader (which also checks its SEQUENCE
// tag) whatever length form the encoder chose.
constexpr DASN1_fieldSpec kCertRequestField[] = {{0, 0x00, R}, {1, 0x00, R}, {2, 0x03, R}, {0, 0x30, E}};

// CertificationRequestInfo ::= SEQUENCE { version INTEGER, subject Name,
//   subjectPKInfo SubjectPublicKeyInfo, attributes [0] IMPLICIT SET OF Attribute }
// The attributes are checked to be Attributes but their values are not read;
// requests that leave the (required) field out are accepted.
constexpr DASN1_fieldSpec kCertRequestInfoField[] = {
    {0, 0x02, R}, {1, 0x00, R}, {2, 0x00, R}, {3, 0xA0, O}, {0, 0x30, E}};

// Attribute ::= SEQUENCE { type OBJECT IDENTIFIER, values SET OF ANY }
constexpr DASN1_fieldSpec kAttributeField[] = {{0, 0x00, R}, {1, 0x31, R}, {0, 0x30, E}};

enum RequestPart { kInfo, kSignatureAlgorithm, kSignature, kRequestParts };
enum InfoPart { kVersion, kSubject, kSubjectPKInfo, kAttributes, kInfoParts };

// The contents of the attributes field: Attribute SEQUENCEs, each an OID and
// a SET, and nothing else. Their values are not read.
bool AttributesWellFormed(const DASN1_entryBlock &attributes) {
  const unsigned char *p = attributes.data;
  std::size_t left = attributes.length;
  while (left != 0 && !krynt::decode::AtEndOfContents(p, left)) {
    const std::size_t n = DASN1_lengthBER(p, left);
    DASN1_entryBlock parts[2] = {};
    if (n == 0 || DASN1_decodePtrLen(p, n, parts, kAttributeField) != 0 || parts[0].length == 0 ||
        parts[0].data[0] != 0x06)
      return false;
    p += n;
    left -= n;
  }
  return true;
}

}  // namespace

void PKCS10CSR::Clear() {
  mVersion = 0;
  mSubject[0] = 0;
  mKeyAlgorithmType = 0;
  mKeyAlgorithmOID[0] = 0;
  mModulus = nullptr;
  mModulusLen = 0;
  mExponent = nullptr;
  mExponentLen = 0;
  mKeySize = 0;
  mKeyCurve = 0;
  mKeyPoint = nullptr;
  mKeyPointLen = 0;
  mSignatureAlgorithmType = KRYN_SIG_ALG_UNKNOWN;
  mSignatureAlgorithmOID[0] = 0;
  mInfo = {};
  mSignatureAlgorithm = {};
  mSignature = {};
  mAttributes = {};
  mHasAttributes = false;
  mSubjectElement = {};
  mPublicKeyElement = {};
}

int32_t PKCS10CSR::DecodeCSR(const unsigned char *data, std::size_t length) {
  if (data == nullptr) return KRYN_E_NO_DATA;
  // Nothing of an earlier request survives, so no member points into a
  // buffer the caller may have released.
  Clear();

  DASN1_entryBlock request[kRequestParts] = {};
  if (DASN1_decodePtrLen(data, length, request, kCertRequestField) != 0) return KRYN_E_DECODE;

  // Signature algorithm first: a request outside the RSA table is refused
  // before its contents are read.
  DASN1_entryBlock oid;
  if (krynt::decode::ReadAlgorithmOID(request[kSignatureAlgorithm].data, request[kSignatureAlgorithm].length,
                                      &oid) != 0)
    return KRYN_E_DECODE;
  int32_t rc = krynt::decode::ReadOIDText(oid.data, oid.length, mSignatureAlgorithmOID, kOIDUnits);
  if (rc != 0) return rc;
  mSignatureAlgorithmType =
      krynt::decode::SignatureAlgorithmTypeOf(request[kSignatureAlgorithm].data, request[kSignatureAlgorithm].length);
  if (mSignatureAlgorithmType == KRYN_SIG_ALG_UNKNOWN) return KRYN_E_UNSUPPORTED_ALGORITHM;

  DASN1_entryBlock info[kInfoParts] = {};
  if (DASN1_decodePtrLen(request[kInfo].data, request[kInfo].length, info, kCertRequestInfoField) != 0 ||
      !AttributesWellFormed(info[kAttributes]))
    return KRYN_E_DECODE;
  mInfo = request[kInfo];
  mSignatureAlgorithm = request[kSignatureAlgorithm];
  mSignature = request[kSignature];
  mAttributes = info[kAttributes];
  mHasAttributes = info[kAttributes].data != nullptr;
  mSubjectElement = info[kSubject];
  mPublicKeyElement = info[kSubjectPKInfo];
  // The version is its first contents octet; an empty INTEGER has none.
  const DASN1_entryBlock &version = info[kVersion];
  if (version.length == 0 || version.length > kMaxVersionOctets) return KRYN_E_DECODE;
  mVersion = version.data[0];

  const DASN1_entryBlock &subject = info[kSubject];
  if (subject.length == 0 || subject.data[0] != 0x30 ||
      PKI_DecodeCertNames(subject.data, subject.length, mSubject, kNameUnits, nullptr) != 0) {
    mSubject[0] = 0;
    return KRYN_E_DECODE;
  }

  krynt::decode::PublicKey key;
  rc = krynt::decode::ReadPublicKey(info[kSubjectPKInfo].data, info[kSubjectPKInfo].length, &key,
                                    mKeyAlgorithmOID, kOIDUnits);
  if (rc != 0) return rc;
  if (!key.is_rsa) {
    // EC (P-256, P-384, P-521) and EdDSA keys that are well formed; no others.
    const bool ec = key.kind == KRYN_KEY_ALG_EC &&
                    (key.curve == KRYN_CURVE_P256 || key.curve == KRYN_CURVE_P384 || key.curve == KRYN_CURVE_P521);
    const bool ed = key.kind == KRYN_KEY_ALG_ED25519 || key.kind == KRYN_KEY_ALG_ED448;
    if ((!ec && !ed) || key.point.data == nullptr) return KRYN_E_UNSUPPORTED_ALGORITHM;
    mKeyAlgorithmType = key.kind;
    mKeyCurve = key.curve;
    mKeyPoint = key.point.data;
    mKeyPointLen = key.point.length;
    mKeySize = key.key_size;
    return 0;
  }
  mKeyAlgorithmType = kKeyAlgorithmRSA;
  mModulus = key.modulus.data;
  mModulusLen = key.modulus.length;
  mExponent = key.exponent.data;
  mExponentLen = key.exponent.length;
  mKeySize = key.key_size;
  return 0;
}
