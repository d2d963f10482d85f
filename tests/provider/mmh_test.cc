// The serial-number hash of the CRL cache.
#include <gtest/gtest.h>

#include "provider/mmh.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// The name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
struct MmhCase {
  const char *name;
  const char *message_hex;  // 32 bytes
  uint32_t expected;
};

// Values computed independently from the definition (sum of products, two
// folds by 15, the final correction above 0x1000000F).
const MmhCase kCases[] = {
    {"all_zero", "00000000000000000000000000000000 00000000000000000000000000000000", 0x00000000},
    {"serial_01", "00000000000000000000000000000000 00000000000000000000000000000001", 0x10EC13CA},
    // u = 0x0EC13D81 is below the threshold: no correction.
    {"serial_10", "00000000000000000000000000000000 00000000000000000000000000000010", 0x0EC13D81},
    {"serial_1000", "00000000000000000000000000000000 00000000000000000000000000001000", 0xC13D801F},
    {"serial_16_octets", "00000000000000000000000000000000 40112233445566778899AABBCCDDEEFF", 0x564CBC5A},
    {"all_ones", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 0xDF898E9E},
    {"counting", "000102030405060708090A0B0C0D0E0F 101112131415161718191A1B1C1D1E1F", 0xE7F0093C},
};

class ProviderMmh : public ::testing::TestWithParam<MmhCase> {};

TEST_P(ProviderMmh, MatchesTheDefinition) {
  const Bytes msg = Hex(GetParam().message_hex);
  ASSERT_EQ(msg.size(), 32u);
  // The 32 message bytes become eight 32-bit words, one for each word of the key.
  uint32_t words[8];
  krynt::provider::MmhWordsFromBytes(msg.data(), words);
  // With only the last word set, a case can be followed by hand using key word 0x10EC13D9. For
  // 0x01 the product is the key word itself; it exceeds 0x1000000F, so 15 comes off: 0x10EC13CA.
  // For 0x10 the product is 0x10EC13D90; folding takes 15 times the high part 1 from 0x0EC13D90,
  // giving 0x0EC13D81.
  EXPECT_EQ(basic_mmh(PKIHaskKey, words), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ProviderMmh, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ProviderMmhKey, FixedKeyAndBigEndianWords) {
  const uint32_t expected[8] = {0x5238E67D, 0x41CDE447, 0x32F139C4, 0x42914520,
                                0x1D9E5512, 0x3E9FF510, 0x8B53BF75, 0x10EC13D9};
  // The hash depends on every key word, so a change to one changes the values expected above.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(PKIHaskKey[i], expected[i]);
  const Bytes msg = Hex("01020304 00000000 00000000 00000000 00000000 00000000 00000000 A0B0C0D0");
  uint32_t words[8];
  krynt::provider::MmhWordsFromBytes(msg.data(), words);
  // Most significant byte first, whatever the host: a plain load on a little-endian machine would
  // give 0x04030201.
  EXPECT_EQ(words[0], 0x01020304u);
  EXPECT_EQ(words[7], 0xA0B0C0D0u);
}

}  // namespace
}  // namespace krynt::test
