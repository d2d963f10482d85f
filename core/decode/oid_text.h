// Object identifiers as text, "{2 5 4 3}", for the decoded objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "krynt_base.h"

namespace krynt::decode {

// Room, in units, of every OID text the decoders keep.
inline constexpr std::size_t kOIDTextUnits = 256;

// Prints the OBJECT IDENTIFIER element `element` (`len` bytes: the whole
// element) into `out`, which has `capacity_units` units (at least 128). The
// element must lie within `len`; the printer itself trusts the element's
// length octet. 0, KRYN_E_DECODE (not an OID, or longer than the 15
// contents octets the printer reads) or KRYN_E_BUFFER_TOO_SMALL.
int32_t ReadOIDText(const unsigned char *element, std::size_t len, unicode *out, std::size_t capacity_units);

}  // namespace krynt::decode
