// The entries of one CRL cache, found by a keyed hash of (distribution-point
// name, issuer certificate), never by a scan, and held within two bounds:
// the number of CRLs and the bytes they take. When an admission passes
// either bound, the least recently used entries go first.
//
// An entry is immutable once stored; a look-up hands out a share of it
// (EntryRef), so the CRLs a verification reads stay alive until it lets go,
// even when the entry is evicted or replaced meanwhile. Eviction only drops
// the table's share.
//
// Locking is the cache's: Find under its list lock shared, Put, Remove and
// Clear under it exclusive. The recency order has its own small lock,
// because readers under the shared lock move entries to the front.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "krynt_crlcache.h"

namespace krynt::crlcache {

// Validators of an HTTP answer, for asking later whether it changed.
struct HttpValidators {
  std::string lastModified;  // the Last-Modified value, as sent
  std::string etag;          // the ETag value, as sent (quotes and W/ kept)
  bool Empty() const { return lastModified.empty() && etag.empty(); }
};

// One admitted entry: its CRLs and issuer copy (freed with it), the bytes it
// is counted for, and where and how it was fetched.
class StoredEntry {
 public:
  StoredEntry(CACHE_CRL *entry, std::size_t bytes, uint32_t crls);
  ~StoredEntry();
  StoredEntry(const StoredEntry &) = delete;
  StoredEntry &operator=(const StoredEntry &) = delete;

  const CACHE_CRL &entry() const { return *entry_; }
  std::size_t bytes() const { return bytes_; }
  uint32_t crls() const { return crls_; }

  // The URL the CRLs were fetched from over HTTP and its validators; empty
  // for other sources. Set before the entry is stored.
  std::string url;
  HttpValidators validators;
  // The earliest nextUpdate of its CRLs (64-bit seconds; INT64_MAX when
  // none has one). Set before the entry is stored.
  int64_t nextUpdate = INT64_MAX;

  // True for the one caller that may ask now whether the CRLs changed (at
  // steady-clock millisecond `now_ms`); the next claim succeeds no sooner
  // than `retry_ms` later.
  bool ClaimRefresh(int64_t now_ms, int64_t retry_ms) const;

 private:
  CACHE_CRL *entry_;
  std::size_t bytes_;
  uint32_t crls_;
  mutable std::atomic<int64_t> refreshNotBefore_{0};
};
using EntryRef = std::shared_ptr<const StoredEntry>;

// The bytes an admitted entry is counted for: the record, the issuer copy,
// and per CRL its node, its decoded form with all its storage, and its
// serial index.
std::size_t EntryBytes(const CACHE_CRL &entry);

// The look-up key: the name compared without case, and the issuer's DER.
class EntryKey {
 public:
  EntryKey(const unicode *name, const unsigned char *issuer, uint32_t issuerLen);
  uint64_t hash() const { return hash_; }

 private:
  friend class EntryIndex;
  std::u16string folded_;
  const unsigned char *issuer_;
  uint32_t issuerLen_;
  uint64_t hash_;
};

class EntryIndex {
 public:
  struct Bounds {
    std::size_t maxCRLs;
    std::size_t maxBytes;
  };

  EntryIndex() = default;
  EntryIndex(const EntryIndex &) = delete;
  EntryIndex &operator=(const EntryIndex &) = delete;

  // The entry of `key`, made the most recently used; null when none.
  EntryRef Find(const EntryKey &key);

  // Stores `entry` under `key`, replacing an entry of the same key, then
  // evicts the least recently used others until both bounds hold again (the
  // new entry is always kept, even alone past a bound). The dropped shares
  // are handed to `out_dropped`, so the caller frees them after its lock.
  // False (nothing changed) when memory runs out.
  bool Put(const EntryKey &key, EntryRef entry, const Bounds &bounds, std::vector<EntryRef> *out_dropped);

  // Drops every entry into `out_dropped`.
  void Clear(std::vector<EntryRef> *out_dropped);

  // Up to `max` entries of the issuer certificate `issuer`, whatever their
  // names: found by a hash of the issuer, each compared by its DER. For a
  // certificate without distribution points.
  std::vector<EntryRef> FindByIssuer(const unsigned char *issuer, uint32_t issuerLen, std::size_t max) const;

  std::size_t entries() const { return table_.size(); }
  std::size_t crls() const { return crls_; }
  std::size_t bytes() const { return bytes_; }

 private:
  struct Slot {
    std::u16string folded;
    uint64_t hash = 0;
    uint64_t issuerHash = 0;
    EntryRef entry;
    std::list<Slot *>::iterator recency;
  };
  struct IdentityHash {
    std::size_t operator()(uint64_t h) const { return static_cast<std::size_t>(h); }
  };
  using Table = std::unordered_multimap<uint64_t, std::unique_ptr<Slot>, IdentityHash>;

  Table::iterator Locate(const EntryKey &key);
  void Drop(Slot *slot, std::vector<EntryRef> *out_dropped);

  static uint64_t IssuerHash(const unsigned char *issuer, uint32_t issuerLen);

  Table table_;
  // The slots of each issuer, by a hash of its DER.
  std::unordered_multimap<uint64_t, Slot *, IdentityHash> byIssuer_;
  std::list<Slot *> recency_;  // front: most recently used
  std::mutex recencyLock_;
  std::size_t crls_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace krynt::crlcache
