// UTCTime and GeneralizedTime elements to and from calendar time, and
// calendar time to seconds since 1970.
//
// The calendar time is a plain `struct tm` holding UTC: no time-zone
// conversion is made anywhere here.
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>

#include "asn1/dasn1.h"

namespace {

constexpr unsigned char kUtcTime = 0x17;
constexpr unsigned char kGeneralizedTime = 0x18;
// Contents lengths: YYMMDDHHMMSSZ and YYYYMMDDHHMMSSZ.
constexpr unsigned char kUtcTimeLength = 13;
constexpr unsigned char kGeneralizedTimeLength = 15;

// Writes `value` as `digits` decimal digits. The caller has checked that it
// fits, so exactly `digits` characters are written.
unsigned char *PutDigits(unsigned char *p, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    p[i] = static_cast<unsigned char>('0' + value % 10);
    value /= 10;
  }
  return p + digits;
}

// Two characters at `p` read as a decimal number. The characters are not
// checked to be digits.
int TwoDigits(const unsigned char *p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

bool FitsTwoDigits(int v) { return v >= 0 && v <= 99; }

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1970-01-01 to January 1st of `year` (>= 1970), Gregorian rules.
int64_t DaysBeforeYear(int64_t year) {
  auto leaps_before = [](int64_t y) { return y / 4 - y / 100 + y / 400; };  // leap years in [1, y]
  const int64_t y = year - 1;
  return (year - 1970) * 365 + (leaps_before(y) - leaps_before(1969));
}

constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

unsigned char *DASN1_EncodeTime(uint32_t identifier, const struct tm *time, unsigned char *out) {
  if (out == nullptr) return nullptr;
  const unsigned char id = static_cast<unsigned char>(identifier & 0xFF);
  out[0] = id;
  if (id != kUtcTime && id != kGeneralizedTime) return nullptr;
  if (time == nullptr) return nullptr;

  // Every field must fit its digits: a field that does not would give a
  // malformed element, or one longer than the 17 bytes the caller provides.
  const int64_t year = static_cast<int64_t>(time->tm_year) + 1900;
  if (year < 0 || year > 9999) return nullptr;
  const int64_t month = static_cast<int64_t>(time->tm_mon) + 1;
  if (month < 0 || month > 99) return nullptr;
  if (!FitsTwoDigits(time->tm_mday) || !FitsTwoDigits(time->tm_hour) || !FitsTwoDigits(time->tm_min) ||
      !FitsTwoDigits(time->tm_sec)) {
    return nullptr;
  }

  unsigned char *p = out + 1;
  if (id == kUtcTime) {
    // Only the last two digits: a year outside 1950-2049 reads back in
    // another century. Callers that care check the range themselves.
    *p++ = kUtcTimeLength;
    p = PutDigits(p, static_cast<int>(year % 100), 2);
  } else {
    *p++ = kGeneralizedTimeLength;
    p = PutDigits(p, static_cast<int>(year), 4);
  }
  p = PutDigits(p, static_cast<int>(month), 2);
  p = PutDigits(p, time->tm_mday, 2);
  p = PutDigits(p, time->tm_hour, 2);
  p = PutDigits(p, time->tm_min, 2);
  p = PutDigits(p, time->tm_sec, 2);
  *p = 'Z';
  return out;
}

int32_t DASN1_DecodeTimeLen(struct tm *out, const unsigned char *element, std::size_t len) {
  if (out == nullptr) return -1;
  std::memset(out, 0, sizeof(*out));
  if (element == nullptr) return -1;

  // The length octet is not read and the digits and the "Z" are not checked:
  // fractional seconds and zone offsets are not interpreted. The length tests
  // below are what keeps every read inside the element.
  const unsigned char *p = nullptr;
  int year = 0;
  if (len >= 1 && element[0] == kUtcTime) {
    if (len < 14) return -1;  // offsets 2 to 13: YYMMDDHHMMSS
    const int yy = TwoDigits(element + 2);
    year = yy < 50 ? yy + 100 : yy;
    p = element + 4;
  } else if (len >= 1 && element[0] == kGeneralizedTime) {
    if (len < 16) return -1;  // offsets 2 to 15: YYYYMMDDHHMMSS
    year = TwoDigits(element + 2) * 100 + TwoDigits(element + 4) - 1900;
    p = element + 6;
  } else {
    return -1;
  }

  struct tm t {};
  t.tm_year = year;
  t.tm_mon = TwoDigits(p) - 1;
  t.tm_mday = TwoDigits(p + 2);
  t.tm_hour = TwoDigits(p + 4);
  t.tm_min = TwoDigits(p + 6);
  t.tm_sec = TwoDigits(p + 8);
  *out = t;
  return 0;
}

void DASN1_DecodeTime(struct tm *out, const unsigned char *element) {
  (void)DASN1_DecodeTimeLen(out, element, 16);
}

void UTCTMtoUTCTime64(const struct tm *time, int64_t *out_seconds) {
  if (out_seconds == nullptr) return;
  *out_seconds = 0;
  // Years before 1970 count backwards, so a notBefore of 1965 stays 1965.
  // GeneralizedTime reaches back to year 0; earlier years are left at 0.
  if (time == nullptr || time->tm_year < -1900) return;

  // Full Gregorian rule: 2100, 2200 and 2300 are not leap years. All
  // arithmetic is 64-bit, so no field value can overflow it.
  const int64_t year = static_cast<int64_t>(time->tm_year) + 1900;
  // The leap-year count divides by truncation, right only from year 1 on:
  // year 0 is counted 400 years (146,097 days) later and moved back.
  int64_t days = year >= 1 ? DaysBeforeYear(year) : DaysBeforeYear(year + 400) - 146097;
  if (time->tm_mon >= 0 && time->tm_mon < 12) {
    days += kDaysBeforeMonth[time->tm_mon];
    if (time->tm_mon >= 2 && IsLeapYear(year)) days += 1;
  }
  days += static_cast<int64_t>(time->tm_mday) - 1;
  *out_seconds = days * 86400 + static_cast<int64_t>(time->tm_hour) * 3600 +
                 static_cast<int64_t>(time->tm_min) * 60 + static_cast<int64_t>(time->tm_sec);
}

void UTCTMtoUTCTime(const struct tm *time, int32_t *out_seconds) {
  if (out_seconds == nullptr) return;
  int64_t seconds = 0;
  UTCTMtoUTCTime64(time, &seconds);
  // A time that a 32-bit count cannot hold is stored as the largest value
  // (never a wrapped one), so it still compares as "far in the future".
  // Times before 1901-12-13 saturate at the smallest value the same way.
  if (seconds > std::numeric_limits<int32_t>::max()) {
    *out_seconds = std::numeric_limits<int32_t>::max();
  } else if (seconds < std::numeric_limits<int32_t>::min()) {
    *out_seconds = std::numeric_limits<int32_t>::min();
  } else {
    *out_seconds = static_cast<int32_t>(seconds);
  }
}
