// Exported calls that set and read the bounds on network peers.
#include "core/fetch/limits.h"
#include "krynt_errors.h"
#include "krynt_fetch.h"

extern "C" {

KRYNT_API int32_t KRYNT_SetFetchLimits(const KRYNT_FETCH_LIMITS *limits) {
  krynt::fetch::SetLimits(limits);
  return 0;
}

KRYNT_API int32_t KRYNT_GetFetchLimits(KRYNT_FETCH_LIMITS *limits) {
  if (limits == nullptr) return KRYN_E_BAD_PARAMETER;
  *limits = krynt::fetch::CurrentLimits();
  return 0;
}

}  // extern "C"
