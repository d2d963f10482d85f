// Names and one-line meanings of the library's error codes.
#pragma once

#include <cstdint>
#include <span>

namespace krynt {

struct ErrorInfo {
  int32_t code;
  const char *name;
  const char *meaning;
};

// Every error code of the library, in table order.
std::span<const ErrorInfo> AllErrors();

// The entry for `code`, or null for a code that is not the library's own
// (0, a codec result, a provider code).
const ErrorInfo *FindError(int32_t code);

// The entry for one of the provider's result codes (VXSX_E_...), which some
// calls pass on as they are; null for any other value.
const ErrorInfo *FindProviderError(int32_t code);

}  // namespace krynt
