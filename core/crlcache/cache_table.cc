#include "core/crlcache/cache_table.h"

#include <memory>
#include <mutex>
#include <new>

#include "core/crlcache/crl_cache.h"
#include "core/frame/lifecycle.h"
#include "core/frame/state.h"
#include "core/frame/trace.h"
#include "krynt_errors.h"

namespace krynt::crlcache {
namespace {

// Each slot holds a share of its cache; verifications hold shares of their
// own, so a cache freed while in use is deleted when its last user ends. The
// slots are read and written under SlotLock (held only to copy or swap a
// pointer). Neither is ever destroyed: verifications still running while
// the process ends find them as they were.
std::mutex &SlotLock() {
  static std::mutex &m = *new std::mutex;
  return m;
}
std::shared_ptr<VERIFY_CRL_CACHE> *Slots() {
  static std::shared_ptr<VERIFY_CRL_CACHE> *slots = new std::shared_ptr<VERIFY_CRL_CACHE>[kCacheSlots];
  return slots;
}
std::shared_ptr<VERIFY_CRL_CACHE> LoadSlot(int32_t slot) {
  std::lock_guard<std::mutex> hold(SlotLock());
  return Slots()[slot];
}
std::shared_ptr<VERIFY_CRL_CACHE> ExchangeSlot(int32_t slot, std::shared_ptr<VERIFY_CRL_CACHE> next) {
  std::lock_guard<std::mutex> hold(SlotLock());
  Slots()[slot].swap(next);
  return next;
}

// The table's mutexes are made by the image's load-time hook. A program that
// links the engine statically pulls in only the objects it references, so
// this reference keeps that hook (and the mutexes) wherever the table is.
[[maybe_unused]] __attribute__((used)) void (*const kLoadHook)() = &init_code;

// Holds a table mutex; `held` is false when it is missing or cannot be taken.
class TableLock {
 public:
  explicit TableLock(KIR_LMutex m) : m_(m), held_(m != nullptr && KIR_LMutexAcquire(m) == 0) {}
  ~TableLock() {
    if (held_) KIR_LMutexRelease(m_);
  }
  TableLock(const TableLock &) = delete;
  TableLock &operator=(const TableLock &) = delete;
  bool held() const { return held_; }

 private:
  KIR_LMutex m_;
  bool held_;
};

// A new, initialised cache, or null with the code in `*out_rc`.
VERIFY_CRL_CACHE *NewCache(int32_t *out_rc) {
  auto *cache = new (std::nothrow) VERIFY_CRL_CACHE;
  if (cache == nullptr) {
    *out_rc = KRYN_E_NO_MEMORY;
    return nullptr;
  }
  *out_rc = cache->initialize();
  if (*out_rc != 0) {
    delete cache;
    return nullptr;
  }
  return cache;
}

}  // namespace

int32_t createGlobalCRLCache() {
  TableLock lock(GlobalCRLCacheLock);
  if (!lock.held()) {
    KTRACE("crlcache:createGlobalCRLCache:GlobalCRLCacheLock failed\n");
    return KRYN_E_NO_MEMORY;
  }
  if (LoadSlot(0) != nullptr) return KRYN_E_BAD_HANDLE;
  int32_t rc = 0;
  VERIFY_CRL_CACHE *cache = NewCache(&rc);
  if (cache != nullptr) ExchangeSlot(0, std::shared_ptr<VERIFY_CRL_CACHE>(cache));
  return rc;
}

VERIFY_CRL_CACHE *CRLCacheAt(int32_t context) { return HoldCRLCache(context).get(); }

std::shared_ptr<VERIFY_CRL_CACHE> HoldCRLCache(int32_t context) {
  if (context < 0 || context >= kCacheSlots) return nullptr;
  return LoadSlot(context);
}

int32_t CreateCRLCacheContext(int32_t *context) {
  if (context == nullptr) return KRYN_E_BAD_PARAMETER;
  if (CRLCacheAt(0) == nullptr) (void)createGlobalCRLCache();
  TableLock lock(CRLCacheArrayLock);
  if (!lock.held()) {
    KTRACE("crlcache:KRYNT_CreateCRLCacheContext:CRLCacheArrayLock failed\n");
    return KRYN_E_NO_MEMORY;
  }
  for (int32_t slot = 1; slot < kCacheSlots; ++slot) {
    if (LoadSlot(slot) != nullptr) continue;
    int32_t rc = 0;
    VERIFY_CRL_CACHE *cache = NewCache(&rc);
    if (cache == nullptr) return rc;
    ExchangeSlot(slot, std::shared_ptr<VERIFY_CRL_CACHE>(cache));
    *context = slot;
    return 0;
  }
  return KRYN_E_NO_MEMORY;
}

void FreeCRLCacheContext(int32_t context) {
  if (context < 0 || context >= kCacheSlots) return;
  // Deleted after the table mutex is released, when this is the last share;
  // otherwise at the end of the last verification using it.
  std::shared_ptr<VERIFY_CRL_CACHE> gone;
  {
    TableLock lock(context == 0 ? GlobalCRLCacheLock : CRLCacheArrayLock);
    if (!lock.held()) {
      KTRACE(context == 0 ? "crlcache:KRYNT_FreeCRLCacheContext:GlobalCRLCacheLock failed\n"
                          : "crlcache:KRYNT_FreeCRLCacheContext:CRLCacheArrayLock failed\n");
      return;
    }
    gone = ExchangeSlot(context, nullptr);
  }
}

}  // namespace krynt::crlcache
