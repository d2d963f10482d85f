// Verification under a decoded public key, without a context.
#include "vexa/public_key_cache.h"
#include "vexa/schemes.h"
#include "vexa/state.h"

using vexa::State;

extern "C" {

// Needs no context handle or context mutex: the setup is local to the call, and the key object
// comes from the opening's shared cache.
VXSX_API int32_t VXSX_VerifyWithPublicKey(const VEXA_PUBLIC_KEY_DATA *key, const VEXA_ALGORITHM *algorithm,
                                          const unsigned char *data, uint32_t length,
                                          const unsigned char *signature, uint32_t signatureLength) {
  // Null data passes only with length 0, the empty message. These checks precede the gate, so they
  // answer even while the provider is closed.
  if (key == nullptr || (data == nullptr && length != 0) || signature == nullptr || signatureLength == 0)
    return VXSX_E_BAD_ARGUMENT;
  return vexa::Run([&](State &state) -> int32_t {
    // The steps and results of VXSX_VerifyInit and VXSX_Verify, in order.
    vexa::SignatureSetup setup;
    if (const int32_t rc = vexa::ReadSignatureSetup(state, algorithm, &setup); rc != VXSX_OK) return rc;
    std::string name;
    if (!vexa::PublicKeyName(*key, &name)) return VXSX_E_BAD_ARGUMENT;
    // This reference keeps the key alive through the verification, even if another thread's call
    // evicts its cache entry.
    std::shared_ptr<const vexa::Object> object;
    if (const int32_t rc = state.public_keys.Get(*key, name, &object); rc != VXSX_OK) return rc;
    // The setup was read before the key's type was known, so without an identifier only RSA keeps
    // it; a P-384 key switches to ECDSA with SHA-384.
    if ((algorithm == nullptr || algorithm->oid == nullptr) && object->key_type != VEXA_KEY_TYPE_RSA)
      setup = vexa::DefaultSetupFor(*object);
    if (const int32_t rc = vexa::CheckSchemeKey(object.get(), setup, false); rc != VXSX_OK) return rc;
    return vexa::SchemeVerify(state, setup, object->pkey.get(), {data, length}, {signature, signatureLength});
  });
}

VXSX_API int32_t VXSX_SetPublicKeyCacheLimit(uint32_t entries) {
  // Skips Run() because the bound belongs to the process, not to an opening.
  vexa::SetPublicKeyCacheLimit(entries);
  return VXSX_OK;
}

VXSX_API uint32_t VXSX_PublicKeyCacheCount(void) {
  // Stays 0 when Run() fails, which is why its result can be dropped.
  uint32_t n = 0;
  (void)vexa::Run([&](State &state) -> int32_t {
    n = static_cast<uint32_t>(state.public_keys.Count());
    return VXSX_OK;
  });
  return n;
}

}  // extern "C"
