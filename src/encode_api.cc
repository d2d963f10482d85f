// Exported calls of the encoding family: key usage, basic constraints and
// validity. Each checks its pointers, runs the engine and hands the result
// over; nothing thrown inside leaves the call.
#include <new>

#include "core/encode/extension.h"
#include "krynt_encode.h"
#include "krynt_errors.h"

namespace {

using krynt::encode::Encoded;

// Runs `body` and turns any exception into an error code.
template <typename Body>
int32_t Guarded(Body &&body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  } catch (...) {
    return KRYN_E_ENCODE;
  }
}

// Hands an encoded extension to the caller, whose outputs were cleared.
int32_t Deliver(int32_t rc, Encoded &encoded, unsigned char **out, uint32_t *out_len) {
  if (rc != 0) return rc;
  if (encoded.length > UINT32_MAX) return KRYN_E_ENCODE;
  *out_len = static_cast<uint32_t>(encoded.length);
  *out = encoded.data.release();
  return 0;
}

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_EncodeKeyUsage(uint32_t key_usage, uint8_t critical, unsigned char **out,
                                       uint32_t *out_len) {
  if (out == nullptr || out_len == nullptr) return KRYN_E_BAD_ARGUMENT;
  *out = nullptr;
  *out_len = 0;
  return Guarded([&] {
    Encoded encoded;
    const int32_t rc = krynt::encode::EncodeKeyUsageExtension(key_usage, critical != 0, &encoded);
    return Deliver(rc, encoded, out, out_len);
  });
}

KRYNT_API int32_t KRYNT_EncodeBasicConstraints(const KRYN_BasicConstraints *constraints, unsigned char **out,
                                               uint32_t *out_len) {
  if (out == nullptr || out_len == nullptr) return KRYN_E_BAD_ARGUMENT;
  *out = nullptr;
  *out_len = 0;
  if (constraints == nullptr) return KRYN_E_BAD_ARGUMENT;
  return Guarded([&] {
    const bool ca = (constraints->flags & KRYN_BC_CA) != 0;
    const bool critical = (constraints->flags & KRYN_BC_CRITICAL) != 0;
    // The path length is only read for a CA that says it gives one.
    const uint32_t *path_len = nullptr;
    if (ca && constraints->pathLenPresent != 0) {
      if (constraints->pathLen == nullptr) return KRYN_E_BAD_ARGUMENT;
      path_len = constraints->pathLen;
    }
    Encoded encoded;
    const int32_t rc = krynt::encode::EncodeBasicConstraintsExtension(ca, critical, path_len, &encoded);
    return Deliver(rc, encoded, out, out_len);
  });
}

KRYNT_API int32_t KRYNT_EncodeValidityUTC(int32_t not_before, int32_t not_after, unsigned char *out,
                                          uint32_t *inout_len) {
  if (out == nullptr || inout_len == nullptr || *inout_len == 0) return KRYN_E_BAD_ARGUMENT;
  return Guarded([&] {
    std::size_t len = *inout_len;
    const int32_t rc = krynt::encode::EncodeValidityUTC(not_before, not_after, out, &len);
    if (rc != 0) return rc;
    if (len > UINT32_MAX) return KRYN_E_ENCODE;
    *inout_len = static_cast<uint32_t>(len);
    return 0;
  });
}

}  // extern "C"
