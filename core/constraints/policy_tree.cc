#include "core/constraints/policy_tree.h"

#include <algorithm>
#include <iterator>

#include "core/decode/cx509.h"
#include "core/decode/der.h"

namespace krynt::constraints {
namespace {

// OBJECT IDENTIFIER contents as dotted text; empty when malformed.
std::string DottedFromDer(const unsigned char *c, std::size_t n) {
  std::string out;
  uint64_t v = 0;
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (v > (UINT64_MAX >> 7)) return std::string();
    v = (v << 7) | (c[i] & 0x7F);
    if ((c[i] & 0x80) != 0) continue;
    if (first) {
      const uint64_t top = v < 40 ? 0 : v < 80 ? 1 : 2;
      out = std::to_string(top) + "." + std::to_string(v - top * 40);
      first = false;
    } else {
      out += "." + std::to_string(v);
    }
    v = 0;
  }
  if (n == 0 || (c[n - 1] & 0x80) != 0) return std::string();
  return out;
}

std::string DottedFromText(const unicode *t) {
  std::string out;
  if (t == nullptr) return out;
  for (; *t != 0; ++t) {
    if (*t == '{' || *t == '}') continue;
    out.push_back(*t == ' ' ? '.' : static_cast<char>(*t));
  }
  return out;
}

// A small non-negative INTEGER's contents (SkipCerts); false when malformed.
bool SmallInteger(const unsigned char *c, std::size_t n, uint32_t *out) {
  if (n == 0 || n > 5 || (c[0] & 0x80) != 0) return false;
  uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | c[i];
  *out = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
  return true;
}

// The value inside an Extension element's OCTET STRING.
bool ExtensionValue(const unsigned char *ext, std::size_t len, decode::Element *out) {
  decode::Element seq, e;
  if (!decode::ReadTagged(ext, len, 0x30, &seq)) return false;
  const unsigned char *p = seq.contents;
  std::size_t left = seq.length;
  bool found = false;
  while (left != 0 && decode::ReadElement(p, left, &e)) {
    if (e.tag == 0x04 && e.total == left) {
      found = decode::ReadElement(e.contents, e.length, out) && out->total == e.length;
    }
    p += e.total;
    left -= e.total;
  }
  return found;
}

bool ReadMappings(const decode::Element &v, PolicyFacts *f) {
  if (v.tag != 0x30 || v.length == 0) return false;
  const unsigned char *p = v.contents;
  std::size_t left = v.length;
  while (left != 0) {
    decode::Element pair, a, b;
    if (!decode::ReadTagged(p, left, 0x30, &pair)) return false;
    if (!decode::ReadTagged(pair.contents, pair.length, 0x06, &a)) return false;
    if (!decode::ReadTagged(a.start + a.total, pair.length - a.total, 0x06, &b) || a.total + b.total != pair.length)
      return false;
    const std::string from = DottedFromDer(a.contents, a.length), to = DottedFromDer(b.contents, b.length);
    if (from.empty() || to.empty()) return false;
    f->mappings.emplace_back(from, to);
    p += pair.total;
    left -= pair.total;
  }
  return true;
}

bool ReadPolicyConstraints(const decode::Element &v, PolicyFacts *f) {
  if (v.tag != 0x30 || v.length == 0) return false;  // at least one of the two fields
  const unsigned char *p = v.contents;
  std::size_t left = v.length;
  unsigned char last = 0;
  while (left != 0) {
    decode::Element e;
    if (!decode::ReadElement(p, left, &e) || (e.tag != 0x80 && e.tag != 0x81) || e.tag <= last) return false;
    last = e.tag;
    uint32_t n = 0;
    if (!SmallInteger(e.contents, e.length, &n)) return false;
    if (e.tag == 0x80) {
      f->has_require_explicit = true;
      f->require_explicit = n;
    } else {
      f->has_inhibit_mapping = true;
      f->inhibit_mapping = n;
    }
    p += e.total;
    left -= e.total;
  }
  return true;
}

struct Node {
  std::string policy;
  std::vector<std::string> expected;
  int parent;  // -1 for the root
  bool alive = true;
};

class Tree {
 public:
  explicit Tree(std::size_t max_nodes) : max_(max_nodes) {
    nodes_.push_back(Node{kAnyPolicyOID, {kAnyPolicyOID}, -1});
    levels_.push_back({0});
  }
  bool empty() const { return empty_; }
  void Clear() { empty_ = true; }
  bool over() const { return over_; }

  std::vector<int> &Level(std::size_t d) { return levels_[d]; }
  Node &At(int i) { return nodes_[static_cast<std::size_t>(i)]; }
  std::size_t depth() const { return levels_.size() - 1; }

  void NewLevel() { levels_.emplace_back(); }
  bool Add(int parent, const std::string &policy, std::vector<std::string> expected) {
    if (nodes_.size() >= max_) {
      over_ = true;
      return false;
    }
    nodes_.push_back(Node{policy, std::move(expected), parent});
    levels_.back().push_back(static_cast<int>(nodes_.size() - 1));
    return true;
  }
  // Drops dead nodes from the levels and nodes without children above the bottom.
  void Prune() {
    std::vector<char> has_child(nodes_.size(), 0);
    for (std::size_t d = levels_.size(); d-- > 0;) {
      std::vector<int> &level = levels_[d];
      if (d + 1 < levels_.size()) {
        for (int i : level)
          if (has_child[static_cast<std::size_t>(i)] == 0) nodes_[static_cast<std::size_t>(i)].alive = false;
      }
      level.erase(std::remove_if(level.begin(), level.end(),
                                 [&](int i) { return !nodes_[static_cast<std::size_t>(i)].alive; }),
                  level.end());
      // The parents of the nodes kept here have a child (the root has none).
      for (int i : level) {
        const int parent = nodes_[static_cast<std::size_t>(i)].parent;
        if (parent >= 0) has_child[static_cast<std::size_t>(parent)] = 1;
      }
    }
    if (levels_.back().empty()) empty_ = true;
  }

 private:
  std::size_t max_;
  std::vector<Node> nodes_;
  std::vector<std::vector<int>> levels_;
  bool empty_ = false;
  bool over_ = false;
};

bool Has(const std::vector<std::string> &v, const std::string &s) { return std::find(v.begin(), v.end(), s) != v.end(); }

}  // namespace

void TakePolicyExtension(int type, const unsigned char *encoding, uint32_t length, PolicyFacts *f) {
  decode::Element v{};
  switch (type) {
    case CX509::kExtCertificatePolicies: f->has_policies = true; break;
    case CX509::kExtPolicyMappings:
      if (!ExtensionValue(encoding, length, &v) || !ReadMappings(v, f)) f->malformed = true;
      break;
    case CX509::kExtPolicyConstraints:
      if (!ExtensionValue(encoding, length, &v) || !ReadPolicyConstraints(v, f)) f->malformed = true;
      break;
    case CX509::kExtInhibitAnyPolicy:
      f->has_inhibit_any = true;
      if (!ExtensionValue(encoding, length, &v) || v.tag != 0x02 || !SmallInteger(v.contents, v.length, &f->inhibit_any))
        f->malformed = true;
      break;
    default: break;
  }
}

void TakePolicies(CX509 &x, PolicyFacts *f) {
  for (uint32_t i = 0; i < x.GetNumberOfCertificatePolicies(); ++i) {
    const unicode *oid = nullptr;
    if (x.GetCertificatePolicy(i, &oid, nullptr) == 0) f->policies.push_back(DottedFromText(oid));
  }
}

PolicyFacts ReadPolicyFacts(CX509 &x, bool self_issued) {
  PolicyFacts f;
  f.self_issued = self_issued;
  const unsigned char *encoding = nullptr;
  uint32_t length = 0;
  for (CX509::ExtensionType t = x.GetFirstExtension(nullptr, nullptr, &length, &encoding); t != CX509::kExtNone;
       t = x.GetNextExtension(nullptr, nullptr, &length, &encoding)) {
    TakePolicyExtension(t, encoding, length, &f);
  }
  TakePolicies(x, &f);
  return f;
}

namespace {

// The common path: every certificate names its policies, none of them
// anyPolicy, none maps policies or constrains them, and the inputs require
// no explicit policy. The tree then holds at each depth exactly the
// policies every certificate so far names (each a child of the same policy
// above it), so the valid set is the intersection of the certificates'
// sets, in the anchor's terms as it is, and no counter can reach 0: the
// answer without building the tree. False when the path is not of this
// kind (or could reach the node limit), for the tree to decide.
bool IntersectionOnly(const PolicyInputs &in, const std::vector<const PolicyFacts *> &path, PolicyResult *out) {
  if (in.require_explicit || path.empty()) return false;
  std::size_t named = 0;
  for (const PolicyFacts *f : path) {
    if (f->malformed || !f->mappings.empty() || f->has_require_explicit || f->has_inhibit_mapping ||
        f->has_inhibit_any || Has(f->policies, kAnyPolicyOID))
      return false;
    named += f->policies.size();
  }
  if (named + 1 >= in.max_nodes) return false;
  std::vector<std::string> set;
  for (std::size_t k = path.size(); k-- > 0;) {  // from the anchor down
    const PolicyFacts &c = *path[k];
    if (!c.has_policies) return true;  // the tree is empty: valid, no policy
    std::vector<std::string> own = c.policies;
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    if (k + 1 == path.size()) {
      set = std::move(own);
    } else {
      std::vector<std::string> both;
      std::set_intersection(set.begin(), set.end(), own.begin(), own.end(), std::back_inserter(both));
      set = std::move(both);
    }
    if (set.empty()) return true;
  }
  const bool any_initial = in.initial.empty() || Has(in.initial, kAnyPolicyOID);
  for (const std::string &p : set)
    if (any_initial || Has(in.initial, p)) out->user_constrained.push_back(p);
  out->authority_constrained = std::move(set);
  return true;
}

}  // namespace

PolicyResult ProcessPolicyTree(const PolicyInputs &in, const std::vector<const PolicyFacts *> &path) {
  PolicyResult out;
  if (IntersectionOnly(in, path, &out)) return out;
  const std::size_t n = path.size();
  Tree tree(in.max_nodes);
  // RFC 5280 6.1.2(d)-(f).
  std::size_t explicit_policy = in.require_explicit ? 0 : n + 1;
  std::size_t inhibit_any = in.inhibit_any ? 0 : n + 1;
  std::size_t policy_mapping = in.inhibit_mapping ? 0 : n + 1;
  const auto fail = [&](std::size_t k) {
    out.valid = false;
    out.failed_at = n - 1 - k;
    return out;
  };
  for (std::size_t k = 0; k < n; ++k) {
    const PolicyFacts &c = *path[n - 1 - k];  // from the anchor down
    const bool last = k + 1 == n;
    if (c.malformed) return fail(k);
    if (!tree.empty() && c.has_policies) {
      // RFC 5280 6.1.3(d)(1): each named policy under a parent expecting it, else under anyPolicy.
      const std::vector<int> parents = tree.Level(tree.depth());
      tree.NewLevel();
      for (const std::string &p : c.policies) {
        if (p == kAnyPolicyOID) continue;
        bool matched = false;
        for (int i : parents) {
          if (Has(tree.At(i).expected, p)) {
            matched = true;
            if (!tree.Add(i, p, {p})) break;
          }
        }
        if (!matched) {
          for (int i : parents) {
            if (tree.At(i).policy == kAnyPolicyOID) {
              tree.Add(i, p, {p});
              break;
            }
          }
        }
        if (tree.over()) break;
      }
      // RFC 5280 6.1.3(d)(2): anyPolicy while allowed (or self-issued below the end entity).
      if (!tree.over() && Has(c.policies, kAnyPolicyOID) && (inhibit_any > 0 || (!last && c.self_issued))) {
        for (int i : parents) {
          const std::vector<std::string> expected = tree.At(i).expected;
          for (const std::string &e : expected) {
            bool child = false;
            for (int j : tree.Level(tree.depth()))
              if (tree.At(j).parent == i && tree.At(j).policy == e) child = true;
            if (!child && !tree.Add(i, e, {e})) break;
          }
          if (tree.over()) break;
        }
      }
      if (tree.over()) {
        out.limit_reached = true;
        return fail(k);
      }
      // RFC 5280 6.1.3(d)(3).
      tree.Prune();
    } else {
      // RFC 5280 6.1.3(e).
      tree.Clear();
    }
    // RFC 5280 6.1.3(f).
    if (explicit_policy == 0 && tree.empty()) return fail(k);
    if (last) break;
    // RFC 5280 6.1.4(a): no mapping to or from anyPolicy.
    for (const auto &[from, to] : c.mappings) {
      if (from == kAnyPolicyOID || to == kAnyPolicyOID) {
        out.bad_mapping = true;
        return fail(k);
      }
    }
    // RFC 5280 6.1.4(b).
    if (!tree.empty() && !c.mappings.empty()) {
      std::vector<std::string> issuers;
      for (const auto &m : c.mappings)
        if (!Has(issuers, m.first)) issuers.push_back(m.first);
      for (const std::string &idp : issuers) {
        std::vector<std::string> subjects;
        for (const auto &m : c.mappings)
          if (m.first == idp && !Has(subjects, m.second)) subjects.push_back(m.second);
        std::vector<int> &level = tree.Level(tree.depth());
        if (policy_mapping > 0) {
          bool found = false;
          for (int i : level) {
            if (tree.At(i).policy == idp) {
              tree.At(i).expected = subjects;
              found = true;
            }
          }
          if (!found) {
            for (int i : std::vector<int>(level)) {
              if (tree.At(i).policy == kAnyPolicyOID) {
                if (!tree.Add(tree.At(i).parent, idp, subjects)) {
                  out.limit_reached = true;
                  return fail(k);
                }
                break;
              }
            }
          }
        } else {
          for (int i : level)
            if (tree.At(i).policy == idp) tree.At(i).alive = false;
          tree.Prune();
          if (tree.empty()) break;
        }
      }
    }
    // RFC 5280 6.1.4(h)-(j).
    if (!c.self_issued) {
      if (explicit_policy > 0) --explicit_policy;
      if (policy_mapping > 0) --policy_mapping;
      if (inhibit_any > 0) --inhibit_any;
    }
    if (c.has_require_explicit && c.require_explicit < explicit_policy) explicit_policy = c.require_explicit;
    if (c.has_inhibit_mapping && c.inhibit_mapping < policy_mapping) policy_mapping = c.inhibit_mapping;
    if (c.has_inhibit_any && c.inhibit_any < inhibit_any) inhibit_any = c.inhibit_any;
  }
  // RFC 5280 6.1.5(a), (b).
  if (n > 0) {
    const PolicyFacts &ee = *path[0];
    if (explicit_policy > 0) --explicit_policy;
    if (ee.has_require_explicit && ee.require_explicit == 0) explicit_policy = 0;
  }
  // RFC 5280 6.1.5(g): the intersection with the user's initial set. Each
  // bottom node stands for the policy of its highest ancestor below
  // anyPolicy (a node of the valid_policy_node_set), in the anchor's terms
  // whatever the mappings below it; a path of anyPolicy nodes down to the
  // bottom stands for any policy.
  if (!tree.empty()) {
    bool any_path = false;
    for (int b : tree.Level(tree.depth())) {
      int top = -1;
      for (int i = b; i >= 0 && tree.At(i).parent >= 0; i = tree.At(i).parent)
        if (tree.At(i).policy != kAnyPolicyOID) top = i;
      if (top < 0) {
        any_path = true;
      } else {
        out.authority_constrained.push_back(tree.At(top).policy);
      }
    }
    if (any_path) out.authority_constrained.push_back(kAnyPolicyOID);
    const bool any_initial = in.initial.empty() || Has(in.initial, kAnyPolicyOID);
    for (const std::string &p : out.authority_constrained) {
      if (any_initial || Has(in.initial, p)) out.user_constrained.push_back(p);
    }
    if (any_path && !any_initial) {
      for (const std::string &p : in.initial) out.user_constrained.push_back(p);
    }
    for (std::vector<std::string> *v : {&out.user_constrained, &out.authority_constrained}) {
      std::sort(v->begin(), v->end());
      v->erase(std::unique(v->begin(), v->end()), v->end());
    }
  }
  // RFC 5280 6.1.5(g)(iii) with 6.1.6.
  if (explicit_policy == 0 && out.user_constrained.empty()) {
    out.valid = false;
    out.failed_at = 0;
  }
  return out;
}

}  // namespace krynt::constraints
