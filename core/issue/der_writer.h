// Small DER building blocks of the issuing code: element sizes, headers
// written into a caller's buffer, and short elements built into vectors.
// Large lists (the CRL's entries) are sized first and written once into the
// final output; only their small parts use vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "asn1/element.h"

namespace krynt::issue {

using Bytes = std::vector<unsigned char>;

// Identifier and length octets of an element with `contents` octets.
inline std::size_t HeaderSize(std::size_t contents) { return 1 + DASN1_I_numberOfLengthOctets(contents); }
inline std::size_t ElementSize(std::size_t contents) { return HeaderSize(contents) + contents; }

// Writes the identifier and length octets; returns the first contents octet.
inline unsigned char *PutHeader(unsigned char *out, unsigned char tag, std::size_t contents) {
  *out++ = tag;
  return DASN1_I_putLength(out, contents);
}

// Appends one element with `contents` to `out`.
void AppendElement(Bytes *out, unsigned char tag, std::span<const unsigned char> contents);
inline Bytes Element(unsigned char tag, std::span<const unsigned char> contents) {
  Bytes out;
  AppendElement(&out, tag, contents);
  return out;
}

// The contents of a DER INTEGER holding the non-negative big-endian
// magnitude `magnitude` (leading zero octets dropped, a 0 octet put in
// front of a high first bit, one 0 octet for zero).
std::size_t IntegerContentsSize(std::span<const unsigned char> magnitude);
unsigned char *PutIntegerContents(unsigned char *out, std::span<const unsigned char> magnitude);
// A whole INTEGER element of an unsigned 64-bit value.
Bytes Integer(uint64_t value);

// The magnitude without its leading zero octets.
std::span<const unsigned char> StripLeadingZeros(std::span<const unsigned char> magnitude);

// Time elements. `generalized` forces GeneralizedTime; otherwise 1950 to
// 2049 are UTCTime. False for a time before year 1 or after year 9999.
inline constexpr std::size_t kMaxTimeElement = 17;  // 18 0F YYYYMMDDHHMMSSZ
bool EncodeTime(int64_t seconds, bool generalized, unsigned char out[kMaxTimeElement], std::size_t *out_length);

// The time range EncodeTime accepts, and the element size it writes.
inline constexpr int64_t kMinEncodableTime = -62135596800LL;  // 0001-01-01
inline constexpr int64_t kMaxEncodableTime = 253402300799LL;  // 9999-12-31 23:59:59
inline bool TimeEncodable(int64_t seconds) { return seconds >= kMinEncodableTime && seconds <= kMaxEncodableTime; }
inline std::size_t TimeElementSize(int64_t seconds, bool generalized) {
  // UTCTime for 1950-01-01 to 2049-12-31.
  return !generalized && seconds >= -631152000LL && seconds < 2524608000LL ? 15 : 17;
}

// A ReasonFlags BIT STRING's contents (unused-bits octet first) for the
// reasons whose bit n stands for reason n, named bits 0 to 8.
Bytes ReasonFlagsContents(uint32_t reasons);

}  // namespace krynt::issue
