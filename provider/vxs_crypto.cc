// Random numbers, digests and signatures.
#include "provider/call.h"

using krynt::provider::Call;

// On any nonzero result the contents of out must not be used as random bytes.
int32_t VXS_GetRandom(VEXA_HANDLE context, unsigned char *out, uint32_t length) {
  return Call([&] { return VXSX_GetRandom(context, out, length); });
}

// The algorithm is given only here, so the context carries it over to VXS_Digest. The two calls
// are separate, and threads sharing a context could interleave between them.
int32_t VXS_DigestInit(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm) {
  return Call([&] { return VXSX_DigestInit(context, algorithm); });
}

int32_t VXS_Digest(VEXA_HANDLE context, const unsigned char *data, uint32_t length, unsigned char *out,
                   uint32_t *inout_length) {
  return Call([&] { return VXSX_Digest(context, data, length, out, inout_length); });
}

// Binds algorithm and key to the context for the VXS_Sign that follows.
int32_t VXS_SignInit(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, VEXA_HANDLE private_key) {
  return Call([&] { return VXSX_SignInit(context, algorithm, private_key); });
}

int32_t VXS_Sign(VEXA_HANDLE context, const unsigned char *data, uint32_t length, unsigned char *out,
                 uint32_t *inout_length) {
  return Call([&] { return VXSX_Sign(context, data, length, out, inout_length); });
}

int32_t VXS_VerifyInit(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, VEXA_HANDLE public_key) {
  return Call([&] { return VXSX_VerifyInit(context, algorithm, public_key); });
}

// A nonzero result may mean a bad signature or a failed call, so only 0 may count as valid.
int32_t VXS_Verify(VEXA_HANDLE context, const unsigned char *data, uint32_t length, const unsigned char *signature,
                   uint32_t signature_length) {
  return Call([&] { return VXSX_Verify(context, data, length, signature, signature_length); });
}

// Needs no VXS_VerifyInit, since key and algorithm come with the call.
int32_t VXS_VerifyWithPublicKey(const VEXA_PUBLIC_KEY_DATA *key, const VEXA_ALGORITHM *algorithm,
                                const unsigned char *data, uint32_t length, const unsigned char *signature,
                                uint32_t signature_length) {
  return Call([&] { return VXSX_VerifyWithPublicKey(key, algorithm, data, length, signature, signature_length); });
}

// Bypasses Call so that the limits can be set while the connection is closed. The two are set one
// after the other, not as one step.
void VXS_SetKeyCacheLimits(uint32_t public_keys, uint32_t unwrapped_keys) {
  VXSX_SetPublicKeyCacheLimit(public_keys);
  VXSX_SetUnwrappedKeyCacheLimit(unwrapped_keys);
}
