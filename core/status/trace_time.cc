#include "core/status/trace_time.h"

#include <cstring>
#include <ctime>

namespace krynt::verify {

TraceTime MakeTraceTime(int64_t seconds) {
  TraceTime out;
  out.hex = static_cast<uint32_t>(static_cast<uint64_t>(seconds) & 0xFFFFFFFFu);
  const time_t t = static_cast<time_t>(seconds);
  struct tm cal;
  // asctime_r needs at least 26 bytes; years past 9999 do not fit its form.
  if (static_cast<int64_t>(t) != seconds || gmtime_r(&t, &cal) == nullptr || cal.tm_year > 9999 - 1900) return out;
  if (asctime_r(&cal, out.text) == nullptr) {
    out.text[0] = '\0';
    return out;
  }
  if (char *nl = std::strchr(out.text, '\n')) *nl = ' ';
  out.ok = true;
  return out;
}

int64_t CurrentTime64() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace krynt::verify
