// Building OCSP requests for the certificates of a chain.
//
//   OCSPRequest ::= SEQUENCE { tbsRequest TBSRequest,
//                              optionalSignature [0] EXPLICIT Signature OPTIONAL }
//   TBSRequest  ::= SEQUENCE { version [0] EXPLICIT Version DEFAULT v1,
//                              requestorName [1] EXPLICIT GeneralName OPTIONAL,
//                              requestList SEQUENCE OF Request,
//                              requestExtensions [2] EXPLICIT Extensions OPTIONAL }
//   Request     ::= SEQUENCE { reqCert CertID,
//                              singleRequestExtensions [0] EXPLICIT Extensions OPTIONAL }
//   CertID      ::= SEQUENCE { hashAlgorithm AlgorithmIdentifier, issuerNameHash OCTET STRING,
//                              issuerKeyHash OCTET STRING, serialNumber CertificateSerialNumber }
//   Signature   ::= SEQUENCE { signatureAlgorithm AlgorithmIdentifier, signature BIT STRING,
//                              certs [0] EXPLICIT SEQUENCE OF Certificate OPTIONAL }
#pragma once

#include <cstddef>
#include <cstdint>

#include "asn1/dasn1.h"
#include "krynt_verify.h"

namespace krynt::ocsp {

// requestKind bit: ask about the given node only (without it, about the node
// and every node after it).
inline constexpr uint32_t kSingleNode = 0x2;
// ocspFlags bit: send the options' requestorName as the requestor.
inline constexpr uint32_t kSendRequestorName = 0x100;
// ocspFlags bits that ask for a signed request (and allow a service locator).
inline constexpr uint32_t kSignRequest = 0x1 | 0x2;
// Length of the nonce every request carries.
inline constexpr std::size_t kNonceLength = 16;
// Longest requestor name accepted, in units of its typed-name text.
inline constexpr std::size_t kRequestorNameUnits = 514;

// Builds the DER OCSPRequest for `node` (and the nodes after it unless
// `requestKind` has kSingleNode). Every node asked about must carry working
// data with a decoded certificate; its issuer is the next node's certificate
// (the node's own for the last node). Each such node gets a fresh OCSP status
// record (status KRYN_REASON_OCSP_NO_STATUS) holding the CertID hashes and
// the request's nonce, so the response can be matched to it.
//
// With options: a requestor name (the typed name `requestorName` when
// ocspFlags has kSendRequestorName, else the subject of the first
// `requestorCerts` certificate); a service locator for certificates with an
// authority-information-access extension when the options name an OCSP URL
// to use instead (KRYN_OPT_USE_OCSP_URL) and ocspFlags asks for signing; and
// a signature with the options' provider context and key when ocspFlags asks
// for it and neither handle is all ones.
//
// On success `request` holds a malloc'ed request and its length. Returns 0;
// KRYN_E_BAD_FORMAT for a null node; KRYN_E_BAD_PARAMETER for a null output
// or a requestor name that does not fit; KRYN_E_BAD_ARGUMENT for a node
// without a decoded certificate; KRYN_E_NO_MEMORY; KRYN_E_ENCODE; KRYN_E_DECODE
// for a Request that cannot be sized; errors of the provider, the name
// encoder and the certificate decoder as they are.
int32_t EncodeOCSPRequest(uint32_t requestKind, const KRYNT_ENHANCED_VERIFY_OPTIONS *options, KRYN_CertChain *node,
                          DASN1_entryBlock *request);

}  // namespace krynt::ocsp
