#include "core/fetch/limits.h"

#include <mutex>

namespace krynt::fetch {
namespace {

constexpr KRYNT_FETCH_LIMITS kDefaults{KRYN_FETCH_CONNECT_TIMEOUT_MS, KRYN_FETCH_RECEIVE_TIMEOUT_MS,
                                       KRYN_FETCH_TOTAL_TIMEOUT_MS, KRYN_FETCH_MAX_RESPONSE_BYTES};

// A plain mutex: the record is read once per fetch, and the four fields must
// be seen together. Never destroyed, so fetches still running while the
// process ends find it as it was.
std::mutex &g_lock = *new std::mutex;
KRYNT_FETCH_LIMITS g_limits = kDefaults;

uint32_t OrDefault(uint32_t value, uint32_t fallback) { return value != 0 ? value : fallback; }

}  // namespace

KRYNT_FETCH_LIMITS CurrentLimits() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_limits;
}

void SetLimits(const KRYNT_FETCH_LIMITS *limits) {
  KRYNT_FETCH_LIMITS next = kDefaults;
  if (limits != nullptr) {
    next.connectTimeoutMs = OrDefault(limits->connectTimeoutMs, kDefaults.connectTimeoutMs);
    next.receiveTimeoutMs = OrDefault(limits->receiveTimeoutMs, kDefaults.receiveTimeoutMs);
    next.totalTimeoutMs = OrDefault(limits->totalTimeoutMs, kDefaults.totalTimeoutMs);
    next.maxResponseBytes = OrDefault(limits->maxResponseBytes, kDefaults.maxResponseBytes);
  }
  std::lock_guard<std::mutex> hold(g_lock);
  g_limits = next;
}

}  // namespace krynt::fetch
