// KRYNT_EncodeKeyUsage: the bytes we write, and what OpenSSL reads from them.
#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <string>

#include "krynt_encode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace {

using krynt::test::ToHex;

struct Output {
  unsigned char *data = reinterpret_cast<unsigned char *>(1);  // must be overwritten
  uint32_t len = 12345;
  ~Output() {
    if (data != reinterpret_cast<unsigned char *>(1)) std::free(data);
  }
  std::string Hex() const { return ToHex(data, len); }
};

TEST(EncodeKeyUsage, Table) {
  struct Case {
    uint32_t usage;
    uint8_t critical;
    const char *der;
  } cases[] = {
      // digitalSignature + keyEncipherment, critical and not.
      {0xA000, 1, "30 0E 06 03 55 1D 0F 01 01 FF 04 04 03 02 05 A0"},
      {0xA000, 0, "30 0B 06 03 55 1D 0F 04 04 03 02 05 A0"},
      // keyCertSign, cRLSign, decipherOnly: 7 unused bits after the ninth.
      {0x0680, 0, "30 0C 06 03 55 1D 0F 04 05 03 03 07 06 80"},
      {0x0400, 0, "30 0B 06 03 55 1D 0F 04 04 03 02 02 04"},
      {0x8000, 0, "30 0B 06 03 55 1D 0F 04 04 03 02 07 80"},
      {0x0100, 0, "30 0B 06 03 55 1D 0F 04 04 03 02 00 01"},
      {0xFF80, 0x80, "30 0F 06 03 55 1D 0F 01 01 FF 04 05 03 03 07 FF 80"},
      {0x0080, 0, "30 0C 06 03 55 1D 0F 04 05 03 03 07 00 80"},
      // The other low bits and everything above 16 bits are ignored.
      {0x807F, 0, "30 0B 06 03 55 1D 0F 04 04 03 02 07 80"},
      {0x1A000, 0, "30 0B 06 03 55 1D 0F 04 04 03 02 05 A0"},
  };
  for (const Case &c : cases) {
    Output out;
    ASSERT_EQ(KRYNT_EncodeKeyUsage(c.usage, c.critical, &out.data, &out.len), 0) << std::hex << c.usage;
    EXPECT_EQ(out.Hex(), c.der) << std::hex << c.usage;
  }
}

TEST(EncodeKeyUsage, Refusals) {
  // No usage bit: nothing the BIT STRING could carry.
  for (uint32_t usage : {0x0000u, 0x007Fu, 0x10000u}) {
    Output out;
    EXPECT_EQ(KRYNT_EncodeKeyUsage(usage, 1, &out.data, &out.len), KRYN_E_BAD_ARGUMENT) << usage;
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.len, 0u);
  }
  Output out;
  EXPECT_EQ(KRYNT_EncodeKeyUsage(0xA000, 0, nullptr, &out.len), KRYN_E_BAD_ARGUMENT);
  EXPECT_EQ(KRYNT_EncodeKeyUsage(0xA000, 0, &out.data, nullptr), KRYN_E_BAD_ARGUMENT);
}

// Every combination of the nine usages, both criticalities: OpenSSL parses the
// Extension, finds the same bits and writes the same bytes back.
TEST(EncodeKeyUsage, OpenSslReadsEveryCombination) {
  for (uint32_t mask = 1; mask < 512; ++mask) {
    const uint32_t usage = ((mask & 0xFF) << 8) | ((mask & 0x100) ? 0x80 : 0);
    for (uint8_t critical : {0, 1}) {
      Output out;
      ASSERT_EQ(KRYNT_EncodeKeyUsage(usage, critical, &out.data, &out.len), 0);
      const unsigned char *p = out.data;
      X509_EXTENSION *ext = d2i_X509_EXTENSION(nullptr, &p, out.len);
      ASSERT_NE(ext, nullptr) << out.Hex();
      EXPECT_EQ(p, out.data + out.len);
      EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(ext)), NID_key_usage);
      EXPECT_EQ(X509_EXTENSION_get_critical(ext), critical);

      auto *bits = static_cast<ASN1_BIT_STRING *>(X509V3_EXT_d2i(ext));
      ASSERT_NE(bits, nullptr) << out.Hex();
      // OpenSSL's own DER for the same bits, trailing zero bits removed.
      ASN1_BIT_STRING *want = ASN1_BIT_STRING_new();
      for (int n = 0; n < 9; ++n) {
        // X.509 bit n is bit 7 - n of the first octet; the ninth is mask bit 8.
        const int expected = (mask >> (n < 8 ? 7 - n : 8)) & 1;
        EXPECT_EQ(ASN1_BIT_STRING_get_bit(bits, n), expected) << out.Hex() << " bit " << n;
        ASSERT_EQ(ASN1_BIT_STRING_set_bit(want, n, expected), 1);
      }
      unsigned char *want_der = nullptr;
      const int want_len = i2d_ASN1_BIT_STRING(want, &want_der);
      ASSERT_GT(want_len, 0);
      EXPECT_EQ(ToHex(out.data + out.len - want_len, want_len), ToHex(want_der, want_len));
      OPENSSL_free(want_der);
      ASN1_BIT_STRING_free(want);
      ASN1_BIT_STRING_free(bits);

      unsigned char *again = nullptr;
      const int again_len = i2d_X509_EXTENSION(ext, &again);
      EXPECT_EQ(ToHex(again, again_len), out.Hex());
      OPENSSL_free(again);
      X509_EXTENSION_free(ext);
    }
  }
}

}  // namespace
