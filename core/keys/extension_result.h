// Handing an encoded Extension over to one of CERTIFICATE's results.
#pragma once

#include <span>

#include "core/encode/extension.h"
#include "core/keys/certificate.h"

namespace krynt::keys {

// Encodes Extension { `oid_element`, critical when `flags` has 0x2, OCTET
// STRING `value` } into `*out` (which must be empty).
int32_t StoreExtension(std::span<const unsigned char> oid_element, uint32_t flags,
                       std::span<const unsigned char> value, CERTIFICATE::Result *out);

}  // namespace krynt::keys
