// Holds a reader-writer lock of a cache for one scope.
#pragma once

#include "core/kir/kir.h"

namespace krynt::crlcache {

class RWGuard {
 public:
  RWGuard(KIR_RWLock lock, bool exclusive)
      : lock_(lock), held_(lock != nullptr && KIR_RWLockAcquire(lock, exclusive ? 1 : 0) == 0) {}
  ~RWGuard() {
    if (held_) KIR_RWLockRelease(lock_);
  }
  RWGuard(const RWGuard &) = delete;
  RWGuard &operator=(const RWGuard &) = delete;
  bool held() const { return held_; }

 private:
  KIR_RWLock lock_;
  bool held_;
};

}  // namespace krynt::crlcache
