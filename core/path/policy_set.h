// Certificate policy processing for paths whose certificates carry no policy
// mappings, policy constraints or inhibitAnyPolicy (those paths are refused
// before this runs, until their processing exists). Without them the valid
// policy tree of RFC 5280 6.1.2 reduces to one set of policies per depth, and
// this code keeps that set.
#pragma once

#include <string>
#include <vector>

#include "core/path/request.h"

namespace krynt::path {

struct PolicyOutcome {
  bool tree_empty = false;                    // the valid policy tree is NULL
  std::vector<std::string> user_constrained;  // RFC 5280 6.1.6; kAnyPolicy for anyPolicy
  bool explicit_failed = false;               // an explicit policy was required and none is left
};

// `path` holds the certificates below the anchor, end entity first.
PolicyOutcome ProcessPolicies(const Inputs &in, const std::vector<const PathCert *> &path);

}  // namespace krynt::path
