// The process-wide table of CRL caches: slot 0 is the global cache every
// verification uses by default, slots 1 to 2047 are private caches that
// applications create and free by their context number.
//
// GlobalCRLCacheLock guards slot 0 and CRLCacheArrayLock slots 1 to 2047,
// each only while a cache is created or freed. A slot holds a share of its
// cache (a shared pointer, copied under a lock of its own); a verification holds a share of its own
// for its whole run, so freeing a context while verifications use it only
// empties the slot, and the cache goes with its last user.
#pragma once

#include <cstdint>
#include <memory>

class VERIFY_CRL_CACHE;

namespace krynt::crlcache {

inline constexpr int32_t kCacheSlots = 2048;

// Creates the global cache in slot 0: 0, KRYN_E_BAD_HANDLE when it exists,
// KRYN_E_NO_MEMORY (no lock, allocation failure) or the initialisation code.
int32_t createGlobalCRLCache();

// The cache of a context number, or null when the number is out of range or
// its slot is empty. The pointer is not held: for tests and for callers
// that keep the cache alive otherwise.
VERIFY_CRL_CACHE *CRLCacheAt(int32_t context);
// A share of the cache of a context number (null as above): the cache stays
// alive while the share does, even when its context is freed meanwhile.
std::shared_ptr<VERIFY_CRL_CACHE> HoldCRLCache(int32_t context);

// The lowest free private slot gets a new cache.
int32_t CreateCRLCacheContext(int32_t *context);
// Frees the cache of a slot; numbers out of range are ignored.
void FreeCRLCacheContext(int32_t context);

}  // namespace krynt::crlcache
