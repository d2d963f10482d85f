// Times given as seconds since 1970 (UTC), as the verification records
// carry them, in the tool's readable and --json forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/krynt/json.h"

namespace krynt::tool {

// "2005-08-15 12:22:00 UTC (1124108520 s)".
std::string SecondsText(int64_t seconds);

// "key": {"utc": "2005-08-15T12:22:00Z", "seconds": 1124108520}.
void JsonSeconds(Json &j, std::string_view key, int64_t seconds);

}  // namespace krynt::tool
