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

// Reads the time element `element` (`len` bytes: the whole element). An
// element that is not a short-form UTCTime or GeneralizedTime leaves the
// calendar fields and both counts 0; so does one too short for its digits.
// False in those cases (callers that follow the decoders' rules ignore it).
bool ReadTime(const unsigned char *element, std::size_t len, DecodedTime *out);

//   Validity ::= SEQUENCE { notBefore Time, notAfter Time }
// Splits the element `validity` (`len` bytes) and reads both times.
// KRYN_E_DECODE when the SEQUENCE is malformed; a time that cannot be read
// is left 0 as ReadTime says.
int32_t ReadValidity(const unsigned char *validity, std::size_t len, DecodedTime *out_not_before,
                     DecodedTime *out_not_after);

}  // namespace krynt::decode
