// The name decoder: a DER Name to typed-name text without the leading dot,
// "CN=Jane Doe.OU=Sales.O=Example.C=US". Every attribute becomes TYPE=value,
// joined with "." in DER order; the attributes of a multi-valued RDN are
// joined the same way. Values are written as they are, dots included, with
// two exceptions (value_text.h): a value that holds a 0 unit is written as
// "#" and the hexadecimal octets of its element, and a value whose first unit
// is "#" or "\" gets a backslash in front. An identifier outside the
// attribute table is written as OID{2 5 4 99}=.
//
// Working limits, each refused with -1240 when exceeded (a longer element is
// never read from a buffer it did not fit in):
//   attribute-type element  32 bytes
//   attribute-value element 514 bytes; 513 for the byte-string kinds
//   UTF8String value        255 units after conversion
//
// The entry points PKI_DecodeCertNames and PKI_DecodeRelativeDistinguishedName
// are declared in names.h. On failure the output holds the parts written so
// far, unterminated; every write stays within the capacity.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/names/names.h"
#include "krynt_base.h"

namespace krynt::names {

inline constexpr std::size_t kTypeElementBytes = 32;
inline constexpr std::size_t kValueElementBytes = 514;
inline constexpr std::size_t kUtf8ValueUnits = 255;

// The token of one attribute type: constant text from the table, or
// "OID{...}=" built for this call.
struct DecodedToken {
  unicode text[128];
  std::size_t len;  // units, without the terminator
};

}  // namespace krynt::names

// The token of the identifier element `oid` (`len` bytes). 0, or -1240 when it
// is neither in the table nor printable.
int32_t decodeOID(const unsigned char *oid, std::size_t len, krynt::names::DecodedToken *out_token);
