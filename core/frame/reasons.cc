/*
 * Builds the reason table from reasons.def and finds entries by value, returning pointers into
 * that table, or null for an unlisted value.
 */
#include "core/frame/reasons.h"

namespace krynt {
namespace {
constexpr ReasonInfo kReasons[] = {
#define X(name, value, meaning) {value, #name, meaning},
#include "core/frame/reasons.def"
#undef X
};
}  // namespace

std::span<const ReasonInfo> AllReasons() { return kReasons; }

const ReasonInfo *FindReason(uint32_t reason) {
  for (const ReasonInfo &r : kReasons)
    if (r.value == reason) return &r;
  return nullptr;
}

}  // namespace krynt
