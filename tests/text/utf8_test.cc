/*
 * Checks the conversions between UTF-8 and 16-bit units in both directions, for single units and
 * whole strings. With a null destination the calls only count, whatever the capacity, and the
 * tests hold that count against a storing call. Each unit is converted by itself, so a surrogate
 * takes three bytes and a four-byte sequence is refused. The last test sends every nonzero unit
 * out and back, then compares with iconv.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/text/unicode.h"
#include "support/test_support.h"

namespace {

using krynt::test::Bytes;
using krynt::test::Hex;
using krynt::test::ToHex;

// The string's c_str() supplies the terminator at which the decoder stops, which is what makes the
// truncated cases end early.
std::string Text(const Bytes &b) { return std::string(b.begin(), b.end()); }

// The result counts units without the terminator, or is -1. Overlong forms are errors: E0 9F BF
// would give 0x7FF, which fits in the two bytes DF BF.
TEST(Utf8ToUnicode, Sequences) {
  struct Case {
    const char *hex;
    int32_t result;
    std::vector<unicode> units;  // what is stored, terminator included when written
  };
  const Case cases[] = {
      {"", 0, {0}},
      {"41 62", 2, {0x41, 0x62, 0}},
      {"7F", 1, {0x7F, 0}},
      {"C3 A9", 1, {0xE9, 0}},
      {"C2 80", 1, {0x80, 0}},
      {"DF BF", 1, {0x7FF, 0}},
      {"E0 A0 80", 1, {0x800, 0}},
      {"E2 82 AC", 1, {0x20AC, 0}},
      {"EF BF BF", 1, {0xFFFF, 0}},
      {"ED A0 80", 1, {0xD800, 0}},  // an encoded surrogate is taken as it is
      {"61 E2 82 AC 62", 3, {0x61, 0x20AC, 0x62, 0}},
      // invalid: units stored before the error stay
      {"C0 80", -1, {}},
      {"C1 BF", -1, {}},
      {"E0 80 80", -1, {}},
      {"E0 9F BF", -1, {}},
      {"F0 9F 98 80", -1, {}},
      {"F8 88 80 80 80", -1, {}},
      {"FC 84 80 80 80 80", -1, {}},
      {"FE", -1, {}},
      {"FF", -1, {}},
      {"80", -1, {}},
      {"BF", -1, {}},
      {"61 C3", -1, {0x61}},        // truncated at the terminator
      {"61 E2 82", -1, {0x61}},
      {"61 C3 41", -1, {0x61}},     // following byte not 10xxxxxx
      {"61 E2 C2 AC", -1, {0x61}},
  };
  for (const Case &c : cases) {
    const std::string src = Text(Hex(c.hex));
    // Counting must find the same errors as storing does.
    EXPECT_EQ(utf8s_to_unicodeStr(nullptr, src.c_str(), 0), c.result) << c.hex;
    std::vector<unicode> dst(8, 0xAAAA);
    EXPECT_EQ(utf8s_to_unicodeStr(dst.data(), src.c_str(), 8), c.result) << c.hex;
    std::vector<unicode> want = c.units;
    // Units the case does not list must keep the fill, so after an error there is no terminator
    // either: "61 C3" leaves 0x61 and then 0xAAAA.
    want.resize(8, 0xAAAA);
    EXPECT_EQ(dst, want) << c.hex;
  }
}

TEST(Utf8ToUnicode, Capacity) {
  std::vector<unicode> dst(6, 0xAAAA);
  // Null means empty; a terminator needs a capacity of at least 1.
  EXPECT_EQ(utf8s_to_unicodeStr(dst.data(), nullptr, 1), 0);
  EXPECT_EQ(dst[0], 0);
  dst.assign(6, 0xAAAA);
  EXPECT_EQ(utf8s_to_unicodeStr(dst.data(), "abc", 0), 0);
  EXPECT_EQ(utf8s_to_unicodeStr(dst.data(), "abc", -3), 0);
  EXPECT_EQ(utf8s_to_unicodeStr(dst.data(), "", 0), 0);
  // None of the three calls above may store anything, not even the terminator of the empty string.
  EXPECT_EQ(dst, std::vector<unicode>(6, 0xAAAA));
  // Exactly full: no terminator. Short: stops at the capacity.
  EXPECT_EQ(utf8s_to_unicodeStr(dst.data(), "abc", 3), 3);
  EXPECT_EQ(dst, (std::vector<unicode>{'a', 'b', 'c', 0xAAAA, 0xAAAA, 0xAAAA}));
  dst.assign(6, 0xAAAA);
  // The capacity is in units, not bytes. The letters a and b use it up, so the call ends with 2
  // and not with an error.
  EXPECT_EQ(utf8s_to_unicodeStr(dst.data(), "ab\xE2\x82\xAC" "d", 2), 2);
  EXPECT_EQ(dst, (std::vector<unicode>{'a', 'b', 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA}));
  EXPECT_EQ(utf8s_to_unicodeStr(dst.data(), "abc", 4), 3);
  EXPECT_EQ(dst[3], 0);
  EXPECT_EQ(utf8s_to_unicodeStr(nullptr, nullptr, 0), 0);
  EXPECT_EQ(utf8s_to_unicodeStr(nullptr, "ab\xE2\x82\xAC", -1), 3);  // counting ignores the capacity
}

// The length follows from the value: one byte to 0x7F, two to 0x7FF, three above. Unit 0 is an
// ordinary unit here and gives one 00 byte.
TEST(UnicodeToUtf8, OneUnit) {
  struct Case {
    unicode u;
    const char *hex;
  };
  const Case cases[] = {{0x00, "00"},       {0x41, "41"},       {0x7F, "7F"},       {0x80, "C2 80"},
                        {0x7FF, "DF BF"},   {0x800, "E0 A0 80"}, {0x20AC, "E2 82 AC"},
                        {0xD83D, "ED A0 BD"}, {0xFFFF, "EF BF BF"}};
  for (const Case &c : cases) {
    const Bytes want = Hex(c.hex);
    EXPECT_EQ(unicode_to_utf8(nullptr, c.u, 0), want.size()) << c.hex;
    char buf[4] = {'x', 'x', 'x', 'x'};
    // One byte too few gives 0 and writes nothing, never part of a sequence; for 0x41 that is a
    // capacity of 0.
    EXPECT_EQ(unicode_to_utf8(buf, c.u, want.size() - 1), 0u) << c.hex;
    EXPECT_EQ(std::string(buf, 4), "xxxx");
    EXPECT_EQ(unicode_to_utf8(buf, c.u, 4), want.size());
    EXPECT_EQ(ToHex(reinterpret_cast<unsigned char *>(buf), want.size()), ToHex(want));
  }
}

TEST(UnicodeToUtf8, StringCapacity) {
  const unicode euro[] = {0x20AC, 0};
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(unicodeStr_to_utf8s(buf, euro, 3), 3u);
  EXPECT_EQ(ToHex(reinterpret_cast<unsigned char *>(buf), 4), "E2 82 AC 78");  // no terminator
  std::memset(buf, 'x', 4);
  // The euro sign needs three bytes, so none of it is stored and both bytes of the capacity become
  // zero.
  EXPECT_EQ(unicodeStr_to_utf8s(buf, euro, 2), 0u);
  EXPECT_EQ(ToHex(reinterpret_cast<unsigned char *>(buf), 4), "00 00 78 78");
  std::memset(buf, 'x', 4);
  EXPECT_EQ(unicodeStr_to_utf8s(buf, euro, 4), 3u);
  EXPECT_EQ(ToHex(reinterpret_cast<unsigned char *>(buf), 4), "E2 82 AC 00");

  // The text that fits, zero-filled to the end.
  const unicode mixed[] = {'a', 0xE9, 0x20AC, 'b', 0};
  char big[8];
  std::memset(big, 'x', 8);
  // The first two units take 1 + 2 bytes. The euro sign does not fit in the 2 left, so conversion
  // stops there: b is not tried, and those 2 bytes are zeroed.
  EXPECT_EQ(unicodeStr_to_utf8s(big, mixed, 5), 3u);
  EXPECT_EQ(ToHex(reinterpret_cast<unsigned char *>(big), 8), "61 C3 A9 00 00 78 78 78");
  EXPECT_EQ(unicodeStr_to_utf8s(nullptr, mixed, 0), 7u);
  std::memset(big, 'x', 8);
  EXPECT_EQ(unicodeStr_to_utf8s(big, nullptr, 8), 0u);
  EXPECT_EQ(big[0], 0);
  EXPECT_EQ(unicodeStr_to_utf8s(big, mixed, 0), 0u);
  EXPECT_EQ(unicodeStr_to_utf8s(nullptr, nullptr, 0), 0u);
}

// Every unit of the BMP out and back; for every unit but the surrogates the
// bytes match glibc's own UTF-16 to UTF-8 conversion.
TEST(Utf8RoundTrip, WholeBmp) {
  std::vector<unicode> all;
  // Starts at 1 because a 0 would end the string.
  for (uint32_t u = 1; u <= 0xFFFF; ++u) all.push_back(static_cast<unicode>(u));
  all.push_back(0);
  const std::size_t need = unicodeStr_to_utf8s(nullptr, all.data(), 0);
  // 1 to 0x7F take one byte, the 0x780 units from 0x80 to 0x7FF two, and the 0xF800 from 0x800 to
  // 0xFFFF three.
  EXPECT_EQ(need, 0x7Fu + 2 * 0x780 + 3 * 0xF800);
  // The extra byte is for the terminator, which is not part of the count.
  std::string utf8(need + 1, 'x');
  ASSERT_EQ(unicodeStr_to_utf8s(utf8.data(), all.data(), utf8.size()), need);
  ASSERT_EQ(utf8[need], 0);
  std::vector<unicode> back(all.size(), 0xAAAA);
  ASSERT_EQ(utf8s_to_unicodeStr(back.data(), utf8.c_str(), static_cast<int32_t>(back.size())),
            static_cast<int32_t>(all.size() - 1));
  EXPECT_EQ(back, all);

  // UTF-16 reads surrogates as halves of pairs, so iconv cannot be compared on them. The closing 0
  // passes the filter and still ends the string.
  std::vector<unicode> plain;
  for (unicode u : all)
    if (u < 0xD800 || u > 0xDFFF) plain.push_back(u);
  const std::size_t plain_need = unicodeStr_to_utf8s(nullptr, plain.data(), 0);
  // Sized without a terminator, so that the string holds nothing but text when it is compared with
  // iconv's output.
  std::string ours(plain_need, '\0');
  ASSERT_EQ(unicodeStr_to_utf8s(ours.data(), plain.data(), ours.size()), plain_need);

  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string le;
  for (unicode u : plain) {
    if (u == 0) break;
    // Low byte first, as UTF-16LE requires: 0x20AC becomes AC 20.
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
  }
  std::string theirs(plain_need + 16, '\0');
  char *in = le.data();
  std::size_t in_left = le.size();
  char *out = theirs.data();
  std::size_t out_left = theirs.size();
  ASSERT_NE(iconv(cd, &in, &in_left, &out, &out_left), static_cast<std::size_t>(-1));
  iconv_close(cd);
  // iconv lowers out_left by what it writes, so this cuts the buffer to the bytes produced.
  theirs.resize(theirs.size() - out_left);
  EXPECT_TRUE(theirs == ours);
}

}  // namespace
