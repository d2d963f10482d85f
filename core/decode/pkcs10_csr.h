// PKCS10CSR: the fields of one DER PKCS#10 certification request.
//
//   CertificationRequest ::= SEQUENCE {
//     certificationRequestInfo CertificationRequestInfo,
//     signatureAlgorithm AlgorithmIdentifier,
//     signature BIT STRING }
//   CertificationRequestInfo ::= SEQUENCE {
//     version INTEGER, subject Name, subjectPKInfo SubjectPublicKeyInfo,
//     attributes [0] IMPLICIT SET OF Attribute }
//
// The object keeps no copy of the request: the modulus and exponent point
// into the caller's buffer, which must stay valid while they are read. Only
// RSA keys and the signature algorithms of the RSA table are accepted. The
// signature is not checked; the attributes are checked to be Attributes (an
// OID and a SET each) but their values are not read.
//
// The members mean something only after a successful DecodeCSR. A failed
// decode leaves them partly written: what was read before the failure is
// kept (the signature algorithm, then the version, subject and key algorithm
// OID, in that order), every text is terminated and the key pointers are
// null. One object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "asn1/dasn1.h"
#include "core/decode/oid_text.h"
#include "core/names/names.h"
#include "krynt_base.h"

class PKCS10CSR {
 public:
  // Text capacities, in units, that the decoders are given.
  static constexpr std::size_t kNameUnits = KRYN_DN_TEXT_UNITS;           // 514
  static constexpr std::size_t kOIDUnits = krynt::decode::kOIDTextUnits;  // 256
  // Key algorithm type of an rsaEncryption key, the only kind accepted.
  static constexpr uint32_t kKeyAlgorithmRSA = 1;
  // Longest version INTEGER accepted, in contents octets.
  static constexpr std::size_t kMaxVersionOctets = 255;

  PKCS10CSR() = default;
  PKCS10CSR(const PKCS10CSR &) = delete;
  PKCS10CSR &operator=(const PKCS10CSR &) = delete;

  // Decodes the request at `data` (`length` bytes; octets after the request
  // are ignored). 0; KRYN_E_NO_DATA for a null `data`; KRYN_E_DECODE for a
  // malformed request, version or subject (a subject whose text does not fit
  // in kNameUnits included); KRYN_E_UNSUPPORTED_ALGORITHM for a signature
  // algorithm outside the table (the signature algorithm OID text is set) or
  // a key other than rsaEncryption, a well-formed EC key on P-256, P-384 or
  // P-521, Ed25519 or Ed448 (the key algorithm OID text is set too);
  // the OID printer's error for an identifier it cannot print.
  int32_t DecodeCSR(const unsigned char *data, std::size_t length);

  // The first contents octet of the version INTEGER: 0 for a version 1 request.
  uint32_t GetVersionNumber() const { return mVersion; }
  // Subject as typed-name text without the leading dot ("CN=x.O=y").
  const unicode *GetSubjectName() const { return mSubject; }
  // KRYN_KEY_ALG_... after a successful decode: kKeyAlgorithmRSA (1), or an
  // EC key on P-256, P-384 or P-521, an Ed25519 or an Ed448 key.
  uint32_t GetKeyAlgorithmType() const { return mKeyAlgorithmType; }
  // EC keys: KRYN_CURVE_...; the point (EC) or key octets (EdDSA), inside
  // the caller's buffer; null for RSA.
  uint32_t GetKeyCurve() const { return mKeyCurve; }
  const unsigned char *GetKeyPoint() const { return mKeyPoint; }
  uint32_t GetKeyPointLen() const { return mKeyPointLen; }
  // OID text ("{1 2 840 113549 1 1 1}") of the subjectPublicKeyInfo algorithm.
  const unicode *GetKeyAlgorithmOID() const { return mKeyAlgorithmOID; }
  // RSA modulus and public exponent INTEGER contents (leading zero octets
  // kept), inside the caller's buffer.
  const unsigned char *GetKeyModulus() const { return mModulus; }
  uint32_t GetKeyModulusLen() const { return mModulusLen; }
  const unsigned char *GetKeyExponent() const { return mExponent; }
  uint32_t GetKeyExponentLen() const { return mExponentLen; }
  // Modulus size in bits; for the other kinds the key size (EC field size,
  // Ed25519 256, Ed448 456).
  uint32_t GetKeySize() const { return mKeySize; }
  // KRYN_SIG_ALG_... of the request's signatureAlgorithm.
  uint32_t GetSignatureAlgorithmType() const { return mSignatureAlgorithmType; }
  // OID text of the request's signatureAlgorithm.
  const unicode *GetSignatureAlgorithmOID() const { return mSignatureAlgorithmOID; }

  // Parts of the request as the decoder split it, inside the caller's
  // buffer (set once the outer structure and the info's fields read): the
  // whole certificationRequestInfo element (what the signature covers), the
  // whole signatureAlgorithm element, the signature BIT STRING's contents
  // (after its unused-bits octet), and the contents of the attributes field
  // (HasAttributes false when the field is left out).
  const DASN1_entryBlock &GetInfoElement() const { return mInfo; }
  const DASN1_entryBlock &GetSignatureAlgorithmElement() const { return mSignatureAlgorithm; }
  const DASN1_entryBlock &GetSignatureBits() const { return mSignature; }
  const DASN1_entryBlock &GetAttributes() const { return mAttributes; }
  bool HasAttributes() const { return mHasAttributes; }
  // The whole subject Name and subjectPublicKeyInfo elements.
  const DASN1_entryBlock &GetSubjectElement() const { return mSubjectElement; }
  const DASN1_entryBlock &GetPublicKeyElement() const { return mPublicKeyElement; }

 private:
  void Clear();

  uint32_t mVersion = 0;
  unicode mSubject[kNameUnits] = {};
  uint32_t mKeyAlgorithmType = 0;
  unicode mKeyAlgorithmOID[kOIDUnits] = {};
  const unsigned char *mModulus = nullptr;
  uint32_t mModulusLen = 0;
  const unsigned char *mExponent = nullptr;
  uint32_t mExponentLen = 0;
  uint32_t mKeySize = 0;
  uint32_t mKeyCurve = 0;
  const unsigned char *mKeyPoint = nullptr;
  uint32_t mKeyPointLen = 0;
  uint32_t mSignatureAlgorithmType = 0;
  unicode mSignatureAlgorithmOID[kOIDUnits] = {};
  DASN1_entryBlock mInfo = {};
  DASN1_entryBlock mSignatureAlgorithm = {};
  DASN1_entryBlock mSignature = {};
  DASN1_entryBlock mAttributes = {};
  bool mHasAttributes = false;
  DASN1_entryBlock mSubjectElement = {};
  DASN1_entryBlock mPublicKeyElement = {};
};
