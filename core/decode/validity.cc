/*
 * Turns encoded times into calendar fields and second counts. ReadValidity splits the SEQUENCE and
 * gives each half to ReadTime, while IsValidTime applies the same tests and drops the result. No
 * state is kept between calls.
 */
#include "core/decode/validity.h"

#include <cstring>

#include "asn1/dasn1.h"
#include "core/decode/der.h"
#include "krynt_errors.h"

namespace krynt::decode {

bool ReadTime(const unsigned char *element, std::size_t len, DecodedTime *out) {
  std::memset(out, 0, sizeof(*out));
  Element e;
  // The element must be all there is: nothing may follow it inside the
  // field that holds it.
  if (!ReadElement(element, len, &e) || e.total != len) return false;
  if (DASN1_DecodeTimeLen(&out->date, element, e.total) != 0) return false;
  // Both counts are computed from the calendar fields, so the decode above must have succeeded
  // first.
  UTCTMtoUTCTime64(&out->date, &out->seconds64);
  UTCTMtoUTCTime(&out->date, &out->seconds);
  return true;
}

bool IsValidTime(const unsigned char *element, std::size_t len) {
  struct tm date;
  Element e;
  return ReadElement(element, len, &e) && e.total == len && DASN1_DecodeTimeLen(&date, element, e.total) == 0;
}

int32_t ReadValidity(const unsigned char *validity, std::size_t len, DecodedTime *out_not_before,
                     DecodedTime *out_not_after) {
  // Cleared before the split, so a malformed SEQUENCE leaves zeros in both outputs.
  std::memset(out_not_before, 0, sizeof(*out_not_before));
  std::memset(out_not_after, 0, sizeof(*out_not_after));
  DASN1_entryBlock slots[2] = {};
  if (validity == nullptr || DASN1_decodePtrLen(validity, len, slots, DASN1_ValidityField) != 0)
    return KRYN_E_DECODE;
  // A bad notBefore ends the test at once, leaving `*out_not_after` zeroed.
  if (!ReadTime(slots[0].data, slots[0].length, out_not_before) ||
      !ReadTime(slots[1].data, slots[1].length, out_not_after))
    return KRYN_E_DECODE;
  return 0;
}

}  // namespace krynt::decode
