// A bounded cache of shared values by name, least recently used first out,
// for the provider's key caches.
//
// Split into shards by the hash of the name; a shard's mutex covers one
// look-up or change, never the making of a value: a caller that misses
// makes the value outside every lock and offers it with Keep (two callers
// that miss at once both make it; the first kept wins). Values leave the
// cache (evicted, or with the cache) outside the shard's mutex.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vexa {

template <typename Value, std::size_t Shards>
class LruCache {
 public:
  LruCache() = default;
  LruCache(const LruCache &) = delete;
  LruCache &operator=(const LruCache &) = delete;

  // The value kept under `name`, made the most recently used.
  bool Find(const std::string &name, Value *out) {
    Shard &shard = ShardOf(name);
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.index.find(name);
    if (it == shard.index.end()) return false;
    shard.order.splice(shard.order.begin(), shard.order, it->second);
    *out = it->second->value;
    return true;
  }

  // Keeps `*value` under `name`; when another caller kept one first,
  // `*value` becomes that one. Each shard keeps at most `limit` / Shards
  // entries, rounded up (none when `limit` is 0).
  void Keep(const std::string &name, Value *value, uint32_t limit) {
    const std::size_t per_shard = (static_cast<std::size_t>(limit) + Shards - 1) / Shards;
    Shard &shard = ShardOf(name);
    std::list<Entry> evicted;  // destroyed after the mutex is let go
    std::lock_guard<std::mutex> lock(shard.mutex);
    if (auto it = shard.index.find(name); it != shard.index.end()) {
      *value = it->second->value;
      return;
    }
    if (per_shard != 0) {
      shard.order.push_front(Entry{name, *value});
      shard.index.emplace(std::string_view(shard.order.front().name), shard.order.begin());
    }
    while (shard.order.size() > per_shard) {
      shard.index.erase(std::string_view(shard.order.back().name));
      evicted.splice(evicted.begin(), shard.order, std::prev(shard.order.end()));
    }
    // `lock`, declared after `evicted`, is let go before it is destroyed.
  }

  std::size_t Count() {
    std::size_t n = 0;
    for (Shard &shard : shards_) {
      std::lock_guard<std::mutex> lock(shard.mutex);
      n += shard.order.size();
    }
    return n;
  }

 private:
  struct Entry {
    std::string name;
    Value value;
  };
  struct alignas(64) Shard {
    std::mutex mutex;
    std::list<Entry> order;  // most recently used first
    std::unordered_map<std::string_view, typename std::list<Entry>::iterator> index;  // views into `order`
  };
  Shard &ShardOf(const std::string &name) { return shards_[std::hash<std::string_view>{}(name) % Shards]; }

  std::array<Shard, Shards> shards_;
};

}  // namespace vexa
