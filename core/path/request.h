// The inputs of one path validation, checked and decoded once, and the
// reasons found on one candidate path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/path/path_cert.h"
#include "core/path/peer_name.h"
#include "core/path/trust_store.h"

namespace krynt::path {

enum class Profile { kRFC5280, kWebPKI };
enum class RevocationMode { kOff, kLeaf, kChain };

// A CRL the caller supplied, decoded.
struct SuppliedCRL {
  std::vector<unsigned char> der;
  std::unique_ptr<CX509> crl;
  std::string issuer_key;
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
  RevocationMode revocation = RevocationMode::kOff;
  bool soft_fail = false;
  std::vector<SuppliedCRL> crls;
  std::vector<std::string> initial_policies;  // empty = anyPolicy
  bool require_explicit = false;
  bool inhibit_mapping = false;
  bool inhibit_any = false;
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
  std::vector<std::string> user_policies;      // the user-constrained policy set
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
