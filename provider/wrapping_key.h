// Finding the provider's storage key, under which every wrapped private key
// of the library is wrapped.
#pragma once

#include <cstdint>

#include "vexa/vxsx.h"

// Stores the handle of the one object with attributes 12 = 1 and 10 = 6 in
// `*handle` (all ones first, and when there is none). Returns 0,
// KRYN_E_WRAPPING_KEY_NOT_FOUND (-1447) when the provider holds no such
// object, or the provider's code. Traces its entry and its result.
int32_t getWrappingKey(VEXA_HANDLE context, VEXA_HANDLE *handle);
