// An OCSP response read field by field, for callers that show or judge an
// answer themselves: every part of the envelope, the responder, each single
// answer and the certificates, as views into the input. Nothing is verified
// here (the signature, the signer, the times against a clock): the answer
// is read, not trusted; HandleOCSPResponce is the judge.
//
//   OCSPResponse      ::= SEQUENCE { responseStatus ENUMERATED,
//                                    responseBytes [0] EXPLICIT ResponseBytes OPTIONAL }
//   ResponseBytes     ::= SEQUENCE { responseType OBJECT IDENTIFIER, response OCTET STRING }
//   BasicOCSPResponse ::= SEQUENCE { tbsResponseData ResponseData, signatureAlgorithm AlgorithmIdentifier,
//                                    signature BIT STRING, certs [0] EXPLICIT SEQUENCE OF Certificate OPTIONAL }
//   ResponseData      ::= SEQUENCE { version [0] EXPLICIT Version DEFAULT v1, responderID ResponderID,
//                                    producedAt GeneralizedTime, responses SEQUENCE OF SingleResponse,
//                                    responseExtensions [1] EXPLICIT Extensions OPTIONAL }
//   SingleResponse    ::= SEQUENCE { certID CertID, certStatus CertStatus, thisUpdate GeneralizedTime,
//                                    nextUpdate [0] EXPLICIT GeneralizedTime OPTIONAL,
//                                    singleExtensions [1] EXPLICIT Extensions OPTIONAL }
//   CertID            ::= SEQUENCE { hashAlgorithm AlgorithmIdentifier, issuerNameHash OCTET STRING,
//                                    issuerKeyHash OCTET STRING, serialNumber CertificateSerialNumber }
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace krynt::ocsp {

// Bytes of the input: a whole element, or an element's contents, as each
// field says.
struct Span {
  const unsigned char *data = nullptr;
  std::size_t len = 0;
};

// CertStatus choices and CertID hashes, with the values of krynt_ocsp.h.
enum : uint32_t { kCertGood = 0, kCertRevoked = 1, kCertUnknown = 2 };
enum : uint32_t { kHashOther = 0, kHashSha1 = 1, kHashSha256 = 2, kHashSha384 = 3, kHashSha512 = 4 };
enum : uint32_t { kResponderNone = 0, kResponderByName = 1, kResponderByKey = 2 };

struct SingleView {
  uint32_t hash = kHashOther;
  Span hash_algorithm;       // the AlgorithmIdentifier element
  Span issuer_name_hash;     // OCTET STRING contents
  Span issuer_key_hash;      // OCTET STRING contents
  Span serial;               // INTEGER contents
  uint32_t status = kCertGood;
  int32_t reason = -1;       // CRLReason of a revocation; -1 when absent
  int64_t revocation_time = 0;
  int64_t this_update = 0;
  bool has_next_update = false;
  int64_t next_update = 0;
  Span extensions;           // the Extensions SEQUENCE element, or empty
};

struct ResponseView {
  uint32_t response_status = 0;  // successful (0) or the responder's refusal
  // The fields below are set for a successful answer only.
  uint32_t version = 0;          // 0 for v1
  uint32_t responder = kResponderNone;
  Span responder_name;           // byName: the Name element
  Span responder_key_hash;       // byKey: the OCTET STRING contents
  int64_t produced_at = 0;
  Span tbs_response_data;        // the signed ResponseData element
  Span signature_algorithm;      // the AlgorithmIdentifier element
  uint32_t signature_type = 0;   // KRYN_SIG_ALG_..., 0 outside the library's table
  Span signature;                // BIT STRING contents after the unused-bits octet
  Span extensions;               // responseExtensions: the Extensions SEQUENCE element, or empty
  Span nonce;                    // the nonce extension's extnValue contents, or empty
  std::vector<SingleView> singles;
  std::vector<Span> certificates;  // each Certificate element, not decoded
};

// Reads the DER OCSPResponse `der` (`len` bytes, one element and nothing
// after it). 0; KRYN_E_DECODE for anything malformed: an element that does
// not fit or is left over in a SEQUENCE, a time that is not a
// GeneralizedTime YYYYMMDDHHMMSSZ, a certStatus of another choice, a
// signature BIT STRING with unused bits, an extension given twice, a
// responseStatus that is not one octet or carries responseBytes when it is
// not successful; KRYN_E_NOT_SUPPORTED for a response type other than
// id-pkix-ocsp-basic. `*out` is cleared first; after a failure its fields are
// unspecified.
int32_t ReadOCSPResponse(const unsigned char *der, std::size_t len, ResponseView *out);

}  // namespace krynt::ocsp
