/*
 * Keeps a map from case-folded point name to the time and reasons of its latest failure, guarded
 * by one mutex. Record adds or overwrites an entry, and Recent answers from it while it is younger
 * than the caller's hold. No timer expires entries: one goes when Recent finds it outlived, or
 * when Record sweeps a full map.
 */
#include "core/crlcache/failed_fetches.h"

#include "core/text/keyed_hash.h"
#include "core/text/unicode.h"

namespace krynt::crlcache {

std::u16string FailedFetches::Key(const unicode *name) {
  // Names compare without case, as the pending list compares them.
  std::u16string key;
  for (const unicode *p = name; *p != 0; ++p) key.push_back(static_cast<char16_t>(MonoCase(*p)));
  return key;
}

std::size_t FailedFetches::KeyHash::operator()(const std::u16string &key) const {
  return static_cast<std::size_t>(
      krynt::text::KeyedHash::Of(reinterpret_cast<const unsigned char *>(key.data()), key.size() * sizeof(char16_t)));
}

void FailedFetches::Record(const unicode *name, const std::vector<uint32_t> &reasons) {
  if (name == nullptr) return;
  std::u16string key = Key(name);
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> hold(lock_);
  if (failures_.size() >= kMaxPoints) {
    // No hold is longer than a 32-bit count of milliseconds.
    const auto oldest = now - std::chrono::milliseconds(UINT32_MAX);
    for (auto it = failures_.begin(); it != failures_.end();) it = it->second.at <= oldest ? failures_.erase(it) : ++it;
    // A name already in the map is still updated when the map is full, since overwriting adds no
    // entry.
    if (failures_.size() >= kMaxPoints && failures_.find(key) == failures_.end()) return;
  }
  failures_[std::move(key)] = Failure{now, reasons};
}

bool FailedFetches::Recent(const unicode *name, uint32_t hold_ms, std::vector<uint32_t> *out_reasons) {
  if (name == nullptr) return false;
  const std::u16string key = Key(name);
  std::lock_guard<std::mutex> hold(lock_);
  const auto it = failures_.find(key);
  if (it == failures_.end()) return false;
  // The age must be strictly below the hold: with hold_ms 0 even a failure just recorded is erased
  // and reported as not recent.
  if (std::chrono::steady_clock::now() - it->second.at >= std::chrono::milliseconds(hold_ms)) {
    failures_.erase(it);
    return false;
  }
  *out_reasons = it->second.reasons;
  return true;
}

}  // namespace krynt::crlcache
