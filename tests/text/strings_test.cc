/*
 * Checks length, size, copy, append and case-insensitive comparison on zero-terminated strings of
 * 16-bit units. Inputs are written as UTF-8 and widened by Uni. Destination buffers start out
 * filled with 0xAAAA, so a unit that still holds it was not overwritten.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/unicode.h"
#include "support/test_support.h"

namespace {

using krynt::test::Uni;
using krynt::test::Utf8;

// Keeps only the direction of a comparison, as the tables expect -1, 0 or 1 while the calls may
// return other values.
int Sign(int32_t v) { return (v > 0) - (v < 0); }

TEST(SecUniStrings, LengthSizeCopyCat) {
  auto abc = Uni("abc");
  EXPECT_EQ(SEC_unilen(abc.data()), 3u);
  // The size is in bytes with the terminator: (3 + 1) * 2 = 8.
  EXPECT_EQ(SEC_unisize(abc.data()), 8u);
  auto empty = Uni("");
  EXPECT_EQ(SEC_unilen(empty.data()), 0u);
  EXPECT_EQ(SEC_unisize(empty.data()), 2u);

  std::vector<unicode> buf(16, 0xAAAA);
  EXPECT_EQ(SEC_unicpy(buf.data(), abc.data()), buf.data());
  EXPECT_EQ(Utf8(buf.data()), "abc");
  EXPECT_EQ(buf[4], 0xAAAA);
  auto de = Uni("d\xC3\xA9");
  EXPECT_EQ(SEC_unicat(buf.data(), de.data()), buf.data());
  EXPECT_EQ(Utf8(buf.data()), "abcd\xC3\xA9");
  // The append begins on the old terminator at index 3 and puts its own at index 5.
  EXPECT_EQ(buf[6], 0xAAAA);
  SEC_unicat(buf.data(), empty.data());
  EXPECT_EQ(SEC_unilen(buf.data()), 5u);
}

// A terminator is stored only if the source ends before the count is used up: "ab" gets one with 3
// but not with 2.
TEST(SecUniStrings, BoundedCopy) {
  struct Case {
    const char *src;
    int32_t count;
    std::vector<unicode> want;  // the destination afterwards; 0xAAAA = untouched
  };
  const unicode X = 0xAAAA;
  const Case cases[] = {
      {"ab", 3, {'a', 'b', 0, X, X}},
      {"abcd", 3, {'a', 'b', 'c', X, X}},
      {"abc", 3, {'a', 'b', 'c', X, X}},
      {"ab", 2, {'a', 'b', X, X, X}},
      {"", 2, {0, X, X, X, X}},
      {"ab", 0, {X, X, X, X, X}},
      {"ab", -5, {X, X, X, X, X}},
      {"a", 5, {'a', 0, X, X, X}},  // the rest is not filled
  };
  for (const Case &c : cases) {
    std::vector<unicode> dst(5, X);
    auto src = Uni(c.src);
    EXPECT_EQ(SEC_unincpy(dst.data(), src.data(), c.count), dst.data());
    EXPECT_EQ(dst, c.want) << c.src << " count " << c.count;
  }
}

// When one string is a prefix of the other, the longer is greater: "ab" against "a" ends with b
// against the terminator.
TEST(SecUniStrings, CaseInsensitiveCompare) {
  struct Case {
    const char *a;
    const char *b;
    int sign;
  };
  const Case cases[] = {
      {"Cn", "cN", 0},
      {"a", "B", -1},
      {"ab", "a", 1},
      {"a", "ab", -1},
      {"", "", 0},
      {"", "a", -1},
      {"\xEF\xBC\xA1", "a", 0},                 // full-width A and a
      {"\xEF\xBC\xA1\xEF\xBD\x82", "AB", 0},    // full-width Ab and AB
      {"\xC4\xB0stanbul", "istanbul", 0},       // capital I with dot
      {"\xC3\x84rger", "\xC3\xA4RGER", 0},      // A and a with diaeresis
      {"\xCE\xA3\xCE\x9F\xCE\xA6", "\xCF\x83\xCE\xBF\xCF\x86", 0},  // Greek
      {"\xD0\x9C\xD0\x98\xD0\xA0", "\xD0\xBC\xD0\xB8\xD1\x80", 0},  // Cyrillic
      {"\xE2\x92\xB6", "\xE2\x93\x90", 0},      // circled A and circled a
      {"stra\xC3\x9F" "e", "STRASSE", 1},       // sharp s has no single capital
  };
  for (const Case &c : cases) {
    auto a = Uni(c.a);
    auto b = Uni(c.b);
    EXPECT_EQ(Sign(SEC_uniicmp(a.data(), b.data())), c.sign) << c.a << " / " << c.b;
  }
  // The result is the difference of the keys where the walk stopped.
  auto a = Uni("xa");
  auto b = Uni("XD");
  // x and X match, so a meets D: in one case they differ by -3, while the raw units would give 97
  // - 68 = 29.
  EXPECT_EQ(SEC_uniicmp(a.data(), b.data()), 'a' - 'd');
}

// The count is an upper limit, and the terminator ends the walk sooner.
TEST(SecUniStrings, BoundedCaseInsensitiveCompare) {
  struct Case {
    const char *a;
    const char *b;
    std::size_t count;
    int sign;
  };
  const Case cases[] = {
      {"ab", "ac", 1, 0},  {"ab", "ac", 2, -1}, {"ab", "ac", 0, 0},  {"x", "y", 0, 0},
      {"AB", "ab", 5, 0},  {"abc", "ab", 2, 0}, {"abc", "ab", 3, 1}, {"ab", "abc", 9, -1},
  };
  for (const Case &c : cases) {
    auto a = Uni(c.a);
    auto b = Uni(c.b);
    EXPECT_EQ(Sign(SEC_uninicmp(a.data(), b.data(), c.count)), c.sign)
        << c.a << " / " << c.b << " count " << c.count;
  }
}

}  // namespace
