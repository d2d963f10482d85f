// Path building (RFC 4158): from the end entity up, candidate issuers by
// subject name, authority/subject key identifiers as a preference, depth
// first with backtracking, until a candidate path validates or the work
// bound is spent. Certificates whose subject key identifier is the one a
// certificate names but whose subject is not its issuer name are tried last,
// so that names that do not chain are reported as a name mismatch.
#pragma once

#include <cstdint>
#include <vector>

#include "core/path/request.h"

namespace krynt::path {

struct BuildOutcome {
  bool valid = false;
  // The valid path, or the failing candidate that got closest to an anchor.
  std::vector<CertRef> path;
  PathFindings findings;
  bool reached_anchor = false;
  uint32_t candidates = 0;
  uint32_t work = 0;
  bool work_exhausted = false;
};

BuildOutcome BuildPath(const Inputs &in);

// A path for a CRL signer `signer` to `anchor` (the anchor of the path whose
// certificate the CRL is for, RFC 5280 6.3.3(f)), through the same pool,
// validated as `role` says (depth: how many CRL signers are being validated
// below this one).
BuildOutcome BuildSignerPath(const Inputs &in, const PathCert &signer, const PathCert &anchor, uint32_t depth);

}  // namespace krynt::path
