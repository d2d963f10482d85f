// A v2 CRL, complete or delta, signed by a CA.
//
// CertificateList ::= SEQUENCE { tbsCertList TBSCertList,
//   signatureAlgorithm AlgorithmIdentifier, signatureValue BIT STRING }
// TBSCertList ::= SEQUENCE { version INTEGER (v2), signature AlgorithmIdentifier,
//   issuer Name, thisUpdate Time, nextUpdate Time, revokedCertificates ... OPTIONAL,
//   crlExtensions [0] EXPLICIT Extensions }
//
// The entries are sized first and written once into the output, which is
// allocated at its exact size; the signature is made over the TBSCertList
// where it lies in the output. Every check runs before the state file is
// touched, and the state file is replaced only after the signature checked.
#pragma once

#include <cstdint>
#include <span>

#include "core/issue/der_writer.h"
#include "krynt_issue.h"

namespace krynt::issue {

struct CaMaterial {
  std::span<const unsigned char> wrapped_key;
  std::span<const unsigned char> certificate;
};

// The codes of KRYNT_IssueCRL; `*out` holds the DER CRL on success and is
// empty on failure. `*out_bad` (not null) receives a failing entry's index.
int32_t IssueCrl(const KRYN_CRLIssueOptions &options, std::span<const KRYN_CRLEntry> entries,
                 const CaMaterial &ca, Bytes *out, uint32_t *out_bad);

}  // namespace krynt::issue
