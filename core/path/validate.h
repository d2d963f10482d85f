// Validation of one candidate path whose signatures have been checked while
// it was built: every rule on every certificate, so a failing path reports
// all its reasons.
#pragma once

#include <vector>

#include "core/path/request.h"

namespace krynt::path {

// What the path is for: the caller's end entity, or a CRL's signer, whose
// path is checked as RFC 5280 6.3.3(f) asks (the signer's key usage is
// judged by the revocation check; purposes, peer names and policies are the
// end entity's alone). `signer_depth` counts the signer paths being
// validated below this one.
struct PathRole {
  bool crl_signer = false;
  uint32_t signer_depth = 0;
};

// `path`: end entity first, the anchor last.
PathFindings ValidateCandidate(const Inputs &in, const std::vector<CertRef> &path, const PathRole &role = {});

}  // namespace krynt::path
