// Revocation of a path's certificate from stapled OCSP answers, the CRL
// cache and the network, through the chain verifier's revocation step.
#include "core/path/status_sources.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "core/decode/cx509.h"
#include "core/frame/trace.h"
#include "core/ocsp/request.h"
#include "core/ocsp/response.h"
#include "core/status/internal_data.h"
#include "core/status/ocsp_status.h"
#include "core/verify/cverifycert.h"
#include "krynt_errors.h"
#include "krynt_verify.h"

namespace krynt::path {
namespace {

// Chain nodes over certificates the call owns, with working data, released
// at the end. The verifier never writes a node's certificate bytes.
class WorkChain {
 public:
  WorkChain() = default;
  ~WorkChain() {
    for (KRYN_CertChain *n : nodes_) {
      free_InternalData(n);
      delete n;
    }
  }
  WorkChain(const WorkChain &) = delete;
  WorkChain &operator=(const WorkChain &) = delete;

  // Appends a node for `der`; false when it does not decode.
  bool Add(const unsigned char *der, uint32_t len) {
    auto *node = new KRYN_CertChain{};
    node->cert = const_cast<unsigned char *>(der);
    node->certLen = len;
    nodes_.push_back(node);
    if (nodes_.size() > 1) nodes_[nodes_.size() - 2]->next = node;
    auto *data = new InternalData;
    node->internal = data;
    data->x509 = new CX509;
    data->subjectNode = nodes_.size() > 1 ? nodes_[nodes_.size() - 2] : nullptr;
    return data->x509->Decode(der, len) == 0;
  }
  KRYN_CertChain *head() const { return nodes_.empty() ? nullptr : nodes_.front(); }

 private:
  std::vector<KRYN_CertChain *> nodes_;
};

// The configured responder certificates of the fetching options, as nodes
// of the call's own (the caller's nodes are never written).
bool CopyConfigured(const KRYNT_ENHANCED_VERIFY_OPTIONS &options, WorkChain *out) {
  for (const KRYN_CertChain *n = options.ocspCerts; n != nullptr; n = n->next) {
    if (!out->Add(n->cert, n->certLen)) return false;
  }
  return true;
}

StatusAnswer Unknown(uint32_t reason) {
  StatusAnswer a;
  a.status = Status::kUnknown;
  a.reason = reason;
  return a;
}

// The answer of an OCSP status record the response handling wrote.
bool FromOcspStatus(const ocspStatusStruct *s, StatusAnswer *out) {
  if (s == nullptr) return false;
  if (s->status == 0) {
    *out = StatusAnswer{Status::kGood, 0, 0, 0};
    return true;
  }
  if (s->status == KRYN_REASON_OCSP_REVOKED) {
    *out = StatusAnswer{Status::kRevoked, KRYN_REASON_OCSP_REVOKED, s->revocationReason, s->revocationTime};
    return true;
  }
  return false;
}

// Step 1: the stapled answers, each judged for `chain`'s first node.
bool FromStapled(const Inputs &in, CVERIFYCERT &verifier, WorkChain &chain, KRYN_CertChain *configured,
                 uint32_t cache_context, StatusAnswer *out, uint32_t *out_reason) {
  KRYN_CertChain *node = chain.head();
  // The options as the response handling reads them: the caller's nodes
  // are never handed over, only the call's prepared copies.
  KRYNT_ENHANCED_VERIFY_OPTIONS options = in.fetch_options;
  options.ocspCerts = configured;
  for (const std::vector<unsigned char> &response : in.ocsp_responses) {
    // The request builder gives the node its status record (CertID hashes);
    // no request is sent. The nonce it drew belongs to no request a
    // responder saw, so it is dropped: an answer echoing one is refused.
    DASN1_entryBlock request{nullptr, 0};
    if (const int32_t rc = ocsp::EncodeOCSPRequest(ocsp::kSingleNode, nullptr, node, &request); rc != 0) {
      if (rc == KRYN_E_NO_MEMORY) throw std::bad_alloc();
      return false;
    }
    std::free(request.data);
    node->internal->ocspStatus->nonceLen = 0;
    const int32_t rc = ocsp::HandleOCSPResponce(&verifier, node, configured, response.data(),
                                                static_cast<uint32_t>(response.size()), cache_context,
                                                &options, KRYN_DONT_CHECK_ROOT_VALIDITY, in.time);
    if (rc == KRYN_E_NO_MEMORY) throw std::bad_alloc();
    const ocspStatusStruct *s = node->internal->ocspStatus;
    if (rc == 0 && FromOcspStatus(s, out)) {
      KTRACE(" Path: a supplied OCSP response answers (%u)\n", static_cast<unsigned>(s->status));
      return true;
    }
    if (rc == 0 && s != nullptr && s->status == KRYN_REASON_OCSP_UNKNOWN) {
      *out_reason = KRYN_REASON_OCSP_UNKNOWN;
    } else if (*out_reason == 0) {
      *out_reason = KRYN_REASON_OCSP_NO_STATUS;
    }
    KTRACE(" Path: a supplied OCSP response gives no status (%d)\n", rc);
  }
  return false;
}

// Steps 2 and 3: the chain verifier's revocation step over (certificate,
// issuer), with or without the network.
StatusAnswer FromVerifier(const Inputs &in, CVERIFYCERT &verifier, WorkChain &chain, bool network) {
  KRYNT_ENHANCED_VERIFY_OPTIONS options = in.fetch_options;
  options.ocspCerts = nullptr;  // the call's copies are handed over below
  WorkChain configured;
  if (network && in.fetch_options.ocspCerts != nullptr) {
    if (!CopyConfigured(in.fetch_options, &configured)) return Unknown(KRYN_REASON_OCSP_NO_STATUS);
    options.ocspCerts = configured.head();
  }
  if (!network) options.flags |= KRYN_OPT_NO_OCSP;
  verifier.fetchCRLs = network;
  KRYN_CertChain *node = chain.head();
  // A stapled answer's record is not asked again.
  if (network) {
    delete node->internal->ocspStatus;
    node->internal->ocspStatus = nullptr;
  }
  for (KRYN_CertChain *n = node; n != nullptr; n = n->next) {
    n->numErrors = 0;
    n->reserved = 0;
  }
  uint32_t crl_reason = 0, reserved = 0, reason = 0;
  int32_t revocation_time = 0, invalidity_time = 0;
  KRYN_CertChain *invalid = nullptr;
  const int32_t rc = verifier.internalVerifyCertChain(
      node, KRYN_DONT_CHECK_CERTIFICATE | KRYN_DONT_CHECK_ROOT_VALIDITY, &crl_reason, &reserved, &revocation_time,
      &invalidity_time, &invalid, &reason, in.cache_context, &options);
  if (rc == KRYN_E_NO_MEMORY) throw std::bad_alloc();
  if (rc == 0) {
    if ((node->reserved & KRYN_NODE_NO_STATUS) != 0) return Unknown(KRYN_REASON_STATUS_UNKNOWN);
    return StatusAnswer{Status::kGood, 0, 0, 0};
  }
  if (rc != KRYN_E_CERT_INVALID) return Unknown(KRYN_REASON_STATUS_UNKNOWN);
  if (reason == KRYN_REASON_REVOKED || reason == KRYN_REASON_OCSP_REVOKED) {
    return StatusAnswer{Status::kRevoked, reason, crl_reason, revocation_time};
  }
  return Unknown(reason != 0 ? reason : KRYN_REASON_STATUS_UNKNOWN);
}

// Nodes for certificates `first` to `last` of `path`; false when one does
// not decode.
bool AddPath(const std::vector<CertRef> &path, std::size_t first, std::size_t last, WorkChain *out) {
  for (std::size_t k = first; k <= last; ++k) {
    const PathCert &c = *path[k].cert;
    if (!out->Add(c.der.data(), static_cast<uint32_t>(c.der.size()))) return false;
  }
  return true;
}

StatusAnswer Ask(const Inputs &in, const std::vector<CertRef> &path, std::size_t i, const StatusAnswer &fallback) {
  // The certificate up to the anchor: a configured responder's own chain
  // may end at any certificate above the issuer.
  WorkChain chain;
  if (!AddPath(path, i, path.size() - 1, &chain)) return fallback;
  CVERIFYCERT verifier;
  verifier.validationTime = in.time;
  verifier.fetchCRLs = false;
  verifier.revocationOnly = chain.head();
  uint32_t ocsp_reason = 0;
  if (!in.ocsp_responses.empty()) {
    WorkChain configured;
    if (!CopyConfigured(in.fetch_options, &configured)) return fallback;
    StatusAnswer a;
    // The issuer as the top first: an answer signed by the issuer or its
    // delegate needs nothing above it, and the issuer's own status is the
    // path's business (offline, the verifier could not find it). Then the
    // whole path, for a configured responder issued higher up.
    WorkChain pair;
    if (!AddPath(path, i, i + 1, &pair)) return fallback;
    verifier.revocationOnly = pair.head();
    if (FromStapled(in, verifier, pair, configured.head(), in.cache_context, &a, &ocsp_reason)) return a;
    verifier.revocationOnly = chain.head();
    if (configured.head() != nullptr &&
        FromStapled(in, verifier, chain, configured.head(), in.cache_context, &a, &ocsp_reason)) {
      return a;
    }
  }
  StatusAnswer best = fallback;
  if (ocsp_reason != 0 && best.reason == KRYN_REASON_STATUS_UNKNOWN) best.reason = ocsp_reason;
  if (in.use_cache || in.fetch) {
    const StatusAnswer cached = FromVerifier(in, verifier, chain, false);
    if (cached.status != Status::kUnknown) return cached;
  }
  if (in.fetch) {
    KTRACE(" Path: no status offline -- asking the network\n");
    const StatusAnswer fetched = FromVerifier(in, verifier, chain, true);
    if (fetched.status != Status::kUnknown) return fetched;
    if (fetched.reason != KRYN_REASON_STATUS_UNKNOWN && best.reason == KRYN_REASON_STATUS_UNKNOWN)
      best.reason = fetched.reason;
  }
  return best;
}

}  // namespace

bool HasOtherSources(const Inputs &in) { return !in.ocsp_responses.empty() || in.use_cache || in.fetch; }

StatusAnswer CheckOtherSources(const Inputs &in, const std::vector<CertRef> &path, std::size_t i,
                               const StatusAnswer &fallback) {
  const auto key = std::make_pair(path[i].cert, path[i + 1].cert);
  if (const auto found = in.status_memo.find(key); found != in.status_memo.end()) {
    const RememberedStatus &m = found->second;
    return StatusAnswer{static_cast<Status>(m.status), m.reason, m.crl_reason, m.revocation_time};
  }
  const StatusAnswer a = Ask(in, path, i, fallback);
  in.status_memo[key] = RememberedStatus{static_cast<int>(a.status), a.reason, a.crl_reason, a.revocation_time};
  return a;
}

}  // namespace krynt::path
