// Step 3 for a node that carries caller-supplied CRLs (`crlList`): they are
// admitted, as a fetched entry would be, into a cache of this check alone
// (decoded, classified, their issuer, freshness and signature under the
// node's issuer checked), so that they answer before the cache and the
// distribution points and are never kept beyond the verification.
#include <vector>

#include "core/crlcache/crl_cache.h"
#include "core/decode/cx509.h"
#include "core/fetch/crl_list.h"
#include "core/frame/trace.h"
#include "core/status/internal_data.h"
#include "core/verify/chain_walk.h"
#include "krynt_errors.h"

namespace krynt::verify {
namespace {

// The entry name of the supplied CRLs: no distribution point is compared
// with it (an application-named entry).
const unicode kSuppliedName[] = {'c', 'a', 'l', 'l', 'e', 'r', ' ', 'C', 'R', 'L', 's', 0};

}  // namespace

SuppliedOutcome CheckBySuppliedCRLs(ChainWalk &walk, KRYN_CertChain *node, int number, bool isCA,
                                    const unsigned char *issuerCert, uint32_t issuerCertLen,
                                    std::vector<uint32_t> *out_reasons) {
  if (node->crlList == nullptr) return SuppliedOutcome::kNone;
  VERIFY_CRL_CACHE local;
  if (local.initialize() != 0) return SuppliedOutcome::kNoMemory;
  crl_List *entry = fetch::NewCRLList();
  if (entry == nullptr) return SuppliedOutcome::kNoMemory;
  CRL_NODE *tail = nullptr;
  for (const KRYN_crl *c = node->crlList; c != nullptr; c = c->next) {
    if (c->crl == nullptr || c->crlLen == 0) continue;
    if (fetch::AppendCRLCopy(entry, &tail, c->crl, c->crlLen) != 0) {
      fetch::FreeCRLList(entry);
      return SuppliedOutcome::kNoMemory;
    }
  }
  if (entry->crls == nullptr || crlcache::SetEntryName(entry, kSuppliedName) != 0) {
    fetch::FreeCRLList(entry);
    return SuppliedOutcome::kNone;
  }
  KRYN_ERROR *pending = nullptr;
  const int32_t added = local.addCRL(&pending, entry, issuerCert, issuerCertLen, node->internal->x509, walk.options,
                                     walk.verifier->validationTime, false);
  for (const KRYN_ERROR *e = pending; e != nullptr; e = e->next) out_reasons->push_back(e->reason);
  crlcache::FreePendingErrors(&pending);
  if (added == KRYN_E_NO_MEMORY) return SuppliedOutcome::kNoMemory;
  if (added != 0 || local.checkForValidCRL(kSuppliedName, isCA, issuerCert, issuerCertLen, walk.options,
                                           walk.verifier->validationTime) != 0) {
    KTRACE(" Cert num %d  no supplied CRL is usable (%d)\n", number, added);
    return SuppliedOutcome::kUnusable;
  }
  const int32_t decided =
      local.checkCertificate(&walk.outcome, node, kSuppliedName, isCA, issuerCert, issuerCertLen,
                             node->internal->x509->GetSerialNumber(), node->internal->x509->GetSerialNumberLen(),
                             walk.options, walk.verifier->validationTime);
  KTRACE(" Cert num %d decided by a supplied CRL -- %s\n", number, decided == 0 ? "NOT revoked" : "INVALID");
  return SuppliedOutcome::kDecided;
}

}  // namespace krynt::verify
