#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "core/text/unicode.h"
#include "support/test_support.h"

namespace {

TEST(MonoCase, NamedRows) {
  struct Row {
    unicode unit;
    unicode key;
  };
  const Row rows[] = {
      {0x0041, 0x0061}, {0x005A, 0x007A}, {0x0061, 0x0061}, {0x0040, 0x0040}, {0x005B, 0x005B},
      {0x00C0, 0x00E0}, {0x00D6, 0x00F6}, {0x00D8, 0x00F8}, {0x00DE, 0x00FE}, {0x00D7, 0x00D7},
      {0x00DF, 0x00DF}, {0x00B5, 0x00B5}, {0x0130, 0x0069}, {0x0178, 0x00FF}, {0x01C4, 0x01C6},
      {0x01C5, 0x01C6}, {0x01C6, 0x01C6}, {0x0391, 0x03B1}, {0x0410, 0x0430}, {0x0531, 0x0561},
      {0x03D2, 0x03C5}, {0x03D3, 0x03CD}, {0x03D4, 0x03CB},
      // Georgian capitals, circled capitals
      {0x10A0, 0x10D0}, {0x10C5, 0x10F5}, {0x24B6, 0x24D0}, {0x24CF, 0x24E9},
      // compatibility, half-width and full-width forms
      {0xFF01, 0x0021}, {0xFF10, 0x0030}, {0xFF21, 0x0061}, {0xFF41, 0x0061}, {0xFF71, 0x30A2},
      {0xFFE0, 0x00A2}, {0xFE35, 0x0028},
      // outside the ranges, and at their edges
      {0x0600, 0x0600}, {0x109F, 0x109F}, {0x10C6, 0x10C6}, {0x24B5, 0x24B5}, {0x24D0, 0x24D0},
      {0xFE2F, 0xFE2F}, {0xFFE7, 0xFFE7}, {0xFFFF, 0xFFFF}, {0x1E00, 0x1E00}, {0x0000, 0x0000},
  };
  for (const Row &r : rows)
    EXPECT_EQ(MonoCase(r.unit), r.key) << std::hex << "U+" << r.unit;
}

TEST(MonoCase, WholeRanges) {
  for (unicode u = 0; u < 26; ++u) {
    EXPECT_EQ(MonoCase(0xFF21 + u), 0x61 + u);
    EXPECT_EQ(MonoCase(0xFF41 + u), 0x61 + u);
    EXPECT_EQ(MonoCase(0x24B6 + u), 0x24D0 + u);
  }
  for (unicode u = 0x10A0; u <= 0x10C5; ++u) EXPECT_EQ(MonoCase(u), u + 0x30);
  for (unicode u = 0xC0; u <= 0xDE; ++u)
    if (u != 0xD7) {
      EXPECT_EQ(MonoCase(u), u + 0x20);
    }
}

// Counts of changed units per range (the generated table's own figures) and
// the properties every key has: only 0 has the key 0, units outside the four
// ranges are their own key, and a key is already folded.
TEST(MonoCase, TableShape) {
  auto in = [](uint32_t u) {
    return u <= 0x05FF || (u >= 0x10A0 && u <= 0x10C5) || (u >= 0x24B6 && u <= 0x24CF) ||
           (u >= 0xFE30 && u <= 0xFFE6);
  };
  int base = 0, forms = 0;
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    const unicode k = MonoCase(static_cast<unicode>(u));
    if (!in(u)) {
      ASSERT_EQ(k, u) << std::hex << u;
    }
    ASSERT_EQ(k == 0, u == 0) << std::hex << u;
    ASSERT_EQ(MonoCase(k), k) << std::hex << u;
    if (k != u && u <= 0x05FF) ++base;
    if (k != u && u >= 0xFE30) ++forms;
  }
  EXPECT_EQ(base, 472);
  EXPECT_EQ(forms, 391);
}

// The checked-in table is what the generator writes from the installed
// character database.
TEST(MonoCase, TableMatchesGenerator) {
  struct stat st;
  if (stat("/usr/share/unicode/UnicodeData.txt", &st) != 0) GTEST_SKIP() << "no character database";
  if (krynt::test::Run("command -v python3 >/dev/null") != 0) GTEST_SKIP() << "no python3";
  const std::string root = std::string(KRYNT_TEST_DATA) + "/../..";
  std::string out;
  const int rc = krynt::test::Run("python3 '" + root + "/scripts/gen_monocase.py' --check --output '" +
                                      root + "/core/text/monocase_table.inc' 2>&1",
                                  &out);
  EXPECT_EQ(rc, 0) << out;
}

}  // namespace
