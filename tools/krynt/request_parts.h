// The request verb's signature check: the library verifies a signature
// under a certificate's key, so the request's key is carried in one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "krynt_request.h"

namespace krynt::tool {

// The octets of an element, header included.
struct DerSpan {
  const unsigned char *data = nullptr;
  std::size_t size = 0;
};

// Checks the decoded request's signature over its info with the key it
// carries: 0 when it verifies, the library's error code otherwise.
int32_t VerifyRequestSignature(const KRYN_RequestInfo &info);

}  // namespace krynt::tool
