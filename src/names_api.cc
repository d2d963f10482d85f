// Exported typed-name encoder.
#include <exception>
#include <new>

#include "core/names/cencode_dn.h"
#include "krynt_encode.h"
#include "krynt_errors.h"

extern "C" {

KRYNT_API int32_t KRYNT_EncodeDN(const unicode *name, unsigned char *out, int32_t capacity, int32_t *out_len) {
  if (name == nullptr || capacity < 0 || (out == nullptr && capacity != 0)) return KRYN_E_BAD_PARAMETER;
  try {
    CEncodeDN encoder;
    std::size_t len = 0;
    const int32_t rc = encoder.EncodeDN(name, out, static_cast<std::size_t>(capacity), &len);
    // The length never exceeds the capacity, itself a 32-bit value.
    if (rc == 0 && out_len != nullptr) *out_len = static_cast<int32_t>(len);
    return rc;
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  } catch (...) {
    return KRYN_E_ENCODE;
  }
}

}  // extern "C"
