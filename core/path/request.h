// The inputs of one path validation, checked and decoded once, and the
// reasons found on one candidate path.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/constraints/algorithm_policy.h"
#include "core/path/path_cert.h"
#include "core/path/peer_name.h"
#include "core/path/trust_store.h"
#include "krynt_path.h"
#include "krynt_verify.h"

namespace krynt::path {

enum class Profile { kRFC5280, kWebPKI };
enum class RevocationMode { kOff, kLeaf, kChain };

// A CRL the caller supplied, decoded.
struct SuppliedCRL {
  std::vector<unsigned char> der;
  std::unique_ptr<CX509> crl;
  std::string issuer_key;
};

// A revocation answer kept for the rest of one call (the fields of
// crl_status.h's StatusAnswer).
struct RememberedStatus {
  int status = 0;
  uint32_t reason = 0;
  uint32_t crl_reason = 0;
  int64_t revocation_time = 0;
};

struct Inputs {
  PathCert leaf;
  std::vector<PathCert> pool;               // decoded pool certificates
  std::vector<uint32_t> pool_index;         // each one's position in the request
  std::shared_ptr<const AnchorSet> anchors;
  int64_t time = 0;
  Profile profile = Profile::kRFC5280;
  std::vector<std::string> purposes;        // dotted OIDs; empty = any
  PeerName peer;
  uint32_t max_intermediates = 0;
  uint32_t max_work = 0;
  uint32_t max_signer_depth = KRYNT_PATH_DEFAULT_MAX_CRL_SIGNER_DEPTH;   // CRL-signer paths below one another
  uint32_t max_signer_builds = KRYNT_PATH_DEFAULT_MAX_CRL_SIGNER_PATHS;  // built for one certificate's status
  RevocationMode revocation = RevocationMode::kOff;
  bool soft_fail = false;
  std::vector<SuppliedCRL> crls;
  // Sources beside the supplied CRLs (status_sources.h).
  std::vector<std::vector<unsigned char>> ocsp_responses;  // supplied (stapled) OCSP responses
  bool use_cache = false;        // CRLs already in the cache of `cache_context`
  bool fetch = false;            // the network, with `fetch_options`
  uint32_t cache_context = 0;    // the request's context, or 0 (process-wide) when fetching without one
  KRYNT_ENHANCED_VERIFY_OPTIONS fetch_options{};  // the request's, or all zero; pointers are the caller's
  // Answers of those sources per (certificate, issuer) within the call.
  mutable std::map<std::pair<const PathCert *, const PathCert *>, RememberedStatus> status_memo;
  std::vector<std::string> initial_policies;  // empty = anyPolicy
  bool require_explicit = false;
  bool inhibit_mapping = false;
  bool inhibit_any = false;
  constraints::AlgorithmPolicy algorithms;
};

// Where a certificate of a path comes from.
enum class Source { kLeaf, kPool, kAnchor };

struct CertRef {
  Source source;
  std::size_t index;  // into Inputs::pool or the anchor set; 0 for the leaf
  const PathCert *cert;
};

// What validation found on one candidate path.
struct PathFindings {
  std::vector<std::vector<uint32_t>> reasons;  // per certificate of the path
  // Per certificate (when present), reasons reported without failing the
  // path: an unknown status under soft-fail.
  std::vector<std::vector<uint32_t>> notes;
  std::vector<std::string> user_policies;      // the user-constrained policy set
  std::vector<std::string> authority_policies; // the authorities-constrained policy set
  uint32_t unknown_status = 0;
  uint32_t crl_reason = 0;
  int64_t revocation_time = 0;

  std::size_t ReasonCount() const {
    std::size_t n = 0;
    for (const auto &r : reasons) n += r.size();
    return n;
  }
  bool Valid() const { return ReasonCount() == 0; }
};

inline constexpr const char *kAnyPolicy = "2.5.29.32.0";
inline constexpr const char *kAnyExtendedKeyUsage = "2.5.29.37.0";

}  // namespace krynt::path
