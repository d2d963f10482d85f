// Signature operations.
#include <openssl/x509.h>

#include "vexa/keys.h"
#include "vexa/schemes.h"

using vexa::Context;
using vexa::State;

namespace {

// Shared by both init calls. It leaves in the context's sign or verify slot what the later call
// needs: the setup and the key's handle.
int32_t InitOperation(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, VEXA_HANDLE key, bool sign) {
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    Context::KeyOperation &op = sign ? ctx.sign : ctx.verify;
    // Cleared before anything can fail, so a refused init also ends the earlier operation in this
    // slot instead of leaving its key and setup usable.
    op.active = false;
    vexa::SignatureSetup setup;
    if (const int32_t rc = vexa::ReadSignatureSetup(state, algorithm, &setup); rc != VXSX_OK) return rc;
    // Without an identifier a key takes its own default: SHA-256 with RSA
    // for RSA keys, as always, and the scheme of its kind for the others.
    vexa::Object *object = state.FindObject(ctx, key);
    // A public half left for later is built before it is judged.
    if (object != nullptr && !vexa::EnsureKey(object) && object->klass == VEXA_CLASS_PUBLIC_KEY) return VXSX_E_CRYPTO;
    // Must come after the setup is read and before the key is checked. With no algorithm named, a
    // P-384 key swaps the RSA default for ECDSA with SHA-384, while an RSA key keeps what was
    // read.
    if ((algorithm == nullptr || algorithm->oid == nullptr) && object != nullptr &&
        object->key_type != VEXA_KEY_TYPE_RSA)
      setup = vexa::DefaultSetupFor(*object);
    if (const int32_t rc = vexa::CheckSchemeKey(object, setup, sign); rc != VXSX_OK) return rc;
    op.digest = setup.digest;
    op.setup = setup;
    // The handle is kept, not the object's address, because the key may be removed before the
    // operation runs.
    op.key = key;
    op.active = true;
    return VXSX_OK;
  });
}

}  // namespace

extern "C" {

VXSX_API int32_t VXSX_SignInit(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, VEXA_HANDLE privateKey) {
  return InitOperation(context, algorithm, privateKey, true);
}

VXSX_API int32_t VXSX_Sign(VEXA_HANDLE context, const unsigned char *data, uint32_t length, unsigned char *out,
                           uint32_t *inoutLength) {
  // A null `data` with length 0 is the empty message. A null `out` passes here because it asks for
  // the length.
  if (inoutLength == nullptr || (data == nullptr && length != 0)) return VXSX_E_BAD_ARGUMENT;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    if (!ctx.sign.active) return VXSX_E_NO_OPERATION;
    const vexa::Object *key = state.FindObject(ctx, ctx.sign.key);
    // The key is looked up and checked again on each call, since it may have gone since init;
    // `key` is dereferenced only after this check.
    if (const int32_t rc = vexa::CheckSchemeKey(key, ctx.sign.setup, true); rc != VXSX_OK) return rc;
    // The operation stays active afterwards, so a length query and the signing itself, or several
    // signatures, can follow one init.
    return vexa::SchemeSign(state, ctx.sign.setup, key->pkey.get(), {data, length}, out, inoutLength);
  });
}

// A private key is accepted too, since verification needs only its public half.
VXSX_API int32_t VXSX_VerifyInit(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, VEXA_HANDLE publicKey) {
  return InitOperation(context, algorithm, publicKey, false);
}

VXSX_API int32_t VXSX_Verify(VEXA_HANDLE context, const unsigned char *data, uint32_t length,
                             const unsigned char *signature, uint32_t signatureLength) {
  // An empty message can be verified, but an empty signature is a bad argument, not an invalid
  // signature.
  if ((data == nullptr && length != 0) || signature == nullptr || signatureLength == 0) return VXSX_E_BAD_ARGUMENT;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    if (!ctx.verify.active) return VXSX_E_NO_OPERATION;
    const vexa::Object *key = state.FindObject(ctx, ctx.verify.key);
    if (const int32_t rc = vexa::CheckSchemeKey(key, ctx.verify.setup, false); rc != VXSX_OK) return rc;
    return vexa::SchemeVerify(state, ctx.verify.setup, key->pkey.get(), {data, length},
                              {signature, signatureLength});
  });
}

VXSX_API int32_t VXSX_LoadPublicKey(VEXA_HANDLE context, uint32_t keyType, const unsigned char *spki,
                                    uint32_t length, const unsigned char *dsaParameters,
                                    uint32_t dsaParametersLength, VEXA_HANDLE *outKey) {
  if (outKey != nullptr) *outKey = VEXA_NO_HANDLE;
  // The DSA parameters and their length come together or not at all: a null pointer with length 5
  // is refused. The INT32_MAX bound keeps the later cast to `long` exact even where `long` has 32
  // bits.
  if (outKey == nullptr || spki == nullptr || length == 0 || length > INT32_MAX ||
      (dsaParameters == nullptr) != (dsaParametersLength == 0) || dsaParametersLength > 0xFFFF)
    return VXSX_E_BAD_ARGUMENT;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    vexa::Bytes der(spki, spki + length);
    if (keyType == VEXA_KEY_TYPE_DSA && dsaParameters != nullptr) {
      // A key without parameters takes its issuer's: the same key, written
      // again with them in its AlgorithmIdentifier (libcrypto reads no DSA
      // key without them). A key that has its own keeps them.
      vexa::Bytes rebuilt;
      if (vexa::WithDsaParameters(der, {dsaParameters, dsaParametersLength}, &rebuilt)) der = std::move(rebuilt);
    }
    const unsigned char *p = der.data();
    vexa::PkeyPtr key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
    // d2i_PUBKEY moves `p` past what it read, so bytes left after the key are refused.
    if (!key || p != der.data() + der.size()) return VXSX_E_BAD_ENCODING;
    int32_t rc = VXSX_OK;
    auto object = vexa::MakeKeyObject(key.get(), VEXA_CLASS_PUBLIC_KEY, ctx.handle, &der, &rc);
    if (!object) return rc;
    // The caller's type must match the kind found in the parsed key.
    if (object->key_type != keyType) return VXSX_E_WRONG_KEY;
    if (keyType == VEXA_KEY_TYPE_DSA && object->key_bits == 0) return VXSX_E_DSA_PARAMETERS;
    object->usage = VEXA_USAGE_VERIFY;
    VEXA_HANDLE handle = VEXA_NO_HANDLE;
    // The context owns the object, so removing the context removes the key. `*outKey` is set only
    // once this succeeds.
    if (const int32_t added = state.AddObject(std::move(object), &handle); added != VXSX_OK) return added;
    *outKey = handle;
    return VXSX_OK;
  });
}

}  // extern "C"
