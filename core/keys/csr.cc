// CertificationRequest ::= SEQUENCE {
//   certificationRequestInfo CertificationRequestInfo,
//   signatureAlgorithm AlgorithmIdentifier,
//   signature BIT STRING }
// CertificationRequestInfo ::= SEQUENCE {
//   version INTEGER 0, subject Name, subjectPKInfo SubjectPublicKeyInfo,
//   attributes [0] IMPLICIT SET OF Attribute }   -- always present, empty
#include <cstdlib>
#include <span>

#include "asn1/dasn1.h"
#include "core/frame/trace.h"
#include "core/keys/keys.h"
#include "core/keys/request_signature.h"
#include "krynt_errors.h"
#include "provider/signing.h"

namespace {

// version INTEGER, subject and subjectPKInfo pre-encoded, attributes [0].
constexpr DASN1_fieldSpec nextCertRequestInfo[] = {
    {0, 0x02, DASN1_REQUIRED},
    {1, 0x00, DASN1_REQUIRED},
    {2, 0x00, DASN1_REQUIRED},
    {3, 0xA0, DASN1_REQUIRED},
    {0, 0x30, DASN1_END},
};

// certificationRequestInfo and signatureAlgorithm pre-encoded, the signature.
constexpr DASN1_fieldSpec nextCertRequest[] = {
    {0, 0x00, DASN1_REQUIRED},
    {1, 0x00, DASN1_REQUIRED},
    {2, 0x03, DASN1_REQUIRED},
    {0, 0x30, DASN1_END},
};

// Two passes of the template encoder into a zeroed allocation. The codec's
// own failure is returned unchanged.
int32_t EncodeTwice(const DASN1_entryBlock *values, const DASN1_fieldSpec *tmpl, unsigned char **out,
                    uint32_t *out_len) {
  // With a null output the first pass only measures, so `len` is the exact size to allocate.
  uint32_t len = 0;
  if (const int32_t rc = DASN1_encode(values, nullptr, &len, tmpl); rc != 0) return rc;
  // calloc(0) may return null, which would be mistaken for a lack of memory, so at least one byte
  // is requested.
  unsigned char *buf = static_cast<unsigned char *>(std::calloc(len == 0 ? 1 : len, 1));
  if (buf == nullptr) return KRYN_E_NO_MEMORY;
  // `written` goes in as the capacity and comes back as the length. A second pass that succeeds
  // with another length is an encoding error, because the caller is told `len`.
  uint32_t written = len;
  const int32_t rc = DASN1_encode(values, buf, &written, tmpl);
  if (rc != 0 || written != len) {
    std::free(buf);
    return rc != 0 ? rc : KRYN_E_ENCODE;
  }
  *out = buf;
  *out_len = len;
  return 0;
}

// Encodes the info, signs exactly those bytes, then puts the same bytes into the outer sequence.
// The info must not be encoded afresh or changed after signing, since the signature covers its
// octets.
int32_t BuildRequest(VEXA_HANDLE context, uint32_t signatureAlgorithm, const unsigned char *publicKey,
                     uint32_t publicKeyLen, VEXA_HANDLE privateKey, const unsigned char *subject,
                     uint32_t subjectLen, unsigned char **request, uint32_t *requestLen) {
  if (publicKey == nullptr || publicKeyLen == 0 || subject == nullptr || subjectLen == 0)
    return KRYN_E_BAD_ARGUMENT;
  // The lookup comes before the first allocation, so an unknown code can return with nothing to
  // free.
  const std::span<const unsigned char> algorithm = krynt::keys::RequestSignatureAlgorithm(signatureAlgorithm);
  if (algorithm.empty()) return KRYN_E_UNSUPPORTED_ALGORITHM;
  unsigned char version = 0;
  // The order follows the indexes in nextCertRequestInfo: version, subject, key, attributes. The
  // casts only drop const to fit the entry type.
  DASN1_entryBlock info_values[4] = {{&version, 1},
                                     {const_cast<unsigned char *>(subject), subjectLen},
                                     {const_cast<unsigned char *>(publicKey), publicKeyLen},
                                     {nullptr, 0}};
  unsigned char *info = nullptr;
  uint32_t info_len = 0;
  int32_t rc = EncodeTwice(info_values, nextCertRequestInfo, &info, &info_len);
  // EncodeTwice sets its output only on success, so `info` is still null here.
  if (rc != 0) return rc;

  // The signature goes after one leading 0, the BIT STRING's unused-bits
  // octet; the buffer is sized from the key, so every key size fits.
  const uint32_t type = krynt::keys::SignatureType(signatureAlgorithm);
  uint32_t sig_capacity = 0;
  // The null output makes this a sizing call: it stores the signature's length in `sig_capacity`.
  rc = signObject(context, type, privateKey, info, info_len, nullptr, &sig_capacity);
  unsigned char *signature = nullptr;
  uint32_t sig_len = sig_capacity;
  if (rc == 0) {
    // The cast makes the addition in size_t before the extra octet is added. For a 256-byte
    // signature this allocates 257 bytes: calloc leaves octet 0 at zero and the signature starts
    // at offset 1.
    signature = static_cast<unsigned char *>(std::calloc(static_cast<std::size_t>(sig_capacity) + 1, 1));
    if (signature == nullptr) rc = KRYN_E_NO_MEMORY;
  }
  if (rc == 0) rc = signObject(context, type, privateKey, info, info_len, signature + 1, &sig_len);

  if (rc == 0) {
    // The BIT STRING contents are the zero octet plus the length the second signObject call left
    // in `sig_len`, so 256 gives 257.
    DASN1_entryBlock values[3] = {{info, info_len},
                                  {const_cast<unsigned char *>(algorithm.data()),
                                   static_cast<uint32_t>(algorithm.size())},
                                  {signature, sig_len + 1}};
    rc = EncodeTwice(values, nextCertRequest, request, requestLen);
  }
  // Success and later failures both end here. `signature` may still be null, which free accepts.
  std::free(info);
  std::free(signature);
  return rc;
}

}  // namespace

// Clears both outputs before the work starts, so the cleanup below works on a null pointer or a
// real allocation, never on what the caller had there. A null output pointer returns before the
// closing trace.
int32_t CreateCSR(VEXA_HANDLE context, uint32_t signatureAlgorithm, const unsigned char *publicKey,
                  uint32_t publicKeyLen, VEXA_HANDLE privateKey, const unsigned char *subject, uint32_t subjectLen,
                  unsigned char **request, uint32_t *requestLen) {
  KTRACE("Entering CreateCSR...\n");
  if (request == nullptr || requestLen == nullptr) return KRYN_E_BAD_ARGUMENT;
  *request = nullptr;
  *requestLen = 0;
  const int32_t rc = BuildRequest(context, signatureAlgorithm, publicKey, publicKeyLen, privateKey, subject,
                                  subjectLen, request, requestLen);
  if (rc != 0) {
    std::free(*request);
    *request = nullptr;
    *requestLen = 0;
  }
  KTRACE("CreateCSR: ccode = %d\n", rc);
  return rc;
}
