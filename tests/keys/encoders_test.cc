// The extension encoders of CERTIFICATE and PKI_EncodeValidityUTC: exact
// bytes for each case, constructed alternative-name choices, uncut text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/keys/certificate.h"
#include "krynt_certificate.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// Compares the DER that CERTIFICATE's extension encoders and PKI_EncodeValidityUTC write with
// fixed bytes, as hex, so that a failure shows where they differ. An encoder keeps its result
// inside the CERTIFICATE object, where a pointer getter and a size getter read it until a later
// call of the same encoder replaces or clears it; Got reads such a pair and turns null into an
// empty string. PKI_EncodeValidityUTC instead hands its caller a buffer to free.
std::string Got(const unsigned char *p, uint32_t n) { return p == nullptr ? "" : ToHex(p, n); }
std::string Want(const char *hex) { return ToHex(Hex(hex)); }

TEST(CertificateEncoders, KeyUsage) {
  struct Case {
    uint16_t usage;
    uint32_t flags;
    const char *extension;
  };
  // The upper byte of usage is the first BIT STRING octet, and 0x0080 starts a second. The octet
  // before them counts the unused low bits: 0x0600 gives 06, whose lowest set bit leaves one
  // unused, hence 03 02 01 06. The critical flag adds 01 01 FF, so the outer length grows from 0B
  // to 0E.
  const Case cases[] = {
      {0x8000, 0, "30 0B 06 03 55 1D 0F 04 04 03 02 07 80"},
      {0xA080, 0, "30 0C 06 03 55 1D 0F 04 05 03 03 07 A0 80"},
      {0x8000, KRYN_EXT_FLAG_CRITICAL, "30 0E 06 03 55 1D 0F 01 01 FF 04 04 03 02 07 80"},
      {0x0600, KRYN_EXT_FLAG_CRITICAL, "30 0E 06 03 55 1D 0F 01 01 FF 04 04 03 02 01 06"},
      {0x0100, 0, "30 0B 06 03 55 1D 0F 04 04 03 02 00 01"},
      {0x0080, 0, "30 0C 06 03 55 1D 0F 04 05 03 03 07 00 80"},
      // Only bit 0x2 of the flags means anything.
      {0x8000, 0x1, "30 0B 06 03 55 1D 0F 04 04 03 02 07 80"},
  };
  CERTIFICATE c;
  for (const Case &k : cases) {
    ASSERT_EQ(c.EncodeKeyUsage(k.usage, k.flags), 0) << k.usage;
    EXPECT_EQ(Got(c.EncodedKeyUsageExtension(), c.EncodedKeyUsageExtensionSize()), Want(k.extension)) << k.usage;
  }
  // No usage bit: refused, and the earlier result is gone.
  EXPECT_EQ(c.EncodeKeyUsage(0x007F, 0), KRYN_E_NOT_SUPPORTED);
  // One object served the whole table, so the bytes of its last row would still show here if the
  // refusal left them.
  EXPECT_EQ(c.EncodedKeyUsageExtension(), nullptr);
  EXPECT_EQ(c.EncodedKeyUsageExtensionSize(), 0u);
}

TEST(CertificateEncoders, ExtendedKeyUsage) {
  CERTIFICATE c;
  // 0x6 is bits 1 and 2, serverAuth and clientAuth. Two OIDs of 10 bytes give 30 14, the OCTET
  // STRING around them is 04 16, and with 5 bytes for the extension's own OID the total is 29, or
  // 1D.
  ASSERT_EQ(c.EncodeExtendedKeyUsage(0x6, 0), 0);
  EXPECT_EQ(Got(c.EncodedExtendedKeyUsageExtension(), c.EncodedExtendedKeyUsageExtensionSize()),
            Want("30 1D 06 03 55 1D 25 04 16 30 14 06 08 2B 06 01 05 05 07 03 01 06 08 2B 06 01 05 05 07 03 02"));
  // Every usage, in the fixed order, critical.
  ASSERT_EQ(c.EncodeExtendedKeyUsage(0x7F, KRYN_EXT_FLAG_CRITICAL), 0);
  const std::string all = Got(c.EncodedExtendedKeyUsageExtension(), c.EncodedExtendedKeyUsageExtensionSize());
  EXPECT_EQ(all, Want("30 4E 06 03 55 1D 25 01 01 FF 04 44 30 42 06 04 55 1D 25 00"
                      " 06 08 2B 06 01 05 05 07 03 01 06 08 2B 06 01 05 05 07 03 02"
                      " 06 08 2B 06 01 05 05 07 03 03 06 08 2B 06 01 05 05 07 03 04"
                      " 06 08 2B 06 01 05 05 07 03 08 06 08 2B 06 01 05 05 07 03 09"));
  EXPECT_EQ(c.EncodeExtendedKeyUsage(0, 0), KRYN_E_NOT_SUPPORTED);
  EXPECT_EQ(c.EncodeExtendedKeyUsage(0x80, 0), KRYN_E_NOT_SUPPORTED);
  EXPECT_EQ(c.EncodedExtendedKeyUsageExtension(), nullptr);
}

TEST(CertificateEncoders, BasicConstraints) {
  struct Case {
    uint32_t ca, path, flags;
    const char *extension;
  };
  // cA is DEFAULT FALSE, so DER leaves it out when false and the second row has just the path
  // length. INTEGER is signed, so 200 needs a leading zero, 02 02 00 C8, while 70000 is 01 11 70
  // and needs none.
  const Case cases[] = {
      {255, KRYN_BC_NO_PATH_LENGTH, 0, "30 0C 06 03 55 1D 13 04 05 30 03 01 01 FF"},
      {0, 0, 0, "30 0C 06 03 55 1D 13 04 05 30 03 02 01 00"},
      {255, 0, KRYN_EXT_FLAG_CRITICAL, "30 12 06 03 55 1D 13 01 01 FF 04 08 30 06 01 01 FF 02 01 00"},
      {255, 200, 0, "30 10 06 03 55 1D 13 04 09 30 07 01 01 FF 02 02 00 C8"},
      {255, 70000, 0, "30 11 06 03 55 1D 13 04 0A 30 08 01 01 FF 02 03 01 11 70"},
      // Only 255 asserts cA.
      {1, KRYN_BC_NO_PATH_LENGTH, 0, "30 09 06 03 55 1D 13 04 02 30 00"},
      {0xFF00, KRYN_BC_NO_PATH_LENGTH, KRYN_EXT_FLAG_CRITICAL, "30 0C 06 03 55 1D 13 01 01 FF 04 02 30 00"},
  };
  CERTIFICATE c;
  for (const Case &k : cases) {
    ASSERT_EQ(c.EncodeBasicConstraints(k.ca, k.path, k.flags), 0) << k.extension;
    EXPECT_EQ(Got(c.EncodedBasicConstraintsExtension(), c.EncodedBasicConstraintsExtensionSize()), Want(k.extension));
  }
}

struct AltCase {
  const char *name;
  uint16_t type;
  std::vector<unicode> text;  // for the text types and directoryName
  Bytes bytes;                // for the others
  const char *element;        // the GeneralName written
};

TEST(CertificateEncoders, SubjectAltNamesEveryType) {
  const Bytes other = Hex("06 03 2A 03 04 A0 05 0C 03 61 62 63");  // type-id, [0] { UTF8String "abc" }
  const Bytes x400 = Hex("30 00");
  const Bytes edi = Hex("A1 05 0C 03 65 64 69");  // partyName [1] "edi"
  // The tag is 0x80 plus the type, with 0x20 added for types 0, 3, 4 and 5, whose content is
  // itself DER: type 5 gives A5. A directoryName is built from text into a complete Name, so 30 0C
  // follows its tag, whereas bytes go behind the tag as given.
  const std::vector<AltCase> cases = {
      {"otherName is constructed", 0, {}, other, "A0 0C 06 03 2A 03 04 A0 05 0C 03 61 62 63"},
      {"rfc822Name", 1, Uni("a@example.test"), {}, "81 0E 61 40 65 78 61 6D 70 6C 65 2E 74 65 73 74"},
      {"dNSName", 2, Uni("example.test"), {}, "82 0C 65 78 61 6D 70 6C 65 2E 74 65 73 74"},
      {"x400Address is constructed", 3, {}, x400, "A3 02 30 00"},
      {"directoryName", 4, Uni(".CN=x"), {}, "A4 0E 30 0C 31 0A 30 08 06 03 55 04 03 0C 01 78"},
      {"ediPartyName is constructed", 5, {}, edi, "A5 07 A1 05 0C 03 65 64 69"},
      {"URI", 6, Uni("http://e.test/"), {}, "86 0E 68 74 74 70 3A 2F 2F 65 2E 74 65 73 74 2F"},
      {"iPAddress v4", 7, {}, Hex("7F 00 00 01"), "87 04 7F 00 00 01"},
      {"iPAddress v6", 7, {}, Hex("00000000000000000000000000000001"), "87 10 00000000000000000000000000000001"},
      {"registeredID", 8, {}, Hex("2A 03 04"), "88 03 2A 03 04"},
  };
  std::vector<KRYN_ExtAltName> entries;
  std::string all;
  for (const AltCase &c : cases) {
    KRYN_ExtAltName e{};
    e.type = c.type;
    if (!c.text.empty()) {
      e.value = const_cast<unicode *>(c.text.data());
      // The vector's size counts the terminating zero, the length does not: "example.test" gives
      // 12, the 0C in its element.
      e.length = static_cast<uint16_t>(c.text.size() - 1);
    } else {
      e.value = const_cast<unsigned char *>(c.bytes.data());
      e.length = static_cast<uint16_t>(c.bytes.size());
    }
    entries.push_back(e);
    all += Want(c.element);

    // Each type alone.
    KRYN_ExtAltNames one{0, 1, &entries.back()};
    // `one` points into the vector, whose storage the next push_back may move, so it is used
    // within this pass alone.
    CERTIFICATE c1;
    ASSERT_EQ(c1.EncodeSubjectAltNames(&one, 0), 0) << c.name;
    const Bytes seq = Tlv(0x30, Hex(c.element));
    EXPECT_EQ(Got(c1.EncodedSubjectAltNamesExtension(), c1.EncodedSubjectAltNamesExtensionSize()),
              ToHex(Seq({Hex("06 03 55 1D 11"), Tlv(0x04, seq)})))
        << c.name;
  }
  // All of them in order, critical.
  KRYN_ExtAltNames names{0, static_cast<uint16_t>(entries.size()), entries.data()};
  CERTIFICATE c;
  ASSERT_EQ(c.EncodeSubjectAltNames(&names, KRYN_EXT_FLAG_CRITICAL), 0);
  // The ten elements take 118 bytes, so the SEQUENCE and the OCTET STRING still have one-byte
  // lengths, 76 and 78. The outer SEQUENCE holds 8 + 122 = 130 bytes and needs the long form, 81
  // 82.
  const Bytes seq = Tlv(0x30, Hex(all));
  EXPECT_EQ(Got(c.EncodedSubjectAltNamesExtension(), c.EncodedSubjectAltNamesExtensionSize()),
            ToHex(Seq({Hex("06 03 55 1D 11 01 01 FF"), Tlv(0x04, seq)})));
}

TEST(CertificateEncoders, SubjectAltNamesRefusals) {
  std::vector<unicode> long_text(3000, 'a');
  long_text.push_back(0);
  const std::vector<unicode> accented = Uni("caf\xC3\xA9.example");
  const std::vector<unicode> bad_dn = Uni("no dot");
  const unsigned char ip5[5] = {1, 2, 3, 4, 5};
  struct Case {
    const char *name;
    KRYN_ExtAltName entry;
    int32_t rc;
  };
  // Entries are type, length, value. The second row has 12 characters, one of them U+00E9, above
  // the 7F limit of an IA5String. An address has 4 or 16 octets, and the directory name lacks the
  // leading dot of ".CN=x". An rc of -1 accepts any negative code.
  const Case cases[] = {
      {"tag above 8", {9, 1, const_cast<unsigned char *>(ip5)}, KRYN_E_NOT_SUPPORTED},
      {"text outside ASCII cannot be an IA5String", {2, 12, const_cast<unicode *>(accented.data())}, KRYN_E_ENCODE},
      {"null text", {1, 0, nullptr}, KRYN_E_BAD_PARAMETER},
      {"null bytes", {8, 3, nullptr}, KRYN_E_BAD_PARAMETER},
      {"five-octet address", {7, 5, const_cast<unsigned char *>(ip5)}, KRYN_E_BAD_PARAMETER},
      {"malformed directory name", {4, 6, const_cast<unicode *>(bad_dn.data())}, -1},
  };
  for (const Case &c : cases) {
    KRYN_ExtAltNames names{0, 1, const_cast<KRYN_ExtAltName *>(&c.entry)};
    CERTIFICATE cert;
    const int32_t rc = cert.EncodeSubjectAltNames(&names, 0);
    if (c.rc == -1) EXPECT_LT(rc, 0) << c.name;
    else EXPECT_EQ(rc, c.rc) << c.name;
    EXPECT_EQ(cert.EncodedSubjectAltNamesExtension(), nullptr) << c.name;
  }
  CERTIFICATE cert;
  EXPECT_EQ(cert.EncodeSubjectAltNames(nullptr, 0), KRYN_E_BAD_PARAMETER);
  KRYN_ExtAltNames empty{0, 0, nullptr};
  EXPECT_EQ(cert.EncodeSubjectAltNames(&empty, 0), KRYN_E_BAD_PARAMETER);

  // A long text is written whole, never cut.
  KRYN_ExtAltName e{6, 3000, long_text.data()};
  KRYN_ExtAltNames one{0, 1, &e};
  // The object that just refused two calls must still encode. ASSERT keeps a null result out of
  // the pointer arithmetic below. 3000 is 0BB8, so the name starts 86 82 0B B8, and the layers
  // around it hold 3004, 3008 and 3017 bytes.
  ASSERT_EQ(cert.EncodeSubjectAltNames(&one, 0), 0);
  const Bytes got(cert.EncodedSubjectAltNamesExtension(),
                  cert.EncodedSubjectAltNamesExtension() + cert.EncodedSubjectAltNamesExtensionSize());
  EXPECT_EQ(got, Seq({Hex("06 03 55 1D 11"), Tlv(0x04, Tlv(0x30, Tlv(0x86, Bytes(3000, 'a'))))}));
}

TEST(CertificateEncoders, ValidityUtc) {
  unsigned char *buf = nullptr;
  uint32_t len = 0;
  ASSERT_EQ(PKI_EncodeValidityUTC(1124108520, 1124108520 + 86400, &buf, &len), 0);
  EXPECT_EQ(Got(buf, len), ToHex(Seq({Tlv(0x17, Bytes{'0', '5', '0', '8', '1', '5', '1', '2', '2', '2', '0', '0', 'Z'}),
                                      Tlv(0x17, Bytes{'0', '5', '0', '8', '1', '6', '1', '2', '2', '2', '0', '0', 'Z'})})));
  std::free(buf);

  struct Case {
    const char *name;
    int64_t before, after;
    int32_t rc;
  };
  // A UTCTime has two year digits, read as 1950 to 2049. -700000000 falls in 1947, and 2524608000
  // is the first second of 2050. -86400 is 31 December 1969, so a negative time is no error in
  // itself.
  const Case cases[] = {
      {"before 1950", -700000000, 0, KRYN_E_TIME_CONVERSION},
      {"2050 and later", 0, 2524608000, KRYN_E_TIME_CONVERSION},
      {"2049 is the last UTCTime year", 0, 2524607999, 0},
      {"before 1970", -86400, 0, 0},
  };
  for (const Case &c : cases) {
    // Neither null nor zero, so that a failing call has to clear both outputs to pass.
    buf = reinterpret_cast<unsigned char *>(1);
    len = 1;
    EXPECT_EQ(PKI_EncodeValidityUTC(c.before, c.after, &buf, &len), c.rc) << c.name;
    if (c.rc != 0) {
      EXPECT_EQ(buf, nullptr) << c.name;
      EXPECT_EQ(len, 0u) << c.name;
    } else {
      EXPECT_EQ(len, 32u) << c.name;
      std::free(buf);
    }
  }
  EXPECT_EQ(PKI_EncodeValidityUTC(0, 0, nullptr, &len), KRYN_E_BAD_ARGUMENT);
  EXPECT_EQ(PKI_EncodeValidityUTC(0, 0, &buf, nullptr), KRYN_E_BAD_ARGUMENT);
}

}  // namespace
}  // namespace krynt::test
