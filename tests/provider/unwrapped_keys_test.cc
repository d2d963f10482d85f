// Unwrapped keys kept inside the provider for the next unwrap of the same
// blob: a kept key is found only by the blob's exact bytes, every object
// made from it signs as the original, and the keys kept are bounded and go
// with the opening.
#include "krynt_errors.h"
#include "provider/provider_fixture.h"
#include "provider/signing.h"

namespace krynt::test {
namespace {

class UnwrappedKeys : public ProviderTest {
 protected:
  void TearDown() override {
    VXSX_SetUnwrappedKeyCacheLimit(VXSX_UNWRAPPED_KEY_CACHE_DEFAULT_ENTRIES);
    ProviderTest::TearDown();
  }

  VEXA_HANDLE Unwrap(const Bytes &blob, int32_t *out_rc) {
    VEXA_HANDLE key = VEXA_NO_HANDLE;
    *out_rc = VXS_UnwrapKey(ctx_, StorageKey(), blob.data(), static_cast<uint32_t>(blob.size()), &key);
    return key;
  }

  // The key's PKCS#1 v1.5 SHA-256 signature of the fixture data.
  Bytes SignFixture(VEXA_HANDLE key) {
    const Bytes data = ProviderFixture("data.bin");
    unsigned char sig[512];
    uint32_t len = sizeof sig;
    if (signObject(ctx_, KRYN_SIG_ALG_SHA256_RSA, key, data.data(), static_cast<uint32_t>(data.size()), sig, &len) !=
        0)
      return {};
    return Bytes(sig, sig + len);
  }
};

TEST_F(UnwrappedKeys, TheSameBlobGivesNewObjectsThatSignAsTheOriginal) {
  int32_t rc = 0;
  const Bytes blob = Wrap(FixtureKey(), &rc);
  ASSERT_EQ(rc, 0);
  const Bytes expected = ProviderFixture("data.sig.sha256");  // made by openssl dgst
  const VEXA_HANDLE first = Unwrap(blob, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(VXSX_UnwrappedKeyCacheCount(), 1u);
  const VEXA_HANDLE second = Unwrap(blob, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(VXSX_UnwrappedKeyCacheCount(), 1u);
  EXPECT_EQ(SignFixture(first), expected);
  EXPECT_EQ(SignFixture(second), expected);
  // An object destroyed does not take the kept key with it.
  ASSERT_EQ(VXS_DestroyObject(ctx_, first), 0);
  EXPECT_EQ(SignFixture(second), expected);
  const VEXA_HANDLE third = Unwrap(blob, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(SignFixture(third), expected);
  EXPECT_EQ(ReadNumberAttr(ctx_, third, VEXA_ATTR_CLASS), VEXA_CLASS_PRIVATE_KEY);
  // The key inside never leaves as an attribute.
  int32_t read = 0;
  ReadBytesAttr(ctx_, third, VEXA_ATTR_VALUE, &read);
  EXPECT_EQ(read, VXSX_E_SENSITIVE);
}

// Once a blob is kept, every altered copy of it is still refused: the key is
// found by the whole blob, tag included, never by a part of it.
TEST_F(UnwrappedKeys, AlteredCopiesOfAKeptBlobAreStillRefused) {
  int32_t rc = 0;
  const Bytes blob = Wrap(FixtureKey(), &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_NE(Unwrap(blob, &rc), VEXA_NO_HANDLE);
  ASSERT_EQ(rc, 0);
  for (std::size_t i = 0; i < blob.size(); ++i) {
    Bytes bad = blob;
    bad[i] ^= 0x01;
    EXPECT_EQ(Unwrap(bad, &rc), VEXA_NO_HANDLE) << "octet " << i;
    const int32_t expected = (i >= 12 && i < 20) ? VXSX_E_WRAPPED_KEY_FOREIGN : VXSX_E_WRAPPED_KEY_INVALID;
    ASSERT_EQ(rc, expected) << "octet " << i;
  }
  const Bytes cut(blob.begin(), blob.end() - 1);
  Unwrap(cut, &rc);
  EXPECT_EQ(rc, VXSX_E_WRAPPED_KEY_INVALID);
  EXPECT_EQ(VXSX_UnwrappedKeyCacheCount(), 1u);
}

TEST_F(UnwrappedKeys, KeptKeysAreBoundedAndGoWithTheOpening) {
  constexpr uint32_t kBound = 4;
  ASSERT_EQ(VXSX_SetUnwrappedKeyCacheLimit(kBound), 0);
  const VEXA_HANDLE key = FixtureKey();
  const Bytes expected = ProviderFixture("data.sig.sha256");
  // Each wrap has a fresh initialisation vector: distinct blobs of one key.
  std::vector<Bytes> blobs;
  int32_t rc = 0;
  for (int i = 0; i < 12; ++i) {
    blobs.push_back(Wrap(key, &rc));
    ASSERT_EQ(rc, 0);
  }
  std::vector<VEXA_HANDLE> made;
  for (int round = 0; round < 2; ++round) {
    for (const Bytes &b : blobs) {
      made.push_back(Unwrap(b, &rc));
      ASSERT_EQ(rc, 0);
      EXPECT_LE(VXSX_UnwrappedKeyCacheCount(), kBound);
    }
  }
  // Objects made from keys evicted since still sign.
  for (const VEXA_HANDLE h : {made.front(), made[5], made.back()}) EXPECT_EQ(SignFixture(h), expected);
  ASSERT_EQ(VXSX_SetUnwrappedKeyCacheLimit(0), 0);
  const VEXA_HANDLE unkept = Unwrap(Wrap(key, &rc), &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(SignFixture(unkept), expected);

  VXS_ShutdownAll();
  EXPECT_EQ(VXSX_UnwrappedKeyCacheCount(), 0u);
  ASSERT_EQ(VXS_InitIfClosed(), 0);
  EXPECT_EQ(VXSX_UnwrappedKeyCacheCount(), 0u);
}

}  // namespace
}  // namespace krynt::test
