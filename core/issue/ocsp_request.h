// The parts of a DER OCSPRequest a responder answers from.
//
// OCSPRequest ::= SEQUENCE { tbsRequest TBSRequest, optionalSignature [0] EXPLICIT Signature OPTIONAL }
// TBSRequest ::= SEQUENCE { version [0] EXPLICIT Version DEFAULT v1,
//   requestorName [1] EXPLICIT GeneralName OPTIONAL, requestList SEQUENCE OF Request,
//   requestExtensions [2] EXPLICIT Extensions OPTIONAL }
// Request ::= SEQUENCE { reqCert CertID, singleRequestExtensions [0] EXPLICIT Extensions OPTIONAL }
// CertID ::= SEQUENCE { hashAlgorithm AlgorithmIdentifier, issuerNameHash OCTET STRING,
//   issuerKeyHash OCTET STRING, serialNumber CertificateSerialNumber }
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace krynt::issue {

struct CertId {
  std::span<const unsigned char> element;         // the whole CertID, echoed in the answer
  std::span<const unsigned char> hash_algorithm;  // the OBJECT IDENTIFIER's contents
  std::span<const unsigned char> name_hash;
  std::span<const unsigned char> key_hash;
  std::span<const unsigned char> serial;  // INTEGER contents
};

struct OcspRequest {
  std::vector<CertId> cert_ids;
  std::span<const unsigned char> nonce;  // the whole nonce Extension, empty without one
};

// False for a request that is not of the form above (anything left over
// included), or that has no CertID or more than `max_cert_ids`.
bool ParseOcspRequest(std::span<const unsigned char> der, std::size_t max_cert_ids, OcspRequest *out);

}  // namespace krynt::issue
