// Failed fetches remembered for a short time (the revocation limits'
// failedFetchHoldMs): the threads that waited for a fetch that failed, and
// those that come soon after, take its failure instead of all fetching the
// same unanswering point at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "krynt_base.h"

namespace krynt::crlcache {

class FailedFetches {
 public:
  // At most this many points are remembered; when full, those older than
  // the longest hold are dropped first, and a failure that finds no room is
  // not remembered.
  static constexpr std::size_t kMaxPoints = 4096;

  // Remembers that fetching the point `name` failed now with the invalidity
  // reasons `reasons`.
  void Record(const unicode *name, const std::vector<uint32_t> &reasons);
  // True, with the reasons, when a failure of `name` was remembered less than
  // `hold_ms` ago (the hold in force when asked, so a shorter one applies at
  // once).
  bool Recent(const unicode *name, uint32_t hold_ms, std::vector<uint32_t> *out_reasons);

 private:
  struct Failure {
    std::chrono::steady_clock::time_point at;
    std::vector<uint32_t> reasons;
  };
  static std::u16string Key(const unicode *name);
  // Names come from certificates: hashed with the process's keyed hash, so
  // none can be chosen to share a bucket.
  struct KeyHash {
    std::size_t operator()(const std::u16string &key) const;
  };

  std::mutex lock_;
  std::unordered_map<std::u16string, Failure, KeyHash> failures_;
};

}  // namespace krynt::crlcache
