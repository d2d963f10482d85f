// Key pairs, wrapping, injection and extraction.
#include "provider/call.h"

using krynt::provider::Call;

// The public handle comes before the private one in the outputs; both have the same type, so
// swapped arguments compile without a warning.
int32_t VXS_GenerateKeyPair(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, const VEXA_ATTRIBUTE *tmpl,
                            uint32_t count, unsigned char *out_flag, VEXA_HANDLE *out_public_key,
                            VEXA_HANDLE *out_private_key, uint32_t reserved) {
  return Call([&] {
    return VXSX_GenerateKeyPair(context, algorithm, tmpl, count, out_flag, out_public_key, out_private_key,
                                reserved);
  });
}

// `wrapping_key` protects and `key` is the one being wrapped; they too share a type, so their
// order matters.
int32_t VXS_WrapKey(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, uint32_t mode, uint32_t reserved,
                    VEXA_HANDLE wrapping_key, VEXA_HANDLE key, unsigned char *out, uint32_t *inout_length) {
  return Call([&] { return VXSX_WrapKey(context, algorithm, mode, reserved, wrapping_key, key, out, inout_length); });
}

// Takes no algorithm or mode, unlike VXS_WrapKey, so a caller cannot state here how the key was
// wrapped.
int32_t VXS_UnwrapKey(VEXA_HANDLE context, VEXA_HANDLE wrapping_key, const unsigned char *wrapped, uint32_t length,
                      VEXA_HANDLE *out_key) {
  return Call([&] { return VXSX_UnwrapKey(context, wrapping_key, wrapped, length, out_key); });
}

int32_t VXS_InjectKey(VEXA_HANDLE context, const VEXA_ATTRIBUTE *tmpl, uint32_t count, VEXA_HANDLE *out_key) {
  return Call([&] { return VXSX_InjectKey(context, tmpl, count, out_key); });
}

// The result is written through `tmpl`, which is why it is not const here as it is in
// VXS_InjectKey.
int32_t VXS_ExtractKey(VEXA_HANDLE context, VEXA_HANDLE key, VEXA_ATTRIBUTE *tmpl, uint32_t count) {
  return Call([&] { return VXSX_ExtractKey(context, key, tmpl, count); });
}
