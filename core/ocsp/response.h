// Judging an OCSP responder's answer and writing it into the chain's OCSP
// status records.
//
//   OCSPResponse      ::= SEQUENCE { responseStatus ENUMERATED,
//                                    responseBytes [0] EXPLICIT ResponseBytes OPTIONAL }
//   ResponseBytes     ::= SEQUENCE { responseType OBJECT IDENTIFIER, response OCTET STRING }
//   BasicOCSPResponse ::= SEQUENCE { tbsResponseData ResponseData, signatureAlgorithm AlgorithmIdentifier,
//                                    signature BIT STRING, certs [0] EXPLICIT SEQUENCE OF Certificate OPTIONAL }
//   ResponseData      ::= SEQUENCE { version [0] EXPLICIT Version DEFAULT v1, responderID ResponderID,
//                                    producedAt GeneralizedTime, responses SEQUENCE OF SingleResponse,
//                                    responseExtensions [1] EXPLICIT Extensions OPTIONAL }
//   ResponderID       ::= CHOICE { byName [1] Name, byKey [2] KeyHash }
//   SingleResponse    ::= SEQUENCE { certID CertID, certStatus CertStatus, thisUpdate GeneralizedTime,
//                                    nextUpdate [0] EXPLICIT GeneralizedTime OPTIONAL,
//                                    singleExtensions [1] EXPLICIT Extensions OPTIONAL }
//   CertStatus        ::= CHOICE { good [0] IMPLICIT NULL, revoked [1] IMPLICIT RevokedInfo,
//                                  unknown [2] IMPLICIT NULL }
//   RevokedInfo       ::= SEQUENCE { revocationTime GeneralizedTime,
//                                    revocationReason [0] EXPLICIT CRLReason OPTIONAL }
#pragma once

#include <cstdint>

#include "krynt_verify.h"

namespace krynt::ocsp {

// Answers whose thisUpdate lies further in the future than this are not
// used: the responder's clock, or the answer, is wrong.
inline constexpr int64_t kClockSkewSeconds = 300;

// The chain verification that judges a responder's own chain, on the same
// verifier that runs the verification asking the responder.
class ResponderChainVerifier {
 public:
  virtual ~ResponderChainVerifier() = default;
  // Verifies `chain` (every node with its working data and decoded
  // certificate, signer first) with the chain flags and options given; the
  // options are a private copy that asks for no OCSP. 0 when valid.
  virtual int32_t VerifyResponderChain(KRYN_CertChain *chain, uint32_t flags, uint32_t cacheContext,
                                       KRYNT_ENHANCED_VERIFY_OPTIONS *options) = 0;
};

// Checks the DER OCSPResponse `response` given for `node` (which carries the
// status record of its request) and writes good, revoked or unknown into the
// status records of the chain's nodes it answers.
//
// The signer must be one of: a certificate of the response that names the
// responder, carries OCSPSigning and was issued and signed by the CA of the
// certificate asked about; one of the local `ocspCerts` (already decoded)
// that names the responder and carries OCSPSigning; or that CA itself. The
// signer's chain is verified through `verifier` up to a trusted root. A
// single answer is used only when it is current (nextUpdate not passed,
// thisUpdate not in the future beyond kClockSkewSeconds), and an echoed nonce
// must be the request's.
//
// Returns 0; KRYN_E_BAD_ARGUMENT without verifier or node; the positive
// responseStatus of an unsuccessful answer; KRYN_E_NOT_SUPPORTED for a
// response type other than basic; KRYN_E_DECODE for any malformed part;
// KRYN_E_CERT_INVALID without an acceptable signer, without a trusted root,
// or for a nonce that is not the request's; KRYN_E_NO_MEMORY; errors of the
// name and certificate decoders, the provider and the nested verification.
int32_t HandleOCSPResponce(ResponderChainVerifier *verifier, KRYN_CertChain *node, KRYN_CertChain *ocspCerts,
                           const unsigned char *response, uint32_t responseLen, uint32_t cacheContext,
                           const KRYNT_ENHANCED_VERIFY_OPTIONS *options, uint32_t flags, int64_t at = 0);

}  // namespace krynt::ocsp
