// Exported calls of the revocation bounds (inc/krynt_revocation.h).
#include <cstring>

#include "core/fetch/revocation_limits.h"
#include "krynt_errors.h"
#include "krynt_revocation.h"

extern "C" {

KRYNT_API int32_t KRYNT_SetRevocationLimits(const KRYNT_REVOCATION_LIMITS *limits) {
  return krynt::fetch::SetRevocationLimits(limits) ? 0 : KRYN_E_BAD_PARAMETER;
}

KRYNT_API int32_t KRYNT_GetRevocationLimits(KRYNT_REVOCATION_LIMITS *limits) {
  if (limits == nullptr || limits->size < KRYN_REVOCATION_LIMITS_SIZE_1) return KRYN_E_BAD_PARAMETER;
  const KRYNT_REVOCATION_LIMITS current = krynt::fetch::CurrentRevocationLimits();
  // The smaller of the two sizes bounds the copy, so a shorter caller struct is not overrun and
  // the tail of a longer one is left as it was.
  const uint32_t size = limits->size < sizeof current ? limits->size : static_cast<uint32_t>(sizeof current);
  // Starts after the size field, so the caller keeps the size it stated.
  std::memcpy(reinterpret_cast<unsigned char *>(limits) + sizeof limits->size,
              reinterpret_cast<const unsigned char *>(&current) + sizeof current.size, size - sizeof current.size);
  return 0;
}

}  // extern "C"
