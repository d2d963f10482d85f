// The name-constraint pass of a chain verification: the constraints of every
// CA of the chain, the last node's included, accumulated from the top down,
// and the names of every certificate below checked against them (RFC 5280
// 6.1.3(b)-(c), 6.1.4(g)), whatever the criticality of the extensions.
#include <vector>

#include "core/constraints/name_constraints.h"
#include "core/decode/cx509.h"
#include "core/frame/trace.h"
#include "core/text/unicode.h"
#include "core/verify/chain_walk.h"
#include "core/verify/internal_data.h"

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

}  // namespace krynt::verify
