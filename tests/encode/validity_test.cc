// KRYNT_EncodeValidityUTC and the engine below it.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <cstring>
#include <ctime>
#include <limits>
#include <random>
#include <string>

#include "core/encode/extension.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace {

using krynt::test::ToHex;

std::string TimeHex(const char *text) { return ToHex(reinterpret_cast<const unsigned char *>(text), 13); }

std::string ValidityHex(const char *before, const char *after) {
  return "30 1E 17 0D " + TimeHex(before) + " 17 0D " + TimeHex(after);
}

constexpr int64_t k2005 = 1124108520;        // 2005-08-15 12:22:00
constexpr int64_t k2049End = 2524607999;     // 2049-12-31 23:59:59
constexpr int64_t k1950 = -631152000;        // 1950-01-01 00:00:00
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();  // 2038-01-19 03:14:07

TEST(EncodeValidity, Table) {
  struct Case {
    int64_t before, after;
    int32_t result;
    std::string der;
  } cases[] = {
      {k2005, k2049End, 0, ValidityHex("050815122200Z", "491231235959Z")},
      {k1950, kMax32, 0, ValidityHex("500101000000Z", "380119031407Z")},
      {0, -1, 0, ValidityHex("700101000000Z", "691231235959Z")},  // order is the caller's affair
      {k1950 - 1, k2005, KRYN_E_TIME_CONVERSION, ""},  // 1949 would read back as 2049
      {k2005, k2049End + 1, KRYN_E_TIME_CONVERSION, ""},  // 2050 would read back as 1950
      {std::numeric_limits<int32_t>::min(), k2005, KRYN_E_TIME_CONVERSION, ""},
      {k2005, std::numeric_limits<int64_t>::max(), KRYN_E_TIME_CONVERSION, ""},  // no calendar form
  };
  for (const Case &c : cases) {
    unsigned char out[40];
    std::memset(out, 0xEE, sizeof out);
    std::size_t len = sizeof out;
    ASSERT_EQ(krynt::encode::EncodeValidityUTC(c.before, c.after, out, &len), c.result) << c.before;
    if (c.result == 0) {
      EXPECT_EQ(len, 32u);
      EXPECT_EQ(ToHex(out, len), c.der);
      EXPECT_EQ(out[32], 0xEE);
    }
  }
}

TEST(EncodeValidity, ExportedCall) {
  unsigned char out[32];
  uint32_t len = sizeof out;
  ASSERT_EQ(KRYNT_EncodeValidityUTC(static_cast<int32_t>(k2005), kMax32, out, &len), 0);
  EXPECT_EQ(len, 32u);
  EXPECT_EQ(ToHex(out, len), ValidityHex("050815122200Z", "380119031407Z"));

  // A capacity of 31 writes nothing, reports 32 and still succeeds.
  unsigned char small[31];
  std::memset(small, 0xEE, sizeof small);
  len = sizeof small;
  EXPECT_EQ(KRYNT_EncodeValidityUTC(0, 1, small, &len), 0);
  EXPECT_EQ(len, 32u);
  for (unsigned char b : small) EXPECT_EQ(b, 0xEE);

  len = 0;
  EXPECT_EQ(KRYNT_EncodeValidityUTC(0, 1, out, &len), KRYN_E_BAD_ARGUMENT);
  len = sizeof out;
  EXPECT_EQ(KRYNT_EncodeValidityUTC(0, 1, nullptr, &len), KRYN_E_BAD_ARGUMENT);
  EXPECT_EQ(KRYNT_EncodeValidityUTC(0, 1, out, nullptr), KRYN_E_BAD_ARGUMENT);
  len = sizeof out;
  EXPECT_EQ(KRYNT_EncodeValidityUTC(std::numeric_limits<int32_t>::min(), 0, out, &len), KRYN_E_TIME_CONVERSION);
}

// OpenSSL reads our Validity as two UTCTimes of the same moments and writes
// the same bytes for them.
TEST(EncodeValidity, OpenSslReadsItBack) {
  std::mt19937_64 rng(1124108520);
  std::uniform_int_distribution<int64_t> when(k1950, kMax32);
  for (int i = 0; i < 1000; ++i) {
    const int32_t before = static_cast<int32_t>(i == 0 ? k1950 : when(rng));
    const int32_t after = static_cast<int32_t>(i == 0 ? kMax32 : when(rng));
    unsigned char out[32];
    uint32_t len = sizeof out;
    ASSERT_EQ(KRYNT_EncodeValidityUTC(before, after, out, &len), 0);
    ASSERT_EQ(len, 32u);

    const unsigned char *p = out;
    X509_VAL *val = d2i_X509_VAL(nullptr, &p, len);
    ASSERT_NE(val, nullptr) << ToHex(out, len);
    EXPECT_EQ(p, out + len);
    const ASN1_TIME *times[2] = {val->notBefore, val->notAfter};
    const int32_t want[2] = {before, after};
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(ASN1_STRING_type(times[k]), V_ASN1_UTCTIME);
      struct tm cal {};
      ASSERT_EQ(ASN1_TIME_to_tm(times[k], &cal), 1);
      EXPECT_EQ(timegm(&cal), static_cast<time_t>(want[k])) << ToHex(out, len);
    }
    unsigned char *again = nullptr;
    const int again_len = i2d_X509_VAL(val, &again);
    EXPECT_EQ(ToHex(again, again_len), ToHex(out, len));
    OPENSSL_free(again);
    X509_VAL_free(val);
  }
}

}  // namespace
