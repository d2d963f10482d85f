// A trust store: the anchors of path validation, indexed by subject name and
// subject key identifier.
//
// Threads: any number of validations read a store at once. Each takes a
// snapshot (an immutable, shared anchor set) under a short lock and works on
// it without any lock; adding anchors builds a new set beside the old one and
// swaps it in, so a validation never waits for an addition and never sees a
// half-built index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/path/path_cert.h"

namespace krynt::path {

struct AnchorSet {
  std::vector<std::shared_ptr<const PathCert>> anchors;
  std::unordered_multimap<std::string, std::size_t> by_subject;  // NameKey -> position
  std::unordered_multimap<std::string, std::size_t> by_ski;      // key identifier -> position
  std::unordered_set<std::string> ders;                          // for duplicates
};

class TrustStore {
 public:
  TrustStore();

  std::shared_ptr<const AnchorSet> Snapshot() const;

  // Adds certificates given as one DER certificate or as PEM text (the
  // CERTIFICATE and TRUSTED CERTIFICATE blocks). Nothing is added when one
  // of them does not decode (KRYN_E_DECODE); KRYN_E_NO_DATA when there is
  // none. `*added` counts new anchors (duplicates are skipped).
  int32_t AddData(const unsigned char *data, std::size_t len, uint32_t *added);
  // Adds a file's anchors, or those of each regular file of a directory.
  int32_t AddPath(const char *path, uint32_t *added);
  // Adds already decoded DER certificates (one batch, one new set).
  int32_t AddDERs(const std::vector<std::vector<unsigned char>> &ders, uint32_t *added);

 private:
  mutable std::mutex mutex_;  // guards the swap of `set_` only
  std::shared_ptr<const AnchorSet> set_;
};

// The certificates of a DER certificate or of PEM text, as DER. KRYN_E_NO_DATA
// when there is none; KRYN_E_DECODE for a PEM block that cannot be read.
int32_t SplitCertificates(const unsigned char *data, std::size_t len, std::vector<std::vector<unsigned char>> *out);

}  // namespace krynt::path
