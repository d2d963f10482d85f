// Running a provider call that makes a fresh certificate into a result.
//
// The provider makes and signs a new certificate on every call, also on a
// sizing call with no output. Sizing first and then filling would sign each
// certificate twice, so the call is first made into a buffer that holds any
// certificate of the inputs' size, and repeated at the reported length only
// when that was too small.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "core/keys/certificate.h"
#include "krynt_errors.h"
#include "vexa/vxsx.h"

namespace krynt::keys {

// Room for the certificate's fixed fields, its key and its signature
// (16,384-bit keys at most), beyond the bytes the caller hands in.
inline constexpr uint32_t kCertificateOverhead = 8192;

// `make(out, &length)` is the provider call. `estimate` is the capacity of
// the first try. On success `*out` holds the certificate. `*out_attempt`
// tells which call failed: 1 the first, 2 the repeat (0: none, or the
// allocation). KRYN_E_NO_MEMORY when an allocation fails.
inline int32_t GenerateOnce(uint64_t estimate, const std::function<int32_t(unsigned char *, uint32_t *)> &make,
                            CERTIFICATE::Result *out, int *out_attempt) {
  *out_attempt = 0;
  uint32_t capacity = estimate > UINT32_MAX / 2 ? UINT32_MAX / 2 : static_cast<uint32_t>(estimate);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    unsigned char *buf = static_cast<unsigned char *>(std::malloc(capacity == 0 ? 1 : capacity));
    if (buf == nullptr) return KRYN_E_NO_MEMORY;
    uint32_t length = capacity;
    const int32_t rc = make(buf, &length);
    if (rc == 0) {
      out->data = buf;
      out->length = length;
      return 0;
    }
    std::free(buf);
    if (rc != VXSX_E_BUFFER_TOO_SMALL || attempt == 2 || length <= capacity) {
      *out_attempt = attempt;
      return rc;
    }
    capacity = length;
  }
  return KRYN_E_NO_MEMORY;
}

}  // namespace krynt::keys
