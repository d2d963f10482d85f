// How a value becomes text where the text must name exactly one value:
// attribute values of a decoded Name and the text forms of the IA5String
// general names.
//
// The texts are 0-terminated unicode strings, so a value that holds a 0 unit
// cannot be written as it is: cut at the 0 it would read as a shorter value
// (good.com\0.evil.com as good.com), and two values that differ only after
// the 0 would read alike. Such a value is written as "#" and the upper-case
// hexadecimal octets of its whole element as encoded (identifier, length and
// contents), the form directory text uses for values that are not text.
//
// Every other value is written as its units. Only a value whose first unit
// is "#" or "\" gets one backslash in front, so that no text value reads as
// the hexadecimal form and escaped and unescaped values stay apart. The
// typed-name syntax reads a backslash as "take the next unit literally", so
// the escaped text still names the same value there.
#pragma once

#include <cstddef>

#include "krynt_base.h"

namespace krynt::names {

// Units of the hexadecimal form of an element of `element_len` octets.
constexpr std::size_t HexValueUnits(std::size_t element_len) { return 1 + 2 * element_len; }

// Writes "#" and the hexadecimal octets at `out`, HexValueUnits(len) units,
// no terminator.
void WriteHexValue(const unsigned char *element, std::size_t len, unicode *out);

// 1 when a text value starting with `first` gets a backslash in front, else 0.
constexpr std::size_t LeadingEscapeUnits(unicode first) { return first == '#' || first == '\\' ? 1 : 0; }

}  // namespace krynt::names
