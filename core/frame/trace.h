// The trace facility. Every part of the library reports progress and failures
// through these functions; the lines reach the callback the application
// registered with KRYNT_SetTrace, or nowhere.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "core/frame/state.h"
#include "krynt_frame.h"

// The only level the library traces at.
inline constexpr int32_t KRYN_TRACE_LEVEL = 230;
// The flags word of the two plain forms.
inline constexpr int32_t KRYN_TRACE_FLAGS = 128;
// Formats are cut to this many bytes before the callback sees them.
inline constexpr std::size_t KRYN_TRACE_MAX_FORMAT = 512;

// "%s" means an 8-bit string.
int32_t RYNT_TraceConvert(int32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// "%s" means a unicode string; it is rewritten to "%U" for the callback.
int32_t RYNT_UnicodeTraceConvert(int32_t level, const char *format, ...);
int32_t RYNT_TraceConvertEx(int32_t level, int32_t flags, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int32_t RYNT_UnicodeTraceConvertEx(int32_t level, int32_t flags, const char *format, ...);

namespace krynt {

// The sink the engine gives the provider layer at start-up: the provider's
// lines reach the callback exactly as KTRACE's do (same level, same flags).
int32_t ProviderTraceSink(const char *format, va_list args);

// The registered callbacks (null when none). Reads are lock-free.
KRYNT_TraceCallback CurrentTraceCallback();
KRYNT_ReadCRLCallback CurrentReadCRLCallback();

// True when a trace callback is registered: lets callers skip building
// arguments that only a trace line would use. One load, inline: KTRACE asks
// it before anything of a line is evaluated.
inline bool TraceEnabled() { return frame::g_trace_slot.load(std::memory_order_acquire) != nullptr; }

}  // namespace krynt

// Short forms used throughout the library. With no trace callback a line
// costs one load and a branch: its arguments are not evaluated and nothing
// is called (no argument of a trace line may have an effect).
#define KTRACE(...) (::krynt::TraceEnabled() ? RYNT_TraceConvert(KRYN_TRACE_LEVEL, __VA_ARGS__) : 0)
#define KTRACE_U(...) (::krynt::TraceEnabled() ? RYNT_UnicodeTraceConvert(KRYN_TRACE_LEVEL, __VA_ARGS__) : 0)
