// The verifier object. One lives for one verification call (or for the worker
// thread of an asynchronous one) and is never shared between threads.
//
// `certCount` counts the certificates of the chain being verified that have
// been examined so far, the one being checked included; the path-length test
// of verifyCertificate reads it. A new verifier starts at 0, so the
// single-certificate checks run with a count of 0.
#pragma once

#include <cstdint>

#include "core/ocsp/response.h"
#include "krynt_crlcache.h"
#include "krynt_verify.h"

class CX509;

namespace krynt::verify {

// What a certificate check found out beyond its code, for the chain engine.
struct CertCheckReport {
  // True only when the provider accepted the subject's signature under the
  // issuer's key. A certificate whose signature did not verify must not make
  // the library contact any host its extensions name (CRL distribution
  // points, OCSP responders): its contents are unauthenticated.
  bool signatureVerified = false;
};

}  // namespace krynt::verify

class CVERIFYCERT : public krynt::ocsp::ResponderChainVerifier {
 public:
  uint32_t certCount = 0;
  // The validation time, seconds since 1970 UTC; 0 for the current time.
  // Every clock read of a verification on this verifier goes through it:
  // certificate validity, CRL freshness (cache look-up and admission) and
  // OCSP answers, the responder's own chain included. The existing calls
  // leave it 0.
  int64_t validationTime = 0;
  // False: no CRL is fetched for any certificate of a walk on this verifier
  // (the responder chains of OCSP answers included); only CRLs already in
  // the cache answer. The path call's offline sources set it; the existing
  // calls leave it true.
  bool fetchCRLs = true;
  // When a walk's chain starts at this node, only this node's revocation is
  // checked (OCSP and CRL); the nodes above it serve as its issuers and as
  // the roots an OCSP responder's chain may reach. The path call asks about
  // one certificate of a path at a time this way.
  const KRYN_CertChain *revocationOnly = nullptr;

  // ---- chain verification ---------------------------------------------------

  // Verifies the chain from `chain` (end entity first, the last node taken
  // as the root): OCSP for every certificate, then each certificate's checks
  // against its issuer, then its revocation by OCSP answer or CRL through the
  // cache of `cacheContext`. Every failure is recorded on its node; the first
  // invalid certificate and its reason come back in the out-pointers, which
  // must all be valid and are cleared first (`reserved` stays 0). 0 when
  // every certificate is valid, else the first code: KRYN_E_BAD_HANDLE for a
  // cache context without a cache, KRYN_E_NO_MEMORY, an OCSP encoder's code,
  // or KRYN_E_CERT_INVALID. The nodes' working data exists only during the
  // call.
  int32_t verifyCertChain(KRYN_CertChain *chain, uint32_t flags, uint32_t *crlReason, uint32_t *reserved,
                          int32_t *revocationTime, int32_t *invalidityTime, KRYN_CertChain **invalidCert,
                          uint32_t *invalidityReason, uint32_t cacheContext, KRYNT_ENHANCED_VERIFY_OPTIONS *options);

  // The same walk over nodes that already carry their working data; used by
  // verifyCertChain and, for a responder's chain, by the OCSP answer check.
  int32_t internalVerifyCertChain(KRYN_CertChain *chain, uint32_t flags, uint32_t *crlReason, uint32_t *reserved,
                                  int32_t *revocationTime, int32_t *invalidityTime, KRYN_CertChain **invalidCert,
                                  uint32_t *invalidityReason, uint32_t cacheContext,
                                  KRYNT_ENHANCED_VERIFY_OPTIONS *options);

  // Starts the verification of `request` on a detached thread, which owns
  // this verifier from then on and deletes it after the request's callback.
  // 0, or the thread-creation error number (the callback is then never called
  // and the verifier stays the caller's).
  int32_t verifyCertChainWithCallback(KRYN_VerifyCallBackStruct *request);

  // The responder's chain of an OCSP answer, checked on this verifier.
  int32_t VerifyResponderChain(KRYN_CertChain *chain, uint32_t flags, uint32_t cacheContext,
                               KRYNT_ENHANCED_VERIFY_OPTIONS *options) override;

  // CRL retrieval for one distribution-point name (see core/fetch/read_crl.h).
  int32_t readCRL(uint8_t nameType, const char *uri, const unicode *name, crl_List **entry,
                  const KRYNT_ENHANCED_VERIFY_OPTIONS *options);
  int32_t readCRLX500(const unicode *name, crl_List **entry, const KRYNT_ENHANCED_VERIFY_OPTIONS *options);

  // ---- checks of one certificate against its issuer ---------------------------

  // Checks `subjectX509` against `issuerX509`: names, both validity periods,
  // the issuer's authority (basic constraints, path lengths, key usage), the
  // issuer's critical extensions and policies, and the signature over the
  // issuer's DER certificate `issuerCert`. With chain nodes every failure is
  // recorded on the node it concerns and the checks go on; the chain's
  // `*invalidCert` / `*invalidityReason` keep the first. With both nodes
  // null (one certificate checked alone) the first failure sets
  // `*invalidityReason` and ends the check. Returns 0 or the first failing
  // code: KRYN_E_CERT_INVALID for a logical failure, the provider's code for
  // a provider failure. `out_report` may be null.
  int32_t verifyCertificate(KRYN_CertChain *node, KRYN_CertChain *issuerNode, KRYN_CertChain **invalidCert,
                            const unsigned char *issuerCert, uint32_t issuerCertLen, CX509 *issuerX509,
                            CX509 *subjectX509, uint32_t *invalidityReason,
                            krynt::verify::CertCheckReport *out_report = nullptr);

  // The same check for two DER certificates, stopping at the first failure.
  // KRYN_E_NO_MEMORY (reason 1) when a decoder cannot be made, the decoder's
  // code (reason 2) when either certificate does not decode. `extra`,
  // `extraLen` and `unused` are accepted and ignored.
  int32_t verifyCertificate(const unsigned char *issuerCert, uint32_t issuerCertLen, const unsigned char *subjectCert,
                            uint32_t subjectCertLen, const unsigned char *extra, uint32_t extraLen,
                            uint32_t *invalidityReason, void *unused);

  // 0 when the subject's issuer name is the issuer's subject name (compared
  // without regard to case) and, where both are present, the subject's
  // authority key identifier is the issuer's subject key identifier;
  // KRYN_E_NAME_MISMATCH when not; a decoding or allocation code.
  int32_t issuerSubjectNameMatch(const unsigned char *issuerCert, uint32_t issuerCertLen,
                                 const unsigned char *subjectCert, uint32_t subjectCertLen);

  // The policy match of a subject under an issuer whose policies extension
  // is critical: 0, or KRYN_E_CERT_INVALID with `*reason` 1, 21, 22 or 23.
  int32_t checkCertificatePolicies(CX509 *issuerX509, CX509 *subjectX509, uint32_t *reason);

  // 0 when the wrapped private key (wrapped under the provider's storage key)
  // and the certificate's public key form a pair, shown by signing a fixed
  // message and verifying the signature. KRYN_E_NO_MATCHING_KEY when they do
  // not; the provider's code for a provider failure.
  int32_t verifyCertificatePrivateKeyAgreement(const unsigned char *cert, uint32_t certLen,
                                               const unsigned char *wrappedKey, uint32_t wrappedKeyLen);
};
