// The name decoder: DER Name to typed-name text, its capacity rules, its
// working limits and malformed input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/names/decoder.h"
#include "core/names/names.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

Bytes Str(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes X520(unsigned char arc) { return Bytes{0x06, 0x03, 0x55, 0x04, arc}; }
Bytes Atv(const Bytes &oid, const Bytes &value) { return Tlv(0x30, Cat({oid, value})); }
Bytes Rdn(const Bytes &atv) { return Tlv(0x31, atv); }

struct Decoded {
  int32_t rc;
  std::string text;
};

Decoded Decode(const Bytes &der, std::size_t capacity = KRYN_DN_TEXT_UNITS, uint32_t *flags = nullptr) {
  std::vector<unicode> out(capacity + 1, 0xEEEE);
  Decoded d{PKI_DecodeCertNames(der.data(), der.size(), out.data(), capacity, flags), ""};
  EXPECT_EQ(out[capacity], 0xEEEE) << "write past the capacity";
  if (d.rc == 0) d.text = Utf8(out.data());
  return d;
}

TEST(NamesDecode, EdgeCases) {
  const Bytes cn = Atv(X520(3), Tlv(0x13, Str("x")));
  const Bytes o = Atv(X520(10), Tlv(0x13, Str("y")));
  struct Row {
    const char *what;
    Bytes der;
    int32_t rc;
    const char *text;
  } rows[] = {
      {"C=US", Hex("30 0D 31 0B 30 09 06 03 55 04 06 13 02 55 53"), 0, "C=US"},
      {"empty name", Hex("30 00"), 0, ""},
      {"order kept",
       Tlv(0x30, Cat({Rdn(Atv(X520(3), Tlv(0x13, Str("Jane Doe")))), Rdn(Atv(X520(11), Tlv(0x13, Str("Sales")))),
                      Rdn(Atv(X520(10), Tlv(0x13, Str("Example")))), Rdn(Atv(X520(6), Tlv(0x13, Str("US"))))})),
       0, "CN=Jane Doe.OU=Sales.O=Example.C=US"},
      {"two attributes in one SET", Tlv(0x30, Tlv(0x31, Cat({cn, o}))), 0, "CN=x.O=y"},
      {"two SETs", Tlv(0x30, Cat({Rdn(cn), Rdn(o)})), 0, "CN=x.O=y"},
      {"S= for 2.5.4.8", Tlv(0x30, Rdn(Atv(X520(8), Tlv(0x13, Str("v"))))), 0, "S=v"},
      {"E= for e-mail", Tlv(0x30, Rdn(Atv(Hex("06 09 2A 86 48 86 F7 0D 01 09 01"), Tlv(0x16, Str("a@b"))))), 0,
       "E=a@b"},
      {"name=", Tlv(0x30, Rdn(Atv(X520(41), Tlv(0x13, Str("x"))))), 0, "name=x"},
      {"DC=", Tlv(0x30, Rdn(Atv(Hex("06 0A 09 92 26 89 93 F2 2C 64 01 19"), Tlv(0x16, Str("com"))))), 0, "DC=com"},
      {"unknown identifier", Tlv(0x30, Rdn(Atv(X520(99), Tlv(0x13, Str("x"))))), 0, "OID{2 5 4 99}=x"},
      {"BMPString", Tlv(0x30, Rdn(Atv(X520(3), Hex("1E 04 00 4A 00 F6")))), 0, "CN=J\xC3\xB6"},
      {"T61String ISO 8859-1", Tlv(0x30, Rdn(Atv(X520(3), Hex("14 02 4A F6")))), 0, "CN=J\xC3\xB6"},
      {"BMPString odd last byte", Tlv(0x30, Rdn(Atv(X520(3), Hex("1E 03 00 4A 00")))), KRYN_E_DECODE, nullptr},
      {"UTF8String", Tlv(0x30, Rdn(Atv(X520(3), Hex("0C 05 63 61 66 C3 A9")))), 0, "CN=caf\xC3\xA9"},
      {"BIT STRING without its unused-bit octet", Tlv(0x30, Rdn(Atv(X520(45), Hex("03 03 00 41 42")))), 0,
       "x500UniqueIdentifier=AB"},
      {"context tag is no PrintableString", Tlv(0x30, Rdn(Atv(X520(3), Hex("93 01 41")))), KRYN_E_DECODE, nullptr},
      {"empty value", Tlv(0x30, Rdn(Atv(X520(3), Hex("13 00")))), 0, "CN="},
      {".O= inside a value is not escaped", Tlv(0x30, Rdn(Atv(X520(3), Tlv(0x13, Str("a.O=b"))))), 0, "CN=a.O=b"},
      {"UniversalString", Tlv(0x30, Rdn(Atv(X520(3), Hex("1C 04 00 00 00 78")))), 0, "CN=x"},
      {"UniversalString beyond the BMP", Tlv(0x30, Rdn(Atv(X520(3), Hex("1C 08 00 02 0B B7 00 00 00 41")))), 0,
       "CN=\xF0\xA0\xAE\xB7" "A"},
      {"UniversalString of a surrogate", Tlv(0x30, Rdn(Atv(X520(3), Hex("1C 04 00 00 D8 3D")))), KRYN_E_DECODE,
       nullptr},
      {"UniversalString above U+10FFFF", Tlv(0x30, Rdn(Atv(X520(3), Hex("1C 04 00 11 00 00")))), KRYN_E_DECODE,
       nullptr},
      {"UniversalString of three octets", Tlv(0x30, Rdn(Atv(X520(3), Hex("1C 03 00 00 78")))), KRYN_E_DECODE,
       nullptr},
      {"tag 29", Tlv(0x30, Rdn(Atv(X520(3), Hex("1D 01 78")))), KRYN_E_DECODE, nullptr},
      {"multi-octet tag", Tlv(0x30, Rdn(Atv(X520(3), Hex("1F 22 01 78")))), KRYN_E_DECODE, nullptr},
      {"empty SET", Hex("30 02 31 00"), KRYN_E_DECODE, nullptr},
      {"empty attribute", Hex("30 04 31 02 30 00"), KRYN_E_DECODE, nullptr},
      {"attribute without value", Tlv(0x30, Rdn(Tlv(0x30, X520(3)))), KRYN_E_DECODE, nullptr},
      {"attribute not a SEQUENCE", Tlv(0x30, Rdn(Tlv(0x31, Cat({X520(3), Tlv(0x13, Str("x"))})))), KRYN_E_DECODE,
       nullptr},
      {"type not an OID", Tlv(0x30, Rdn(Atv(Hex("04 03 55 04 03"), Tlv(0x13, Str("x"))))), KRYN_E_DECODE, nullptr},
      {"OID too long to print", Tlv(0x30, Rdn(Atv(Tlv(0x06, Bytes(16, 0x2A)), Tlv(0x13, Str("x"))))),
       KRYN_E_DECODE, nullptr},
      {"truncated", Hex("30 0D 31 0B 30 09 06 03 55 04 06 13 02 55"), KRYN_E_DECODE, nullptr},
      {"SET overruns the name", Hex("30 04 31 05 30 03 06 01"), KRYN_E_DECODE, nullptr},
      {"garbage after the SETs", Hex("30 0F 31 0B 30 09 06 03 55 04 06 13 02 55 53 05 05"), KRYN_E_DECODE,
       nullptr},
      {"invalid UTF-8", Tlv(0x30, Rdn(Atv(X520(3), Hex("0C 02 C0 80")))), KRYN_E_DECODE, nullptr},
      {"four-byte UTF-8", Tlv(0x30, Rdn(Atv(X520(3), Hex("0C 04 F0 9F 98 80")))), 0, "CN=\xF0\x9F\x98\x80"},
      {"four-byte UTF-8, overlong", Tlv(0x30, Rdn(Atv(X520(3), Hex("0C 04 F0 8F BF BF")))), KRYN_E_DECODE, nullptr},
      {"four-byte UTF-8 above U+10FFFF", Tlv(0x30, Rdn(Atv(X520(3), Hex("0C 04 F4 90 80 80")))), KRYN_E_DECODE,
       nullptr},
      {"five-byte UTF-8", Tlv(0x30, Rdn(Atv(X520(3), Hex("0C 05 F8 88 80 80 80")))), KRYN_E_DECODE, nullptr},
      {"four-byte UTF-8 cut short", Tlv(0x30, Rdn(Atv(X520(3), Hex("0C 03 F0 9F 98")))), KRYN_E_DECODE, nullptr},
      {"UTF-8 of a high surrogate", Tlv(0x30, Rdn(Atv(X520(3), Hex("0C 04 61 ED A0 80")))), KRYN_E_DECODE, nullptr},
      {"UTF-8 of a low surrogate", Tlv(0x30, Rdn(Atv(X520(3), Hex("0C 03 ED BF BF")))), KRYN_E_DECODE, nullptr},
      {"UTF-8 of a surrogate pair", Tlv(0x30, Rdn(Atv(X520(3), Hex("0C 06 ED A0 BD ED B8 80")))), KRYN_E_DECODE,
       nullptr},
      {"UTF-8 just below the surrogates", Tlv(0x30, Rdn(Atv(X520(3), Hex("0C 03 ED 9F BF")))), 0, "CN=\xED\x9F\xBF"},
      {"UTF-8 just above the surrogates", Tlv(0x30, Rdn(Atv(X520(3), Hex("0C 03 EE 80 80")))), 0, "CN=\xEE\x80\x80"},
      {"BMPString of one octet", Tlv(0x30, Rdn(Atv(X520(3), Hex("1E 01 41")))), KRYN_E_DECODE, nullptr},
      {"BMPString of two units", Tlv(0x30, Rdn(Atv(X520(3), Hex("1E 04 00 4A 00 4B")))), 0, "CN=JK"},
      {"BMPString with a pair", Tlv(0x30, Rdn(Atv(X520(3), Hex("1E 04 D8 3D DE 00")))), 0, "CN=\xF0\x9F\x98\x80"},
      {"BMPString with a high surrogate alone", Tlv(0x30, Rdn(Atv(X520(3), Hex("1E 04 D8 3D 00 41")))),
       KRYN_E_DECODE, nullptr},
      {"BMPString ending in a high surrogate", Tlv(0x30, Rdn(Atv(X520(3), Hex("1E 04 00 41 D8 3D")))),
       KRYN_E_DECODE, nullptr},
      {"BMPString with a low surrogate first", Tlv(0x30, Rdn(Atv(X520(3), Hex("1E 04 DE 00 D8 3D")))),
       KRYN_E_DECODE, nullptr},
      {"context tag [12] is no UTF8String", Tlv(0x30, Rdn(Atv(X520(3), Hex("8C 01 41")))), KRYN_E_DECODE, nullptr},
      {"application tag", Tlv(0x30, Rdn(Atv(X520(3), Hex("4C 01 41")))), KRYN_E_DECODE, nullptr},
      {"constructed [12] around a UTF8String", Tlv(0x30, Rdn(Atv(X520(3), Hex("AC 03 0C 01 41")))), KRYN_E_DECODE,
       nullptr},
      {"constructed UTF8String", Tlv(0x30, Rdn(Atv(X520(3), Hex("2C 03 0C 01 41")))), KRYN_E_DECODE, nullptr},
      {"attribute of three elements", Hex("30 0F 31 0D 30 0B 06 03 55 04 03 13 01 41 13 01 42"), KRYN_E_DECODE,
       nullptr},
      {"RDN a SEQUENCE instead of a SET", Hex("30 0C 30 0A 30 08 06 03 55 04 03 13 01 41"), KRYN_E_DECODE, nullptr},
      {"RDN a [1]", Hex("30 0C A1 0A 30 08 06 03 55 04 03 13 01 41"), KRYN_E_DECODE, nullptr},
      {"Name a SET", Hex("31 0C 31 0A 30 08 06 03 55 04 03 13 01 41"), KRYN_E_DECODE, nullptr},
      {"length octets too long", Hex("30 85 01 00 00 00 00"), KRYN_E_DECODE, nullptr},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    const Decoded d = Decode(row.der);
    EXPECT_EQ(d.rc, row.rc);
    if (row.rc == 0) {
      EXPECT_EQ(d.text, row.text);
    }
  }
}

TEST(NamesDecode, Utf8FlagIsSetOnlyByUtf8Values) {
  uint32_t flags = 0x5;
  ASSERT_EQ(Decode(Tlv(0x30, Rdn(Atv(X520(3), Hex("0C 01 61")))), KRYN_DN_TEXT_UNITS, &flags).rc, 0);
  EXPECT_EQ(flags, 0x105u);
  flags = 0x5;
  ASSERT_EQ(Decode(Tlv(0x30, Rdn(Atv(X520(3), Hex("13 01 61")))), KRYN_DN_TEXT_UNITS, &flags).rc, 0);
  EXPECT_EQ(flags, 0x5u);
  // A null flags word is allowed.
  EXPECT_EQ(Decode(Tlv(0x30, Rdn(Atv(X520(3), Hex("0C 01 61"))))).rc, 0);
}

TEST(NamesDecode, CapacityRules) {
  const Bytes c_us = Hex("30 0D 31 0B 30 09 06 03 55 04 06 13 02 55 53");
  EXPECT_EQ(Decode(c_us, 10).rc, 0);
  EXPECT_EQ(Decode(c_us, 10).text, "C=US");
  // Token "C=": 2*2+2 = 6 <= 8, value 2 <= 6, then 4 left: > 3 holds.
  EXPECT_EQ(Decode(c_us, 8).rc, 0);
  // With 7: 7-2-2 = 3 left for the dot, which must be more than 3.
  EXPECT_EQ(Decode(c_us, 7).rc, KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(Decode(c_us, 5).rc, KRYN_E_BUFFER_TOO_SMALL);  // 2*2+2 > 5

  // Every capacity from 1 up: never a write past it (checked in Decode), a
  // -1213 until the text fits, then the whole text.
  const Bytes name =
      Tlv(0x30, Cat({Rdn(Atv(X520(3), Hex("1E 04 00 4A 00 F6"))), Rdn(Atv(X520(99), Tlv(0x13, Str("x")))),
                     Rdn(Atv(X520(10), Hex("0C 03 61 62 63")))}));
  bool fitted = false;
  for (std::size_t cap = 1; cap < 80; ++cap) {
    const Decoded d = Decode(name, cap);
    if (d.rc == 0) {
      fitted = true;
      EXPECT_EQ(d.text, "CN=J\xC3\xB6.OID{2 5 4 99}=x.O=abc");
    } else {
      EXPECT_FALSE(fitted) << "a larger capacity must not fail once a smaller one worked";
      EXPECT_EQ(d.rc, KRYN_E_BUFFER_TOO_SMALL) << cap;
    }
  }
  EXPECT_TRUE(fitted);
}

TEST(NamesDecode, ArgumentsAreChecked) {
  const Bytes c_us = Hex("30 0D 31 0B 30 09 06 03 55 04 06 13 02 55 53");
  unicode out[32];
  EXPECT_EQ(PKI_DecodeCertNames(nullptr, 15, out, 32, nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(PKI_DecodeCertNames(c_us.data(), c_us.size(), nullptr, 32, nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(PKI_DecodeCertNames(c_us.data(), c_us.size(), out, 0, nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(PKI_DecodeRelativeDistinguishedName(nullptr, 13, out, 32, nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(PKI_DecodeRelativeDistinguishedName(c_us.data() + 2, 13, out, 0, nullptr), KRYN_E_BAD_PARAMETER);
  // The contents alone, as the relative-name entry point takes them.
  ASSERT_EQ(PKI_DecodeRelativeDistinguishedName(c_us.data() + 2, 13, out, 32, nullptr), 0);
  EXPECT_EQ(Utf8(out), "C=US");
  // Bytes after the name are not looked at; fewer bytes than it needs are refused.
  Bytes longer = c_us;
  longer.push_back(0xFF);
  EXPECT_EQ(Decode(longer).text, "C=US");
  EXPECT_EQ(PKI_DecodeCertNames(c_us.data(), c_us.size() - 1, out, 32, nullptr), KRYN_E_DECODE);
}

TEST(NamesDecode, DecodeOIDTokens) {
  krynt::names::DecodedToken token;
  ASSERT_EQ(decodeOID(X520(8).data(), 5, &token), 0);
  EXPECT_EQ(Utf8(token.text), "S=");
  EXPECT_EQ(token.len, 2u);
  ASSERT_EQ(decodeOID(Hex("06 0D 60 86 48 01 8F 88 1D 01 01 04 01 81 35").data(), 15, &token), 0);
  EXPECT_EQ(Utf8(token.text), "T=");
  ASSERT_EQ(decodeOID(Hex("06 03 2B 06 01").data(), 5, &token), 0);
  EXPECT_EQ(Utf8(token.text), "OID{1 3 6 1}=");
  // An element that claims more bytes than it has is not printed.
  EXPECT_EQ(decodeOID(Hex("06 05 2B 06 01").data(), 5, &token), KRYN_E_DECODE);
  // A prefix of a table identifier is not that identifier.
  EXPECT_EQ(decodeOID(Hex("06 03 55 04").data(), 4, &token), KRYN_E_DECODE);
}

// ---- working limits: an element that does not fit its buffer is refused,
// never read from whatever the buffer held before ---------------------------

TEST(NamesDecode, TypeElementLongerThan32BytesIsRefused) {
  const Bytes first = Rdn(Atv(X520(3), Tlv(0x13, Str("x"))));
  const Bytes oid32 = Tlv(0x06, Cat({Bytes{0x2B}, Bytes(29, 0x01)}));  // 31 bytes... plus one below
  ASSERT_EQ(oid32.size(), 32u);
  const Bytes oid33 = Tlv(0x06, Cat({Bytes{0x2B}, Bytes(30, 0x01)}));
  // 32 bytes fit the buffer (the identifier is then too long to print).
  EXPECT_EQ(Decode(Tlv(0x30, Cat({first, Rdn(Atv(oid32, Tlv(0x13, Str("y"))))}))).rc, KRYN_E_DECODE);
  // 33 do not: refused, not taken for the first attribute's type.
  EXPECT_EQ(Decode(Tlv(0x30, Cat({first, Rdn(Atv(oid33, Tlv(0x13, Str("y"))))}))).rc, KRYN_E_DECODE);
}

TEST(NamesDecode, ValueElementLimits) {
  auto name = [](const Bytes &value) {
    return Tlv(0x30, Cat({Rdn(Atv(X520(3), Hex("1E 02 00 41"))), Rdn(Atv(X520(10), value))}));
  };
  const std::size_t big = 2048;
  // Byte strings: the element and one more byte must fit in 514 bytes.
  const Decoded ok = Decode(name(Tlv(0x13, Bytes(509, 'a'))), big);  // element 513
  ASSERT_EQ(ok.rc, 0);
  EXPECT_EQ(ok.text, "CN=A.O=" + std::string(509, 'a'));
  EXPECT_EQ(Decode(name(Tlv(0x13, Bytes(510, 'a'))), big).rc, KRYN_E_DECODE);  // element 514
  // BMPString: the element may fill the buffer.
  Bytes bmp;
  for (int i = 0; i < 255; ++i) bmp.insert(bmp.end(), {0x00, 0x62});
  ASSERT_EQ(Tlv(0x1E, bmp).size(), 514u);
  const Decoded bmp_ok = Decode(name(Tlv(0x1E, bmp)), big);
  ASSERT_EQ(bmp_ok.rc, 0);
  EXPECT_EQ(bmp_ok.text, "CN=A.O=" + std::string(255, 'b'));
  bmp.insert(bmp.end(), {0x00, 0x62});
  EXPECT_EQ(Decode(name(Tlv(0x1E, bmp)), big).rc, KRYN_E_DECODE);  // 516 bytes: not the stale first value
  // UTF8String: at most 255 units after conversion.
  const Decoded utf8_ok = Decode(name(Tlv(0x0C, Bytes(255, 'c'))), big);
  ASSERT_EQ(utf8_ok.rc, 0);
  EXPECT_EQ(utf8_ok.text, "CN=A.O=" + std::string(255, 'c'));
  EXPECT_EQ(Decode(name(Tlv(0x0C, Bytes(256, 'c'))), big).rc, KRYN_E_DECODE);
  Bytes wide;
  for (int i = 0; i < 170; ++i) wide.insert(wide.end(), {0xE4, 0xB8, 0xAD});  // 510 bytes, 170 units
  EXPECT_EQ(Decode(name(Tlv(0x0C, wide)), big).rc, 0);
  // The limit counts units: a character beyond the BMP is two. 127 pairs and
  // one unit are 255 units in 509 bytes; 128 pairs are 256.
  Bytes pairs;
  for (int i = 0; i < 127; ++i) pairs.insert(pairs.end(), {0xF0, 0x9F, 0x98, 0x80});
  pairs.push_back('c');
  const Decoded pairs_ok = Decode(name(Tlv(0x0C, pairs)), big);
  ASSERT_EQ(pairs_ok.rc, 0);
  EXPECT_EQ(krynt::test::Uni(pairs_ok.text).size(), 7u + 255u + 1u);
  pairs.back() = 0xF0;
  pairs.insert(pairs.end(), {0x9F, 0x98, 0x80});
  EXPECT_EQ(Decode(name(Tlv(0x0C, pairs)), big).rc, KRYN_E_DECODE);
  // UniversalString: four octets a character, within the same element limit.
  Bytes universal;
  for (int i = 0; i < 127; ++i) universal.insert(universal.end(), {0x00, 0x01, 0xF6, 0x00});
  const Decoded universal_ok = Decode(name(Tlv(0x1C, universal)), big);
  ASSERT_EQ(universal_ok.rc, 0);
  EXPECT_EQ(krynt::test::Uni(universal_ok.text).size(), 7u + 254u + 1u);
  universal.insert(universal.end(), {0x00, 0x01, 0xF6, 0x00});
  EXPECT_EQ(Decode(name(Tlv(0x1C, universal)), big).rc, KRYN_E_DECODE);  // element 516 bytes
}

// The text is 0-terminated: a value holding a 0 unit is written as "#" and
// the hexadecimal octets of its element, so it is never cut at the 0 and two
// values that differ after the 0 never read alike. A text value starting with
// "#" or a backslash gets a backslash in front, so no text value reads as the
// hexadecimal form.
TEST(NamesDecode, ValuesHoldingZeroAndLeadingMarks) {
  struct Row {
    const char *what;
    const char *value;  // the value element
    int32_t rc;
    const char *text;
  } rows[] = {
      {"PrintableString with a 0", "13 03 61 00 62", 0, "CN=#1303610062"},
      {"only a 0", "16 01 00", 0, "CN=#160100"},
      {"0 then .O=evil", "13 09 61 00 2E 4F 3D 65 76 69 6C", 0, "CN=#130961002E4F3D6576696C"},
      {"BMPString with a 0 unit", "1E 04 00 61 00 00", 0, "CN=#1E0400610000"},
      {"BMPString 0 octet but no 0 unit", "1E 02 00 41", 0, "CN=A"},
      {"UTF8String with a 0", "0C 03 61 00 62", 0, "CN=#0C03610062"},
      {"UTF8String 0 after a sequence", "0C 04 C3 A9 00 62", 0, "CN=#0C04C3A90062"},
      {"BIT STRING with a 0 after the unused-bit octet", "03 04 00 41 00 42", 0, "CN=#0304004100" "42"},
      {"OCTET STRING with a 0", "04 02 FF 00", 0, "CN=#0402FF00"},
      {"a context-class tag is no string type", "93 02 00 41", KRYN_E_DECODE, ""},
      {"text starting with #", "13 04 23 61 62 63", 0, "CN=\\#abc"},
      {"text starting with a backslash", "14 04 5C 61 62 63", 0, "CN=\\\\abc"},
      {"text that is the escaped form", "14 05 5C 23 61 62 63", 0, "CN=\\\\#abc"},
      {"# later in the text", "14 03 61 23 62", 0, "CN=a#b"},
      {"UTF8String #", "0C 01 23", 0, "CN=\\#"},
      {"BMPString #", "1E 02 00 23", 0, "CN=\\#"},
      {"text that reads like a hexadecimal form", "16 07 23 31 36 30 31 30 30", 0, "CN=\\#160100"},
      {"UTF-8 cut by a 0 inside a sequence", "0C 03 C3 00 A9", KRYN_E_DECODE, nullptr},
      {"UTF-8 with a 0 and an invalid sequence", "0C 03 00 C0 80", KRYN_E_DECODE, nullptr},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    const Decoded d = Decode(Tlv(0x30, Rdn(Atv(X520(3), Hex(row.value)))));
    EXPECT_EQ(d.rc, row.rc);
    if (row.rc == 0) {
      EXPECT_EQ(d.text, row.text);
    }
  }

  // Names that differ only after the 0, and the text before the 0 alone,
  // all read differently; so do a second attribute after a value with a 0.
  std::vector<std::string> texts;
  for (const char *value : {"13 03 61 00 62", "13 03 61 00 63", "13 01 61", "13 02 61 00", "14 03 61 00 62"}) {
    const Decoded d = Decode(Tlv(0x30, Rdn(Atv(X520(3), Hex(value)))));
    ASSERT_EQ(d.rc, 0) << value;
    for (const std::string &t : texts) EXPECT_NE(d.text, t) << value;
    texts.push_back(d.text);
  }
  const Decoded two = Decode(Tlv(0x30, Cat({Rdn(Atv(X520(3), Hex("13 02 61 00"))), Rdn(Atv(X520(10), Hex("13 01 62")))})));
  ASSERT_EQ(two.rc, 0);
  EXPECT_EQ(two.text, "CN=#13026100.O=b");
}

// The typed-name syntax reads the escaped text back as the same value.
TEST(NamesDecode, EscapedLeadingMarksEncodeBackToTheSameValue) {
  for (const char *value : {"#abc", "\\abc", "\\#x", "#"}) {
    SCOPED_TRACE(value);
    const Bytes der = Tlv(0x30, Rdn(Atv(X520(3), Tlv(0x14, Str(value)))));
    const Decoded d = Decode(der);
    ASSERT_EQ(d.rc, 0);
    const std::string typed = "." + d.text;
    std::vector<unicode> units(typed.begin(), typed.end());
    units.push_back(0);
    std::vector<unsigned char> again(256);
    std::size_t len = 0;
    ASSERT_EQ(PKI_EncodeDN(0, -1, units.data(), again.data(), again.size(), &len), 0);
    again.resize(len);
    EXPECT_EQ(ToHex(again), ToHex(der));
  }
}

TEST(NamesDecode, HexadecimalFormFollowsTheCapacityRules) {
  // "CN=" and "#130100": the token needs 2*3+2 <= capacity, the value 7 units
  // and then more than 3 left, so 13 units is the least that works.
  const Bytes name = Tlv(0x30, Rdn(Atv(X520(3), Hex("13 01 00"))));
  for (std::size_t cap = 1; cap < 40; ++cap) {
    const Decoded d = Decode(name, cap);
    if (cap < 14) {
      EXPECT_EQ(d.rc, KRYN_E_BUFFER_TOO_SMALL) << cap;
    } else {
      ASSERT_EQ(d.rc, 0) << cap;
      EXPECT_EQ(d.text, "CN=#130100");
    }
  }
  // The leading backslash counts too: "CN=\#" needs one unit more than "CN=a#".
  const Bytes mark = Tlv(0x30, Rdn(Atv(X520(3), Hex("14 02 23 61"))));
  EXPECT_EQ(Decode(mark, 9).rc, KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(Decode(mark, 10).text, "CN=\\#a");
  // The longest byte-string element (513 octets) with a 0: 1027 units.
  Bytes big(509, 'a');
  big[100] = 0;
  const Decoded d = Decode(Tlv(0x30, Rdn(Atv(X520(3), Tlv(0x13, big)))), 2048);
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.text.size(), 3u + 1027u);
  EXPECT_EQ(Decode(Tlv(0x30, Rdn(Atv(X520(3), Tlv(0x13, big))))).rc, KRYN_E_BUFFER_TOO_SMALL);
}

TEST(NamesDecode, DeepAndLongInputStaysBounded) {
  // Many small SETs: as many parts as fit, then -1213; a huge capacity reads
  // them all.
  Bytes sets;
  for (int i = 0; i < 2000; ++i) {
    const Bytes r = Rdn(Atv(X520(3), Tlv(0x13, Str("v"))));
    sets.insert(sets.end(), r.begin(), r.end());
  }
  const Bytes name = Tlv(0x30, sets);
  EXPECT_EQ(Decode(name).rc, KRYN_E_BUFFER_TOO_SMALL);
  const Decoded all = Decode(name, 20000);
  ASSERT_EQ(all.rc, 0);
  EXPECT_EQ(all.text.size(), 2000u * 5 - 1);
  // Nested indefinite-length garbage is refused.
  Bytes nested(200, 0x30);
  for (std::size_t i = 1; i < nested.size(); i += 2) nested[i] = 0x80;
  EXPECT_EQ(Decode(nested).rc, KRYN_E_DECODE);
}

}  // namespace
}  // namespace krynt::test
