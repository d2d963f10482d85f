/*
 * Keeps cached CRL entries in a hash table keyed by case-folded name and issuer certificate,
 * bounded by CRL count and bytes. Each slot in `table_` owns its entry reference, while
 * `byIssuer_` and `recency_` hold plain pointers to the slot, so all three must change together.
 * Find moves a hit to the front of the recency list, and Put evicts from the back. Entries that
 * leave go to `out_dropped`, so the caller decides when to let go of them. Lookups read the tables
 * without `recencyLock_`, so callers must keep Put and Clear from running alongside them.
 */
#include "core/crlcache/entry_index.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/crlcache/crl_cache.h"
#include "core/crlcache/serial_index.h"
#include "core/decode/cx509.h"
#include "core/text/keyed_hash.h"
#include "core/text/unicode.h"

namespace krynt::crlcache {

StoredEntry::StoredEntry(CACHE_CRL *entry, std::size_t bytes, uint32_t crls)
    : entry_(entry), bytes_(bytes), crls_(crls) {}

// The stored entry is owned here and freed with this object, so a pointer obtained through entry()
// must not outlive it.
StoredEntry::~StoredEntry() { FreeCacheEntry(entry_); }

bool StoredEntry::ClaimRefresh(int64_t now_ms, int64_t retry_ms) const {
  int64_t due = refreshNotBefore_.load(std::memory_order_relaxed);
  // One of several threads wins the refresh. With due 0, now 1000 and retry 500, the winner stores
  // 1500; a loser's failed exchange reloads `due` as 1500, and 1000 >= 1500 ends its loop with
  // false. A spurious failure just tries again.
  while (now_ms >= due) {
    if (refreshNotBefore_.compare_exchange_weak(due, now_ms + retry_ms, std::memory_order_relaxed)) return true;
  }
  return false;
}

std::size_t EntryBytes(const CACHE_CRL &entry) {
  std::size_t bytes = sizeof(CACHE_CRL) + entry.issuerCertLen + sizeof(StoredEntry);
  for (const CRL_NODE *node = entry.crls; node != nullptr; node = node->next) {
    bytes += sizeof(CRL_NODE) + (node->buffer != nullptr ? node->crlLen : 0);
    if (const auto *crl = static_cast<const CX509 *>(node->decodedCRL)) {
      bytes += crl->FixedBytes() + crl->StorageBytes();
      // The serial index over the CRL's entries.
      if (node->table != nullptr) bytes += SerialIndexBytes(crl->GetNumberOfCRLEntries());
    }
  }
  return bytes;
}

EntryKey::EntryKey(const unicode *name, const unsigned char *issuer, uint32_t issuerLen)
    : issuer_(issuer), issuerLen_(issuerLen) {
  // Folding each unit makes names that differ in case share a key. The issuer bytes are not
  // copied, so they must stay alive as long as the key is used.
  for (const unicode *p = name; p != nullptr && *p != 0; ++p) folded_.push_back(static_cast<char16_t>(MonoCase(*p)));
  krynt::text::KeyedHash h;
  const uint32_t units = static_cast<uint32_t>(folded_.size());
  // Hashing the name's length first keeps the boundary between name and issuer distinct when units
  // could move from one to the other.
  h.Add(reinterpret_cast<const unsigned char *>(&units), sizeof units);
  h.Add(reinterpret_cast<const unsigned char *>(folded_.data()), folded_.size() * sizeof(char16_t));
  if (issuer != nullptr) h.Add(issuer, issuerLen);
  hash_ = h.Finish();
}

EntryIndex::Table::iterator EntryIndex::Locate(const EntryKey &key) {
  // Different keys can share a hash, so a candidate counts only after name, issuer length and
  // issuer bytes all match. A null issuer on either side finds nothing.
  auto [it, end] = table_.equal_range(key.hash_);
  for (; it != end; ++it) {
    const Slot &slot = *it->second;
    const CACHE_CRL &e = slot.entry->entry();
    if (slot.folded == key.folded_ && e.issuerCertLen == key.issuerLen_ && e.issuerCert != nullptr &&
        key.issuer_ != nullptr && std::memcmp(e.issuerCert, key.issuer_, key.issuerLen_) == 0)
      return it;
  }
  return table_.end();
}

EntryRef EntryIndex::Find(const EntryKey &key) {
  const auto it = Locate(key);
  if (it == table_.end()) return nullptr;
  Slot &slot = *it->second;
  {
    // Even a lookup changes the recency order, hence the lock. Splicing relinks the node without
    // allocating, and `slot.recency` stays valid.
    std::lock_guard<std::mutex> hold(recencyLock_);
    recency_.splice(recency_.begin(), recency_, slot.recency);
  }
  return slot.entry;
}

uint64_t EntryIndex::IssuerHash(const unsigned char *issuer, uint32_t issuerLen) {
  krynt::text::KeyedHash h;
  if (issuer != nullptr) h.Add(issuer, issuerLen);
  return h.Finish();
}

std::vector<EntryRef> EntryIndex::FindByIssuer(const unsigned char *issuer, uint32_t issuerLen,
                                               std::size_t max) const {
  std::vector<EntryRef> out;
  if (issuer == nullptr || issuerLen == 0) return out;
  auto [it, end] = byIssuer_.equal_range(IssuerHash(issuer, issuerLen));
  for (; it != end && out.size() < max; ++it) {
    const CACHE_CRL &e = it->second->entry->entry();
    if (e.issuerCertLen == issuerLen && e.issuerCert != nullptr && std::memcmp(e.issuerCert, issuer, issuerLen) == 0)
      out.push_back(it->second->entry);
  }
  return out;
}

void EntryIndex::Drop(Slot *slot, std::vector<EntryRef> *out_dropped) {
  // Equal hashes may belong to other slots, so the slot is found by address in both tables. The
  // counters and list are updated before the final erase because that destroys the slot. Put calls
  // this with `recencyLock_` held, so it must not lock again.
  auto [it, end] = table_.equal_range(slot->hash);
  while (it != end && it->second.get() != slot) ++it;
  if (it == end) return;
  for (auto [i, e] = byIssuer_.equal_range(slot->issuerHash); i != e; ++i) {
    if (i->second == slot) {
      byIssuer_.erase(i);
      break;
    }
  }
  crls_ -= slot->entry->crls();
  bytes_ -= slot->entry->bytes();
  recency_.erase(slot->recency);
  out_dropped->push_back(std::move(slot->entry));
  table_.erase(it);
}

bool EntryIndex::Put(const EntryKey &key, EntryRef entry, const Bounds &bounds,
                     std::vector<EntryRef> *out_dropped) {
  try {
    // Every allocation first, so that nothing below fails half-way.
    out_dropped->reserve(out_dropped->size() + table_.size() + 1);
    std::lock_guard<std::mutex> hold(recencyLock_);
    const auto old = Locate(key);
    if (old != table_.end()) {
      Slot &slot = *old->second;
      // The totals are adjusted while both entries are still reachable, before the exchange moves
      // them. Hashes and `byIssuer_` stay as they are, since the key is the same.
      crls_ = crls_ - slot.entry->crls() + entry->crls();
      bytes_ = bytes_ - slot.entry->bytes() + entry->bytes();
      out_dropped->push_back(std::exchange(slot.entry, std::move(entry)));
      recency_.splice(recency_.begin(), recency_, slot.recency);
    } else {
      table_.reserve(table_.size() + 1);
      byIssuer_.reserve(byIssuer_.size() + 1);
      auto slot = std::make_unique<Slot>();
      slot->folded = key.folded_;
      slot->hash = key.hash_;
      slot->issuerHash = IssuerHash(key.issuer_, key.issuerLen_);
      recency_.push_front(slot.get());
      slot->recency = recency_.begin();
      Slot *raw = slot.get();
      try {
        const auto by_issuer = byIssuer_.emplace(raw->issuerHash, raw);
        try {
          table_.emplace(key.hash_, std::move(slot));
        } catch (...) {
          // Undoes the earlier steps in reverse without touching `raw`, because a failed emplace
          // may already have destroyed the slot.
          byIssuer_.erase(by_issuer);
          throw;
        }
      } catch (...) {
        recency_.pop_front();
        throw;
      }
      crls_ += entry->crls();
      bytes_ += entry->bytes();
      raw->entry = std::move(entry);
    }
    // The newest is at the front and stays.
    while (recency_.size() > 1 && (crls_ > bounds.maxCRLs || bytes_ > bounds.maxBytes))
      Drop(recency_.back(), out_dropped);
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

void EntryIndex::Clear(std::vector<EntryRef> *out_dropped) {
  std::lock_guard<std::mutex> hold(recencyLock_);
  for (auto &[hash, slot] : table_) out_dropped->push_back(std::move(slot->entry));
  table_.clear();
  byIssuer_.clear();
  recency_.clear();
  crls_ = 0;
  bytes_ = 0;
}

}  // namespace krynt::crlcache
