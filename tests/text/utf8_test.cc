// The two UTF-8 conversions every part of the library uses, and the exported
// calls over them.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/text/unicode.h"
#include "krynt_errors.h"
#include "krynt_text.h"
#include "support/test_support.h"

namespace {

using krynt::test::Bytes;
using krynt::test::Hex;
using krynt::test::ToHex;
using krynt::text::UnitsToUtf8;
using krynt::text::Utf8ToUnits;

// The fill value for destination buffers. No row of the tables expects it, so a unit still holding
// it was not written.
constexpr unicode kUntouched = 0xAAAA;

// Each row runs twice, first as a measuring pass with no destination and then into a buffer, and
// both passes must return the same code. A malformed text is therefore refused while it is being
// measured, before a caller allocates anything.
TEST(Utf8ToUnits, Sequences) {
  struct Case {
    const char *hex;
    int32_t rc;
    std::vector<unicode> units;  // what is stored on success
  };
  const Case cases[] = {
      {"", 0, {}},
      {"41 62", 0, {0x41, 0x62}},
      {"7F", 0, {0x7F}},
      {"00", 0, {0x00}},  // U+0000 is a unit like any other here
      {"61 00 62", 0, {0x61, 0x00, 0x62}},
      {"C3 A9", 0, {0xE9}},
      {"C2 80", 0, {0x80}},
      {"DF BF", 0, {0x7FF}},
      {"E0 A0 80", 0, {0x800}},
      {"E2 82 AC", 0, {0x20AC}},
      {"ED 9F BF", 0, {0xD7FF}},  // just below the surrogates
      {"EE 80 80", 0, {0xE000}},  // just above them
      {"EF BF BF", 0, {0xFFFF}},
      {"61 E2 82 AC 62", 0, {0x61, 0x20AC, 0x62}},
      // beyond the BMP: one four-byte sequence, one pair
      {"F0 90 80 80", 0, {0xD800, 0xDC00}},  // U+10000
      {"F0 9F 98 80", 0, {0xD83D, 0xDE00}},  // U+1F600
      {"F0 A0 AE B7", 0, {0xD842, 0xDFB7}},  // U+20BB7
      {"F4 8F BF BF", 0, {0xDBFF, 0xDFFF}},  // U+10FFFF, the last character
      {"41 F0 9F 98 80 42", 0, {0x41, 0xD83D, 0xDE00, 0x42}},
      // encoded surrogates, alone or as the CESU-8 form of a pair
      {"ED A0 80", KRYN_E_BAD_UTF8, {}},
      {"ED BF BF", KRYN_E_BAD_UTF8, {}},
      {"ED A0 BD ED B8 80", KRYN_E_BAD_UTF8, {}},
      {"61 ED A0 BD", KRYN_E_BAD_UTF8, {}},
      // overlong forms
      {"C0 80", KRYN_E_BAD_UTF8, {}},
      {"C1 BF", KRYN_E_BAD_UTF8, {}},
      {"E0 80 80", KRYN_E_BAD_UTF8, {}},
      {"E0 9F BF", KRYN_E_BAD_UTF8, {}},
      {"F0 80 80 80", KRYN_E_BAD_UTF8, {}},
      {"F0 8F BF BF", KRYN_E_BAD_UTF8, {}},
      // above U+10FFFF
      {"F4 90 80 80", KRYN_E_BAD_UTF8, {}},
      {"F5 80 80 80", KRYN_E_BAD_UTF8, {}},
      {"F7 BF BF BF", KRYN_E_BAD_UTF8, {}},
      {"F8 88 80 80 80", KRYN_E_BAD_UTF8, {}},
      {"FC 84 80 80 80 80", KRYN_E_BAD_UTF8, {}},
      {"FE", KRYN_E_BAD_UTF8, {}},
      {"FF", KRYN_E_BAD_UTF8, {}},
      // no lead, cut short, wrong continuation
      {"80", KRYN_E_BAD_UTF8, {}},
      {"BF", KRYN_E_BAD_UTF8, {}},
      {"61 C3", KRYN_E_BAD_UTF8, {}},
      {"61 E2 82", KRYN_E_BAD_UTF8, {}},
      {"F0 9F 98", KRYN_E_BAD_UTF8, {}},
      {"61 C3 41", KRYN_E_BAD_UTF8, {}},
      {"61 E2 C2 AC", KRYN_E_BAD_UTF8, {}},
      {"F0 9F 00 80", KRYN_E_BAD_UTF8, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hex);
    const Bytes src = Hex(c.hex);
    // No row needs 99 units, so on success a call that left the count unset would fail the
    // comparison below.
    std::size_t units = 99;
    EXPECT_EQ(Utf8ToUnits(src.data(), src.size(), nullptr, 0, &units), c.rc);
    // The count is checked for accepted texts only; what a refusal leaves in it is not fixed by
    // this test.
    if (c.rc == 0) {
      EXPECT_EQ(units, c.units.size());
    }
    std::vector<unicode> dst(8, kUntouched);
    EXPECT_EQ(Utf8ToUnits(src.data(), src.size(), dst.data(), dst.size(), &units), c.rc);
    std::vector<unicode> want = c.units;  // nothing is written for a refused text
    // The padding makes one comparison cover the whole buffer: "41 62" expects 0x41, 0x62 and six
    // untouched units, which also catches a write past the end of the text. A refused row has no
    // units and so expects eight untouched ones.
    want.resize(8, kUntouched);
    EXPECT_EQ(dst, want);
  }
}

TEST(Utf8ToUnits, Capacity) {
  const Bytes text = Hex("61 F0 9F 98 80");  // "a" and a pair
  // One unit more than the text needs, so that a write beyond a stated capacity of 3 shows up in
  // the last one.
  std::vector<unicode> dst(4, kUntouched);
  std::size_t units = 0;
  // Too small: nothing written, the need reported; a pair is never split.
  EXPECT_EQ(Utf8ToUnits(text.data(), text.size(), dst.data(), 2, &units), KRYN_E_BUFFER_TOO_SMALL);
  // One unit for "a" and two for the pair. With room for 2, "a" and the first half would have
  // fitted, so the untouched buffer shows that the size is settled before anything is stored.
  EXPECT_EQ(units, 3u);
  EXPECT_EQ(dst, std::vector<unicode>(4, kUntouched));
  // Exactly full: no terminator is ever written.
  EXPECT_EQ(Utf8ToUnits(text.data(), text.size(), dst.data(), 3, &units), 0);
  EXPECT_EQ(dst, (std::vector<unicode>{'a', 0xD83D, 0xDE00, kUntouched}));
  // A null source is accepted only together with a length of 0. The count is still set, to 0.
  EXPECT_EQ(Utf8ToUnits(nullptr, 0, nullptr, 0, &units), 0);
  EXPECT_EQ(units, 0u);
  EXPECT_EQ(Utf8ToUnits(nullptr, 1, nullptr, 0, &units), KRYN_E_BAD_PARAMETER);
  // The count is required even when the destination is large enough.
  EXPECT_EQ(Utf8ToUnits(text.data(), text.size(), dst.data(), 4, nullptr), KRYN_E_BAD_PARAMETER);
}

TEST(UnitsToUtf8, Characters) {
  struct Case {
    std::vector<unicode> units;
    int32_t rc;
    const char *hex;
  };
  const Case cases[] = {
      {{0x00}, 0, "00"},
      {{0x41}, 0, "41"},
      {{0x7F}, 0, "7F"},
      {{0x80}, 0, "C2 80"},
      {{0x7FF}, 0, "DF BF"},
      {{0x800}, 0, "E0 A0 80"},
      {{0x20AC}, 0, "E2 82 AC"},
      {{0xD7FF}, 0, "ED 9F BF"},
      {{0xE000}, 0, "EE 80 80"},
      {{0xFFFF}, 0, "EF BF BF"},
      {{0xD800, 0xDC00}, 0, "F0 90 80 80"},
      {{0xD83D, 0xDE00}, 0, "F0 9F 98 80"},  // one four-byte sequence, not CESU-8
      {{0xD842, 0xDFB7}, 0, "F0 A0 AE B7"},
      {{0xDBFF, 0xDFFF}, 0, "F4 8F BF BF"},
      {{0x61, 0xD83D, 0xDE00, 0x62}, 0, "61 F0 9F 98 80 62"},
      // a surrogate that is not half of a pair
      {{0xD83D}, KRYN_E_UNPAIRED_SURROGATE, ""},
      {{0xDE00}, KRYN_E_UNPAIRED_SURROGATE, ""},
      {{0xD83D, 0x41}, KRYN_E_UNPAIRED_SURROGATE, ""},
      {{0xDE00, 0xD83D}, KRYN_E_UNPAIRED_SURROGATE, ""},  // the halves in the wrong order
      {{0xD83D, 0xD83D, 0xDE00}, KRYN_E_UNPAIRED_SURROGATE, ""},
      {{0x41, 0xDBFF}, KRYN_E_UNPAIRED_SURROGATE, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hex);
    const Bytes want = Hex(c.hex);
    std::size_t len = 99;
    EXPECT_EQ(UnitsToUtf8(c.units.data(), c.units.size(), nullptr, 0, &len), c.rc);
    // The longest row takes six bytes, so every accepted row fits with room to spare.
    unsigned char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(UnitsToUtf8(c.units.data(), c.units.size(), buf, sizeof buf, &len), c.rc);
    // The length is used only after success. A refused row compares as empty against its empty
    // hex.
    Bytes got(buf, buf + (c.rc == 0 ? len : 0));
    EXPECT_EQ(ToHex(got), ToHex(want));
    // Refused rows must stop here: their expected bytes are empty, and the size less one further
    // down would wrap round to the largest std::size_t.
    if (c.rc != 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 8), "xxxxxxxx");
      continue;
    }
    // One byte short: nothing written, the need reported.
    std::memset(buf, 'x', sizeof buf);
    // For a one-byte row such as 0x41 the capacity here is 0 with a real buffer. That has to be
    // reported as too small, whereas 0 with a null buffer is a measuring pass.
    EXPECT_EQ(UnitsToUtf8(c.units.data(), c.units.size(), buf, want.size() - 1, &len), KRYN_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(len, want.size());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 8), "xxxxxxxx");
  }
  std::size_t len = 0;
  EXPECT_EQ(UnitsToUtf8(nullptr, 0, nullptr, 0, &len), 0);
  EXPECT_EQ(UnitsToUtf8(nullptr, 1, nullptr, 0, &len), KRYN_E_BAD_PARAMETER);
}

// Every character of the code space out and back; the bytes match glibc's
// own UTF-16 to UTF-8 conversion. Every surrogate on its own is refused.
TEST(Utf8RoundTrip, WholeCodeSpace) {
  std::vector<unicode> all;
  for (uint32_t c = 1; c <= 0x10FFFF; ++c) {
    // One lone surrogate would make the whole text be refused, so they are left out here and tried
    // one at a time at the end.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c < 0x10000) {
      all.push_back(static_cast<unicode>(c));
    } else {
      // The offset above 0x10000 has 20 bits, ten for each half. For U+1F600 it is 0xF600: the
      // upper bits give 0x3D and so 0xD83D, the lower ones 0x200 and so 0xDE00.
      all.push_back(static_cast<unicode>(0xD800 + ((c - 0x10000) >> 10)));
      all.push_back(static_cast<unicode>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  std::size_t need = 0;
  ASSERT_EQ(UnitsToUtf8(all.data(), all.size(), nullptr, 0, &need), 0);
  // Characters by encoded length: 0x7F of one byte (U+0000 is left out), 0x780 of two, 0xF800 less
  // the 0x800 surrogates of three, and 0x100000 of four, 4382591 bytes in all.
  EXPECT_EQ(need, 0x7Fu + 2 * 0x780 + 3 * (0xF800 - 0x800) + 4 * 0x100000);
  Bytes ours(need);
  ASSERT_EQ(UnitsToUtf8(all.data(), all.size(), ours.data(), ours.size(), &need), 0);
  std::vector<unicode> back(all.size(), kUntouched);
  std::size_t units = 0;
  ASSERT_EQ(Utf8ToUnits(ours.data(), ours.size(), back.data(), back.size(), &units), 0);
  EXPECT_EQ(units, all.size());
  EXPECT_TRUE(back == all);

  // The byte order is named in the encoding, so the loop below lays out the low byte first on any
  // host: 0x20AC becomes AC 20.
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string le;
  for (unicode u : all) {
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
  }
  // The spare bytes let a longer result from iconv show up as a mismatch instead of stopping the
  // conversion for lack of room.
  std::string theirs(need + 16, '\0');
  char *in = le.data();
  std::size_t in_left = le.size();
  char *out = theirs.data();
  std::size_t out_left = theirs.size();
  ASSERT_NE(iconv(cd, &in, &in_left, &out, &out_left), static_cast<std::size_t>(-1));
  iconv_close(cd);
  // iconv counts down the room it has left, so what remains is cut off: 16 bytes when both results
  // have the same length.
  theirs.resize(theirs.size() - out_left);
  EXPECT_TRUE(theirs == std::string(ours.begin(), ours.end()));

  for (uint32_t u = 0xD800; u <= 0xDFFF; ++u) {
    const unicode one = static_cast<unicode>(u);
    ASSERT_EQ(UnitsToUtf8(&one, 1, nullptr, 0, &need), KRYN_E_UNPAIRED_SURROGATE) << u;
    // The three-byte pattern applied to a surrogate. The lead is the same for all of them because
    // their top four bits are 0xD; 0xD83D gives ED A0 BD.
    const unsigned char cesu[3] = {0xED, static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F)),
                                   static_cast<unsigned char>(0x80 | (u & 0x3F))};
    ASSERT_EQ(Utf8ToUnits(cesu, 3, nullptr, 0, &units), KRYN_E_BAD_UTF8) << u;
  }
}

// The exported calls: terminators, the two passes, and a 0 byte, which
// cannot be part of a 0-terminated string.
TEST(TextApi, Utf8ToUnicode) {
  const char grin[] = "Grinning \xF0\x9F\x98\x80 CA";
  uint32_t units = 0;
  ASSERT_EQ(KRYNT_Utf8ToUnicode(grin, sizeof grin - 1, nullptr, 0, &units), 0);
  // Nine units for "Grinning ", two for the pair and three for " CA". The terminator is not
  // counted, yet the capacity must include it, so 14 is refused below and 15 is enough.
  EXPECT_EQ(units, 14u);
  std::vector<unicode> out(units, kUntouched);
  EXPECT_EQ(KRYNT_Utf8ToUnicode(grin, sizeof grin - 1, out.data(), units, &units), KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(out, std::vector<unicode>(14, kUntouched));
  // This relies on the refused call having reported 14 again, since the same variable went in as
  // the capacity and came back as the count.
  out.assign(units + 1, kUntouched);
  ASSERT_EQ(KRYNT_Utf8ToUnicode(grin, sizeof grin - 1, out.data(), units + 1, &units), 0);
  EXPECT_EQ(out, krynt::test::Uni(grin));
  // The length of 3 carries the 0 byte into the call. Utf8ToUnits accepts such a byte, so the
  // refusal belongs to the exported call.
  EXPECT_EQ(KRYNT_Utf8ToUnicode("a\0b", 3, nullptr, 0, &units), KRYN_E_BAD_UTF8);
  EXPECT_EQ(KRYNT_Utf8ToUnicode("\xED\xA0\xBD\xED\xB8\x80", 6, nullptr, 0, &units), KRYN_E_BAD_UTF8);
  EXPECT_EQ(KRYNT_Utf8ToUnicode("", 0, nullptr, 0, &units), 0);
  EXPECT_EQ(units, 0u);
  EXPECT_EQ(KRYNT_Utf8ToUnicode(nullptr, 1, nullptr, 0, &units), KRYN_E_BAD_PARAMETER);
  // A null destination means measuring only when the capacity is 0.
  EXPECT_EQ(KRYNT_Utf8ToUnicode("a", 1, nullptr, 4, &units), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_Utf8ToUnicode("a", 1, nullptr, 0, nullptr), KRYN_E_BAD_PARAMETER);
}

TEST(TextApi, UnicodeToUtf8) {
  const std::vector<unicode> text = krynt::test::Uni("\xF0\xA0\xAE\xB7 Ltd");
  uint32_t len = 0;
  ASSERT_EQ(KRYNT_UnicodeToUtf8(text.data(), nullptr, 0, &len), 0);
  // Four bytes for the character beyond the BMP and four for " Ltd". As in the other direction,
  // the terminator is left out of the count.
  EXPECT_EQ(len, 8u);
  char out[9];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(KRYNT_UnicodeToUtf8(text.data(), out, 8, &len), KRYN_E_BUFFER_TOO_SMALL);  // no room for the terminator
  EXPECT_EQ(std::string(out, 9), "xxxxxxxxx");
  ASSERT_EQ(KRYNT_UnicodeToUtf8(text.data(), out, 9, &len), 0);
  EXPECT_EQ(std::string(out), "\xF0\xA0\xAE\xB7 Ltd");
  const unicode unpaired[] = {'a', 0xD842, 'b', 0};
  // Measuring alone finds the fault, although the high half is followed by an ordinary character
  // and not by the end of the text.
  EXPECT_EQ(KRYNT_UnicodeToUtf8(unpaired, nullptr, 0, &len), KRYN_E_UNPAIRED_SURROGATE);
  EXPECT_EQ(KRYNT_UnicodeToUtf8(nullptr, nullptr, 0, &len), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_UnicodeToUtf8(text.data(), nullptr, 3, &len), KRYN_E_BAD_PARAMETER);
}

}  // namespace
