// Process-wide state of the library frame. Everything here is constant-
// initialised, so it is valid before any static constructor runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/kir/kir.h"
#include "krynt_frame.h"

namespace krynt::frame {

inline constinit std::atomic<KRYNT_TraceCallback> g_trace_slot{nullptr};
inline constinit std::atomic<KRYNT_ReadCRLCallback> g_read_crl_slot{nullptr};

}  // namespace krynt::frame

// Counts the threads inside a registration call. Nothing waits on it.
inline constinit int32_t KRYNT_traceLock = 0;

// Guard the creation and removal of CRL caches; null when creation failed.
inline constinit KIR_LMutex GlobalCRLCacheLock = nullptr;
inline constinit KIR_LMutex CRLCacheArrayLock = nullptr;
