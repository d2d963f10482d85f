// Names and one-line meanings of the invalidity reasons (KRYN_REASON_...).
#pragma once

#include <cstdint>
#include <span>

namespace krynt {

struct ReasonInfo {
  uint32_t value;
  const char *name;
  const char *meaning;
};

// Every invalidity reason, in value order.
std::span<const ReasonInfo> AllReasons();

// The entry for `reason`, or null for a value that is not a reason (0, the
// unused values).
const ReasonInfo *FindReason(uint32_t reason);

}  // namespace krynt
