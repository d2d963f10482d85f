// The exported verification calls: open the provider, run one operation on
// a verifier of the call's own, release it.
#include <memory>
#include <new>

#include "core/verify/chain_limit.h"
#include "core/constraints/algorithm_policy.h"
#include "core/verify/cverifycert.h"
#include "krynt_errors.h"
#include "krynt_verify.h"
#include "provider/signature_identifiers.h"
#include "provider/signing.h"
#include "provider/vxs.h"

namespace {

// Runs `body(verifier)` on a new verifier, with nothing thrown leaving.
template <typename Body>
int32_t WithVerifier(Body &&body) noexcept {
  // The function is noexcept, so an exception that got past these handlers would end the process.
  try {
    // The provider comes first: if it cannot be opened, its own code is returned and no verifier
    // is made.
    if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
    // The unique_ptr releases the verifier on every way out, also when body throws. The nothrow
    // form covers a failed allocation only; what the constructor throws goes to the handlers
    // below.
    std::unique_ptr<CVERIFYCERT> verifier(new (std::nothrow) CVERIFYCERT);
    if (verifier == nullptr) return KRYN_E_NO_MEMORY;
    return body(*verifier);
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  } catch (...) {
    // Exceptions of other types get the memory code too, so this code alone does not prove that
    // memory ran out.
    return KRYN_E_NO_MEMORY;
  }
}

}  // namespace

KRYNT_API int32_t KRYNT_VerifyCertChain(KRYN_CertChain *chain, uint32_t flags, uint32_t *crlReason,
                                        uint32_t *reserved, int32_t *revocationTime, int32_t *invalidityTime,
                                        KRYN_CertChain **invalidCert, uint32_t *invalidityReason,
                                        uint32_t cacheContext, KRYNT_ENHANCED_VERIFY_OPTIONS *options) {
  // The outputs are tested before anything is written, since both refusals below clear them. The
  // options pointer is not tested here and is passed on as given.
  if (crlReason == nullptr || reserved == nullptr || revocationTime == nullptr || invalidityTime == nullptr ||
      invalidCert == nullptr || invalidityReason == nullptr) {
    return KRYN_E_BAD_PARAMETER;
  }
  // An empty chain has nothing to verify: an argument error, never a valid chain.
  if (chain == nullptr) {
    *crlReason = 0;
    *reserved = 0;
    *revocationTime = 0;
    *invalidityTime = 0;
    *invalidCert = nullptr;
    *invalidityReason = 0;
    return KRYN_E_BAD_PARAMETER;
  }
  // Tested before the provider is opened or a verifier is made, so an overlong chain costs
  // neither. The outputs are cleared because the verifier that would fill them never runs.
  if (!krynt::verify::ChainWithinLimit(chain)) {
    *crlReason = *reserved = *invalidityReason = 0;
    *revocationTime = *invalidityTime = 0;
    *invalidCert = nullptr;
    return KRYN_E_CHAIN_TOO_LONG;
  }
  // Capturing by reference is sound because WithVerifier runs the lambda before it returns.
  return WithVerifier([&](CVERIFYCERT &v) {
    return v.verifyCertChain(chain, flags, crlReason, reserved, revocationTime, invalidityTime, invalidCert,
                             invalidityReason, cacheContext, options);
  });
}

KRYNT_API int32_t KRYNT_VerifyCertChainWithCallback(KRYN_VerifyCallBackStruct *request) {
  // Only the request, its callback and its chain are tested; the struct has no outputs that a
  // refusal here would clear.
  if (request == nullptr || request->callback == nullptr || request->chain == nullptr) return KRYN_E_BAD_PARAMETER;
  if (!krynt::verify::ChainWithinLimit(request->chain)) return KRYN_E_CHAIN_TOO_LONG;
  try {
    if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
    // A plain pointer, not WithVerifier: a started verification goes on after this call returns,
    // and WithVerifier would delete the verifier at that point.
    auto *verifier = new (std::nothrow) CVERIFYCERT;
    if (verifier == nullptr) return KRYN_E_NO_MEMORY;
    const int32_t rc = verifier->verifyCertChainWithCallback(request);
    // Started: the worker owns the verifier now.
    if (rc != 0) delete verifier;
    // After a result of 0 the verifier must not be touched here, as it belongs to the worker. Any
    // other result means that nothing was started, and the verifier has just been deleted.
    return rc;
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
}

KRYNT_API int32_t KRYNT_VerifyCertificate(const unsigned char *issuerCert, uint32_t issuerCertLen,
                                          const unsigned char *subjectCert, uint32_t subjectCertLen,
                                          const unsigned char *extra, uint32_t extraLen,
                                          uint32_t *invalidityReason, void *unused) {
  // The one argument tested here. The certificate pointers and lengths reach the verifier as the
  // caller gave them.
  if (invalidityReason == nullptr) return KRYN_E_BAD_PARAMETER;
  return WithVerifier([&](CVERIFYCERT &v) {
    return v.verifyCertificate(issuerCert, issuerCertLen, subjectCert, subjectCertLen, extra, extraLen,
                               invalidityReason, unused);
  });
}

KRYNT_API int32_t KRYNT_VerifyIssuerSubjectNameMatch(const unsigned char *issuerCert, uint32_t issuerCertLen,
                                                     const unsigned char *subjectCert, uint32_t subjectCertLen) {
  // There is no output to fill: the member's return code is the whole answer, mixed with the codes
  // WithVerifier adds for a failed start.
  return WithVerifier([&](CVERIFYCERT &v) {
    return v.issuerSubjectNameMatch(issuerCert, issuerCertLen, subjectCert, subjectCertLen);
  });
}

// The last two parameters have no names, so whatever a caller passes in them has no effect.
KRYNT_API int32_t KRYNT_VerifyCertificatePrivateKeyAgreement(const unsigned char *cert, uint32_t certLen,
                                                             const unsigned char *wrappedKey,
                                                             uint32_t wrappedKeyLen, void *, uint32_t) {
  return WithVerifier([&](CVERIFYCERT &v) {
    return v.verifyCertificatePrivateKeyAgreement(cert, certLen, wrappedKey, wrappedKeyLen);
  });
}

KRYNT_API int32_t KRYNT_VerifySignatureWithCertificate(const unsigned char *data, uint32_t dataLen,
                                                       uint32_t algorithm, const unsigned char *signature,
                                                       uint32_t signatureLen, const unsigned char *cert,
                                                       uint32_t certLen) {
  try {
    // No CVERIFYCERT is needed for a single signature, so this call opens the provider itself
    // instead of going through WithVerifier.
    if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
    const krynt::provider::SignatureIdentifier *id = krynt::provider::SignatureIdentifierForType(algorithm);
    if (id == nullptr) return KRYN_E_UNSUPPORTED_ALGORITHM;
    // A type whose table entry has parameters is checked by its type number. For the others the
    // entry's identifier bytes, id->der, are enough to name the algorithm.
    if (id->parameters != nullptr)
      return checkSignatureOfType(cert, certLen, algorithm, data, dataLen, signature, signatureLen);
    return checkSignatureWithCertificate(cert, certLen, id->der, data, dataLen, signature, signatureLen);
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
}

KRYNT_API int32_t KRYNT_SetMaxChainLength(uint32_t certificates) {
  // The number is not tested here, and the call reports 0 whatever it is.
  krynt::verify::SetMaxChainLength(certificates);
  return 0;
}

KRYNT_API uint32_t KRYNT_MaxChainLength(void) { return krynt::verify::MaxChainLength(); }

KRYNT_API int32_t KRYNT_SetAlgorithmPolicy(uint32_t minRsaBits, uint32_t flags) {
  // Bits outside the two known flags are refused, not ignored. Both tests come before the policy
  // is built, so a refused call changes nothing.
  if ((flags & ~(KRYNT_ALGORITHM_NO_MD5 | KRYNT_ALGORITHM_NO_SHA1)) != 0) return KRYN_E_BAD_PARAMETER;
  if (minRsaBits > KRYNT_ALGORITHM_MAX_RSA_BITS) return KRYN_E_BAD_PARAMETER;
  // The policy is built whole and set in one step. A flag left out is set to false, not left as it
  // was: after a call with the MD5 flag, a call with only the SHA-1 flag asks for MD5 to be
  // allowed again.
  krynt::constraints::AlgorithmPolicy p;
  p.min_rsa_bits = minRsaBits;
  p.no_md5 = (flags & KRYNT_ALGORITHM_NO_MD5) != 0;
  p.no_sha1 = (flags & KRYNT_ALGORITHM_NO_SHA1) != 0;
  krynt::constraints::SetProcessAlgorithmPolicy(p);
  return 0;
}

KRYNT_API int32_t KRYNT_GetAlgorithmPolicy(uint32_t *minRsaBits, uint32_t *flags) {
  if (minRsaBits == nullptr || flags == nullptr) return KRYN_E_BAD_PARAMETER;
  // Both outputs are taken from this one copy, so they belong to the same policy.
  const krynt::constraints::AlgorithmPolicy p = krynt::constraints::ProcessAlgorithmPolicy();
  *minRsaBits = p.min_rsa_bits;
  *flags = (p.no_md5 ? KRYNT_ALGORITHM_NO_MD5 : 0u) | (p.no_sha1 ? KRYNT_ALGORITHM_NO_SHA1 : 0u);
  return 0;
}
