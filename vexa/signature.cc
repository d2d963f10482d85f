// Signature operations.
#include "vexa/rsa.h"

using vexa::Context;
using vexa::State;

namespace {

int32_t InitOperation(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, VEXA_HANDLE key, bool sign) {
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    // Signing and verifying have separate slots, so one context can have both set up at once.
    Context::KeyOperation &op = sign ? ctx.sign : ctx.verify;
    // Cleared before the checks, so a failed Init leaves no operation instead of the previous one.
    op.active = false;
    vexa::Digest digest;
    if (const int32_t rc = vexa::SignatureDigest(state, algorithm, &digest); rc != VXSX_OK) return rc;
    if (const int32_t rc = vexa::CheckRsaKey(state.FindObject(ctx, key), sign); rc != VXSX_OK) return rc;
    op.digest = digest;
    // The handle is kept, not the object's address, because the object may be removed before the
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
  if (inoutLength == nullptr || (data == nullptr && length != 0)) return VXSX_E_BAD_ARGUMENT;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    if (!ctx.sign.active) return VXSX_E_NO_OPERATION;
    // Looked up and checked again on each call, so a key destroyed since Init gives
    // VXSX_E_BAD_OBJECT.
    const vexa::Object *key = state.FindObject(ctx, ctx.sign.key);
    if (const int32_t rc = vexa::CheckRsaKey(key, true); rc != VXSX_OK) return rc;
    // The operation stays active whatever the result. With a 2048-bit key, a call with null `out`
    // stores 256, and a second call with a buffer that size signs without another Init.
    return vexa::RsaSign(state, ctx.sign.digest, key->pkey.get(), {data, length}, out, inoutLength);
  });
}

VXSX_API int32_t VXSX_VerifyInit(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, VEXA_HANDLE publicKey) {
  return InitOperation(context, algorithm, publicKey, false);
}

VXSX_API int32_t VXSX_Verify(VEXA_HANDLE context, const unsigned char *data, uint32_t length,
                             const unsigned char *signature, uint32_t signatureLength) {
  // An empty signature is a bad argument, not an invalid signature; empty data is allowed.
  if ((data == nullptr && length != 0) || signature == nullptr || signatureLength == 0) return VXSX_E_BAD_ARGUMENT;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    if (!ctx.verify.active) return VXSX_E_NO_OPERATION;
    const vexa::Object *key = state.FindObject(ctx, ctx.verify.key);
    if (const int32_t rc = vexa::CheckRsaKey(key, false); rc != VXSX_OK) return rc;
    return vexa::RsaVerify(state, ctx.verify.digest, key->pkey.get(), {data, length}, {signature, signatureLength});
  });
}

}  // extern "C"
