// How every VXS_ operation reaches the provider.
#pragma once

#include <cstdint>

#include "provider/vxs.h"

namespace krynt::provider {

// Whether the connection is open (an atomic read; no lock).
bool ConnectionOpen();

// Runs one provider call; VXS_E_CLOSED while the connection is closed. No
// lock is taken here: the provider lets independent calls run at once. A
// close that races with the call is no different from one that follows it
// (the provider then answers VXS_E_CLOSED itself, the same code).
template <typename Fn>
int32_t Call(Fn &&fn) {
  if (!ConnectionOpen()) return VXS_E_CLOSED;
  return fn();
}

}  // namespace krynt::provider
