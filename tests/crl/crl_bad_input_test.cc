// Bad input for the CRL decoder: every truncation of real CRLs, every octet
// of them changed, and random bytes. Each input is decoded from a heap copy
// of exactly its size (the address sanitizer sees any read past it), must
// give 0 or one of the decoder's codes, and when it decodes every query is
// run over everything it reports.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "core/decode/cx509.h"
#include "crl/crl_builder.h"
#include "crl/crl_exercise.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

bool DecodeCode(int32_t rc) { return rc == 0 || rc == KRYN_E_DECODE || rc == KRYN_E_BUFFER_TOO_SMALL; }

// Decodes `der` into a fresh object and into `reused`, then exercises both.
// Returns the decode result; records a failure for an undocumented code.
int32_t DecodeAndExercise(const Bytes &der, CX509 &reused, const std::string &what) {
  CX509 fresh;
  const int32_t rc = crls::DecodeCopy(fresh, der);
  const int32_t again = crls::DecodeCopy(reused, der);
  EXPECT_TRUE(DecodeCode(rc)) << what << ": " << rc;
  EXPECT_EQ(rc, again) << what;
  bool bad = false;
  if (rc == 0) {
    (void)ExerciseCRL(fresh, &bad);
    (void)ExerciseCRL(reused, &bad);
  }
  EXPECT_FALSE(bad) << what << ": a query gave an undocumented code";
  return rc;
}

const char *const kSeeds[] = {"full.der", "delta.der", "idp_user.der", "idp_ca.der", "idp_relative.der",
                              "v1.der", "future.der", "utf8.der", "vectors/pyca/crl_all_reasons.pem",
                              "vectors/pkits/indirectCRLCA5CRL.crl", "vectors/pkits/deltaCRLCA1deltaCRL.crl"};

Bytes Seed(const char *name) {
  Bytes b = ReadFile(DataPath(std::string("crls/") + name));
  if (!b.empty() && b[0] != 0x30) {
    // PEM: the one block's Base64 body.
    const std::string text(b.begin(), b.end());
    const std::size_t begin = text.find('\n', text.find("-----BEGIN")) + 1;
    const std::size_t end = text.find("-----END");
    std::string body;
    for (char c : text.substr(begin, end - begin))
      if (c != '\n' && c != '\r') body += c;
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : body) {
      if (c == '=') break;
      acc = (acc << 6) | static_cast<uint32_t>(kAlphabet.find(c));
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out.push_back(static_cast<unsigned char>(acc >> bits));
      }
    }
    b = out;
  }
  return b;
}

TEST(CrlBadInput, EveryTruncation) {
  CX509 reused;
  for (const char *name : kSeeds) {
    const Bytes der = Seed(name);
    ASSERT_GT(der.size(), 100u) << name;
    ASSERT_EQ(DecodeAndExercise(der, reused, name), 0) << name;
    for (std::size_t n = 0; n < der.size(); ++n)
      EXPECT_EQ(DecodeAndExercise(Bytes(der.begin(), der.begin() + static_cast<long>(n)), reused,
                                  std::string(name) + " cut at " + std::to_string(n)),
                KRYN_E_DECODE);
  }
}

TEST(CrlBadInput, EveryOctetChanged) {
  CX509 reused;
  std::size_t decoded = 0, total = 0;
  for (const char *name : kSeeds) {
    const Bytes der = Seed(name);
    for (std::size_t i = 0; i < der.size(); ++i) {
      const unsigned char values[] = {0x00, 0xFF, 0x80, 0x81, static_cast<unsigned char>(der[i] ^ 0x01),
                                      static_cast<unsigned char>(der[i] + 1)};
      for (unsigned char v : values) {
        if (v == der[i]) continue;
        Bytes m = der;
        m[i] = v;
        ++total;
        if (DecodeAndExercise(m, reused, std::string(name) + " octet " + std::to_string(i)) == 0) ++decoded;
      }
    }
  }
  // Most changes land in names, times, serials or the signature and still decode.
  EXPECT_GT(decoded, total / 4);
  EXPECT_LT(decoded, total);
}

TEST(CrlBadInput, HandMadeExtremes) {
  using namespace crls;
  CX509 reused;
  struct Case {
    const char *what;
    Bytes der;
  };
  CrlSpec deep;
  // An entry extension run of many empty-valued extensions.
  std::vector<Bytes> many;
  for (int i = 0; i < 300; ++i) many.push_back(certs::Extension("2.5.29.21", i % 2 == 0, Bytes{}));
  deep.entries = {EntrySpec(Bytes{0x01}, UtcTime("251101101500Z"), many)};
  CrlSpec empty_serial;
  empty_serial.entries = {EntrySpec(Bytes{}), EntrySpec(Bytes{})};
  const Case cases[] = {
      {"300 entry extensions", Build(deep)},
      {"empty serials", Build(empty_serial)},
      {"only the outer SEQUENCE", Bytes{0x30, 0x00}},
      {"outer SEQUENCE of an empty TBS", Bytes{0x30, 0x02, 0x30, 0x00}},
      {"indefinite outer without end", Bytes{0x30, 0x80, 0x30, 0x00}},
      {"nested indefinite", Bytes{0x30, 0x80, 0x30, 0x80, 0x00, 0x00, 0x00, 0x00}},
      {"five length octets", Bytes{0x30, 0x85, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}},
      {"high tag number", Bytes{0x30, 0x06, 0x1F, 0x81, 0x80, 0x00, 0x01, 0x00}},
  };
  for (const Case &c : cases) (void)DecodeAndExercise(c.der, reused, c.what);
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, Build(deep)), 0);
  uint32_t count = 0, reason = 0;
  ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, &count), 0);
  EXPECT_EQ(count, 300u);
  EXPECT_EQ(x.CRLReasonCodeInfo(&reason), KRYN_E_DECODE);  // an empty value
  // An INTEGER has at least one contents octet.
  EXPECT_EQ(DecodeCopy(x, Build(empty_serial)), KRYN_E_DECODE);
}

TEST(CrlBadInput, RandomBytes) {
  std::mt19937 rng(20261201);
  CX509 reused;
  for (int round = 0; round < 3000; ++round) {
    Bytes b(rng() % 200 + 2);
    for (unsigned char &c : b) c = static_cast<unsigned char>(rng());
    b[0] = 0x30;
    if (round % 2 == 0) {
      // A consistent outer length, so that the inner parsers are reached.
      b[1] = static_cast<unsigned char>(b.size() < 130 ? b.size() - 2 : 0x81);
      if (b[1] == 0x81 && b.size() > 3) b[2] = static_cast<unsigned char>(b.size() - 3);
    }
    (void)DecodeAndExercise(b, reused, "random " + std::to_string(round));
  }
}

}  // namespace
}  // namespace krynt::test
