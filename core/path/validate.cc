// The rules run over one candidate path.
#include "core/path/validate.h"

#include "core/path/cert_checks.h"
#include "core/path/crl_status.h"
#include "core/path/policy_set.h"
#include "core/path/purpose.h"
#include "core/path/webpki_checks.h"
#include "krynt_verify.h"

namespace krynt::path {
namespace {

// RFC 5280 6.3: the revocation status of certificate `i` (below the anchor).
void CheckRevocation(const Inputs &in, const std::vector<CertRef> &path, std::size_t i, PathFindings *f) {
  if (in.revocation == RevocationMode::kOff) return;
  if (in.revocation == RevocationMode::kLeaf && i != 0) return;
  // A certificate that says it needs no revocation check (RFC 6960 4.2.2.2.1).
  if (path[i].cert->x509->GetOCSPNoCheckExists() != 0) return;
  const StatusAnswer a = CheckCRLStatus(in, *path[i].cert, *path[i + 1].cert);
  switch (a.status) {
    case Status::kGood: return;
    case Status::kRevoked:
      f->reasons[i].push_back(KRYN_REASON_REVOKED);
      if (f->revocation_time == 0) {
        f->crl_reason = a.crl_reason;
        f->revocation_time = a.revocation_time;
      }
      return;
    case Status::kUnknown:
      ++f->unknown_status;
      if (!in.soft_fail) f->reasons[i].push_back(a.reason);
      return;
  }
}

// The anchor under webpki: browsers enforce its validity and constraints.
void CheckWebAnchor(const Inputs &in, const PathCert &anchor, Reasons *out) {
  CheckValidityPeriod(anchor, in.time, out);
  if (anchor.version >= 3) CheckWebHasBasicConstraints(anchor, out);
  if (anchor.has_basic_constraints && !anchor.is_ca) out->push_back(KRYN_REASON_ISSUER_NOT_CA);
  CheckKeyCertSign(anchor, out);
  CheckConstraintsProcessed(anchor, out);
}

}  // namespace

PathFindings ValidateCandidate(const Inputs &in, const std::vector<CertRef> &path) {
  PathFindings f;
  const std::size_t total = path.size();
  f.reasons.resize(total);
  const std::size_t n = total - 1;  // certificates below the anchor
  const bool web = in.profile == Profile::kWebPKI;
  const PathCert &anchor = *path[n].cert;
  if (web) CheckWebAnchor(in, anchor, &f.reasons[n]);

  // RFC 5280 6.1.2(k): max_path_length starts at n (the anchor's own limit under webpki).
  uint32_t max_path_length = static_cast<uint32_t>(n);
  if (web && anchor.has_basic_constraints && anchor.path_len != CX509::kNoPathLength &&
      anchor.path_len < max_path_length) {
    max_path_length = anchor.path_len;
  }
  std::vector<const PathCert *> below;
  for (std::size_t i = 0; i < n; ++i) below.push_back(path[i].cert);

  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = n - 1 - k;  // from the anchor down
    const PathCert &c = *path[i].cert;
    Reasons *r = &f.reasons[i];
    CheckIssuerName(c, *path[i + 1].cert, r);
    CheckValidityPeriod(c, in.time, r);
    CheckCriticalExtensions(c, r);
    CheckConstraintsProcessed(c, r);
    if (i > 0) {
      CheckIsCA(c, r);
      CheckKeyCertSign(c, r);
      CheckPathLength(c, &max_path_length, r);
      if (web) CheckCAPurpose(c, in.purposes, r);
    } else {
      CheckEndEntityPurpose(c, in.purposes, web, r);
      CheckPurposeKeyUsage(c, in.purposes, r);
      if (!MatchPeerName(in.peer, c.san, web)) r->push_back(KRYN_REASON_PEER_NAME);
      if (web) {
        CheckWebHasSAN(c, r);
        CheckWebNoAnyEKU(c, r);
        CheckWebNotCA(c, r);
      }
    }
    if (web) {
      CheckWebKeySize(c, r);
      CheckWebKeyType(c, r);
      CheckWebHasAKI(c, r);
    }
    CheckRevocation(in, path, i, &f);
  }

  // RFC 5280 6.1.5(g), 6.1.6: the policy outcome, on the end entity.
  const PolicyOutcome policy = ProcessPolicies(in, below);
  if (policy.explicit_failed) f.reasons[0].push_back(KRYN_REASON_NO_POLICY);
  f.user_policies = policy.user_constrained;
  return f;
}

}  // namespace krynt::path
