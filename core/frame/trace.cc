#include "core/frame/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "core/frame/state.h"

namespace krynt {

KRYNT_TraceCallback CurrentTraceCallback() {
  return frame::g_trace_slot.load(std::memory_order_acquire);
}

KRYNT_ReadCRLCallback CurrentReadCRLCallback() {
  return frame::g_read_crl_slot.load(std::memory_order_acquire);
}

namespace {

// Prepares the line in a stack buffer and hands it to `cb`. The slot was read
// once by the caller, so a release racing with this call still finds a valid
// callback (the application keeps it callable, see KRYNT_ReleaseTrace).
int32_t Deliver(KRYNT_TraceCallback cb, int32_t level, int32_t flags, bool unicode_form,
                const char *format, va_list args) {
  char line[KRYN_TRACE_MAX_FORMAT + 1] = {};
  if (format != nullptr) std::strncpy(line, format, KRYN_TRACE_MAX_FORMAT);
  const std::size_t n = std::strlen(line);
  if (unicode_form) {
    // Only the one byte before is looked at, so "%%s" becomes "%%U" as well.
    for (std::size_t i = 1; i < n; ++i)
      if (line[i] == 's' && line[i - 1] == '%') line[i] = 'U';
  }
  for (std::size_t i = 0; i < n; ++i)
    if (line[i] == '\n') line[i] = ' ';
  return cb(level, flags, line, args);
}

}  // namespace

int32_t ProviderTraceSink(const char *format, va_list args) {
  KRYNT_TraceCallback cb = CurrentTraceCallback();
  if (cb == nullptr) return 0;
  va_list copy;
  va_copy(copy, args);
  const int32_t rc = Deliver(cb, KRYN_TRACE_LEVEL, KRYN_TRACE_FLAGS, false, format, copy);
  va_end(copy);
  return rc;
}

}  // namespace krynt

using krynt::CurrentTraceCallback;
using krynt::Deliver;

int32_t RYNT_TraceConvert(int32_t level, const char *format, ...) {
  KRYNT_TraceCallback cb = CurrentTraceCallback();
  if (cb == nullptr) return 0;
  va_list args;
  va_start(args, format);
  const int32_t rc = Deliver(cb, level, KRYN_TRACE_FLAGS, false, format, args);
  va_end(args);
  return rc;
}

int32_t RYNT_UnicodeTraceConvert(int32_t level, const char *format, ...) {
  KRYNT_TraceCallback cb = CurrentTraceCallback();
  if (cb == nullptr) return 0;
  va_list args;
  va_start(args, format);
  const int32_t rc = Deliver(cb, level, KRYN_TRACE_FLAGS, true, format, args);
  va_end(args);
  return rc;
}

int32_t RYNT_TraceConvertEx(int32_t level, int32_t flags, const char *format, ...) {
  KRYNT_TraceCallback cb = CurrentTraceCallback();
  if (cb == nullptr) return 0;
  va_list args;
  va_start(args, format);
  const int32_t rc = Deliver(cb, level, flags, false, format, args);
  va_end(args);
  return rc;
}

int32_t RYNT_UnicodeTraceConvertEx(int32_t level, int32_t flags, const char *format, ...) {
  KRYNT_TraceCallback cb = CurrentTraceCallback();
  if (cb == nullptr) return 0;
  va_list args;
  va_start(args, format);
  const int32_t rc = Deliver(cb, level, flags, true, format, args);
  va_end(args);
  return rc;
}
