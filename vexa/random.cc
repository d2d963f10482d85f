// Random numbers, from libcrypto's generator (seeded by the system).
#include <openssl/rand.h>

#include <climits>

#include "vexa/state.h"

extern "C" {

VXSX_API int32_t VXSX_GetRandom(VEXA_HANDLE context, unsigned char *out, uint32_t length) {
  if (out == nullptr && length != 0) return VXSX_E_BAD_ARGUMENT;
  // One request to libcrypto's generator is at most INT_MAX bytes.
  if (length > static_cast<uint32_t>(INT_MAX)) return VXSX_E_BAD_ARGUMENT;
  return vexa::RunInContext(context, [&](vexa::State &, vexa::Context &) -> int32_t {
    if (length == 0) return VXSX_OK;
    return RAND_bytes(out, static_cast<int>(length)) == 1 ? VXSX_OK : VXSX_E_CRYPTO;
  });
}

}  // extern "C"
