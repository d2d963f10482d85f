// Truncated, over-long, wrongly tagged, deeply nested and random input to the
// certificate decoder and to every extension query. Each input sits in a
// heap buffer of exactly its size, so a read past it shows under the address
// sanitizer; every result must be 0 or the decoder's error code.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "core/decode/cx509.h"
#include "decode/cert_builder.h"
#include "decode/exercise.h"
#include "decode/openssl_reference.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

using namespace certs;

int32_t DecodeExact(CX509 &x, const Bytes &der) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[der.size() == 0 ? 1 : der.size()]);
  if (!der.empty()) std::memcpy(copy.get(), der.data(), der.size());
  const int32_t rc = x.Decode(copy.get(), der.size());
  if (rc == 0) ExerciseCertificate(x);  // the queries run on the object while the input is still there
  // ...and after it is gone: the object owns everything it hands out.
  copy.reset();
  if (rc == 0) ExerciseCertificate(x);
  return rc;
}

bool IsDecoderCode(int32_t rc) {
  return rc == 0 || rc == KRYN_E_DECODE || rc == KRYN_E_BUFFER_TOO_SMALL || rc == KRYN_E_BAD_PARAMETER;
}

std::vector<Bytes> RealCertificates() {
  std::vector<Bytes> out;
  for (auto &e : reference::LoadDerDir(DataPath("certs/generated"))) out.push_back(std::move(e.der));
  for (auto &e : reference::LoadPemFile(DataPath("certs/ca_bundle_sample.pem"), "sample")) out.push_back(std::move(e.der));
  return out;
}

TEST(CX509BadInput, EveryTruncationIsRefusedAndLeavesTheObjectAlone) {
  const auto certs = RealCertificates();
  ASSERT_GE(certs.size(), 50u);
  for (const Bytes &der : certs) {
    CX509 x;
    ASSERT_EQ(DecodeExact(x, der), 0);
    const std::string subject = Utf8(x.GetSubjectName());
    for (std::size_t n = 0; n < der.size(); ++n) {
      ASSERT_EQ(DecodeExact(x, Bytes(der.begin(), der.begin() + static_cast<long>(n))), KRYN_E_DECODE) << n;
    }
    EXPECT_EQ(Utf8(x.GetSubjectName()), subject);
  }
}

// Every octet of every certificate changed in turn, then random changes of
// several octets at once: the decode succeeds or fails with the decoder's
// code, and every query on what decoded stays inside the object.
TEST(CX509BadInput, ChangedOctets) {
  const auto certs = RealCertificates();
  std::mt19937 rng(20251222);
  std::size_t decoded = 0, refused = 0;
  CX509 x;  // reused: each decode must fully replace the last one
  for (const Bytes &der : certs) {
    for (std::size_t i = 0; i < der.size(); ++i) {
      for (unsigned char value : {static_cast<unsigned char>(der[i] ^ 0xFF), static_cast<unsigned char>(der[i] + 1)}) {
        Bytes changed = der;
        changed[i] = value;
        const int32_t rc = DecodeExact(x, changed);
        ASSERT_TRUE(IsDecoderCode(rc)) << rc;
        (rc == 0 ? decoded : refused)++;
      }
    }
    for (int round = 0; round < 300; ++round) {
      Bytes changed = der;
      const int edits = 1 + static_cast<int>(rng() % 8);
      for (int k = 0; k < edits; ++k) changed[rng() % changed.size()] = static_cast<unsigned char>(rng());
      const int32_t rc = DecodeExact(x, changed);
      ASSERT_TRUE(IsDecoderCode(rc)) << rc;
      (rc == 0 ? decoded : refused)++;
    }
  }
  std::cout << decoded << " changed certificates decoded, " << refused << " refused\n";
  EXPECT_GT(decoded, 0u);
  EXPECT_GT(refused, 0u);
}

TEST(CX509BadInput, OverLongLengths) {
  const Bytes cases[] = {
      Hex("30 84 FF FF FF FF 30 00"),       // four length octets, far past the input
      Hex("30 85 00 00 00 00 10 30 00"),    // five length octets
      Hex("30 89 01 00 00 00 00 00 00 00 00"),
      Hex("30 80 30 80 30 80"),             // indefinite, never closed
      Hex("30 81"),                         // length octets cut
      Hex("30"),
      Hex("30 00"),
      Hex("30 03 30 01 00"),
      Hex("31 03 02 01 00"),                // not a SEQUENCE
      Hex("30 1F FF FF FF FF FF 01 00"),    // a multi-octet tag inside
  };
  for (const Bytes &c : cases) {
    CX509 x;
    EXPECT_EQ(DecodeExact(x, c), KRYN_E_DECODE) << ToHex(c);
  }
}

TEST(CX509BadInput, DeeplyNestedValues) {
  // 10000 definite SEQUENCEs inside one another, and 1000 indefinite ones,
  // as an extension value of every decoded type and as the certificate.
  Bytes definite = Hex("05 00");
  for (int i = 0; i < 10000; ++i) definite = Tlv(0x30, definite);
  Bytes indefinite;
  for (int i = 0; i < 1000; ++i) indefinite.insert(indefinite.end(), {0x30, 0x80});
  for (int i = 0; i < 1000; ++i) indefinite.insert(indefinite.end(), {0x00, 0x00});
  const char *oids[] = {"2.5.29.35", "2.5.29.14", "2.5.29.15", "2.5.29.32", "2.5.29.17", "2.5.29.18",
                        "2.5.29.19", "2.5.29.31", "2.5.29.37", "1.3.6.1.5.5.7.1.1", "2.16.840.1.246813.1.9.4.1"};
  for (const Bytes *value : {&definite, &indefinite}) {
    CertSpec s;
    for (const char *oid : oids) s.extensions.push_back(Extension(oid, false, *value));
    CX509 x;
    ASSERT_EQ(DecodeExact(x, Build(s)), 0);
    uint32_t t = x.GetFirstExtension(nullptr, nullptr, nullptr, nullptr);
    for (; t != KRYN_EXT_NONE; t = x.GetNextExtension(nullptr, nullptr, nullptr, nullptr))
      // The decoders that read a SEQUENCE of optional fields skip the
      // unknown nest (basic constraints, authority key identifier, a
      // distribution point with no field); key usage and the vendor
      // extension have no failure type.
      EXPECT_TRUE(t == KRYN_EXT_DECODE_ERROR || t == KRYN_EXT_KEY_USAGE || t == KRYN_EXT_SECURITY_ATTRIBUTES ||
                  t == KRYN_EXT_BASIC_CONSTRAINTS || t == KRYN_EXT_AUTHORITY_KEY_ID ||
                  t == KRYN_EXT_CRL_DISTRIBUTION_POINTS)
          << t;
  }
  CX509 x;
  EXPECT_EQ(DecodeExact(x, definite), KRYN_E_DECODE);
  EXPECT_EQ(DecodeExact(x, indefinite), KRYN_E_DECODE);
}

TEST(CX509BadInput, WronglyTaggedParts) {
  // Each element of a good certificate given another identifier octet.
  const Bytes good = Build(CertSpec{});
  std::vector<std::size_t> headers;
  for (std::size_t i = 0; i + 1 < good.size(); ++i)
    if (good[i] == 0x30 || good[i] == 0x02 || good[i] == 0x06 || good[i] == 0x03 || good[i] == 0xA0 || good[i] == 0x17)
      headers.push_back(i);
  CX509 x;
  for (std::size_t at : headers) {
    for (unsigned char tag : {0x04, 0x31, 0x80, 0x1F, 0x00}) {
      Bytes changed = good;
      changed[at] = tag;
      EXPECT_TRUE(IsDecoderCode(DecodeExact(x, changed))) << at;
    }
  }
}

TEST(CX509BadInput, RandomBytes) {
  std::mt19937 rng(7);
  CX509 x;
  for (int i = 0; i < 20000; ++i) {
    Bytes b(1 + rng() % 300);
    for (auto &c : b) c = static_cast<unsigned char>(rng());
    b[0] = 0x30;
    if (b.size() > 2) b[1] = static_cast<unsigned char>(i % 2 == 0 ? b.size() - 2 : 0x80 | (rng() % 3));
    EXPECT_TRUE(IsDecoderCode(DecodeExact(x, b)));
  }
}

}  // namespace
}  // namespace krynt::test
