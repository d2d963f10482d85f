// Validation of one candidate path whose signatures have been checked while
// it was built: every rule on every certificate, so a failing path reports
// all its reasons.
#pragma once

#include <vector>

#include "core/path/request.h"

namespace krynt::path {

// `path`: end entity first, the anchor last.
PathFindings ValidateCandidate(const Inputs &in, const std::vector<CertRef> &path);

}  // namespace krynt::path
