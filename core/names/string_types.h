// The ASN.1 string types of name values and the conversions between their
// bytes and unicode units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "krynt_base.h"

namespace krynt::names {

// String type numbers of the encoders and the identifier octet of each.
enum : int32_t {
  kPrintableString = 1,  // 0x13, one byte per unit
  kT61String = 2,        // 0x14, one byte per unit
  kBMPString = 3,        // 0x1E, two bytes per unit, most significant first
  kUTF8String = 4,       // 0x0C, the UTF-8 form of the value
};

// True for the characters of the ASN.1 PrintableString type: A-Z, a-z, 0-9,
// space and ' ( ) + , - . / : = ?.
bool isUnicodeASN1Printable(unicode u);

// The string type for a value of `len` units (the scan also stops at a 0
// unit): 1 when every unit is printable (also for an empty value), 2 when every
// unit is below 0x80 and one is not printable, 3 as soon as a unit is 0x80 or
// above. Never 4: UTF8String is only chosen by the caller's flags.
int32_t isWhichASN1String(const unicode *value, std::size_t len);

// The low byte of each of the `len` units. Null when memory runs out.
std::unique_ptr<unsigned char[]> stripTo8Bit(const unicode *value, std::size_t len);
// Each unit as two bytes, most significant first (2 * len bytes). Null when
// memory runs out.
std::unique_ptr<unsigned char[]> mapToBMPOrder(const unicode *value, std::size_t len);

// Each byte as the unit of the same value (ISO 8859-1); `count` units, no
// terminator. Null when memory runs out.
std::unique_ptr<unicode[]> expandFrom8Bit(const unsigned char *bytes, std::size_t count);
// `units` units from as many byte pairs, most significant first; no
// terminator. Null when memory runs out.
std::unique_ptr<unicode[]> mapFromBMPOrder(const unsigned char *bytes, std::size_t units);

// The allocation-free forms the decoder uses: they write into `out`, which
// has room for `count` (or `units`) units.
void ExpandFrom8BitInto(const unsigned char *bytes, std::size_t count, unicode *out);
void MapFromBMPOrderInto(const unsigned char *bytes, std::size_t units, unicode *out);

}  // namespace krynt::names
