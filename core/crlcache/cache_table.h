// The process-wide table of CRL caches: slot 0 is the global cache every
// verification uses by default, slots 1 to 2047 are private caches that
// applications create and free by their context number.
//
// GlobalCRLCacheLock guards slot 0 and CRLCacheArrayLock slots 1 to 2047,
// each only while a cache is created or freed. Reading a slot takes no lock
// (the slot is an atomic pointer); freeing a context while a verification
// uses it is the caller's error.
#pragma once

#include <cstdint>

class VERIFY_CRL_CACHE;

namespace krynt::crlcache {

inline constexpr int32_t kCacheSlots = 2048;

// Creates the global cache in slot 0: 0, KRYN_E_BAD_HANDLE when it exists,
// KRYN_E_NO_MEMORY (no lock, allocation failure) or the initialisation code.
int32_t createGlobalCRLCache();

// The cache of a context number, or null when the number is out of range or
// its slot is empty.
VERIFY_CRL_CACHE *CRLCacheAt(int32_t context);

// The lowest free private slot gets a new cache.
int32_t CreateCRLCacheContext(int32_t *context);
// Frees the cache of a slot; numbers out of range are ignored.
void FreeCRLCacheContext(int32_t context);

}  // namespace krynt::crlcache
