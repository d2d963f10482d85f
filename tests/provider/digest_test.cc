// Digests through the provider, against libcrypto on the same input.
#include <openssl/evp.h>

#include <atomic>
#include <thread>
#include <vector>

#include "provider/provider_fixture.h"
#include "provider/signing.h"

namespace krynt::test {
namespace {

// The names feed two lookups: oid_hex selects the digest inside the provider, openssl_name the
// libcrypto digest it is compared with.
struct DigestCase {
  const char *name;
  const char *oid_hex;
  const char *openssl_name;  // null: the provider reports it unavailable
};

// The identifiers are whole DER encodings, tag and length included: in 06 08 the 8 counts the
// bytes that follow. The calls below pass only a pointer to them, so that length byte is what
// marks the end. SHA-1 appears under two identifiers, and both must give the same digest.
const DigestCase kDigests[] = {
    {"md5", "06 08 2A 86 48 86 F7 0D 02 05", "MD5"},
    {"sha1", "06 05 2B 0E 03 02 1A", "SHA1"},
    {"sha1_provider_arc", "06 0B 60 86 48 01 8F 88 1D 01 02 08 52", "SHA1"},
    {"sha256", "06 09 60 86 48 01 65 03 04 02 01", "SHA256"},
    {"sha384", "06 09 60 86 48 01 65 03 04 02 02", "SHA384"},
    {"sha512", "06 09 60 86 48 01 65 03 04 02 03", "SHA512"},
};

class ProviderDigest : public ProviderTest, public ::testing::WithParamInterface<DigestCase> {};

TEST_P(ProviderDigest, MatchesLibcrypto) {
  const DigestCase &c = GetParam();
  const Bytes oid = Hex(c.oid_hex);
  const Bytes data = ProviderFixture("data.bin");
  unsigned char expected[EVP_MAX_MD_SIZE];
  unsigned int expected_len = 0;
  ASSERT_EQ(EVP_Digest(data.data(), data.size(), expected, &expected_len, EVP_get_digestbyname(c.openssl_name),
                       nullptr),
            1);

  // Through the helper, as the library calls it.
  unsigned char out[EVP_MAX_MD_SIZE];
  // Capacity going in, digest length coming out: 64 becomes 32 for SHA-256.
  uint32_t len = sizeof out;
  ASSERT_EQ(sha1_hash_message(ctx_, oid.data(), static_cast<uint32_t>(data.size()), data.data(), &len, out), 0);
  EXPECT_EQ(ToHex(out, len), ToHex(expected, expected_len));

  // Sized: a null output reports the length, a short one is refused.
  const VEXA_ALGORITHM alg{oid.data(), nullptr, 0};
  ASSERT_EQ(VXS_DigestInit(ctx_, &alg), 0);
  uint32_t needed = 0;
  // The length query must not use up the operation. If it did, the short call below would get
  // VXSX_E_NO_OPERATION instead of VXSX_E_BUFFER_TOO_SMALL.
  ASSERT_EQ(VXS_Digest(ctx_, data.data(), static_cast<uint32_t>(data.size()), nullptr, &needed), 0);
  EXPECT_EQ(needed, expected_len);
  // One byte short is the tightest refusal: 31 for SHA-256, and the call must put 32 back.
  uint32_t small = needed - 1;
  EXPECT_EQ(VXS_Digest(ctx_, data.data(), static_cast<uint32_t>(data.size()), out, &small), VXSX_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(small, needed);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ProviderDigest, ::testing::ValuesIn(kDigests),
                         [](const auto &info) { return std::string(info.param.name); });

using ProviderDigestErrors = ProviderTest;

TEST_F(ProviderDigestErrors, Md2IsKnownButUnavailable) {
  const Bytes md2 = Hex("06 08 2A 86 48 86 F7 0D 02 02");
  unsigned char out[64];
  uint32_t len = sizeof out;
  EXPECT_EQ(sha1_hash_message(ctx_, md2.data(), 3, reinterpret_cast<const unsigned char *>("abc"), &len, out),
            VXSX_E_ALGORITHM_UNAVAILABLE);
}

TEST_F(ProviderDigestErrors, UnknownOrMissingIdentifiers) {
  const Bytes rsa = Hex("06 09 2A 86 48 86 F7 0D 01 01 01");  // not a digest
  // Tag 04 is an OCTET STRING, not the 06 of an object identifier, yet the answer is the same as
  // for a well-formed identifier that names no digest.
  const Bytes junk = Hex("04 02 00 00");
  VEXA_ALGORITHM alg{rsa.data(), nullptr, 0};
  EXPECT_EQ(VXS_DigestInit(ctx_, &alg), VXSX_E_UNKNOWN_ALGORITHM);
  alg.oid = junk.data();
  EXPECT_EQ(VXS_DigestInit(ctx_, &alg), VXSX_E_UNKNOWN_ALGORITHM);
  alg.oid = nullptr;
  EXPECT_EQ(VXS_DigestInit(ctx_, &alg), VXSX_E_BAD_ARGUMENT);
  // A failed Init leaves no operation behind.
  unsigned char out[64];
  uint32_t len = sizeof out;
  EXPECT_EQ(VXS_Digest(ctx_, out, 1, out, &len), VXSX_E_NO_OPERATION);
}

TEST_F(ProviderDigestErrors, EmptyMessage) {
  const Bytes sha256 = Hex("06 09 60 86 48 01 65 03 04 02 01");
  unsigned char out[32];
  uint32_t len = sizeof out;
  // A null pointer is valid when the length is 0. The buffer is exactly the 32 bytes SHA-256
  // needs, so an exact fit must be accepted too.
  ASSERT_EQ(sha1_hash_message(ctx_, sha256.data(), 0, nullptr, &len, out), 0);
  EXPECT_EQ(ToHex(out, len), ToHex(Hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")));
}

// Each digest is fetched on its first use in an opening. Threads that meet
// the same digest first at once all get it (and TSan sees the fetch ordered
// before every use); after a close and reopen the digests are fetched again.
TEST_F(ProviderDigestErrors, FirstUseFromManyThreadsAtOnce) {
  const Bytes data = ProviderFixture("data.bin");
  std::vector<std::string> expected;
  for (const DigestCase &c : kDigests) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int md_len = 0;
    ASSERT_EQ(EVP_Digest(data.data(), data.size(), md, &md_len, EVP_get_digestbyname(c.openssl_name), nullptr), 1);
    expected.push_back(ToHex(md, md_len));
  }
  const int32_t pid = static_cast<int32_t>(getpid());
  for (int round = 0; round < 3; ++round) {
    VXS_ShutdownAll();
    ASSERT_EQ(VXS_Init(&pid), 0);
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        VEXA_HANDLE ctx = VEXA_NO_HANDLE;
        if (VXS_CreateContext(0, &ctx) != 0) {
          ++wrong;
          return;
        }
        while (!go) std::this_thread::yield();
        // Each thread starts at another digest, so every first use races.
        for (std::size_t i = 0; i < std::size(kDigests); ++i) {
          const std::size_t k = (i + static_cast<std::size_t>(t)) % std::size(kDigests);
          const Bytes oid = Hex(kDigests[k].oid_hex);
          unsigned char out[EVP_MAX_MD_SIZE];
          uint32_t len = sizeof out;
          if (sha1_hash_message(ctx, oid.data(), static_cast<uint32_t>(data.size()), data.data(), &len, out) != 0 ||
              ToHex(out, len) != expected[k])
            ++wrong;
        }
        VXS_DestroyContext(ctx);
      });
    }
    go = true;
    for (auto &th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0) << "round " << round;
  }
}

}  // namespace
}  // namespace krynt::test
