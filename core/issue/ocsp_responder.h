// An OCSP responder for one CA: the source of its answers (a CRL of the CA
// and/or a caller's table), and BasicOCSPResponses signed by the CA or by a
// responder the CA delegated (OCSPSigning).
//
// OCSPResponse ::= SEQUENCE { responseStatus ENUMERATED, responseBytes [0] EXPLICIT ResponseBytes OPTIONAL }
// ResponseBytes ::= SEQUENCE { responseType OBJECT IDENTIFIER, response OCTET STRING }
// BasicOCSPResponse ::= SEQUENCE { tbsResponseData ResponseData, signatureAlgorithm AlgorithmIdentifier,
//   signature BIT STRING, certs [0] EXPLICIT SEQUENCE OF Certificate OPTIONAL }
// ResponseData ::= SEQUENCE { version [0] EXPLICIT Version DEFAULT v1, responderID ResponderID,
//   producedAt GeneralizedTime, responses SEQUENCE OF SingleResponse,
//   responseExtensions [1] EXPLICIT Extensions OPTIONAL }
// SingleResponse ::= SEQUENCE { certID CertID, certStatus CertStatus, thisUpdate GeneralizedTime,
//   nextUpdate [0] EXPLICIT GeneralizedTime OPTIONAL, singleExtensions [1] EXPLICIT Extensions OPTIONAL }
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/issue/ca_signer.h"
#include "core/issue/issue_crl.h"
#include "core/issue/status_source.h"
#include "krynt_issue.h"

namespace krynt::issue {

// An unsigned OCSPResponse of an error status.
Bytes OcspErrorResponse(uint32_t status);

class OcspResponder {
 public:
  // The codes of KRYNT_IssueOCSPSource. The CA's key is opened and checked
  // against its certificate once here.
  int32_t SetSource(const CaMaterial &ca, std::span<const unsigned char> crl,
                    std::span<const KRYN_OCSPStatus> table, uint32_t *out_bad);

  // The codes of KRYNT_IssueOCSPResponse; `responder` null: the CA signs.
  // A responder is loaded and checked once and kept while the same one is
  // given.
  int32_t Respond(const CaMaterial *responder, const KRYN_OCSPRespondOptions &options,
                  std::span<const unsigned char> request, Bytes *out, uint32_t *out_status);

 private:
  int32_t LoadResponder(const CaMaterial &responder);

  std::unique_ptr<CaSigner> ca_;
  StatusSource source_;
  unsigned char name_hash_[20] = {};
  unsigned char key_hash_[20] = {};
  std::unique_ptr<CaSigner> responder_;
  Bytes responder_wrapped_;  // which responder is loaded
  unsigned char ca_signer_key_hash_[20] = {};
  unsigned char responder_key_hash_[20] = {};
};

}  // namespace krynt::issue
