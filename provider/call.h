// How every VXS_ operation reaches the provider.
#pragma once

#include <cstdint>
#include <mutex>

#include "provider/vxs.h"

namespace krynt::provider {

// The one process-wide mutex held for each provider call.
std::mutex &CallMutex();
// Whether the connection is open; read under CallMutex().
bool OpenUnderCallMutex();

// Runs one provider call under the mutex; VXS_E_CLOSED while the connection
// is closed.
template <typename Fn>
int32_t Call(Fn &&fn) {
  std::lock_guard<std::mutex> lock(CallMutex());
  if (!OpenUnderCallMutex()) return VXS_E_CLOSED;
  return fn();
}

}  // namespace krynt::provider
