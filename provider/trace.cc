/*
 * Passes provider trace lines to one atomically held sink, loaded once per line so that the
 * pointer tested for null is the one called.
 */
#include "provider/trace.h"

#include <atomic>

namespace krynt::provider {
namespace {

constinit std::atomic<TraceSink> g_sink{nullptr};

}  // namespace

void SetTraceSink(TraceSink sink) { g_sink.store(sink, std::memory_order_release); }

int32_t Trace(const char *format, ...) {
  const TraceSink sink = g_sink.load(std::memory_order_acquire);
  if (sink == nullptr) return 0;
  va_list args;
  va_start(args, format);
  const int32_t rc = sink(format, args);
  va_end(args);
  return rc;
}

}  // namespace krynt::provider
