// Time, INTEGER and OID-text helpers beside the codec.
#include <algorithm>
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <cstring>
#include <ctime>
#include <limits>
#include <random>
#include <string>

#include "asn1/dasn1.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace {

using krynt::test::Bytes;
using krynt::test::Cat;
using krynt::test::Hex;
using krynt::test::ToHex;

// Takes the calendar year and a month from 1 to 12, and stores them the way struct tm counts:
// Tm(2005, 8, 15) gives tm_year 105 and tm_mon 7. Nothing is normalised, so tests can pass
// impossible dates on purpose. The weekday, day of year and zone fields stay zero, which the
// comparisons through Fields rely on.
struct tm Tm(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// Every field of the record, including those the decoder must leave at 0.
std::string Fields(const struct tm &t) {
  // Values are printed raw, so 15 August 2005 reads "105-7-15". The zone pointer is only tested
  // for null and never followed, because DecodeTable fills the record with garbage bytes first.
  return std::to_string(t.tm_year) + "-" + std::to_string(t.tm_mon) + "-" + std::to_string(t.tm_mday) + " " +
         std::to_string(t.tm_hour) + ":" + std::to_string(t.tm_min) + ":" + std::to_string(t.tm_sec) + " w" +
         std::to_string(t.tm_wday) + " y" + std::to_string(t.tm_yday) + " d" + std::to_string(t.tm_isdst) + " o" +
         std::to_string(t.tm_gmtoff) + (t.tm_zone != nullptr ? " zone" : "");
}

// Builds identifier, one length octet and contents. The text must stay under 128 characters, since
// a larger length octet would mean the long form in DER. The text itself is not checked, so
// malformed times can be built too.
Bytes Element(unsigned char id, const std::string &text) {
  Bytes b(text.size() + 2);
  b[0] = id;
  b[1] = static_cast<unsigned char>(text.size());
  std::copy(text.begin(), text.end(), b.begin() + 2);
  return b;
}

// ---- writing times -----------------------------------------------------------

TEST(Asn1HelpersTime, EncodeWritesBothTypes) {
  const struct tm t = Tm(2005, 8, 15, 12, 22, 0);
  struct Case {
    uint32_t id;
    std::string text;
  } cases[] = {{0x17, "050815122200Z"}, {0x18, "20050815122200Z"}, {0x117, "050815122200Z"}};
  // The identifier 0x117 is expected to act as 0x17: only its low octet reaches the output, and
  // Element narrows it the same way.
  for (const Case &c : cases) {
    unsigned char out[20];
    // The longest element takes 17 of the 20 bytes, so at least three filler bytes remain to show
    // an overrun.
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(DASN1_EncodeTime(c.id, &t, out), out) << c.id;
    const Bytes want = Element(static_cast<unsigned char>(c.id), c.text);
    EXPECT_EQ(ToHex(out, want.size()), ToHex(want));
    EXPECT_EQ(out[want.size()], 0xEE) << "wrote past the element";
  }
}

TEST(Asn1HelpersTime, EncodeUtcTimeKeepsTwoDigitsOfAnyYear) {
  // Years outside 1950-2049 are written as their last two digits.
  struct Case {
    int year;
    const char *text;
  } cases[] = {{1950, "500101000000Z"}, {2049, "490101000000Z"}, {1949, "490101000000Z"}, {2150, "500101000000Z"}};
  // 1949 and 2049 produce the same text, as do 1950 and 2150. The century is lost for years
  // outside the window, so a caller who needs it must pass 0x18 instead.
  for (const Case &c : cases) {
    const struct tm t = Tm(c.year, 1, 1);
    unsigned char out[17];
    ASSERT_NE(DASN1_EncodeTime(0x17, &t, out), nullptr);
    // The 13 characters start after the identifier and length octets and have no terminator, hence
    // the explicit count.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out + 2), 13), c.text) << c.year;
  }
}

TEST(Asn1HelpersTime, EncodeRefusesUnknownIdentifierAndFieldsThatDoNotFit) {
  const struct tm good = Tm(2005, 8, 15);
  unsigned char out[17] = {};
  EXPECT_EQ(DASN1_EncodeTime(0x04, &good, out), nullptr);
  EXPECT_EQ(out[0], 0x04);  // the identifier octet has been written

  // Each record has one field that is negative or too wide for its digits: a five-digit year, a
  // negative year, second -1, day 100, hour 123 and month 101.
  struct tm fields[6] = {Tm(10000, 1, 1), Tm(-1, 1, 1), Tm(2005, 1, 1, 0, 0, -1), Tm(2005, 1, 100),
                         Tm(2005, 1, 1, 123), Tm(2005, 101, 1)};
  for (const struct tm &t : fields) {
    unsigned char guarded[20];
    std::memset(guarded, 0xEE, sizeof guarded);
    EXPECT_EQ(DASN1_EncodeTime(0x18, &t, guarded), nullptr) << t.tm_year << " " << t.tm_mon;
    // A refused call may already have written part of the element, so only the bytes past the
    // 17-byte maximum must be untouched.
    for (std::size_t i = 17; i < sizeof guarded; ++i) {
      EXPECT_EQ(guarded[i], 0xEE);
    }
  }
}

// ---- reading times -----------------------------------------------------------

TEST(Asn1HelpersTime, DecodeTable) {
  struct Case {
    Bytes element;
    std::size_t len;  // 0: the element's own size
    int32_t result;
    // Refused rows expect an all-zero record, so the decoder has to clear its output on failure
    // and not leave fields half filled.
    struct tm want;
  } cases[] = {
      {Element(0x17, "491231235959Z"), 0, 0, Tm(2049, 12, 31, 23, 59, 59)},
      {Element(0x17, "500101000000Z"), 0, 0, Tm(1950, 1, 1)},
      {Element(0x18, "20050815122200Z"), 0, 0, Tm(2005, 8, 15, 12, 22, 0)},
      {Element(0x18, "00000101000000Z"), 0, 0, Tm(0, 1, 1)},          // year 0000
      {Element(0x18, "00000229000000Z"), 0, 0, Tm(0, 2, 29)},         // 0000 is a leap year
      {Element(0x18, "99991231235959Z"), 0, 0, Tm(9999, 12, 31, 23, 59, 59)},
      {Element(0x18, "20000229000000Z"), 0, 0, Tm(2000, 2, 29)},      // divisible by 400
      {Element(0x17, "240229000000Z"), 0, 0, Tm(2024, 2, 29)},
      {Element(0x17, "050815122200Z"), 20, 0, Tm(2005, 8, 15, 12, 22, 0)},  // more bytes than the element
      // Each of these is some other moment, or none: refused.
      {Element(0x18, "21000229000000Z"), 0, -1, {}},  // 2100 is not a leap year
      {Element(0x17, "230229000000Z"), 0, -1, {}},
      {Element(0x17, "050230000000Z"), 0, -1, {}},  // 30 February
      {Element(0x17, "050431000000Z"), 0, -1, {}},  // 31 April
      {Element(0x17, "051301000000Z"), 0, -1, {}},  // month 13
      {Element(0x17, "050001000000Z"), 0, -1, {}},  // month 0
      {Element(0x17, "050100000000Z"), 0, -1, {}},  // day 0
      {Element(0x17, "050101240000Z"), 0, -1, {}},  // hour 24
      {Element(0x17, "050101256000Z"), 0, -1, {}},  // hour 25
      {Element(0x17, "050101006000Z"), 0, -1, {}},  // minute 60
      {Element(0x17, "050101000060Z"), 0, -1, {}},  // second 60
      {Element(0x17, "ABCDEFGHIJKLM"), 0, -1, {}},
      {Element(0x17, "05081512220 Z"), 0, -1, {}},
      {Element(0x17, "0508151222+0Z"), 0, -1, {}},
      {Element(0x17, "050815122200z"), 0, -1, {}},  // lower-case z
      {Element(0x17, "0508151222000"), 0, -1, {}},  // no Z
      {Element(0x17, "0508151222+0100"), 0, -1, {}},   // zone offset
      {Element(0x17, "050815122200+0100"), 0, -1, {}},
      {Element(0x17, "0508151222Z"), 0, -1, {}},       // no seconds
      {Element(0x17, "0508151222"), 0, -1, {}},        // 10 characters
      {Element(0x17, "20050815122200Z"), 0, -1, {}},   // four-digit year in a UTCTime
      {Element(0x18, "050815122200Z"), 0, -1, {}},     // two-digit year in a GeneralizedTime
      {Element(0x18, "19991231235959.5Z"), 0, -1, {}}, // fractional seconds
      {Element(0x18, "19991231235959"), 0, -1, {}},    // local time
      {Element(0x18, "19991231235959+0000"), 0, -1, {}},
      {Element(0x18, "200508151222Z"), 0, -1, {}},     // no seconds
      {Element(0x18, "-0050815122200Z"), 0, -1, {}},
      {Cat({Hex("17 81 0D"), Bytes{'0', '5', '0', '8', '1', '5', '1', '2', '2', '2', '0', '0', 'Z'}}), 0, -1, {}},
      {Element(0x18, "20050815122200Z"), 14, -1, {}},
      {Element(0x18, "20050815122200Z"), 16, -1, {}},  // the Z lies outside
      {Element(0x17, "050815122200Z"), 14, -1, {}},
      {Element(0x17, "050815122200Z"), 13, -1, {}},
      {Element(0x04, "050815122200Z"), 0, -1, {}},
      {Bytes{0x17}, 0, -1, {}},
  };
  for (const Case &c : cases) {
    struct tm got;
    // The filler exposes any field the decoder forgets to set, including the weekday and zone
    // fields, which must come back as zero.
    std::memset(&got, 0x5A, sizeof got);
    const std::size_t len = c.len != 0 ? c.len : c.element.size();
    ASSERT_EQ(DASN1_DecodeTimeLen(&got, c.element.data(), len), c.result) << ToHex(c.element);
    EXPECT_EQ(Fields(got), Fields(c.want)) << ToHex(c.element);
  }
  // A null element is refused even with a plausible length. Only the return value is checked here,
  // so the record needs no start value.
  struct tm got;
  EXPECT_EQ(DASN1_DecodeTimeLen(&got, nullptr, 16), -1);
}

TEST(Asn1HelpersTime, DecodeTimeHidesFailures) {
  struct tm got;
  const Bytes utc = Element(0x17, "491231235959Z");
  // This variant takes no length and its result is not looked at, so the buffer must hold a whole
  // element. The two-digit year 49 becomes 2049, stored as 149.
  DASN1_DecodeTime(&got, utc.data());
  EXPECT_EQ(got.tm_year, 149);
  const Bytes generalized = Element(0x18, "20491231235959Z");  // 17 bytes: the longest element
  DASN1_DecodeTime(&got, generalized.data());
  EXPECT_EQ(got.tm_year, 149);
  // Clears away the earlier success, so the zeros expected below must come from this call. A
  // caller can spot the failure by tm_mday being 0, a day the decoder refuses in real input.
  std::memset(&got, 0x5A, sizeof got);
  const Bytes other = Element(0x13, "491231235959Z");
  DASN1_DecodeTime(&got, other.data());
  EXPECT_EQ(Fields(got), Fields(tm{}));
}

// What we write, OpenSSL reads as the same moment; and back through our reader.
TEST(Asn1HelpersTime, RandomTimesRoundTripThroughOpenSsl) {
  // The fixed seed gives the same sequence on each run, so a failing time can be reproduced.
  std::mt19937_64 rng(20050815);
  std::uniform_int_distribution<int64_t> when(-631152000, 253402300799);  // 1950 .. 9999
  for (int i = 0; i < 2000; ++i) {
    const time_t t = static_cast<time_t>(when(rng));
    struct tm cal;
    ASSERT_NE(gmtime_r(&t, &cal), nullptr);
    // These bounds are the years 1950 to 2049, where two digits identify the year. They cover only
    // 100 of about 8050 years, so roughly 25 of the 2000 picks take the UTCTime branch.
    const bool utc = cal.tm_year >= 50 && cal.tm_year < 150;
    unsigned char der[17];
    ASSERT_NE(DASN1_EncodeTime(utc ? 0x17 : 0x18, &cal, der), nullptr);
    // Two header octets plus 13 characters for UTCTime or 15 for GeneralizedTime.
    const std::size_t len = utc ? 15 : 17;

    // d2i_ASN1_TIME advances the pointer it is given, so it works on p while der still marks the
    // start for the messages and our own decoder.
    const unsigned char *p = der;
    ASN1_TIME *parsed = d2i_ASN1_TIME(nullptr, &p, static_cast<long>(len));
    ASSERT_NE(parsed, nullptr) << ToHex(der, len);
    struct tm back {};
    ASSERT_EQ(ASN1_TIME_to_tm(parsed, &back), 1);
    ASN1_TIME_free(parsed);
    // timegm reads the fields as UTC, so the result does not depend on the time zone of the
    // machine.
    EXPECT_EQ(timegm(&back), t) << ToHex(der, len);

    struct tm ours;
    ASSERT_EQ(DASN1_DecodeTimeLen(&ours, der, len), 0);
    EXPECT_EQ(timegm(&ours), t);
  }
}

// ---- seconds since 1970 ------------------------------------------------------

TEST(Asn1HelpersTime, SecondsTable) {
  // For 1 March 2000: 10957 days up to 1 January, plus 31 and 29, make 11017 days, times 86400 is
  // 951868800. The 32-bit column is the same value clamped to the int32_t range.
  struct Case {
    struct tm t;
    int64_t seconds64;
    int32_t seconds32;
  } cases[] = {
      {Tm(1970, 1, 1), 0, 0},
      {Tm(2000, 3, 1), 951868800, 951868800},  // 2000 is a leap year
      {Tm(1969, 12, 31, 23, 59, 59), -1, -1},  // before 1970: negative, not 0
      {Tm(1901, 12, 13, 20, 45, 52), -2147483648LL, INT32_MIN},
      {Tm(1900, 1, 1), -2208988800LL, INT32_MIN},  // does not fit: smallest value
      {Tm(1950, 1, 1), -631152000LL, -631152000},
      {Tm(0, 1, 1), -62167219200LL, INT32_MIN},  // GeneralizedTime's earliest year
      {Tm(0, 3, 1), -62162035200LL, INT32_MIN},  // year 0 is a leap year
      {Tm(2038, 1, 19, 3, 14, 7), 2147483647, 2147483647},
      {Tm(2038, 1, 19, 3, 14, 8), 2147483648, 0x7FFFFFFF},  // does not fit: largest value
      {Tm(2106, 2, 7, 6, 28, 16), 4294967296, 0x7FFFFFFF},  // would wrap to 0 in 32 bits
      {Tm(2100, 3, 1), 4107542400, 0x7FFFFFFF},            // 2100 is not a leap year
      {Tm(2400, 3, 1), 13574649600, 0x7FFFFFFF},           // 2400 is
  };
  for (const Case &c : cases) {
    int64_t s64 = -1;
    int32_t s32 = -1;
    // Tm leaves tm_yday at 0, so these results hold only if the day count is worked out from
    // tm_mon and tm_mday.
    UTCTMtoUTCTime64(&c.t, &s64);
    UTCTMtoUTCTime(&c.t, &s32);
    EXPECT_EQ(s64, c.seconds64) << c.t.tm_year;
    EXPECT_EQ(s32, c.seconds32) << c.t.tm_year;
  }
}

// Unlike timegm, which carries month 12 into the next year, the conversion counts such a month as
// January: both calls give the 365 days of 1970.
TEST(Asn1HelpersTime, MonthOutsideTheYearAddsNothing) {
  struct tm t = Tm(1971, 1, 1);
  t.tm_mon = 12;
  int64_t s = -1;
  UTCTMtoUTCTime64(&t, &s);
  EXPECT_EQ(s, 365 * 86400);
  t.tm_mon = -1;
  UTCTMtoUTCTime64(&t, &s);
  EXPECT_EQ(s, 365 * 86400);
}

TEST(Asn1HelpersTime, NonsenseFieldsNeverWrap) {
  struct tm t = Tm(1970, 1, 1);
  t.tm_mday = std::numeric_limits<int>::min();
  int64_t s64 = 0;
  int32_t s32 = 0;
  UTCTMtoUTCTime64(&t, &s64);
  UTCTMtoUTCTime(&t, &s32);
  // The cast comes before the subtraction because INT_MIN - 1 would overflow int. The day count is
  // -2147483649, and its product with 86400 fits easily in 64 bits.
  EXPECT_EQ(s64, (static_cast<int64_t>(std::numeric_limits<int>::min()) - 1) * 86400);
  EXPECT_EQ(s32, std::numeric_limits<int32_t>::min());
  t = Tm(1970, 1, 1);
  t.tm_year = std::numeric_limits<int>::max();
  UTCTMtoUTCTime64(&t, &s64);
  UTCTMtoUTCTime(&t, &s32);
  // About 2.1 billion years come to some 6.8e16 seconds, above 2^55 (3.6e16) and far below the
  // int64_t limit. A lower bound is enough to rule out a wrapped result.
  EXPECT_GT(s64, int64_t{1} << 55);
  EXPECT_EQ(s32, 0x7FFFFFFF);
}

TEST(Asn1HelpersTime, SecondsAgreeWithTimegm) {
  std::mt19937_64 rng(1970);
  // 1970 .. 2400: well past 2038 and across the century years 2100-2300.
  std::uniform_int_distribution<int64_t> when(0, 13569465599);
  // The largest value drawn is the last second of 2399. ASSERT stops at the first mismatch instead
  // of reporting thousands.
  for (int i = 0; i < 20000; ++i) {
    const time_t t = static_cast<time_t>(when(rng));
    struct tm cal;
    ASSERT_NE(gmtime_r(&t, &cal), nullptr);
    int64_t s64 = -1;
    int32_t s32 = -1;
    UTCTMtoUTCTime64(&cal, &s64);
    UTCTMtoUTCTime(&cal, &s32);
    ASSERT_EQ(s64, static_cast<int64_t>(t)) << cal.tm_year << "-" << cal.tm_mon << "-" << cal.tm_mday;
    ASSERT_EQ(s32, t <= 0x7FFFFFFF ? static_cast<int32_t>(t) : 0x7FFFFFFF);
  }
}

// ---- INTEGER contents --------------------------------------------------------

TEST(Asn1HelpersInteger, Table) {
  // With drop 1 leading zero octets go, but zero keeps one; with drop 0 all four stay. Either way
  // a 00 is put in front when the first octet has its top bit set, so that the value stays
  // positive: 0x80 becomes 00 80, and 0x80000000 takes five octets.
  struct Case {
    uint32_t value;
    int32_t drop;
    const char *want;
  } cases[] = {
      {0, 1, "00"},          {5, 1, "05"},          {0x80, 1, "00 80"},
      {0x1234, 1, "12 34"},  {0xFFFFFFFF, 1, "00 FF FF FF FF"},
      {0x1234, 0, "00 00 12 34"}, {0, 0, "00 00 00 00"}, {0x80000000, 0, "00 80 00 00 00"},
      {0x00800000, 1, "00 80 00 00"}, {0x7FFFFFFF, 1, "7F FF FF FF"}, {0x01000000, 1, "01 00 00 00"},
  };
  for (const Case &c : cases) {
    unsigned char out[8];
    // len carries the capacity in and the number of contents octets out.
    uint32_t len = sizeof out;
    DASN1_Integer2BER(c.value, out, &len, c.drop);
    EXPECT_EQ(ToHex(out, len), c.want) << std::hex << c.value;
  }
}

TEST(Asn1HelpersInteger, SmallCapacityReportsNeedAndStaysInside) {
  for (uint32_t capacity = 0; capacity <= 5; ++capacity) {
    unsigned char out[8];
    std::memset(out, 0xEE, sizeof out);
    uint32_t len = capacity;
    DASN1_Integer2BER(0xFFFFFFFF, out, &len, 1);
    // The needed size is reported even when the value does not fit, so a caller can retry with a
    // buffer of that size.
    EXPECT_EQ(len, 5u);
    for (uint32_t i = capacity; i < sizeof out; ++i) {
      EXPECT_EQ(out[i], 0xEE) << capacity << " " << i;
    }
    if (capacity == 5) {
      EXPECT_EQ(ToHex(out, 5), "00 FF FF FF FF");
    }
  }
  // A null buffer works as a size query, even when the stated capacity would be enough.
  uint32_t len = 8;
  DASN1_Integer2BER(0x1234, nullptr, &len, 1);
  EXPECT_EQ(len, 2u);
}

// The contents match what OpenSSL writes for the same positive INTEGER.
TEST(Asn1HelpersInteger, MatchesOpenSsl) {
  std::mt19937 rng(42);
  for (int i = 0; i < 2000; ++i) {
    // The shift of 0 to 31 bits varies the magnitude. Without it nearly all values would need four
    // or five octets and the short forms would hardly be tested.
    uint32_t v = rng() >> (rng() % 32);
    // The first four rounds pin the edges: zero, the last one-octet value, the first that needs a
    // leading 00, and the maximum.
    if (i < 4) v = i == 0 ? 0 : i == 1 ? 0x7F : i == 2 ? 0x80 : 0xFFFFFFFF;
    ASN1_INTEGER *ai = ASN1_INTEGER_new();
    ASSERT_EQ(ASN1_INTEGER_set_uint64(ai, v), 1);
    // A null pointer makes i2d_ASN1_INTEGER allocate the buffer, which OPENSSL_free releases
    // below.
    unsigned char *der = nullptr;
    const int der_len = i2d_ASN1_INTEGER(ai, &der);
    ASN1_INTEGER_free(ai);
    ASSERT_GT(der_len, 2);
    unsigned char out[8];
    uint32_t len = sizeof out;
    DASN1_Integer2BER(v, out, &len, 1);
    // At most five contents octets follow, so the header is exactly two octets and can be skipped.
    EXPECT_EQ(ToHex(out, len), ToHex(der + 2, static_cast<std::size_t>(der_len - 2))) << v;
    OPENSSL_free(der);
  }
}

// ---- OID text ----------------------------------------------------------------

std::string OidText(const Bytes &element, std::size_t capacity = 256, int32_t *result = nullptr) {
  // Capacity is in bytes, the vector in characters. The 0xAAAA filler means a refused element
  // reads as empty text only if the decoder wrote a terminator.
  std::vector<unicode> out(capacity / sizeof(unicode) + 1, 0xAAAA);
  // The element's size is not passed, so the decoder has only the length octet to go by and the
  // vector must hold a complete element.
  const int32_t rc = DASN1_decode_OID_Unicode(element.data(), out.data(), capacity);
  if (result != nullptr) *result = rc;
  return krynt::test::Utf8(out.data());
}

TEST(Asn1HelpersOid, Table) {
  // Sixteen contents octets, one more than the decoder accepts. Each 01 is a valid arc by itself,
  // so the length is the only ground for refusal.
  Bytes sixteen = Hex("06 10");
  sixteen.resize(18, 0x01);
  // The first subidentifier joins two arcs as 40 * first + second. 55 hex is 85, giving 2 and 5;
  // 88 37 is 8 * 128 + 55 = 1079, giving 2 and 999.
  struct Case {
    Bytes element;
    int32_t result;
    const char *text;
  } cases[] = {
      {Hex("06 03 55 04 03"), 0, "{2 5 4 3}"},
      {Hex("06 06 2A 86 48 86 F7 0D"), 0, "{1 2 840 113549}"},
      {Hex("06 01 00"), 0, "{0 0}"},
      {Hex("06 01 78"), 0, "{2 40}"},     // the first octet from 120 on is still arc 2
      {Hex("06 02 88 37"), 0, "{2 999}"},  // two-octet first subidentifier
      // The longest element: 15 contents octets.
      {Hex("06 0F 2A 8F FF FF FF 7F 8F FF FF FF 7F 8F FF FF 7F"), 0, "{1 2 4294967295 4294967295 33554431}"},
      {sixteen, KRYN_E_DECODE, ""},
      {Hex("04 03 55 04 03"), KRYN_E_DECODE, ""},
      {Hex("06 00"), KRYN_E_DECODE, ""},
      {Hex("06 03 55 04 83"), KRYN_E_DECODE, ""},              // last subidentifier unfinished
      {Hex("06 07 2A 90 80 80 80 00 01"), KRYN_E_DECODE, ""},  // an arc of 2^32
      {Hex("06 81 03 55 04 03"), KRYN_E_DECODE, ""},            // long-form length
  };
  for (const Case &c : cases) {
    int32_t rc = 1;
    EXPECT_EQ(OidText(c.element, 256, &rc), c.text) << ToHex(c.element);
    EXPECT_EQ(rc, c.result) << ToHex(c.element);
  }
}

TEST(Asn1HelpersOid, CapacityBelow256IsRefused) {
  unicode out[128];
  out[0] = 0xAAAA;
  // 255 bytes would easily hold "{2 5 4 3}", so the limit is a fixed minimum and not the size of
  // the text. The temporary from Hex lives until the call has returned.
  EXPECT_EQ(DASN1_decode_OID_Unicode(Hex("06 03 55 04 03").data(), out, 255), KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(out[0], 0xAAAA);  // refused before anything is written
  EXPECT_EQ(DASN1_decode_OID_Unicode(Hex("06 03 55 04 03").data(), nullptr, 256), KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(DASN1_decode_OID_Unicode(nullptr, out, sizeof out), KRYN_E_DECODE);
}

// The same arcs as OpenSSL's numeric form, for identifiers OpenSSL encodes.
TEST(Asn1HelpersOid, MatchesOpenSsl) {
  const char *oids[] = {
      "2.5.4.3",         "2.5.29.15",           "2.5.29.19",           "1.2.840.113549.1.1.5",
      "1.3.14.3.2.26",   "1.2.840.10045.3.1.7", "1.3.6.1.5.5.7.48.1.7", "0.9.2342.19200300.100.1.25",
      "2.16.840.1.101.3.4.2.1", "1.3.6.1.4.1.311.60.2.1.3", "0.0",  "1.39", "2.39", "2.47", "2.48",
      "2.100.3",         "2.999.1",             "1.2.4294967295",      "1.3.6.1.4.1.2147483648.1",
      "2.25.12345678",   "1.2.3.4.5.6.7.8.9.10.11.12.13",
  };
  // New entries must stay within 15 contents octets and arcs below 2^32, or the decoder refuses
  // them. 2.47 and 2.48 sit on either side of the step to a two-octet first subidentifier (127 and
  // 128).
  for (const char *text : oids) {
    // The flag 1 here and in OBJ_obj2txt keeps to dotted numbers, so registered names play no
    // part.
    ASN1_OBJECT *obj = OBJ_txt2obj(text, 1);
    ASSERT_NE(obj, nullptr) << text;
    unsigned char *der = nullptr;
    const int der_len = i2d_ASN1_OBJECT(obj, &der);
    ASSERT_GT(der_len, 2) << text;
    char back[128];
    ASSERT_GT(OBJ_obj2txt(back, sizeof back, obj, 1), 0);
    ASN1_OBJECT_free(obj);

    std::string want = "{";
    for (const char *p = back; *p; ++p) want += *p == '.' ? ' ' : *p;
    want += "}";
    int32_t rc = 1;
    EXPECT_EQ(OidText(Bytes(der, der + der_len), 256, &rc), want) << text;
    EXPECT_EQ(rc, 0) << text;
    OPENSSL_free(der);
  }
}

}  // namespace
