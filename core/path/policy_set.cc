// Policy sets along a path (RFC 5280 6.1.3(d)-(f), 6.1.4(h)-(j), 6.1.5(g)).
#include "core/path/policy_set.h"

#include <algorithm>
#include <set>

namespace krynt::path {
namespace {

struct PolicySet {
  bool any = false;             // an anyPolicy node at this depth
  std::set<std::string> named;  // the other valid policies at this depth
};

bool Has(const std::vector<std::string> &v, const std::string &s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

PolicyOutcome ProcessPolicies(const Inputs &in, const std::vector<const PathCert *> &path) {
  PolicyOutcome out;
  const std::size_t n = path.size();
  // RFC 5280 6.1.2(a), (d), (f): the tree starts as anyPolicy; the counters
  // start at n + 1, or 0 when the caller asks.
  PolicySet set;
  set.any = true;
  bool tree_empty = false;
  std::size_t explicit_policy = in.require_explicit ? 0 : n + 1;
  std::size_t inhibit_any = in.inhibit_any ? 0 : n + 1;
  for (std::size_t k = 0; k < n; ++k) {
    const PathCert &c = *path[n - 1 - k];  // from the anchor down
    const bool last = k + 1 == n;
    if (!tree_empty && c.has_policies) {
      // RFC 5280 6.1.3(d)(1): each named policy under a matching or anyPolicy parent.
      PolicySet next;
      for (const std::string &p : c.policies) {
        if (p == kAnyPolicy) continue;
        if (set.any || set.named.count(p) != 0) next.named.insert(p);
      }
      // RFC 5280 6.1.3(d)(2): anyPolicy while allowed (or self-issued below the end entity).
      const bool any_allowed = inhibit_any > 0 || (!last && c.self_issued);
      if (Has(c.policies, kAnyPolicy) && any_allowed) {
        for (const std::string &p : set.named) next.named.insert(p);
        next.any = set.any;
      }
      set = std::move(next);
      // RFC 5280 6.1.3(d)(3): prune; a depth with no node empties the tree.
      if (!set.any && set.named.empty()) tree_empty = true;
    } else {
      // RFC 5280 6.1.3(e): no policies extension empties the tree.
      tree_empty = true;
    }
    if (!last) {
      // RFC 5280 6.1.4(h): the counters step down below every non-self-issued CA.
      if (!c.self_issued) {
        if (explicit_policy > 0) --explicit_policy;
        if (inhibit_any > 0) --inhibit_any;
      }
    } else {
      // RFC 5280 6.1.5(a).
      if (explicit_policy > 0) --explicit_policy;
    }
  }
  out.tree_empty = tree_empty;
  // RFC 5280 6.1.5(g): the intersection with the user's initial set.
  if (!tree_empty) {
    if (in.initial_policies.empty()) {
      if (set.any) out.user_constrained.push_back(kAnyPolicy);
      for (const std::string &p : set.named) out.user_constrained.push_back(p);
    } else {
      for (const std::string &p : in.initial_policies) {
        if (p == kAnyPolicy) {
          if (set.any) out.user_constrained.push_back(kAnyPolicy);
          for (const std::string &q : set.named) out.user_constrained.push_back(q);
        } else if (set.any || set.named.count(p) != 0) {
          out.user_constrained.push_back(p);
        }
      }
      std::sort(out.user_constrained.begin(), out.user_constrained.end());
      out.user_constrained.erase(std::unique(out.user_constrained.begin(), out.user_constrained.end()),
                                 out.user_constrained.end());
    }
    if (out.user_constrained.empty()) out.tree_empty = true;
  }
  // RFC 5280 6.1.5(g)(iii) with 6.1.5(h): valid only when explicit_policy is
  // above 0 or the tree is not empty.
  out.explicit_failed = explicit_policy == 0 && out.tree_empty;
  return out;
}

}  // namespace krynt::path
