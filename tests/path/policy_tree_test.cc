// Policy processing that a crafted chain must not blow up: intermediates
// that each assert k policies and map every one of them to all k, so a
// plain valid policy tree grows k-fold at every level. The path call ends
// at its node limit with its own reason; and the same chain with fewer
// levels, under the limit, validates with the expected policy sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/constraints/policy_tree.h"
#include "krynt_errors.h"
#include "krynt_path.h"
#include "krynt_verify.h"
#include "path/cert_maker.h"
#include "path/path_support.h"

namespace krynt::test {
namespace {

struct Exploding {
  Bytes root;
  std::vector<Bytes> pool;
  Bytes leaf;
};

// 1.3.6.1.4.1.55555.i as an OBJECT IDENTIFIER element (i below 128).
Bytes PolicyOid(int i) { return Tlv(0x06, Bytes{0x2B, 0x06, 0x01, 0x04, 0x01, 0x83, 0xB2, 0x03, static_cast<unsigned char>(i)}); }

// certificatePolicies with policies 1 to k, in the "DER:" form of the openssl configuration.
std::string PoliciesDer(int k) {
  Bytes list;
  for (int i = 1; i <= k; ++i) {
    const Bytes info = Seq({PolicyOid(i)});
    list.insert(list.end(), info.begin(), info.end());
  }
  const Bytes value = Tlv(0x30, list);
  std::string text = "DER:";
  for (unsigned char b : value) {
    static const char *digits = "0123456789ABCDEF";
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

Exploding Make(int levels, int k) {
  const std::string policies = PoliciesDer(k);
  std::string mappings;
  for (int i = 1; i <= k; ++i) {
    for (int j = 1; j <= k; ++j) {
      mappings += (mappings.empty() ? "" : ",") + std::string("1.3.6.1.4.1.55555.") + std::to_string(i) +
                  ":1.3.6.1.4.1.55555." + std::to_string(j);
    }
  }
  Exploding e;
  Key root_key = NewKey(1024);
  e.root = MakeCert("Policy Root", root_key.get(), "Policy Root", root_key.get(), 1, true);
  std::string issuer = "Policy Root";
  EVP_PKEY *signer = root_key.get();
  std::vector<Key> keys;
  for (int l = 0; l < levels; ++l) {
    keys.push_back(NewKey(1024));
    CertFields fields;
    fields.extensions = {{NID_certificate_policies, policies}, {NID_policy_mappings, mappings}};
    const std::string name = "Policy CA " + std::to_string(l);
    e.pool.push_back(MakeCert(name, keys.back().get(), issuer, signer, 10 + l, true, fields));
    issuer = name;
    signer = keys.back().get();
  }
  Key leaf_key = NewKey(1024);
  CertFields leaf_spec;
  leaf_spec.extensions = {{NID_certificate_policies, policies}};
  e.leaf = MakeCert("Policy Leaf", leaf_key.get(), issuer, signer, 99, false, leaf_spec);
  return e;
}

PathVerdict ValidateChain(const Exploding &e, uint32_t flags, std::vector<std::string> initial = {}) {
  Store store;
  EXPECT_EQ(store.Add(e.root), 0);
  PathInputs in;
  in.leaf = e.leaf;
  in.pool = e.pool;
  in.policies = std::move(initial);
  KRYNT_PATH_REQUEST req{};
  req.policyFlags = flags;
  return Validate(store.handle(), in, req);
}

TEST(PolicyTree, AChainBuiltToBlowUpTheTreeEndsAtTheNodeLimit) {
  // 8 policies mapped all to all over 6 levels: 8^7 nodes unbounded.
  const Exploding big = Make(6, 8);
  const PathVerdict v = ValidateChain(big, KRYNT_POLICY_REQUIRE_EXPLICIT);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_TRUE(v.HasReason(KRYN_REASON_POLICY_LIMIT)) << v.Describe();
  // Without an explicit policy required, too: the limit is never passed silently.
  EXPECT_TRUE(ValidateChain(big, 0).HasReason(KRYN_REASON_POLICY_LIMIT));

  // Two levels stay well under the limit: valid, every policy in the user set.
  const Exploding small = Make(2, 3);
  const PathVerdict ok = ValidateChain(small, KRYNT_POLICY_REQUIRE_EXPLICIT);
  EXPECT_EQ(ok.rc, 0) << ok.Describe();
  const std::vector<std::string> all{"1.3.6.1.4.1.55555.1", "1.3.6.1.4.1.55555.2", "1.3.6.1.4.1.55555.3"};
  EXPECT_EQ(ok.user_policies, all);
  EXPECT_EQ(ok.authority_policies, all);
  // An initial set narrows the user-constrained set, not the authorities'.
  const PathVerdict one = ValidateChain(small, KRYNT_POLICY_REQUIRE_EXPLICIT, {"1.3.6.1.4.1.55555.2"});
  EXPECT_EQ(one.rc, 0) << one.Describe();
  EXPECT_EQ(one.user_policies, std::vector<std::string>{"1.3.6.1.4.1.55555.2"});
  EXPECT_EQ(one.authority_policies, all);
  // A policy the path does not carry, required explicitly: refused.
  const PathVerdict none = ValidateChain(small, KRYNT_POLICY_REQUIRE_EXPLICIT, {"1.3.6.1.4.1.55555.9"});
  EXPECT_EQ(none.rc, KRYN_E_CERT_INVALID);
  EXPECT_TRUE(none.HasReason(KRYN_REASON_NO_POLICY)) << none.Describe();
}

// Paths of certificates that only name policies (the intersection the
// tree reduces to), and beside them the same sets with one thing that
// needs the tree (anyPolicy, a mapping, a policy constraint, a required
// explicit policy, the node limit): each answer as RFC 5280 6.1 gives it.
TEST(PolicyTree, NamedPoliciesAloneAndWhatNeedsTheWholeTree) {
  using constraints::PolicyFacts;
  const auto named = [](std::vector<std::string> p) {
    PolicyFacts f;
    f.has_policies = true;
    f.policies = std::move(p);
    return f;
  };
  const std::string any = constraints::kAnyPolicyOID;
  PolicyFacts none;  // no certificatePolicies
  PolicyFacts mapped = named({"1.1", "1.2"});
  mapped.mappings = {{"1.1", "1.9"}};
  PolicyFacts inhibit = named({"1.1", "1.2"});
  inhibit.has_inhibit_mapping = true;
  struct Case {
    const char *what;
    std::vector<PolicyFacts> path;  // end entity first
    std::vector<std::string> initial;
    bool require_explicit;
    std::size_t max_nodes;
    bool valid;
    std::vector<std::string> authority, user;
  };
  const std::size_t kMax = constraints::kDefaultMaxPolicyNodes;
  const std::vector<Case> cases = {
      {"one policy everywhere", {named({"1.1"}), named({"1.1"}), named({"1.1"})}, {}, false, kMax, true, {"1.1"}, {"1.1"}},
      {"the common part, duplicates once",
       {named({"1.3", "1.1", "1.1"}), named({"1.1", "1.2", "1.3"}), named({"1.3", "1.2", "1.1"})}, {}, false, kMax,
       true, {"1.1", "1.3"}, {"1.1", "1.3"}},
      {"disjoint sets", {named({"1.2"}), named({"1.1"})}, {}, false, kMax, true, {}, {}},
      {"a CA without policies", {named({"1.1"}), none, named({"1.1"})}, {}, false, kMax, true, {}, {}},
      {"an initial set narrows the user set", {named({"1.1", "1.2"}), named({"1.1", "1.2"})}, {"1.2", "1.7"}, false,
       kMax, true, {"1.1", "1.2"}, {"1.2"}},
      {"required explicitly, present", {named({"1.1"}), named({"1.1"})}, {}, true, kMax, true, {"1.1"}, {"1.1"}},
      {"required explicitly, disjoint", {named({"1.2"}), named({"1.1"})}, {}, true, kMax, false, {}, {}},
      {"anyPolicy in the CA lets the end entity's through", {named({"1.5"}), named({any})}, {}, false, kMax, true,
       {"1.5"}, {"1.5"}},
      {"a mapping in the CA", {named({"1.9"}), mapped}, {}, false, kMax, true, {"1.1"}, {"1.1"}},
      {"inhibitPolicyMapping 0 in the CA, nothing to map", {named({"1.2"}), inhibit}, {}, false, kMax, true, {"1.2"},
       {"1.2"}},
      {"at the node limit", {named({"1.1", "1.2"}), named({"1.1", "1.2"})}, {}, false, 3, false, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const PolicyFacts *> path;
    for (const PolicyFacts &f : c.path) path.push_back(&f);
    constraints::PolicyInputs in;
    in.initial = c.initial;
    in.require_explicit = c.require_explicit;
    in.max_nodes = c.max_nodes;
    const constraints::PolicyResult r = constraints::ProcessPolicyTree(in, path);
    EXPECT_EQ(r.valid, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(r.authority_constrained, c.authority);
    EXPECT_EQ(r.user_constrained, c.user);
  }
}

}  // namespace
}  // namespace krynt::test
