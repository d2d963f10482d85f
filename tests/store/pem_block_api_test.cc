// KRYNT_CachePemBlock: the blocks of any PEM text through the key cache's
// reader, against the DER openssl wrote them from.
#include <gtest/gtest.h>

#include <string>

#include "krynt_cache.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

TEST(PemBlockApi, BlocksInTextOrderWithTheirTypes) {
  TempDir dir;
  const std::string cert = DataPath("revocation/ee.der"), crl = DataPath("revocation/ca.crl");
  ASSERT_EQ(krynt::test::Run("(echo 'text before'; openssl x509 -inform DER -in '" + cert + "'; echo between;"
                " openssl crl -inform DER -in '" + crl + "'; openssl req -new -newkey rsa:1024 -nodes -keyout /dev/null"
                " -subj /CN=r -outform PEM 2>/dev/null) > '" + dir.File("bundle.pem") + "'"),
            0);
  const Bytes text = ReadFile(dir.File("bundle.pem"));
  uint32_t cache = 0;
  ASSERT_EQ(KRYNT_CacheCreateContext(&cache), 0);
  uint32_t type = 0, length = 0;
  const unsigned char *der = nullptr;
  const auto block = [&](uint32_t index) {
    return KRYNT_CachePemBlock(cache, text.data(), static_cast<uint32_t>(text.size()), index, &type, &der, &length);
  };
  ASSERT_EQ(block(0), 0);
  EXPECT_EQ(type, KRYN_PEM_CERTIFICATE);
  EXPECT_EQ(Bytes(der, der + length), ReadFile(cert));
  ASSERT_EQ(block(1), 0);
  EXPECT_EQ(type, KRYN_PEM_CRL);
  EXPECT_EQ(Bytes(der, der + length), ReadFile(crl));
  ASSERT_EQ(block(2), 0);
  EXPECT_EQ(type, KRYN_PEM_REQUEST);
  EXPECT_EQ(block(3), KRYN_E_NOT_FOUND);
  // The cache's own elements are untouched.
  EXPECT_EQ(KRYNT_CacheElementInfo(cache, 0, &type, &der, &length, nullptr), KRYN_E_NOT_FOUND);

  // Strict: a body that is not clean Base64, a block without its END line.
  const struct {
    std::string text;
    int32_t rc;
  } bad[] = {
      {"-----BEGIN CERTIFICATE-----\nMII*AAAA\n-----END CERTIFICATE-----\n", KRYN_E_DECODE},
      {"-----BEGIN CERTIFICATE-----\nMIIBAAAA\n", KRYN_E_NOT_FOUND},
      {"no block at all\n", KRYN_E_NOT_FOUND},
  };
  for (const auto &c : bad) {
    SCOPED_TRACE(c.text);
    const Bytes t = Text(c.text);
    EXPECT_EQ(KRYNT_CachePemBlock(cache, t.data(), static_cast<uint32_t>(t.size()), 0, &type, &der, &length), c.rc);
  }
  // Another label is a block of type 0.
  const Bytes other = Text("-----BEGIN SOMETHING ELSE-----\nAAEC\n-----END SOMETHING ELSE-----\n");
  ASSERT_EQ(KRYNT_CachePemBlock(cache, other.data(), static_cast<uint32_t>(other.size()), 0, &type, &der, &length), 0);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(Bytes(der, der + length), Hex("000102"));
  EXPECT_EQ(KRYNT_CachePemBlock(cache, nullptr, 0, 0, &type, &der, &length), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_CachePemBlock(0, other.data(), 4, 0, &type, &der, &length), KRYN_E_BAD_HANDLE);
  KRYNT_CacheFreeContext(cache);
}

}  // namespace
}  // namespace krynt::test
