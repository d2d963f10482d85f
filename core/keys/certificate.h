// CERTIFICATE: the builder behind the certificate family. One object holds
// the results of the last operations run on it, each an owned malloc'd
// buffer with its length: a producing member first releases the result it is
// about to write, so a failed run leaves that result empty. A pointer handed
// out stays valid until the member that owns the result runs again, the
// result is released, or the object is destroyed.
//
// Every operation opens a provider context of its own and destroys it before
// returning. Keys leave the object only wrapped, or in the clear form a
// caller asked ConvertKeyFormat for; every buffer that held a key is zeroed
// before it is released. One object is used by one thread at a time.
#pragma once

#include <cstdint>

#include "krynt_base.h"
#include "krynt_certificate.h"
#include "krynt_encode.h"

class CERTIFICATE {
 public:
  // One result: a 32-bit length and the bytes.
  struct Result {
    uint32_t length = 0;
    unsigned char *data = nullptr;
  };

  CERTIFICATE() { Initialize(); }
  ~CERTIFICATE();
  CERTIFICATE(const CERTIFICATE &) = delete;
  CERTIFICATE &operator=(const CERTIFICATE &) = delete;

  // Generates an RSA key pair (`keyAlgorithm` KRYN_KEY_ALG_RSA, `keyBits` from
  // 1024) and makes the wrapped private key, and, by `createFlags`, a
  // self-signed certificate (0x2) and/or a PKCS#10 request (0x1).
  // `subjectName`: typed-name text. `signatureAlgorithm`: 4, 8, 16 or 32,
  // optionally with KRYN_SIG_ALG_STANDARD_IDS (requests only). `reserved`
  // must be 0. `extensions` go into the certificate in list order, before
  // the key identifiers the provider adds. The wrapped key stays even when a
  // later step fails.
  int32_t CreateCertificate(uint32_t keyAlgorithm, uint32_t keyBits, const unicode *subjectName,
                            uint32_t signatureAlgorithm, uint32_t createFlags, int64_t notBefore, int64_t notAfter,
                            uint32_t reserved, uint32_t keyFlags, const KRYN_ASN1_Extensions *extensions);

  // Signs a DER request as a CA whose wrapped key and DER certificate are
  // given. `flags` must be 0; a null `subjectName` keeps the request's. The
  // request's own signature must verify. `signatureAlgorithm` 0 signs with
  // the CA key's own scheme (SHA-256 with RSA for RSA keys); another
  // KRYN_SIG_ALG_ type must fit the key (KRYN_E_UNSUPPORTED_ALGORITHM for
  // one without an identifier).
  int32_t SignCertificate(uint32_t flags, const unsigned char *caWrappedKey, uint32_t caWrappedKeyLength,
                          const unsigned char *caCertificate, uint32_t caCertificateLength,
                          const unsigned char *request, uint32_t requestLength, const unicode *subjectName,
                          int64_t notBefore, int64_t notAfter, const KRYN_ASN1_Extensions *extensions,
                          uint32_t signatureAlgorithm = 0);

  // A PKCS#10 request for `subjectName` (typed-name text) and the key of
  // `wrappedKey`, signed with it (`signatureAlgorithm` as CreateCSR takes
  // it), into the CSR result. The clear key read for its public half is
  // wiped; nothing of it is traced.
  int32_t CreateRequestForKey(const unsigned char *wrappedKey, uint32_t wrappedKeyLength, const unicode *subjectName,
                              uint32_t signatureAlgorithm);
  // Signs `data` with a wrapped key (`signatureAlgorithm` as signObject takes
  // it). Either output may be null.
  int32_t SignData(const unsigned char *wrappedKey, uint32_t wrappedKeyLength, uint32_t signatureAlgorithm,
                   const unsigned char *data, uint32_t dataLength, unsigned char **signature,
                   uint32_t *signatureLength);

  // Moves a private key between the KRYN_WRAPPED_PRIVATE_KEY,
  // KRYN_RAW_PRIVATE_KEY_INFO and KRYN_RAW_PRIVATE_KEY forms. Never a
  // positive result: malformed input gives KRYN_E_DECODE (-1240).
  int32_t ConvertKeyFormat(uint32_t fromForm, uint32_t toForm, const unsigned char *key, uint32_t keyLength,
                           unsigned char **result, uint32_t *resultLength);

  // Complete DER Extensions; bit 0x2 of `flags` marks one critical.
  int32_t EncodeKeyUsage(uint16_t keyUsage, uint32_t flags);
  int32_t EncodeExtendedKeyUsage(uint32_t usages, uint32_t flags);
  int32_t EncodeBasicConstraints(uint32_t cA, uint32_t pathLength, uint32_t flags);
  int32_t EncodeSubjectAltNames(const KRYN_ExtAltNames *names, uint32_t flags);

  void FreePrivateKey();  // results 1 and 2, zeroed first
  void FreeSignedData();
  void FreeCertificate();
  void FreeCSR();
  void FreeEncodedKUExtension();
  void FreeEncodedExtKUExtension();
  void FreeEncodedBasicConstraints();
  void FreeEncodedSubjectAltNames();

  uint32_t WrappedPrivateKeySize() const { return mWrappedPrivateKey.length; }
  const unsigned char *WrappedPrivateKey() const { return mWrappedPrivateKey.data; }
  uint32_t CertificateSize() const { return mCertificate.length; }
  const unsigned char *Certificate() const { return mCertificate.data; }
  uint32_t CSRSize() const { return mCSR.length; }
  const unsigned char *CSR() const { return mCSR.data; }
  uint32_t EncodedKeyUsageExtensionSize() const { return mKeyUsage.length; }
  const unsigned char *EncodedKeyUsageExtension() const { return mKeyUsage.data; }
  uint32_t EncodedExtendedKeyUsageExtensionSize() const { return mExtKeyUsage.length; }
  const unsigned char *EncodedExtendedKeyUsageExtension() const { return mExtKeyUsage.data; }
  uint32_t EncodedBasicConstraintsExtensionSize() const { return mBasicConstraints.length; }
  const unsigned char *EncodedBasicConstraintsExtension() const { return mBasicConstraints.data; }
  uint32_t EncodedSubjectAltNamesExtensionSize() const { return mSubjectAltNames.length; }
  const unsigned char *EncodedSubjectAltNamesExtension() const { return mSubjectAltNames.data; }

 private:
  void Initialize();

  Result mWrappedPrivateKey;  // 1
  Result mConvertedKey;       // 2
  Result mSignedData;         // 3
  Result mCertificate;        // 4
  Result mCSR;                // 5
  Result mKeyUsage;           // 6
  Result mExtKeyUsage;        // 7
  Result mBasicConstraints;   // 8
  Result mSubjectAltNames;    // 9
};

// Validity ::= SEQUENCE { notBefore UTCTime, notAfter UTCTime }, allocated
// into `*buffer`. KRYN_E_BAD_ARGUMENT (-1253) for null outputs,
// KRYN_E_TIME_CONVERSION (-1254) for a time a UTCTime cannot carry
// (outside 1950-2049), KRYN_E_ENCODE, KRYN_E_NO_MEMORY. On failure the
// outputs are null and 0.
int32_t PKI_EncodeValidityUTC(int64_t notBefore, int64_t notAfter, unsigned char **buffer, uint32_t *length);
