// Opening and closing the provider connection.
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>

#include "provider/call.h"

namespace krynt::provider {
namespace {

// Trivially destructible, so a close during unloading finds them intact.
// Serialises opening and closing; calls never take it. A thread that waits
// for it sleeps.
constinit std::mutex g_opening;
// Users of the open connection; changed under g_opening.
constinit std::atomic<int32_t> g_users{0};

// The lock of a change to the connection.
class OpeningLock {
 public:
  OpeningLock() : opening_(g_opening) {}

 private:
  std::lock_guard<std::mutex> opening_;
};

int32_t OpenLocked(int32_t process_id) {
  const int32_t users = g_users.load(std::memory_order_relaxed);
  if (users == INT32_MAX) return VXSX_E_BAD_ARGUMENT;
  if (users == 0) {
    if (const int32_t rc = VXSX_Initialize(&process_id); rc != VXSX_OK) return rc;
  }
  g_users.store(users + 1, std::memory_order_release);
  return 0;
}

}  // namespace

bool ConnectionOpen() { return g_users.load(std::memory_order_acquire) > 0; }

}  // namespace krynt::provider

using krynt::provider::g_users;

int32_t VXS_Init(const int32_t *process_id) {
  if (process_id == nullptr) return VXS_E_NULL_PROCESS_ID;
  krynt::provider::OpeningLock lock;
  return krynt::provider::OpenLocked(*process_id);
}

int32_t VXS_InitIfClosed() {
  // Open already: nothing to wait for. A close that follows this check is no
  // different from one that follows the return.
  if (g_users.load(std::memory_order_acquire) > 0) return 0;
  krynt::provider::OpeningLock lock;
  if (g_users.load(std::memory_order_relaxed) > 0) return 0;
  return krynt::provider::OpenLocked(static_cast<int32_t>(getpid()));
}

int32_t VXS_Shutdown() {
  krynt::provider::OpeningLock lock;
  const int32_t users = g_users.load(std::memory_order_relaxed);
  if (users == 0) return VXS_E_CLOSED;
  g_users.store(users - 1, std::memory_order_release);
  if (users == 1) VXSX_Finalize();
  return 0;
}

int32_t VXS_ShutdownAll() {
  krynt::provider::OpeningLock lock;
  if (g_users.load(std::memory_order_relaxed) > 0) {
    g_users.store(0, std::memory_order_release);
    VXSX_Finalize();
  }
  return 0;
}

bool VXS_IsOpen() { return g_users.load(std::memory_order_acquire) > 0; }
