// The state of one walk over a chain, shared by its passes: the OCSP pass
// (Step 1), the per-certificate checks (Step 2) and the revocation check
// (Step 3).
#pragma once

#include <cstdint>
#include <vector>
#include <memory>

#include "core/verify/cverifycert.h"
#include "core/status/recording.h"
#include "krynt_verify.h"

class VERIFY_CRL_CACHE;

namespace krynt::verify {

struct ChainWalk {
  CVERIFYCERT *verifier = nullptr;
  KRYN_CertChain *chain = nullptr;
  uint32_t flags = 0;
  uint32_t cacheContext = 0;
  VERIFY_CRL_CACHE *cache = nullptr;
  // The share that keeps `cache` alive for the walk, even when its context
  // is freed meanwhile.
  std::shared_ptr<VERIFY_CRL_CACHE> cacheHold;
  KRYNT_ENHANCED_VERIFY_OPTIONS *options = nullptr;
  // The options' flags word, KRYN_OPT_DEFAULT without options.
  uint32_t optionFlags = KRYN_OPT_DEFAULT;
  bool revocationOn = true;
  bool ocspOn = true;
  Outcome outcome;
  // Set when the walk must end at once (the outcome's result says why).
  bool stop = false;
  // Per node, from the end entity: whether every signature from that node up
  // to the root verifies (-1 not known yet); filled by PathVerifiedFrom.
  std::vector<const KRYN_CertChain *> nodes;
  std::vector<signed char> verified_from;

  bool OcspOnly() const { return (optionFlags & KRYN_OPT_OCSP_ONLY) != 0; }
  bool IsRoot(const KRYN_CertChain *node) const { return node->next == nullptr; }
  bool DontCheckRoot() const { return (flags & KRYN_DONT_CHECK_ROOT_VALIDITY) != 0; }
  // The verifier asks about the chain's first node only (revocationOnly).
  bool OtherNodeThanAsked(const KRYN_CertChain *node) const {
    return verifier->revocationOnly == chain && node != chain;
  }
};

// Step 1: asks OCSP responders about every certificate of the chain.
void RunOcspPass(ChainWalk &walk);

// Whether the signature of `node`'s certificate verifies under its issuer's
// key (true for the root, which is trusted as given). Only a certificate that
// passes may make the library contact the hosts its extensions name.
bool SignatureVerifiedForFetch(const KRYN_CertChain *node);

// Whether the signatures of `node` (the `number`-th node, from 1) and of
// every certificate above it verify. Only then may the library contact the
// hosts `node`'s extensions name: a certificate under one whose signature
// failed is as unverified as that one. Each signature is checked at most
// once per walk.
bool PathVerifiedFrom(ChainWalk &walk, const KRYN_CertChain *node, int number);

// Whether the library may contact the hosts a certificate's extensions name
// (its own signature and PathVerifiedFrom above it), judged when first
// asked: a certificate whose status the cache holds costs no signature check
// beyond the walk's own.
class FetchPermission {
 public:
  explicit FetchPermission(bool allowed) : known_(allowed ? 1 : 0) {}
  // `own`: the certificate's own signature verified; the path from `from`
  // (the `number`-th node) up is judged on demand.
  FetchPermission(ChainWalk &walk, const KRYN_CertChain *from, int number, bool own)
      : walk_(&walk), from_(from), number_(number), known_(own ? -1 : 0) {}
  bool Allowed() {
    if (known_ < 0) known_ = PathVerifiedFrom(*walk_, from_, number_) ? 1 : 0;
    return known_ != 0;
  }

 private:
  ChainWalk *walk_ = nullptr;
  const KRYN_CertChain *from_ = nullptr;
  int number_ = 0;
  signed char known_;
};

// After Step 3: the name constraints of the chain's CAs over the names below them.
void CheckChainNameConstraints(ChainWalk &walk);
// After Step 3: RFC 5280 policy processing with the default inputs.
void CheckChainPolicies(ChainWalk &walk);
// After Step 3: the process-wide algorithm policy (KRYNT_SetAlgorithmPolicy).
void CheckChainAlgorithms(ChainWalk &walk);

// What the CRLs a node carries (`crlList`) said.
enum class SuppliedOutcome {
  kNone,      // no supplied CRL
  kDecided,   // a usable one decided, recorded through the walk's outcome
  kUnusable,  // none is usable (their refusal reasons in `*out_reasons`)
  kNoMemory,
};

// Step 3's first source: the node's supplied CRLs, issued by `issuerCert`.
SuppliedOutcome CheckBySuppliedCRLs(ChainWalk &walk, KRYN_CertChain *node, int number, bool isCA,
                                    const unsigned char *issuerCert, uint32_t issuerCertLen,
                                    std::vector<uint32_t> *out_reasons);

// Step 3 for one certificate: its revocation by OCSP answer or CRL.
// `number` counts from 1; `isCA` from the certificate's basic constraints;
// A `fetch` that is not allowed keeps the check from contacting any host.
void CheckRevocation(ChainWalk &walk, KRYN_CertChain *node, int number, bool isCA, uint32_t dpCount,
                     FetchPermission &fetch);

}  // namespace krynt::verify
