/*
 * Implements the layer's counters, locks and sleep over the standard library. Start-up and cleanup
 * only move a mutex-guarded count, and the other calls do not consult it. Lock handles are plain
 * pointers to heap objects: create allocates one, acquire and release work through the pointer,
 * and destroy deletes the object and nulls the caller's variable.
 */
#include "core/kir/kir.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <thread>

namespace krynt::kir {

struct LMutex {
  std::mutex m;
};

// std::shared_mutex does not say which kind of hold a thread has, so the
// writer's identity is kept beside it; any other releasing thread is a reader.
struct RWLock {
  std::shared_mutex m;
  std::atomic<std::thread::id> writer{};
};

namespace {
std::mutex g_startup_mutex;
int32_t g_startup_count = 0;
}  // namespace

}  // namespace krynt::kir

using namespace krynt::kir;

int32_t KIR_Startup(void * /*module*/) {
  std::lock_guard<std::mutex> lock(g_startup_mutex);
  ++g_startup_count;
  return 0;
}

int32_t KIR_Cleanup() {
  std::lock_guard<std::mutex> lock(g_startup_mutex);
  // Refused at zero, so an unmatched cleanup cannot make the count negative.
  if (g_startup_count == 0) return KIR_E_NOT_STARTED;
  --g_startup_count;
  return 0;
}

int32_t KIR_StartupCount() {
  std::lock_guard<std::mutex> lock(g_startup_mutex);
  return g_startup_count;
}

int32_t KIR_AtomicIncrement(int32_t *counter) {
  if (counter == nullptr) return KIR_E_BAD_ARGUMENT;
  // atomic_ref makes a plain int32_t atomic for this one operation, so other threads must also
  // reach the counter atomically while it runs. The new value is not returned.
  std::atomic_ref<int32_t>(*counter).fetch_add(1, std::memory_order_acq_rel);
  return 0;
}

int32_t KIR_AtomicDecrement(int32_t *counter) {
  if (counter == nullptr) return KIR_E_BAD_ARGUMENT;
  std::atomic_ref<int32_t>(*counter).fetch_sub(1, std::memory_order_acq_rel);
  return 0;
}

int32_t KIR_LMutexCreate(KIR_LMutex *out_handle) {
  if (out_handle == nullptr) return KIR_E_BAD_ARGUMENT;
  *out_handle = new (std::nothrow) LMutex();
  return *out_handle != nullptr ? 0 : KIR_E_NO_MEMORY;
}

int32_t KIR_LMutexDestroy(KIR_LMutex *handle) {
  if (handle == nullptr || *handle == nullptr) return KIR_E_BAD_ARGUMENT;
  // No thread may hold or wait for the mutex at this point. Only the caller's variable is nulled;
  // other copies of the handle are left dangling.
  delete *handle;
  *handle = nullptr;
  return 0;
}

int32_t KIR_LMutexAcquire(KIR_LMutex handle) {
  if (handle == nullptr) return KIR_E_BAD_ARGUMENT;
  handle->m.lock();
  return 0;
}

int32_t KIR_LMutexRelease(KIR_LMutex handle) {
  if (handle == nullptr) return KIR_E_BAD_ARGUMENT;
  handle->m.unlock();
  return 0;
}

int32_t KIR_RWLockCreate(KIR_RWLock *out_handle) {
  if (out_handle == nullptr) return KIR_E_BAD_ARGUMENT;
  *out_handle = new (std::nothrow) RWLock();
  return *out_handle != nullptr ? 0 : KIR_E_NO_MEMORY;
}

int32_t KIR_RWLockDestroy(KIR_RWLock *handle) {
  if (handle == nullptr || *handle == nullptr) return KIR_E_BAD_ARGUMENT;
  delete *handle;
  *handle = nullptr;
  return 0;
}

int32_t KIR_RWLockAcquire(KIR_RWLock handle, int32_t exclusive) {
  if (handle == nullptr) return KIR_E_BAD_ARGUMENT;
  if (exclusive != 0) {
    handle->m.lock();
    handle->writer.store(std::this_thread::get_id(), std::memory_order_relaxed);
  } else {
    handle->m.lock_shared();
  }
  return 0;
}

int32_t KIR_RWLockRelease(KIR_RWLock handle) {
  if (handle == nullptr) return KIR_E_BAD_ARGUMENT;
  // Relaxed order is enough because a thread looks for its own id, which it alone stores and
  // clears.
  if (handle->writer.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    // Cleared before unlocking: afterwards the next writer could already have stored its id and
    // would lose it here, and its own release would then take the shared path.
    handle->writer.store(std::thread::id{}, std::memory_order_relaxed);
    handle->m.unlock();
  } else {
    handle->m.unlock_shared();
  }
  return 0;
}

int32_t KIR_Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return 0;
}
