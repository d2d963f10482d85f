// The path-validation call behind KRYNT_ValidatePath: the request's checks,
// its decoding into Inputs, the build, and the result record.
#pragma once

#include <cstdint>

#include "core/path/trust_store.h"
#include "krynt_path.h"

namespace krynt::path {

// The earliest and latest validation times accepted (1950-01-01T00:00:00Z,
// 9999-12-31T23:59:59Z).
inline constexpr int64_t kEarliestTime = -631152000;
inline constexpr int64_t kLatestTime = 253402300799;

// `request` has been checked for its size; `store` is the request's trust store.
int32_t ValidatePath(const KRYNT_PATH_REQUEST &request, const TrustStore &store, KRYNT_PATH_RESULT *result);

// Frees what ValidatePath put into `result`.
void FreeResult(KRYNT_PATH_RESULT *result);

}  // namespace krynt::path
