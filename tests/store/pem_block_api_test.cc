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

// KRYNT_CachePemBlockInfo: the label and place of each block, also of the
// block that fails, and the END line that must be the block's own (the
// tool reads every PEM input this way, the key cache its files).
TEST(PemBlockApi, LabelsAndPlacesOfBlocks) {
  uint32_t cache = 0;
  ASSERT_EQ(KRYNT_CacheCreateContext(&cache), 0);
  const std::string good = "-----BEGIN CERTIFICATE-----\nAAEC\n-----END CERTIFICATE-----\n";
  const struct Case {
    const char *what;
    std::string text;
    int32_t rc;
    const char *label;   // as the record gives it
    uint32_t type;
    uint32_t block_offset;
    uint32_t block_length;
  } cases[] = {
      {"a plain block", "x\n" + good, 0, "CERTIFICATE", KRYN_PEM_CERTIFICATE, 2, 59},
      {"blanks and CR around the label", "  -----BEGIN X509 CRL----- \r\nAAEC\r\n-----END X509 CRL-----\r\n", 0,
       "X509 CRL", KRYN_PEM_CRL, 2, 57},
      {"another label", "-----BEGIN PUBLIC KEY-----\nAAEC\n-----END PUBLIC KEY-----\n", 0, "PUBLIC KEY", 0, 0, 57},
      {"a body that is not Base64", "-----BEGIN PUBLIC KEY-----\n*AEC\n-----END PUBLIC KEY-----\n" + good,
       KRYN_E_DECODE, "PUBLIC KEY", 0, 0, 57},
      {"no END line", "-----BEGIN CERTIFICATE-----\nAAEC\n", KRYN_E_NOT_FOUND, "CERTIFICATE", 1, 0, 0},
      {"the END of another label", "-----BEGIN CERTIFICATE-----\nAAEC\n-----END X509 CRL-----\n", KRYN_E_DECODE,
       "CERTIFICATE", 1, 0, 0},
      {"a BEGIN before the END", "-----BEGIN X509 CRL-----\nAAEC\n" + good, KRYN_E_DECODE, "X509 CRL",
       KRYN_PEM_CRL, 0, 0},
      {"no block", "text only\n", KRYN_E_NOT_FOUND, "", 0, 10, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes t = Text(c.text);
    KRYNT_PemBlockInfo info{};
    info.size = sizeof info;
    EXPECT_EQ(KRYNT_CachePemBlockInfo(cache, t.data(), static_cast<uint32_t>(t.size()), 0, &info), c.rc);
    EXPECT_EQ(std::string(c.text, info.labelOffset, info.labelLength), c.label);
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(info.blockOffset, c.block_offset);
    EXPECT_EQ(info.blockLength, c.block_length);
    if (c.rc == 0) {
      EXPECT_EQ(Bytes(info.der, info.der + info.derLength), Hex("000102"));
    } else {
      EXPECT_EQ(info.der, nullptr);
      EXPECT_EQ(info.derLength, 0u);
    }
    // The older call reads the same text the same way.
    uint32_t type = 0, length = 0;
    const unsigned char *der = nullptr;
    EXPECT_EQ(KRYNT_CachePemBlock(cache, t.data(), static_cast<uint32_t>(t.size()), 0, &type, &der, &length), c.rc);
  }
  // The record's size is checked.
  const Bytes t = Text(good);
  KRYNT_PemBlockInfo info{};
  info.size = sizeof info - 1;
  EXPECT_EQ(KRYNT_CachePemBlockInfo(cache, t.data(), static_cast<uint32_t>(t.size()), 0, &info),
            KRYN_E_BAD_PARAMETER);
  info.size = sizeof info;
  EXPECT_EQ(KRYNT_CachePemBlockInfo(cache, nullptr, 0, 0, &info), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_CachePemBlockInfo(cache, t.data(), static_cast<uint32_t>(t.size()), 0, nullptr),
            KRYN_E_BAD_PARAMETER);
  KRYNT_CacheFreeContext(cache);
}

}  // namespace
}  // namespace krynt::test
