// Message digests.
#include "vexa/state.h"

using vexa::Context;
using vexa::State;

extern "C" {

VXSX_API int32_t VXSX_DigestInit(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm) {
  if (algorithm == nullptr || algorithm->oid == nullptr) return VXSX_E_BAD_ARGUMENT;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    // Any earlier operation is dropped first, so after a failed init VXSX_Digest returns
    // VXSX_E_NO_OPERATION instead of hashing with the previous algorithm.
    ctx.digest_active = false;
    const vexa::KnownOid *k = vexa::FindOid(algorithm->oid, vexa::OidRole::kDigest);
    if (k == nullptr) return VXSX_E_UNKNOWN_ALGORITHM;
    if (state.digest(k->digest) == nullptr) return VXSX_E_ALGORITHM_UNAVAILABLE;
    std::span<const VEXA_PARAMETER> params;
    if (const int32_t rc = vexa::ReadParameters(*algorithm, &params); rc != VXSX_OK) return rc;
    // Digests take no parameters, so even a well-formed list is refused unless it is empty.
    if (!params.empty()) return VXSX_E_BAD_ARGUMENT;
    ctx.digest = k->digest;
    ctx.digest_active = true;
    return VXSX_OK;
  });
}

// Hashes a whole message in one call. The operation stays active afterwards, so a size query, a
// retry after VXSX_E_BUFFER_TOO_SMALL and further messages can all follow a single init.
VXSX_API int32_t VXSX_Digest(VEXA_HANDLE context, const unsigned char *data, uint32_t length, unsigned char *out,
                             uint32_t *inoutLength) {
  if (inoutLength == nullptr || (data == nullptr && length != 0)) return VXSX_E_BAD_ARGUMENT;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    if (!ctx.digest_active) return VXSX_E_NO_OPERATION;
    const EVP_MD *md = state.digest(ctx.digest);
    const uint32_t needed = static_cast<uint32_t>(EVP_MD_get_size(md));
    if (out == nullptr) {
      *inoutLength = needed;
      return VXSX_OK;
    }
    if (*inoutLength < needed) {
      *inoutLength = needed;
      return VXSX_E_BUFFER_TOO_SMALL;
    }
    // Null data with length 0 means the empty message; kEmpty gives EVP_Digest a valid pointer, of
    // which no byte is read.
    static const unsigned char kEmpty = 0;
    unsigned int written = 0;
    if (EVP_Digest(data != nullptr ? data : &kEmpty, length, out, &written, md, nullptr) != 1)
      return VXSX_E_CRYPTO;
    *inoutLength = written;
    return VXSX_OK;
  });
}

}  // extern "C"
