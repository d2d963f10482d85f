// Certificate policy processing along a path: the valid policy tree with
// policy mappings, policy constraints and inhibitAnyPolicy, from the
// certificates and from the caller's initial inputs.
//
// Memory is bounded: the tree never holds more than `max_nodes` nodes (a
// crafted chain whose anyPolicy expansion would grow it past that ends the
// processing with PolicyResult::limit_reached, and the path fails).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CX509;

namespace krynt::constraints {

inline constexpr const char *kAnyPolicyOID = "2.5.29.32.0";
// Nodes the tree may hold by default (KRYNT_PATH_MAX_POLICY_NODES).
inline constexpr std::size_t kDefaultMaxPolicyNodes = 4096;

// The policy facts of one certificate, taken out once.
struct PolicyFacts {
  bool has_policies = false;
  std::vector<std::string> policies;  // dotted OIDs, anyPolicy included
  std::vector<std::pair<std::string, std::string>> mappings;  // issuer domain, subject domain
  bool has_require_explicit = false;
  uint32_t require_explicit = 0;
  bool has_inhibit_mapping = false;
  uint32_t inhibit_mapping = 0;
  bool has_inhibit_any = false;
  uint32_t inhibit_any = 0;
  bool malformed = false;  // a policy extension that does not decode
  bool self_issued = false;
};

// Walks the extensions of `x` (its walk position moves). `self_issued` is
// the caller's judgement of the names.
PolicyFacts ReadPolicyFacts(CX509 &x, bool self_issued);
// The parts of ReadPolicyFacts for a caller with a walk of its own (see
// TakeNameExtension); `self_issued` is left to the caller.
void TakePolicyExtension(int type, const unsigned char *encoding, uint32_t length, PolicyFacts *f);
void TakePolicies(CX509 &x, PolicyFacts *f);

struct PolicyInputs {
  std::vector<std::string> initial;  // empty: anyPolicy
  bool require_explicit = false;
  bool inhibit_mapping = false;
  bool inhibit_any = false;
  std::size_t max_nodes = kDefaultMaxPolicyNodes;
};

struct PolicyResult {
  bool valid = true;                  // the path passes policy processing
  bool limit_reached = false;         // refused for the node limit
  bool bad_mapping = false;           // a mapping to or from anyPolicy (refused)
  std::size_t failed_at = 0;          // certificate index (0 = the end entity) where it failed
  std::vector<std::string> authority_constrained;  // policies at the bottom of the tree
  std::vector<std::string> user_constrained;       // after the intersection with the initial set
};

// `path`: the certificates below the anchor, the end entity first.
PolicyResult ProcessPolicyTree(const PolicyInputs &in, const std::vector<const PolicyFacts *> &path);

}  // namespace krynt::constraints
