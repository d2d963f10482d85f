// Revocation status of one certificate of a candidate path from the sources
// beside the supplied CRLs, asked in this order until one decides:
//   1. the OCSP responses the caller supplied (stapled answers);
//   2. the CRL cache: CRLs already held for the certificate's distribution
//      points and issuer (no network);
//   3. the network, when the request gives fetching options: OCSP at the
//      options' URL or the certificate's OCSP locations, then the CRLs of its
//      distribution points over HTTP or LDAP, admitted into the cache.
// Steps 2 and 3 run the chain verifier's own revocation step for the
// certificate over the rest of the path, the anchor standing as the trusted
// root (the path builder has already checked every signature); only the
// certificate's own status is asked. OCSP answers are judged as the chain verifier judges them
// (signer authorised by the issuer or configured, signature, freshness at
// the validation time, the maximum age of an answer without nextUpdate); a
// stapled answer that echoes a nonce answered another request and is not
// used.
#pragma once

#include <cstdint>
#include <vector>

#include "core/path/crl_status.h"
#include "core/path/request.h"

namespace krynt::path {

// The status of certificate `i` of `path` (issued by certificate i + 1;
// the anchor last) from the other sources, or kUnknown with the most telling
// reason when none decides (`fallback` is kept unless a source found
// something more specific). Answers are remembered in `in` per (certificate,
// issuer) for the rest of the call, so backtracking never asks the network
// twice about the same pair.
StatusAnswer CheckOtherSources(const Inputs &in, const std::vector<CertRef> &path, std::size_t i,
                               const StatusAnswer &fallback);

// Whether the request names any source beside the supplied CRLs.
bool HasOtherSources(const Inputs &in);

}  // namespace krynt::path
