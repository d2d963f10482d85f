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
//   UTF8String value        255 units after conversion (a surrogate pair,
//                           a character beyond the BMP, counts two)
//
// Values: the octets of the byte-string kinds are units of the same value;
// UTF8String, BMPString and UniversalString values are UTF-16, so a
// character beyond the BMP is a surrogate pair. A BMPString with a surrogate
// unit that is not half of a pair, and a UniversalString character that is
// a surrogate or above U+10FFFF, are refused.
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

// Units of one value at most: no octet of a value element gives more than one.
inline constexpr std::size_t kValueUnitsMax = kValueElementBytes;

// One attribute of a Name as the walk meets it: the index of its RDN (its
// SET, from 0) and the complete type and value elements, in buffers of the
// walk that hold them for the length of the visit.
struct AttributeView {
  std::size_t rdn_index;
  const unsigned char *type;
  std::size_t type_len;
  const unsigned char *value;
  std::size_t value_len;
};
// Called for each attribute in DER order; a nonzero result ends the walk
// and is its result.
using AttributeVisitor = int32_t (*)(void *context, const AttributeView &attribute);

// Walks the run of RDN SETs at `contents` (each a SET, or `other_set_tag`
// when that is not 0), within the working limits above: -1240 for anything
// that is not a sound run of SETs of attributes.
int32_t WalkNameSets(const unsigned char *contents, std::size_t len, unsigned char other_set_tag,
                     AttributeVisitor visit, void *context);

// The contents of a complete DER Name within `avail` bytes (null and 0 for
// an empty Name); -1240 when it is not a SEQUENCE that fits.
int32_t NameContents(const unsigned char *name, std::size_t avail, const unsigned char **out_contents,
                     std::size_t *out_len);

// The units of one value element (`out` has room for kValueUnitsMax), 0
// units among them; -1240 for a value type or content the decoder refuses.
// Sets KRYN_DN_HAS_UTF8 in `*inout_flags` (when not null) for a UTF8String.
int32_t DecodeValueUnits(const unsigned char *element, std::size_t len, unicode *out, std::size_t *out_units,
                         uint32_t *inout_flags);

}  // namespace krynt::names

// The token of the identifier element `oid` (`len` bytes). 0, or -1240 when it
// is neither in the table nor printable.
int32_t decodeOID(const unsigned char *oid, std::size_t len, krynt::names::DecodedToken *out_token);
