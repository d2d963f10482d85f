// The constraint passes of a chain verification, after the walk:
// - names: the name constraints of every CA of the chain, the last node's
//   included, accumulated from the top down, and the names of every
//   certificate below checked against them (RFC 5280 6.1.3(b)-(c), 6.1.4(g));
// - policies: RFC 5280 policy processing with the default inputs (any
//   policy, nothing required or inhibited by the caller) over the
//   certificates below the last node, beside the chain's own policy check;
// both whatever the criticality of the extensions.
#include <vector>

#include "core/constraints/algorithm_policy.h"
#include "core/constraints/name_constraints.h"
#include "core/constraints/policy_tree.h"
#include "core/decode/cx509.h"
#include "core/frame/trace.h"
#include "core/text/unicode.h"
#include "core/verify/chain_walk.h"
#include "core/status/internal_data.h"

namespace krynt::verify {

void CheckChainNameConstraints(ChainWalk &walk) {
  std::vector<KRYN_CertChain *> nodes;
  for (KRYN_CertChain *n = walk.chain; n != nullptr; n = n->next) nodes.push_back(n);
  if (nodes.size() < 2) return;
  constraints::NameConstraintState state;
  for (std::size_t k = nodes.size(); k-- > 0;) {
    KRYN_CertChain *node = nodes[k];
    CX509 &x = *node->internal->x509;
    const constraints::CertNames names = constraints::ReadCertNames(x);
    const bool last = k + 1 == nodes.size();
    const bool self_issued = SEC_uniicmp(x.GetSubjectName(), x.GetIssuerName()) == 0;
    if (!last && (k == 0 || !self_issued)) {
      switch (state.Check(names, false)) {
        case constraints::NameVerdict::kOk: break;
        case constraints::NameVerdict::kViolated:
          KTRACE("ERROR: Cert num %d has a name its issuers' name constraints do not allow\n", static_cast<int>(k + 1));
          RecordInvalidity(&walk.outcome, node, KRYN_REASON_NAME_CONSTRAINTS);
          break;
        case constraints::NameVerdict::kUncheckable:
          KTRACE("ERROR: Cert num %d has a constrained name of a form that cannot be checked\n",
                 static_cast<int>(k + 1));
          RecordInvalidity(&walk.outcome, node, KRYN_REASON_NAME_FORM_UNCHECKABLE);
          break;
      }
    }
    if (k > 0 && !state.Add(names)) {
      KTRACE("ERROR: Cert num %d has malformed name constraints\n", static_cast<int>(k + 1));
      RecordInvalidity(&walk.outcome, node, KRYN_REASON_NAME_CONSTRAINTS_MALFORMED);
    }
  }
}

void CheckChainPolicies(ChainWalk &walk) {
  std::vector<KRYN_CertChain *> nodes;
  for (KRYN_CertChain *n = walk.chain; n != nullptr; n = n->next) nodes.push_back(n);
  if (nodes.size() < 2) return;
  // The certificates below the last node (the anchor), end entity first.
  std::vector<constraints::PolicyFacts> facts;
  facts.reserve(nodes.size() - 1);
  for (std::size_t k = 0; k + 1 < nodes.size(); ++k) {
    CX509 &x = *nodes[k]->internal->x509;
    facts.push_back(constraints::ReadPolicyFacts(x, SEC_uniicmp(x.GetSubjectName(), x.GetIssuerName()) == 0));
  }
  std::vector<const constraints::PolicyFacts *> path;
  for (const constraints::PolicyFacts &f : facts) path.push_back(&f);
  const constraints::PolicyResult r = constraints::ProcessPolicyTree(constraints::PolicyInputs{}, path);
  if (r.valid) return;
  uint32_t reason = KRYN_REASON_NO_POLICY;
  if (r.limit_reached) reason = KRYN_REASON_POLICY_LIMIT;
  if (r.bad_mapping) reason = KRYN_REASON_POLICY_MAPPING_ANY;
  if (facts[r.failed_at].malformed) reason = KRYN_REASON_POLICY_MALFORMED;
  KTRACE("ERROR: Cert num %d fails policy processing -- reason %d\n", static_cast<int>(r.failed_at + 1),
         static_cast<int>(reason));
  RecordInvalidity(&walk.outcome, nodes[r.failed_at], reason);
}

void CheckChainAlgorithms(ChainWalk &walk) {
  const constraints::AlgorithmPolicy policy = constraints::ProcessAlgorithmPolicy();
  if (policy.min_rsa_bits == 0 && !policy.no_md5 && !policy.no_sha1) return;
  int number = 1;
  for (KRYN_CertChain *n = walk.chain; n != nullptr; n = n->next, ++number) {
    const uint32_t reason = constraints::CheckAlgorithmPolicy(policy, *n->internal->x509, n->next != nullptr);
    if (reason == 0) continue;
    KTRACE("ERROR: Cert num %d breaks the algorithm policy -- reason %d\n", number, static_cast<int>(reason));
    RecordInvalidity(&walk.outcome, n, reason);
  }
}

}  // namespace krynt::verify
