// Times of decoded objects: a UTCTime or GeneralizedTime element as UTC
// calendar fields and as seconds since 1970-01-01 00:00:00 UTC.
//
// The seconds are kept twice: as a 64-bit count, which every comparison
// uses, and as the 32-bit count that records and the exported calls carry.
// A time the 32-bit count cannot hold is stored there as 0x7FFFFFFF, never
// as a wrapped value; the calendar fields stay exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace krynt::decode {

struct DecodedTime {
  struct tm date;
  int64_t seconds64;
  int32_t seconds;
};

// Reads the time element `element` (`len` bytes, all of them the element):
// a UTCTime or GeneralizedTime in the one form DASN1_DecodeTimeLen reads.
// False for anything else (a long-form length, bytes after the element, a
// time that is no valid moment); the calendar fields and both counts are
// then 0.
bool ReadTime(const unsigned char *element, std::size_t len, DecodedTime *out);
// True when ReadTime would succeed; nothing is converted (for checking the
// many revocation dates of a CRL once, ahead of reading any of them).
bool IsValidTime(const unsigned char *element, std::size_t len);

//   Validity ::= SEQUENCE { notBefore Time, notAfter Time }
// Splits the element `validity` (`len` bytes) and reads both times.
// KRYN_E_DECODE when the SEQUENCE is malformed or either time cannot be
// read; the times are then 0.
int32_t ReadValidity(const unsigned char *validity, std::size_t len, DecodedTime *out_not_before,
                     DecodedTime *out_not_after);

}  // namespace krynt::decode
