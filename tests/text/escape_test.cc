#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/unicode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace {

using krynt::test::Uni;
using krynt::test::Utf8;

constexpr unicode kGuard = 0xA5A5;

TEST(EscapeDots, Escapes) {
  struct Case {
    const char *in;
    const char *out;
  };
  const Case cases[] = {
      {"a.b", "a\\.b"},     {"a\\.b", "a\\.b"},     {".a", "\\.a"},        {"a.", "a\\."},
      {"..", "\\.\\."},     {"\\..", "\\.\\."},     {"", ""},              {"abc", "abc"},
      {"\\", "\\"},         {"a\\\\.b", "a\\\\.b"}, {"cn=a.b.c", "cn=a\\.b\\.c"},
      {"\xC3\xA9.\xE2\x82\xAC", "\xC3\xA9\\.\xE2\x82\xAC"},
  };
  for (const Case &c : cases) {
    auto s = Uni(c.in);
    s.resize(64, kGuard);
    EXPECT_EQ(escapeDots(s.data(), 64), 0) << c.in;
    EXPECT_EQ(Utf8(s.data()), c.out) << c.in;
  }
}

// A buffer of exactly `capacity` units (so the sanitizer sees any write past
// it) holding `text`.
std::vector<unicode> Buffer(const std::string &text, std::size_t capacity) {
  std::vector<unicode> s(capacity, kGuard);
  for (std::size_t i = 0; i < text.size(); ++i) s[i] = static_cast<unsigned char>(text[i]);
  s[text.size()] = 0;
  return s;
}

TEST(EscapeDots, LongNamesAndBounds) {
  const std::string dots(1023, '.');
  std::string escaped;
  for (int i = 0; i < 1023; ++i) escaped += "\\.";

  // 2,046 units and the terminator fit in 2,047.
  auto fits = Buffer(dots, 2047);
  EXPECT_EQ(escapeDots(fits.data(), fits.size()), 0);
  EXPECT_EQ(Utf8(fits.data()), escaped);

  // One unit short: refused, the string unchanged, nothing written past it.
  std::vector<unicode> guarded(2046 + 64, kGuard);
  for (std::size_t i = 0; i < dots.size(); ++i) guarded[i] = '.';
  guarded[dots.size()] = 0;
  const std::vector<unicode> before = guarded;
  EXPECT_EQ(escapeDots(guarded.data(), 2046), KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(guarded, before);

  auto small = Buffer(dots, 1024);
  const auto small_before = small;
  EXPECT_EQ(escapeDots(small.data(), small.size()), KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(small, small_before);

  // Whatever the capacity, the escaped text is at most KRYN_ESCAPED_NAME_MAX units.
  auto over = Buffer(std::string(KRYN_ESCAPED_NAME_MAX / 2 + 1, '.'), 8192);
  const auto over_before = over;
  EXPECT_EQ(escapeDots(over.data(), over.size()), KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(over, over_before);

  // A name with nothing to escape is left as it is, whatever its length.
  auto plain = Buffer(std::string(3000, 'a'), 3001);
  EXPECT_EQ(escapeDots(plain.data(), plain.size()), 0);
  EXPECT_EQ(SEC_unilen(plain.data()), 3000u);

  // Mixed: "a.b" needs 5 units with the terminator.
  auto tight = Buffer("a.b", 5);
  EXPECT_EQ(escapeDots(tight.data(), tight.size()), 0);
  EXPECT_EQ(Utf8(tight.data()), "a\\.b");
  auto short_by_one = Buffer("a.b", 4);
  EXPECT_EQ(escapeDots(short_by_one.data(), short_by_one.size()), KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(Utf8(short_by_one.data()), "a.b");
}

}  // namespace
