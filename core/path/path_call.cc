// The path-validation call.
#include "core/path/path_call.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "core/crlcache/cache_table.h"
#include "core/fetch/revocation_limits.h"
#include "core/frame/trace.h"
#include "core/path/builder.h"
#include "core/path/crl_status.h"
#include "core/path/purpose.h"
#include "core/path/request.h"
#include "krynt_errors.h"

namespace krynt::path {
namespace {

// The defaults exist both in crl_status.h and in the public request header; the build stops if one
// is changed without the other.
static_assert(kMaxSignerDepth == KRYNT_PATH_DEFAULT_MAX_CRL_SIGNER_DEPTH);
static_assert(kMaxSignerBuilds == KRYNT_PATH_DEFAULT_MAX_CRL_SIGNER_PATHS);

// The request fields known to this build, by their end.
constexpr std::size_t kRequestBase = offsetof(KRYNT_PATH_REQUEST, policyFlags) + sizeof(uint32_t);

// With `purposes` set, each entry goes through PurposeOID before the dotted-OID check; policy
// entries must already be dotted. A null list is accepted only with a count of 0. On failure the
// entries read so far stay in `out`, so the caller has to give up the whole request, as
// ReadRequest does.
int32_t ReadOIDList(const char *const *list, uint32_t count, std::vector<std::string> *out, bool purposes) {
  if (count != 0 && list == nullptr) return KRYN_E_BAD_PARAMETER;
  for (uint32_t i = 0; i < count; ++i) {
    if (list[i] == nullptr) return KRYN_E_BAD_PARAMETER;
    const std::string oid = purposes ? PurposeOID(list[i]) : std::string(list[i]);
    if (!IsDottedOID(oid.c_str())) return KRYN_E_BAD_PARAMETER;
    out->push_back(oid);
  }
  return 0;
}

// Checks the request and decodes it into `in`.
int32_t ReadRequest(const KRYNT_PATH_REQUEST &r, const TrustStore &store, Inputs *in) {
  // Unknown bits are refused here and in the other flag words below, so a caller never believes an
  // option took effect that this build does not know.
  if (r.flags != 0) return KRYN_E_BAD_PARAMETER;
  if (r.endEntity == nullptr || r.endEntityLen == 0) return KRYN_E_BAD_PARAMETER;
  if (r.untrustedCount != 0 && r.untrusted == nullptr) return KRYN_E_BAD_PARAMETER;
  if (r.untrustedCount > KRYNT_PATH_MAX_POOL) return KRYN_E_BAD_PARAMETER;
  if (r.crlCount != 0 && r.crls == nullptr) return KRYN_E_BAD_PARAMETER;
  if (r.crlCount > KRYNT_PATH_MAX_CRLS) return KRYN_E_BAD_PARAMETER;
  // Time.
  if (r.validationTime != 0 && (r.validationTime < kEarliestTime || r.validationTime > kLatestTime)) {
    return KRYN_E_BAD_PARAMETER;
  }
  // Zero means the current time. The clock is read once and kept in `in`, so the checks that use
  // `in->time` agree on one instant even if the call runs long.
  in->time = r.validationTime != 0 ? r.validationTime : static_cast<int64_t>(std::time(nullptr));
  // Profile.
  switch (r.profile) {
    case KRYNT_PROFILE_RFC5280: in->profile = Profile::kRFC5280; break;
    case KRYNT_PROFILE_WEBPKI: in->profile = Profile::kWebPKI; break;
    default: return KRYN_E_BAD_PARAMETER;
  }
  // Purposes: "any" (anyExtendedKeyUsage alone) is the same as none.
  if (const int32_t rc = ReadOIDList(r.purposes, r.purposeCount, &in->purposes, true); rc != 0) return rc;
  // Only a list holding nothing but "any" is emptied; "any" next to other purposes is kept as
  // given.
  if (in->purposes.size() == 1 && in->purposes[0] == kAnyExtendedKeyUsage) in->purposes.clear();
  // Peer name.
  PeerKind kind = PeerKind::kNone;
  switch (r.peerNameType) {
    case KRYNT_PEER_NONE: kind = PeerKind::kNone; break;
    case KRYNT_PEER_DNS: kind = PeerKind::kDNS; break;
    case KRYNT_PEER_IP: kind = PeerKind::kIP; break;
    case KRYNT_PEER_EMAIL: kind = PeerKind::kEmail; break;
    default: return KRYN_E_BAD_PARAMETER;
  }
  if (!ParsePeerName(kind, r.peerName, &in->peer)) return KRYN_E_BAD_PARAMETER;
  // Limits.
  in->max_intermediates = r.maxIntermediates != 0 ? r.maxIntermediates : KRYNT_PATH_DEFAULT_MAX_INTERMEDIATES;
  // Tested after the default is filled in, so a request value of 0 is never out of range.
  if (in->max_intermediates > KRYNT_PATH_MAX_INTERMEDIATES_LIMIT) return KRYN_E_BAD_PARAMETER;
  in->max_work = r.maxWork != 0 ? r.maxWork : KRYNT_PATH_DEFAULT_MAX_WORK;
  // (Fields past the first layout read as 0 from an older caller: the defaults.)
  in->max_signer_depth = r.maxCrlSignerDepth != 0 ? r.maxCrlSignerDepth : KRYNT_PATH_DEFAULT_MAX_CRL_SIGNER_DEPTH;
  in->max_signer_builds = r.maxCrlSignerPaths != 0 ? r.maxCrlSignerPaths : KRYNT_PATH_DEFAULT_MAX_CRL_SIGNER_PATHS;
  if (in->max_signer_depth > KRYNT_PATH_MAX_CRL_SIGNER_DEPTH_LIMIT ||
      in->max_signer_builds > KRYNT_PATH_MAX_CRL_SIGNER_PATHS_LIMIT) {
    return KRYN_E_BAD_PARAMETER;
  }
  // Revocation: what is not processed yet is refused, never ignored.
  switch (r.revocationMode) {
    case KRYNT_REVOCATION_OFF: in->revocation = RevocationMode::kOff; break;
    case KRYNT_REVOCATION_LEAF: in->revocation = RevocationMode::kLeaf; break;
    case KRYNT_REVOCATION_CHAIN: in->revocation = RevocationMode::kChain; break;
    default: return KRYN_E_BAD_PARAMETER;
  }
  if ((r.revocationFlags & ~KRYNT_REVOCATION_SOFT_FAIL) != 0) return KRYN_E_BAD_PARAMETER;
  in->soft_fail = (r.revocationFlags & KRYNT_REVOCATION_SOFT_FAIL) != 0;
  if (r.ocspResponseCount != 0 && r.ocspResponses == nullptr) return KRYN_E_BAD_PARAMETER;
  if (r.ocspResponseCount > KRYNT_PATH_MAX_OCSP_RESPONSES) return KRYN_E_BAD_PARAMETER;
  // This field is a number, not a set of flags: 0 or 1, anything else is refused.
  if (r.useCrlCache > 1) return KRYN_E_BAD_PARAMETER;
  in->use_cache = r.useCrlCache != 0;
  in->fetch = r.fetchOptions != nullptr;
  if (in->fetch) in->fetch_options = *r.fetchOptions;
  // Fetched CRLs go into the request's cache, or the process-wide one.
  in->cache_context = in->use_cache ? r.cacheContext : 0;
  // Fetching without `useCrlCache` still needs a cache to store into and uses context 0, whatever
  // `cacheContext` says. Context 0 is created on demand; another context must exist already, or
  // the call ends with KRYN_E_BAD_HANDLE. The range test comes first in the condition so that
  // CRLCacheAt is not asked for a slot past kCacheSlots.
  if (in->use_cache || in->fetch) {
    if (in->cache_context == 0 && crlcache::CRLCacheAt(0) == nullptr) crlcache::createGlobalCRLCache();
    if (in->cache_context >= static_cast<uint32_t>(crlcache::kCacheSlots) ||
        crlcache::CRLCacheAt(static_cast<int32_t>(in->cache_context)) == nullptr) {
      return KRYN_E_BAD_HANDLE;
    }
  }
  for (uint32_t i = 0; i < r.ocspResponseCount; ++i) {
    const KRYNT_DER_ITEM &item = r.ocspResponses[i];
    if (item.der == nullptr || item.length == 0) return KRYN_E_BAD_PARAMETER;
    in->ocsp_responses.emplace_back(item.der, item.der + item.length);
  }
  // Policies.
  if ((r.policyFlags & ~(KRYNT_POLICY_REQUIRE_EXPLICIT | KRYNT_POLICY_INHIBIT_MAPPING | KRYNT_POLICY_INHIBIT_ANY)) !=
      0) {
    return KRYN_E_BAD_PARAMETER;
  }
  if (const int32_t rc = ReadOIDList(r.initialPolicies, r.initialPolicyCount, &in->initial_policies, false); rc != 0)
    return rc;
  in->require_explicit = (r.policyFlags & KRYNT_POLICY_REQUIRE_EXPLICIT) != 0;
  in->inhibit_mapping = (r.policyFlags & KRYNT_POLICY_INHIBIT_MAPPING) != 0;
  in->inhibit_any = (r.policyFlags & KRYNT_POLICY_INHIBIT_ANY) != 0;
  // Algorithm policy (fields past the first layout read as 0 from an older caller).
  if ((r.algorithmFlags & ~(KRYNT_ALGORITHM_NO_MD5 | KRYNT_ALGORITHM_NO_SHA1)) != 0) return KRYN_E_BAD_PARAMETER;
  if (r.minRsaBits > KRYNT_ALGORITHM_MAX_RSA_BITS) return KRYN_E_BAD_PARAMETER;
  in->algorithms.min_rsa_bits = r.minRsaBits;
  // The WebPKI profile turns both bans on whatever the flags say; under RFC 5280 they follow the
  // flags alone. A request with `algorithmFlags` 0 thus refuses neither digest under RFC 5280 and
  // both under WebPKI.
  in->algorithms.no_md5 = (r.algorithmFlags & KRYNT_ALGORITHM_NO_MD5) != 0 || in->profile == Profile::kWebPKI;
  in->algorithms.no_sha1 = (r.algorithmFlags & KRYNT_ALGORITHM_NO_SHA1) != 0 || in->profile == Profile::kWebPKI;

  // Certificates.
  if (const int32_t rc = PrepareCert(r.endEntity, r.endEntityLen, &in->leaf); rc != 0) return KRYN_E_DECODE;
  in->pool.reserve(r.untrustedCount);
  for (uint32_t i = 0; i < r.untrustedCount; ++i) {
    const KRYNT_DER_ITEM &item = r.untrusted[i];
    // An empty item is a mistake in the call and fails the request, while bytes that do not decode
    // only drop that one certificate from the pool.
    if (item.der == nullptr || item.length == 0) return KRYN_E_BAD_PARAMETER;
    PathCert c;
    if (PrepareCert(item.der, item.length, &c) != 0) continue;  // left out of building
    in->pool.push_back(std::move(c));
    // Skipped items shift the pool against the caller's array, so each entry's original position
    // is kept beside it. If item 1 of three does not decode, `pool_index` is {0, 2} and pool entry
    // 1 is reported as item 2. The two vectors must grow together.
    in->pool_index.push_back(i);
  }
  for (uint32_t i = 0; i < r.crlCount; ++i) {
    const KRYNT_DER_ITEM &item = r.crls[i];
    if (item.der == nullptr || item.length == 0) return KRYN_E_BAD_PARAMETER;
    SuppliedCRL s;
    // The item is copied first and decoded from the copy held in `s`, not from the caller's
    // buffer.
    s.der.assign(item.der, item.der + item.length);
    s.crl.reset(new CX509);
    if (s.crl->DecodeCRL(s.der.data(), s.der.size()) != 0) continue;  // a CRL that does not decode answers nothing
    // The same kind of key as a certificate's `subject_key`; the CRL status check compares the two
    // to find a CRL's signer.
    s.issuer_key = ComparisonKey(s.crl->GetASN1CRLIssuerName(), s.crl->GetASN1CRLIssuerNameLen(),
                                 s.crl->GetCRLIssuerName());
    in->crls.push_back(std::move(s));
  }
  // The anchors are taken as one snapshot, and the build works from it rather than from the store.
  in->anchors = store.Snapshot();
  return 0;
}

// Uses malloc because FreeResult releases these strings with std::free. The extra byte carries the
// terminating NUL.
char *CopyText(const std::string &s) {
  char *p = static_cast<char *>(std::malloc(s.size() + 1));
  if (p == nullptr) throw std::bad_alloc();
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Fills the result record with what fits in the caller's `size`.
void FillResult(const Inputs &in, const BuildOutcome &b, KRYNT_PATH_RESULT *result) {
  // `size` is the caller's statement of how much of the record exists. It is read first and
  // carried into `out`, since copying `out` over the record would otherwise wipe it.
  const uint32_t size = result->size;
  KRYNT_PATH_RESULT out{};
  out.size = size;
  out.verdict = b.valid ? 0 : KRYN_E_CERT_INVALID;
  out.candidateCount = b.candidates;
  out.validationTime = in.time;
  out.workDone = b.work;
  out.unknownStatusCount = b.findings.unknown_status;
  out.crlReason = b.findings.crl_reason;
  out.revocationTime = b.findings.revocation_time;
  // From here on the allocations belong to `result`, so a failure part way
  // leaves nothing behind once the caller frees it.
  std::memcpy(result, &out, std::min<std::size_t>(size, sizeof out));
  // A record too short for the path pointer and the count after it gets the plain fields only;
  // nothing is allocated that the caller could not reach and free.
  if (size < offsetof(KRYNT_PATH_RESULT, path) + sizeof(void *) + sizeof(uint32_t)) return;
  const std::size_t n = b.path.size();
  if (n != 0) {
    // calloc leaves every field of the entries zero, which is why the end entity's `index` needs
    // no assignment below.
    result->path = static_cast<KRYNT_PATH_CERT *>(std::calloc(n, sizeof(KRYNT_PATH_CERT)));
    if (result->path == nullptr) throw std::bad_alloc();
  }
  bool first_invalid_set = false;
  for (std::size_t i = 0; i < n; ++i) {
    const CertRef &ref = b.path[i];
    KRYNT_PATH_CERT &pc = result->path[i];
    pc.cert = static_cast<unsigned char *>(std::malloc(ref.cert->der.size()));
    if (pc.cert == nullptr) throw std::bad_alloc();
    // Counted as soon as its buffer exists, so that FreeResult, which walks `pathLength` entries,
    // frees exactly the buffers obtained. If the third malloc fails, the count is 2.
    ++result->pathLength;
    std::memcpy(pc.cert, ref.cert->der.data(), ref.cert->der.size());
    pc.certLen = static_cast<uint32_t>(ref.cert->der.size());
    switch (ref.source) {
      case Source::kLeaf: pc.source = KRYNT_PATH_FROM_END_ENTITY; break;
      case Source::kPool:
        pc.source = KRYNT_PATH_FROM_POOL;
        // Translates the position in the decoded pool back to the position in the caller's
        // `untrusted` array.
        pc.index = in.pool_index[ref.index];
        break;
      case Source::kAnchor:
        pc.source = KRYNT_PATH_FROM_STORE;
        pc.index = static_cast<uint32_t>(ref.index);
        break;
    }
    const std::vector<uint32_t> &reasons = b.findings.reasons[i];
    // The reasons that fail the certificate, then those only reported.
    std::vector<uint32_t> listed = reasons;
    // `reasons` must have an entry for each certificate of the path, but `notes` may be shorter.
    if (i < b.findings.notes.size())
      listed.insert(listed.end(), b.findings.notes[i].begin(), b.findings.notes[i].end());
    // The count is the full number even when the array below is cut at KRYNT_PATH_MAX_REASONS, so
    // a reader must stop at the smaller of the two.
    pc.reasonCount = static_cast<uint32_t>(listed.size());
    for (std::size_t k = 0; k < listed.size() && k < KRYNT_PATH_MAX_REASONS; ++k) pc.reasons[k] = listed[k];
    // Looks at `reasons`, not `listed`, so a certificate with notes alone does not count as
    // invalid. The walk starts at the end entity: with faults on entries 1 and 2, `invalidIndex`
    // is 1 and the reason is the first one of entry 1.
    if (!reasons.empty() && !first_invalid_set) {
      first_invalid_set = true;
      if (size >= offsetof(KRYNT_PATH_RESULT, invalidityReason) + sizeof(uint32_t)) {
        result->invalidIndex = static_cast<uint32_t>(i);
        result->invalidityReason = reasons[0];
      }
    }
  }
  // A work-bound stop names its own reason first.
  if (b.work_exhausted && !b.valid && size >= offsetof(KRYNT_PATH_RESULT, invalidityReason) + sizeof(uint32_t)) {
    // Replaces the reason set in the loop; `invalidIndex` and the per-certificate reasons stay as
    // they were.
    result->invalidityReason = KRYN_REASON_WORK_LIMIT;
  }
  // Each policy list is filled only if its count fits too, the same test FreeResult makes before
  // releasing it.
  if (size < offsetof(KRYNT_PATH_RESULT, userPolicyCount) + sizeof(uint32_t)) return;
  const std::vector<std::string> &policies = b.findings.user_policies;
  if (!policies.empty()) {
    result->userPolicies = static_cast<char **>(std::calloc(policies.size(), sizeof(char *)));
    if (result->userPolicies == nullptr) throw std::bad_alloc();
    // The count grows with each string stored, so a failed copy part way still leaves an array
    // FreeResult can release; slots not reached are null from calloc.
    for (const std::string &p : policies) result->userPolicies[result->userPolicyCount++] = CopyText(p);
  }
  if (size < offsetof(KRYNT_PATH_RESULT, authorityPolicyCount) + sizeof(uint32_t)) return;
  const std::vector<std::string> &authority = b.findings.authority_policies;
  if (!authority.empty()) {
    result->authorityPolicies = static_cast<char **>(std::calloc(authority.size(), sizeof(char *)));
    if (result->authorityPolicies == nullptr) throw std::bad_alloc();
    for (const std::string &p : authority) result->authorityPolicies[result->authorityPolicyCount++] = CopyText(p);
  }
}

}  // namespace

// Returns 0 for a valid path and KRYN_E_CERT_INVALID for an invalid one, with `result` filled in
// both cases. Other codes come from reading the request, and then `result` is not touched here.
// Running out of memory surfaces as std::bad_alloc, possibly with `result` partly filled, so the
// caller still has to pass it to FreeResult.
int32_t ValidatePath(const KRYNT_PATH_REQUEST &request, const TrustStore &store, KRYNT_PATH_RESULT *result) {
  KRYNT_PATH_REQUEST r{};
  // Copies only as many bytes as the caller's `size` claims into a zeroed record. Fields an older
  // caller does not have read as 0, which the request reader treats as the default, and bytes
  // beyond the known layout are ignored.
  std::memcpy(&r, &request, std::min<std::size_t>(request.size, sizeof r));
  if (request.size < kRequestBase) return KRYN_E_BAD_PARAMETER;
  // Every fetch and OCSP exchange of the call ends by one deadline, however
  // many candidates and sources it tries.
  const fetch::VerificationDeadline deadline;
  Inputs in;
  if (const int32_t rc = ReadRequest(r, store, &in); rc != 0) return rc;
  KTRACE("--- Path validation: %u pool certificates, %u anchors\n", static_cast<unsigned>(in.pool.size()),
         static_cast<unsigned>(in.anchors->anchors.size()));
  const BuildOutcome b = BuildPath(in);
  FillResult(in, b, result);
  KTRACE("--- Path validation ends: %s after %u candidates, work %u\n", b.valid ? "valid" : "invalid",
         b.candidates, b.work);
  return b.valid ? 0 : KRYN_E_CERT_INVALID;
}

// Zeroes the record up to its `size` and keeps `size` itself. It frees nothing, so a record that
// still owns a path or policy lists must go through FreeResult first or they leak.
void ClearResult(KRYNT_PATH_RESULT *result) {
  const uint32_t size = result->size;
  KRYNT_PATH_RESULT empty{};
  empty.size = size;
  std::memcpy(result, &empty, std::min<std::size_t>(size, sizeof empty));
}

// Expects a record that was cleared or filled before, since it trusts the pointers it finds.
// `size` decides which fields exist, so nothing past a shorter record is read. Pointers and counts
// are reset after release, which makes a second call do nothing.
void FreeResult(KRYNT_PATH_RESULT *result) {
  const uint32_t size = result->size;
  if (size >= offsetof(KRYNT_PATH_RESULT, pathLength) + sizeof(uint32_t) && result->path != nullptr) {
    for (uint32_t i = 0; i < result->pathLength; ++i) std::free(result->path[i].cert);
    std::free(result->path);
    result->path = nullptr;
    result->pathLength = 0;
  }
  if (size >= offsetof(KRYNT_PATH_RESULT, userPolicyCount) + sizeof(uint32_t) && result->userPolicies != nullptr) {
    for (uint32_t i = 0; i < result->userPolicyCount; ++i) std::free(result->userPolicies[i]);
    std::free(result->userPolicies);
    result->userPolicies = nullptr;
    result->userPolicyCount = 0;
  }
  // Tested apart from the user policies, because a record may end between the two lists.
  if (size >= offsetof(KRYNT_PATH_RESULT, authorityPolicyCount) + sizeof(uint32_t) &&
      result->authorityPolicies != nullptr) {
    for (uint32_t i = 0; i < result->authorityPolicyCount; ++i) std::free(result->authorityPolicies[i]);
    std::free(result->authorityPolicies);
    result->authorityPolicies = nullptr;
    result->authorityPolicyCount = 0;
  }
}

}  // namespace krynt::path
