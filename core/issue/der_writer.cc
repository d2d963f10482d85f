/*
 * Builds short DER pieces: appended elements, non-negative INTEGERs, times and ReasonFlags.
 * IntegerContentsSize and PutIntegerContents strip leading zeros alike, so the first gives the
 * exact room the second fills. Functions that write through a raw pointer take no length; the
 * caller must have made the room.
 */
#include "core/issue/der_writer.h"

namespace krynt::issue {

void AppendElement(Bytes *out, unsigned char tag, std::span<const unsigned char> contents) {
  // An offset, since resize may move the buffer; `contents` must not view `*out` for the same
  // reason.
  const std::size_t at = out->size();
  out->resize(at + HeaderSize(contents.size()));
  PutHeader(out->data() + at, tag, contents.size());
  out->insert(out->end(), contents.begin(), contents.end());
}

std::span<const unsigned char> StripLeadingZeros(std::span<const unsigned char> magnitude) {
  std::size_t i = 0;
  while (i < magnitude.size() && magnitude[i] == 0) ++i;
  return magnitude.subspan(i);
}

std::size_t IntegerContentsSize(std::span<const unsigned char> magnitude) {
  const std::span<const unsigned char> m = StripLeadingZeros(magnitude);
  if (m.empty()) return 1;
  return m.size() + ((m[0] & 0x80) != 0 ? 1 : 0);
}

unsigned char *PutIntegerContents(unsigned char *out, std::span<const unsigned char> magnitude) {
  const std::span<const unsigned char> m = StripLeadingZeros(magnitude);
  if (m.empty() || (m[0] & 0x80) != 0) *out++ = 0;
  for (unsigned char c : m) *out++ = c;
  return out;
}

Bytes Integer(uint64_t value) {
  unsigned char be[8];
  for (int i = 7; i >= 0; --i) {
    be[i] = static_cast<unsigned char>(value);
    value >>= 8;
  }
  // 128 gives contents 00 80, the 00 keeping it positive, and the element 02 02 00 80.
  Bytes contents(IntegerContentsSize(be));
  PutIntegerContents(contents.data(), be);
  return Element(0x02, contents);
}

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date.
void CivilFromDays(int64_t z, int64_t *year, unsigned *month, unsigned *day) {
  // Counts from 0000-03-01, so a leap day ends its year. Day 0 becomes 719468: era 4, yoe 369, doy
  // 306, mp 10, hence 1970-01-01.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(yoe) + era * 400 + (*month <= 2 ? 1 : 0);
}

unsigned char *Digits(unsigned char *p, int64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    p[i] = static_cast<unsigned char>('0' + value % 10);
    value /= 10;
  }
  return p + count;
}

}  // namespace

bool EncodeTime(int64_t seconds, bool generalized, unsigned char out[kMaxTimeElement], std::size_t *out_length) {
  if (!TimeEncodable(seconds)) return false;
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division truncates toward zero: second -1 gives day 0, rest -1, corrected to day -1, rest
  // 86399 (23:59:59).
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, &year, &month, &day);
  // TimeElementSize repeats this year range in seconds; change both together or sizes and output
  // disagree.
  const bool utc = !generalized && year >= 1950 && year <= 2049;
  unsigned char *p = out;
  *p++ = utc ? 0x17 : 0x18;
  *p++ = utc ? 13 : 15;
  p = utc ? Digits(p, year % 100, 2) : Digits(p, year, 4);
  p = Digits(p, month, 2);
  p = Digits(p, day, 2);
  p = Digits(p, rest / 3600, 2);
  p = Digits(p, rest / 60 % 60, 2);
  p = Digits(p, rest % 60, 2);
  *p++ = 'Z';
  *out_length = static_cast<std::size_t>(p - out);
  return true;
}

Bytes ReasonFlagsContents(uint32_t reasons) {
  int highest = -1;
  for (int n = 0; n <= 8; ++n)
    if ((reasons >> n) & 1u) highest = n;
  Bytes out(1, 0);
  if (highest < 0) return out;
  const std::size_t octets = static_cast<std::size_t>(highest) / 8 + 1;
  out.resize(1 + octets, 0);
  for (int n = 0; n <= highest; ++n)
    if ((reasons >> n) & 1u) out[1 + n / 8] |= static_cast<unsigned char>(0x80 >> (n % 8));
  // Reasons 1 and 8 (0x102) give 07 40 80: two octets, seven unused bits. Stopping at the highest
  // set bit drops trailing zeros, as DER wants for named bits.
  out[0] = static_cast<unsigned char>(7 - highest % 8);
  return out;
}

}  // namespace krynt::issue
