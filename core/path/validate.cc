// The rules run over one candidate path.
#include "core/path/validate.h"

#include "core/constraints/name_constraints.h"
#include "core/path/cert_checks.h"
#include "core/path/crl_status.h"
#include "core/constraints/policy_tree.h"
#include "core/path/purpose.h"
#include "core/path/status_sources.h"
#include "core/path/webpki_checks.h"
#include "krynt_path.h"
#include "krynt_verify.h"

namespace krynt::path {
namespace {

static_assert(constraints::kDefaultMaxPolicyNodes == KRYNT_PATH_MAX_POLICY_NODES);

// RFC 5280 6.3: the revocation status of certificate `i` (below the anchor).
void CheckRevocation(const Inputs &in, const std::vector<CertRef> &path, std::size_t i, const PathRole &role,
                     PathFindings *f) {
  if (in.revocation == RevocationMode::kOff) return;
  if (in.revocation == RevocationMode::kLeaf && i != 0) return;
  // A certificate that says it needs no revocation check (RFC 6960 4.2.2.2.1).
  if (path[i].cert->x509->GetOCSPNoCheckExists() != 0) return;
  StatusAnswer a = CheckCRLStatus(in, path, i, role);
  if (a.status == Status::kUnknown && HasOtherSources(in)) a = CheckOtherSources(in, path, i, a);
  switch (a.status) {
    case Status::kGood: return;
    case Status::kRevoked:
      // KRYN_REASON_REVOKED from a CRL, KRYN_REASON_OCSP_REVOKED from an OCSP answer.
      f->reasons[i].push_back(a.reason == KRYN_REASON_OCSP_REVOKED ? KRYN_REASON_OCSP_REVOKED : KRYN_REASON_REVOKED);
      if (f->revocation_time == 0) {
        f->crl_reason = a.crl_reason;
        f->revocation_time = a.revocation_time;
      }
      return;
    case Status::kUnknown:
      ++f->unknown_status;
      if (!in.soft_fail) {
        f->reasons[i].push_back(a.reason);
      } else {
        // Reported on the certificate, without failing the path.
        if (f->notes.size() <= i) f->notes.resize(i + 1);
        f->notes[i].push_back(a.reason);
      }
      return;
  }
}

// The anchor under webpki: browsers enforce its validity and constraints.
void CheckWebAnchor(const Inputs &in, const PathCert &anchor, Reasons *out) {
  CheckValidityPeriod(anchor, in.time, out);
  if (anchor.version >= 3) CheckWebHasBasicConstraints(anchor, out);
  if (anchor.has_basic_constraints && !anchor.is_ca) out->push_back(KRYN_REASON_ISSUER_NOT_CA);
  CheckKeyCertSign(anchor, out);
}

void CheckNames(const constraints::NameConstraintState &state, const PathCert &c, bool cn_as_dns, Reasons *out) {
  switch (state.Check(c.names, cn_as_dns)) {
    case constraints::NameVerdict::kOk: return;
    case constraints::NameVerdict::kViolated: out->push_back(KRYN_REASON_NAME_CONSTRAINTS); return;
    case constraints::NameVerdict::kUncheckable: out->push_back(KRYN_REASON_NAME_FORM_UNCHECKABLE); return;
  }
}

}  // namespace

PathFindings ValidateCandidate(const Inputs &in, const std::vector<CertRef> &path, const PathRole &role) {
  PathFindings f;
  const std::size_t total = path.size();
  f.reasons.resize(total);
  const std::size_t n = total - 1;  // certificates below the anchor
  const bool web = in.profile == Profile::kWebPKI;
  const PathCert &anchor = *path[n].cert;
  if (web) CheckWebAnchor(in, anchor, &f.reasons[n]);
  // The algorithm policy: the anchor's key size (its signature is not relied on).
  if (const uint32_t a = constraints::CheckAlgorithmPolicy(in.algorithms, *anchor.x509, false); a != 0)
    f.reasons[n].push_back(a);

  // RFC 5280 6.1.2(k): max_path_length starts at n (the anchor's own limit under webpki).
  uint32_t max_path_length = static_cast<uint32_t>(n);
  if (web && anchor.has_basic_constraints && anchor.path_len != CX509::kNoPathLength &&
      anchor.path_len < max_path_length) {
    max_path_length = anchor.path_len;
  }
  // RFC 5280 6.1.2(b), (c): no constraints at the start (the anchor's own under webpki).
  constraints::NameConstraintState names;
  if (web && !names.Add(anchor.names)) f.reasons[n].push_back(KRYN_REASON_NAME_CONSTRAINTS_MALFORMED);
  std::vector<const PathCert *> below;
  for (std::size_t i = 0; i < n; ++i) below.push_back(path[i].cert);

  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = n - 1 - k;  // from the anchor down
    const PathCert &c = *path[i].cert;
    Reasons *r = &f.reasons[i];
    CheckIssuerName(c, *path[i + 1].cert, r);
    CheckValidityPeriod(c, in.time, r);
    CheckCriticalExtensions(c, r);
    CheckExtensionsWellFormed(c, r);
    // RFC 5280 6.1.3(b), (c): the names of every certificate but a
    // self-issued intermediate; CN host names too under webpki.
    if (i == 0 || !c.self_issued) CheckNames(names, c, web && i == 0, r);
    // RFC 5280 6.1.4(g): a CA's own constraints bind what is below it.
    if (i > 0 && !names.Add(c.names)) r->push_back(KRYN_REASON_NAME_CONSTRAINTS_MALFORMED);
    if (i > 0) {
      CheckIsCA(c, r);
      CheckKeyCertSign(c, r);
      CheckPathLength(c, &max_path_length, r);
      if (web) CheckCAPurpose(c, in.purposes, r);
    } else if (!role.crl_signer) {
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
    if (const uint32_t a = constraints::CheckAlgorithmPolicy(in.algorithms, *c.x509, true); a != 0) r->push_back(a);
    CheckRevocation(in, path, i, role, &f);
  }
  // A CRL signer's path answers for its key alone: the caller's policies
  // are the end entity's.
  if (role.crl_signer) return f;

  // RFC 5280 6.1.3(d)-(f), 6.1.4(a)-(b), (h)-(j), 6.1.5: the valid policy
  // tree; a failure on the certificate where it happens.
  constraints::PolicyInputs pin;
  pin.initial = in.initial_policies;
  pin.require_explicit = in.require_explicit;
  pin.inhibit_mapping = in.inhibit_mapping;
  pin.inhibit_any = in.inhibit_any;
  std::vector<const constraints::PolicyFacts *> facts;
  for (const PathCert *c : below) facts.push_back(&c->policy_facts);
  const constraints::PolicyResult policy = constraints::ProcessPolicyTree(pin, facts);
  if (!policy.valid) {
    uint32_t reason = KRYN_REASON_NO_POLICY;
    if (policy.limit_reached) reason = KRYN_REASON_POLICY_LIMIT;
    if (policy.bad_mapping) reason = KRYN_REASON_POLICY_MAPPING_ANY;
    if (below[policy.failed_at]->policy_facts.malformed) reason = KRYN_REASON_POLICY_MALFORMED;
    f.reasons[policy.failed_at].push_back(reason);
  }
  f.user_policies = policy.user_constrained;
  f.authority_policies = policy.authority_constrained;
  return f;
}

}  // namespace krynt::path
