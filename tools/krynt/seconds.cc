/*
 * Breaks a count of seconds since 1970 into UTC calendar fields with gmtime_r, then hands both
 * fields and count to the shared text and JSON formatters.
 */
#include "tools/krynt/seconds.h"

#include <ctime>

#include "tools/krynt/format.h"

namespace krynt::tool {
namespace {

struct tm Calendar(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm cal {};
  gmtime_r(&t, &cal);
  return cal;
}

}  // namespace

std::string SecondsText(int64_t seconds) {
  const struct tm cal = Calendar(seconds);
  return TimeText(&cal, seconds);
}

void JsonSeconds(Json &j, std::string_view key, int64_t seconds) {
  const struct tm cal = Calendar(seconds);
  JsonTime(j, key, &cal, seconds);
}

}  // namespace krynt::tool
