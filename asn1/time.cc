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

// Two characters at `p`, checked to be digits, read as a decimal number.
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

// Days of `month` (1 to 12) in `year`, Gregorian rules (year 0 is a leap year).
int DaysInMonth(int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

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
  if (element == nullptr || len < 2) return -1;

  // Only the two forms certificates may use: YYMMDDHHMMSSZ and
  // YYYYMMDDHHMMSSZ, UTC, whole seconds. A fraction, a zone offset, a
  // missing "Z" or seconds, a long-form length, a character that is no digit
  // and a field outside its calendar range are all refused: each would
  // otherwise be read as some other moment.
  std::size_t year_digits;
  unsigned char contents_length;
  if (element[0] == kUtcTime) {
    year_digits = 2;
    contents_length = kUtcTimeLength;
  } else if (element[0] == kGeneralizedTime) {
    year_digits = 4;
    contents_length = kGeneralizedTimeLength;
  } else {
    return -1;
  }
  if (element[1] != contents_length || len - 2 < contents_length) return -1;
  const unsigned char *c = element + 2;
  for (std::size_t i = 0; i + 1 < contents_length; ++i)
    if (c[i] < '0' || c[i] > '9') return -1;
  if (c[contents_length - 1] != 'Z') return -1;

  int64_t year;
  if (year_digits == 2) {
    const int yy = TwoDigits(c);
    year = yy < 50 ? 2000 + yy : 1900 + yy;
  } else {
    year = TwoDigits(c) * 100 + TwoDigits(c + 2);  // 0000 to 9999, all accepted
  }
  const unsigned char *p = c + year_digits;
  const int month = TwoDigits(p);
  const int day = TwoDigits(p + 2);
  const int hour = TwoDigits(p + 4);
  const int minute = TwoDigits(p + 6);
  const int second = TwoDigits(p + 8);
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59)
    return -1;

  struct tm t {};
  t.tm_year = static_cast<int>(year - 1900);
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  *out = t;
  return 0;
}

void DASN1_DecodeTime(struct tm *out, const unsigned char *element) {
  // The longest time element: a GeneralizedTime of 17 bytes.
  (void)DASN1_DecodeTimeLen(out, element, 2 + kGeneralizedTimeLength);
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
