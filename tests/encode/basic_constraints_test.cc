// KRYNT_EncodeBasicConstraints: the bytes we write, and what OpenSSL reads.
#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "krynt_encode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace {

using krynt::test::ToHex;

struct Output {
  unsigned char *data = nullptr;
  uint32_t len = 0;
  ~Output() { std::free(data); }
  std::string Hex() const { return ToHex(data, len); }
};

constexpr uint32_t kCa = KRYN_BC_CA;
constexpr uint32_t kCritical = KRYN_BC_CRITICAL;

TEST(EncodeBasicConstraints, Table) {
  struct Case {
    uint32_t flags;
    uint32_t present;
    std::optional<uint32_t> path_len;
    int32_t result;
    const char *der;
  } cases[] = {
      {kCa | kCritical, 0, {}, 0, "30 0F 06 03 55 1D 13 01 01 FF 04 05 30 03 01 01 FF"},
      {kCa, 0, {}, 0, "30 0C 06 03 55 1D 13 04 05 30 03 01 01 FF"},
      {kCa, 1, 0, 0, "30 0F 06 03 55 1D 13 04 08 30 06 01 01 FF 02 01 00"},
      {kCa, 1, 127, 0, "30 0F 06 03 55 1D 13 04 08 30 06 01 01 FF 02 01 7F"},
      {kCa, 1, 128, 0, "30 10 06 03 55 1D 13 04 09 30 07 01 01 FF 02 02 00 80"},
      {kCa, 1, 200, 0, "30 10 06 03 55 1D 13 04 09 30 07 01 01 FF 02 02 00 C8"},
      {kCa | kCritical, 7, 255, 0, "30 13 06 03 55 1D 13 01 01 FF 04 09 30 07 01 01 FF 02 02 00 FF"},
      {kCa, 1, 256, KRYN_E_BAD_ARGUMENT, ""},
      {kCa, 1, 0xFFFFFFFF, KRYN_E_BAD_ARGUMENT, ""},
      {kCa, 1, {}, KRYN_E_BAD_ARGUMENT, ""},  // said present, but no value to read
      {kCa, 0, 300, 0, "30 0C 06 03 55 1D 13 04 05 30 03 01 01 FF"},  // not present: not read
      // Not a CA: the empty SEQUENCE, whatever the path length fields hold.
      {0, 0, {}, 0, "30 09 06 03 55 1D 13 04 02 30 00"},
      {0, 1, 256, 0, "30 09 06 03 55 1D 13 04 02 30 00"},
      {0, 1, {}, 0, "30 09 06 03 55 1D 13 04 02 30 00"},
      {kCritical, 1, 5, 0, "30 0C 06 03 55 1D 13 01 01 FF 04 02 30 00"},
      // Other flag bits are ignored.
      {0xFFFFFEFDu, 1, 5, 0, "30 09 06 03 55 1D 13 04 02 30 00"},
      {0x1u | kCa, 0, {}, 0, "30 0C 06 03 55 1D 13 04 05 30 03 01 01 FF"},
  };
  for (const Case &c : cases) {
    uint32_t value = c.path_len.value_or(0);
    const KRYN_BasicConstraints bc{c.flags, c.present, c.path_len ? &value : nullptr};
    Output out;
    out.len = 999;
    EXPECT_EQ(KRYNT_EncodeBasicConstraints(&bc, &out.data, &out.len), c.result) << c.flags << " " << value;
    EXPECT_EQ(out.Hex(), c.der) << c.flags << " " << value;
    if (c.result != 0) {
      EXPECT_EQ(out.data, nullptr);
      EXPECT_EQ(out.len, 0u);
    }
  }
}

TEST(EncodeBasicConstraints, NullPointers) {
  const KRYN_BasicConstraints bc{kCa, 0, nullptr};
  Output out;
  EXPECT_EQ(KRYNT_EncodeBasicConstraints(nullptr, &out.data, &out.len), KRYN_E_BAD_ARGUMENT);
  EXPECT_EQ(KRYNT_EncodeBasicConstraints(&bc, nullptr, &out.len), KRYN_E_BAD_ARGUMENT);
  EXPECT_EQ(KRYNT_EncodeBasicConstraints(&bc, &out.data, nullptr), KRYN_E_BAD_ARGUMENT);
}

// OpenSSL parses what we write into the same cA, path length and
// criticality, and its own encoder writes the same bytes for them.
TEST(EncodeBasicConstraints, OpenSslReadsItBack) {
  const std::optional<uint32_t> path_lens[] = {{}, 0, 1, 2, 127, 128, 200, 254, 255};
  for (bool ca : {false, true}) {
    for (bool critical : {false, true}) {
      for (const std::optional<uint32_t> &path_len : path_lens) {
        uint32_t value = path_len.value_or(0);
        const KRYN_BasicConstraints bc{(ca ? kCa : 0) | (critical ? kCritical : 0), path_len ? 1u : 0u, &value};
        Output out;
        ASSERT_EQ(KRYNT_EncodeBasicConstraints(&bc, &out.data, &out.len), 0);

        const unsigned char *p = out.data;
        X509_EXTENSION *ext = d2i_X509_EXTENSION(nullptr, &p, out.len);
        ASSERT_NE(ext, nullptr) << out.Hex();
        EXPECT_EQ(p, out.data + out.len);
        EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(ext)), NID_basic_constraints);
        EXPECT_EQ(X509_EXTENSION_get_critical(ext), critical ? 1 : 0);
        auto *got = static_cast<BASIC_CONSTRAINTS *>(X509V3_EXT_d2i(ext));
        ASSERT_NE(got, nullptr) << out.Hex();
        EXPECT_EQ(got->ca != 0, ca) << out.Hex();
        if (ca && path_len) {
          ASSERT_NE(got->pathlen, nullptr) << out.Hex();
          EXPECT_EQ(ASN1_INTEGER_get(got->pathlen), static_cast<long>(*path_len));
        } else {
          EXPECT_EQ(got->pathlen, nullptr) << out.Hex();
        }

        // OpenSSL's DER of the same constraints is our extnValue.
        unsigned char *want = nullptr;
        const int want_len = i2d_BASIC_CONSTRAINTS(got, &want);
        const ASN1_OCTET_STRING *value_os = X509_EXTENSION_get_data(ext);
        EXPECT_EQ(ToHex(ASN1_STRING_get0_data(value_os), ASN1_STRING_length(value_os)), ToHex(want, want_len));
        OPENSSL_free(want);
        BASIC_CONSTRAINTS_free(got);
        X509_EXTENSION_free(ext);
      }
    }
  }
}

}  // namespace
