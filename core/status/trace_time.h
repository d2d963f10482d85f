// Times as the verification traces show them: the seconds in hexadecimal and
// the asctime text, made with the reentrant conversions so that threads
// verifying at once never share a buffer.
#pragma once

#include <cstdint>

namespace krynt::verify {

struct TraceTime {
  // The low 32 bits of the seconds, for the "%X" of the trace lines (the
  // comparisons themselves always use all 64 bits).
  uint32_t hex = 0;
  // "Thu Jan  1 00:00:00 1970 " style text: asctime's line with its newline
  // replaced by a blank; empty when the time cannot be converted.
  char text[64] = {};
  bool ok = false;
};

// `seconds` since 1970-01-01 UTC as trace text (UTC calendar).
TraceTime MakeTraceTime(int64_t seconds);

// The current time in seconds since 1970-01-01 UTC, 64 bits wide.
int64_t CurrentTime64();

// The validation time a verification runs at: `at` (seconds since 1970 UTC)
// when it is set, the current time when it is 0.
inline int64_t TimeOrNow(int64_t at) { return at != 0 ? at : CurrentTime64(); }

}  // namespace krynt::verify
