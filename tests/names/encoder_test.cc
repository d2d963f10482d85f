// The typed-name encoders: PKI_EncodeDN (whole table, UTF8String on request)
// and KRYNT_EncodeDN (seven types, never UTF8String). Every output is read
// back with OpenSSL's name decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

#include "core/frame/trace.h"
#include "core/names/cencode_dn.h"
#include "core/names/encoder.h"
#include "core/names/names.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "names/openssl_names.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// Feeds typed names such as ".CN=x.O=y" to three encoder setups and has OpenSSL parse the DER,
// comparing identifier, string type and value. Encode hides the two call signatures behind one
// Result, so most tests loop over the Encoder values, and ExpectOpenSSLReads does the comparing.
// Further tests pin exact bytes, buffer capacity, argument checks, flag bits, the value limit and
// the single steps below the encoders. The last group registers Record as trace callback and
// collects its lines in the shared g_lines, which the fixture empties before each test.
enum class Encoder { kExported, kFull, kFullUtf8 };

const char *EncoderName(Encoder e) {
  switch (e) {
    case Encoder::kExported: return "KRYNT_EncodeDN";
    case Encoder::kFull: return "PKI_EncodeDN flags 0";
    default: return "PKI_EncodeDN flags 0x100";
  }
}

struct Result {
  int32_t rc = 0;
  Bytes der;
};

// Encodes the UTF-8 text `name` (converted to units) with one encoder.
Result Encode(Encoder e, const std::vector<unicode> &name, std::size_t capacity = 8192) {
  Result r;
  r.der.assign(capacity, 0xEE);
  if (e == Encoder::kExported) {
    // If a call returned 0 without storing a length, this -1 would become a huge size_t and resize
    // would throw instead of passing unnoticed.
    int32_t len = -1;
    r.rc = KRYNT_EncodeDN(name.data(), r.der.data(), static_cast<int32_t>(capacity), &len);
    // The length counts only on success. A failed call yields an empty der, so callers must look
    // at rc before comparing bytes.
    r.der.resize(r.rc == 0 ? static_cast<std::size_t>(len) : 0);
  } else {
    std::size_t len = 0;
    r.rc = PKI_EncodeDN(e == Encoder::kFull ? 0 : KRYN_DN_UTF8, -1, name.data(), r.der.data(), capacity, &len);
    r.der.resize(r.rc == 0 ? len : 0);
  }
  return r;
}
Result Encode(Encoder e, const std::string &name, std::size_t capacity = 8192) {
  return Encode(e, Uni(name), capacity);
}

// One attribute as OpenSSL should read it: dotted identifier, string type
// and the value's text (UTF-8 here; compared as units).
struct Attr {
  std::string oid;
  int type;
  std::string value;
};

// Uni ends its result with a 0 unit, which the encoders need because they get no name length. An
// ASN.1 value carries no terminator, so it is dropped here before comparing.
std::vector<unicode> Units(const std::string &utf8) {
  std::vector<unicode> u = Uni(utf8);
  u.pop_back();
  return u;
}

// OpenSSL reads `der` as exactly these attributes, one per RDN.
void ExpectOpenSSLReads(const Bytes &der, const std::vector<Attr> &attrs) {
  // An ASSERT in a helper returns from the helper only; the calling test runs on after a failure
  // here.
  NamePtr name = ParseName(der);
  ASSERT_NE(name, nullptr) << ToHex(der);
  // Stops on a wrong count, so the loop below can use the same index for OpenSSL's entries and for
  // attrs.
  ASSERT_EQ(X509_NAME_entry_count(name.get()), static_cast<int>(attrs.size()));
  for (std::size_t i = 0; i < attrs.size(); ++i) {
    const X509_NAME_ENTRY *e = X509_NAME_get_entry(name.get(), static_cast<int>(i));
    // OpenSSL numbers entries by the RDN they belong to. Two attributes sharing one SET would both
    // carry the same number and so differ from i at the second one.
    EXPECT_EQ(X509_NAME_ENTRY_set(e), static_cast<int>(i)) << "one attribute per RDN";
    EXPECT_EQ(DottedOID(X509_NAME_ENTRY_get_object(e)), attrs[i].oid);
    const ASN1_STRING *v = X509_NAME_ENTRY_get_data(e);
    EXPECT_EQ(ASN1_STRING_type(v), attrs[i].type) << attrs[i].oid;
    std::vector<unicode> got;
    // ExpectedValue turns the string into units according to its type and returns false for a type
    // it does not support. That way one expected text serves for all four string types used here.
    ASSERT_TRUE(ExpectedValue(v, &got));
    EXPECT_EQ(got, Units(attrs[i].value)) << attrs[i].oid;
  }
}

// With flags 0 the content picks the type: a unit of 0x80 or more makes the whole value a
// BMPString, else a character outside the PrintableString set makes it a T61String, else it is a
// PrintableString. So "café" is BMP because of its last letter alone.
constexpr int kPrint = V_ASN1_PRINTABLESTRING;
constexpr int kT61 = V_ASN1_T61STRING;
constexpr int kBMP = V_ASN1_BMPSTRING;

// A refused name has an empty attribute list, which is never compared. The empty name also has
// empty lists, but with rc 0: there they mean a valid name without RDNs.
struct Case {
  const char *name;  // UTF-8
  int32_t exported_rc;
  std::vector<Attr> exported;
  int32_t full_rc;
  std::vector<Attr> full;  // with flags 0; with 0x100 the same, each a UTF8String
};

const std::vector<Case> &Cases() {
  // In ".CN=A.B. Smith.O=Acme" the text after the first two dots is no known type with "=", so
  // those dots stay, while ".O=" opens a second RDN. In ".CN=.O=x" a component starts right after
  // "=", which leaves CN empty and fails the name. A lone backslash at the end, as in ".CN=ab\",
  // is dropped.
  static const std::vector<Case> cases = {
      {"", 0, {}, 0, {}},
      {".C=US", 0, {{"2.5.4.6", kPrint, "US"}}, 0, {{"2.5.4.6", kPrint, "US"}}},
      // underscore and quotation mark are not PrintableString characters
      {".CN=a_b", 0, {{"2.5.4.3", kT61, "a_b"}}, 0, {{"2.5.4.3", kT61, "a_b"}}},
      {".CN=a\"b", 0, {{"2.5.4.3", kT61, "a\"b"}}, 0, {{"2.5.4.3", kT61, "a\"b"}}},
      {".CN=café", 0, {{"2.5.4.3", kBMP, "café"}}, 0, {{"2.5.4.3", kBMP, "café"}}},
      // dots that start no component stay in the value
      {".CN=A.B. Smith.O=Acme", 0, {{"2.5.4.3", kPrint, "A.B. Smith"}, {"2.5.4.10", kPrint, "Acme"}}, 0,
       {{"2.5.4.3", kPrint, "A.B. Smith"}, {"2.5.4.10", kPrint, "Acme"}}},
      // an escaped dot never starts a component; "\\" is one backslash
      {".CN=a\\.O=b", 0, {{"2.5.4.3", kPrint, "a.O=b"}}, 0, {{"2.5.4.3", kPrint, "a.O=b"}}},
      {".CN=a\\\\b", 0, {{"2.5.4.3", kT61, "a\\b"}}, 0, {{"2.5.4.3", kT61, "a\\b"}}},
      {".CN=ab\\", 0, {{"2.5.4.3", kPrint, "ab"}}, 0, {{"2.5.4.3", kPrint, "ab"}}},
      // types ignore case
      {".OU=x.cn=y", 0, {{"2.5.4.11", kPrint, "x"}, {"2.5.4.3", kPrint, "y"}}, 0,
       {{"2.5.4.11", kPrint, "x"}, {"2.5.4.3", kPrint, "y"}}},
      {".ＣＮ=w", 0, {{"2.5.4.3", kPrint, "w"}}, 0, {{"2.5.4.3", kPrint, "w"}}},  // full-width letters fold
      // the exported encoder goes by the first two units
      {".street=Main", 0, {{"2.5.4.8", kPrint, "Main"}}, 0, {{"2.5.4.9", kPrint, "Main"}}},
      {".S=Bayern.L=x", 0, {{"2.5.4.8", kPrint, "Bayern"}, {"2.5.4.7", kPrint, "x"}}, 0,
       {{"2.5.4.8", kPrint, "Bayern"}, {"2.5.4.7", kPrint, "x"}}},
      {".DC=example", KRYN_E_BAD_NAME, {}, 0, {{"0.9.2342.19200300.100.1.25", kPrint, "example"}}},
      {".name=x", KRYN_E_BAD_NAME, {}, 0, {{"2.5.4.41", kPrint, "x"}}},
      {".EM=a@b.T=t", KRYN_E_BAD_NAME, {}, 0,
       {{"1.2.840.113549.1.9.1", kT61, "a@b"}, {"2.16.840.1.246813.1.1.4.1.181", kPrint, "t"}}},
      {".uniqueID=u1", KRYN_E_BAD_NAME, {}, 0, {{"0.9.2342.19200300.100.1.1", kPrint, "u1"}}},
      // an unknown type after a dot leaves the dot in the value
      {".CN=a.XX=b", 0, {{"2.5.4.3", kPrint, "a.XX=b"}}, 0, {{"2.5.4.3", kPrint, "a.XX=b"}}},
      {".O=中中中", 0, {{"2.5.4.10", kBMP, "中中中"}}, 0, {{"2.5.4.10", kBMP, "中中中"}}},
      // malformed names
      {"CN=x", KRYN_E_BAD_NAME, {}, KRYN_E_BAD_NAME, {}},
      {".CN", KRYN_E_BAD_NAME, {}, KRYN_E_BAD_NAME, {}},
      {".XX=y", KRYN_E_BAD_NAME, {}, KRYN_E_BAD_NAME, {}},
      {".CN=.O=x", KRYN_E_EMPTY_VALUE, {}, KRYN_E_EMPTY_VALUE, {}},
      {".CN=", KRYN_E_EMPTY_VALUE, {}, KRYN_E_EMPTY_VALUE, {}},
      // a dot at the end starts nothing
      {".C=US.", 0, {{"2.5.4.6", kPrint, "US."}}, 0, {{"2.5.4.6", kPrint, "US."}}},
  };
  return cases;
}

TEST(NamesEncode, EdgeCasesReadBackByOpenSSL) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    for (Encoder e : {Encoder::kExported, Encoder::kFull, Encoder::kFullUtf8}) {
      SCOPED_TRACE(EncoderName(e));
      const Result r = Encode(e, c.name);
      const int32_t want_rc = e == Encoder::kExported ? c.exported_rc : c.full_rc;
      ASSERT_EQ(r.rc, want_rc);
      if (r.rc != 0) continue;
      // A copy, because the UTF-8 case rewrites the types and the static table is shared by all
      // three encoders.
      std::vector<Attr> want = e == Encoder::kExported ? c.exported : c.full;
      if (e == Encoder::kFullUtf8)
        for (Attr &a : want) a.type = V_ASN1_UTF8STRING;
      ExpectOpenSSLReads(r.der, want);
    }
  }
}

TEST(NamesEncode, ExactBytes) {
  // Lengths build up from the inside. For ".C=US" the value takes 4 bytes and the identifier 5,
  // giving 30 09; with its header that is 11, giving 31 0B, and then 13, giving 30 0D. A BMPString
  // has two bytes per unit, so "café" has length 08.
  struct Row {
    Encoder encoder;
    const char *name;
    const char *der;
  } rows[] = {
      {Encoder::kExported, "", "30 00"},
      {Encoder::kFullUtf8, "", "30 00"},
      {Encoder::kExported, ".C=US", "30 0D 31 0B 30 09 06 03 55 04 06 13 02 55 53"},
      {Encoder::kFull, ".C=US", "30 0D 31 0B 30 09 06 03 55 04 06 13 02 55 53"},
      {Encoder::kFullUtf8, ".C=US", "30 0D 31 0B 30 09 06 03 55 04 06 0C 02 55 53"},
      {Encoder::kFull, ".CN=café", "30 13 31 11 30 0F 06 03 55 04 03 1E 08 00 63 00 61 00 66 00 E9"},
      {Encoder::kFull, ".CN=a_b", "30 0E 31 0C 30 0A 06 03 55 04 03 14 03 61 5F 62"},
      // three units 0x4E2D: nine bytes of UTF-8
      {Encoder::kFullUtf8, ".CN=中中中",
       "30 14 31 12 30 10 06 03 55 04 03 0C 09 E4 B8 AD E4 B8 AD E4 B8 AD"},
      {Encoder::kFull, ".DC=x", "30 13 31 11 30 0F 06 0A 09 92 26 89 93 F2 2C 64 01 19 13 01 78"},
      {Encoder::kFull, ".T=x",
       "30 16 31 14 30 12 06 0D 60 86 48 01 8F 88 1D 01 01 04 01 81 35 13 01 78"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(EncoderName(row.encoder)) + " " + row.name);
    const Result r = Encode(row.encoder, row.name);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(ToHex(r.der), ToHex(Hex(row.der)));
  }
}

// Chaining the tokens means each one after the first must be found behind a running value. Tokens
// with a common start, such as S, SN, ST and street, have to be told apart by their whole text.
TEST(NamesEncode, EveryTokenOfTheFullTable) {
  // All 51 tokens in one name; OpenSSL must read each identifier.
  const std::vector<std::pair<std::string, std::string>> tokens = {
      {"CN", "2.5.4.3"}, {"SN", "2.5.4.4"}, {"serialNumber", "2.5.4.5"}, {"C", "2.5.4.6"}, {"L", "2.5.4.7"},
      {"S", "2.5.4.8"}, {"ST", "2.5.4.8"}, {"street", "2.5.4.9"}, {"O", "2.5.4.10"}, {"OU", "2.5.4.11"},
      {"title", "2.5.4.12"}, {"description", "2.5.4.13"}, {"searchGuide", "2.5.4.14"},
      {"businessCategory", "2.5.4.15"}, {"postalAddress", "2.5.4.16"}, {"postalCode", "2.5.4.17"},
      {"postOfficeBox", "2.5.4.18"}, {"physicalDeliveryOfficeName", "2.5.4.19"},
      {"telephoneNumber", "2.5.4.20"}, {"telexNumber", "2.5.4.21"}, {"teletexTerminalIdentifier", "2.5.4.22"},
      {"facsimileTelephoneNumber", "2.5.4.23"}, {"x121Address", "2.5.4.24"},
      {"internationaliSDNNumber", "2.5.4.25"}, {"registeredAddress", "2.5.4.26"},
      {"destinationIndicator", "2.5.4.27"}, {"preferredDeliveryMethod", "2.5.4.28"},
      {"presentationAddress", "2.5.4.29"}, {"supportedApplicationContext", "2.5.4.30"}, {"member", "2.5.4.31"},
      {"owner", "2.5.4.32"}, {"roleOccupant", "2.5.4.33"}, {"seeAlso", "2.5.4.34"},
      {"userPassword", "2.5.4.35"}, {"name", "2.5.4.41"}, {"givenName", "2.5.4.42"}, {"initials", "2.5.4.43"},
      {"generationQualifier", "2.5.4.44"}, {"x500UniqueIdentifier", "2.5.4.45"}, {"dnQualifier", "2.5.4.46"},
      {"enhancedSearchGuide", "2.5.4.47"}, {"protocolInformation", "2.5.4.48"},
      {"distinguishedName", "2.5.4.49"}, {"uniqueMember", "2.5.4.50"}, {"houseIdentifier", "2.5.4.51"},
      {"dmdName", "2.5.4.54"}, {"E", "1.2.840.113549.1.9.1"}, {"EM", "1.2.840.113549.1.9.1"},
      {"T", "2.16.840.1.246813.1.1.4.1.181"}, {"DC", "0.9.2342.19200300.100.1.25"},
      {"uniqueID", "0.9.2342.19200300.100.1.1"}};
  ASSERT_EQ(tokens.size(), 51u);
  std::string name;
  std::vector<Attr> plain, utf8;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // The number makes each value unique, so a swap shows even between tokens with the same
    // identifier, such as S and ST or E and EM. The "ü" forces BMPString under flags 0, which is
    // why plain expects that type throughout.
    const std::string value = "v" + std::to_string(i) + " ü";
    name += "." + tokens[i].first + "=" + value;
    plain.push_back({tokens[i].second, kBMP, value});
    utf8.push_back({tokens[i].second, V_ASN1_UTF8STRING, value});
  }
  Result r = Encode(Encoder::kFull, name);
  ASSERT_EQ(r.rc, 0);
  ExpectOpenSSLReads(r.der, plain);
  r = Encode(Encoder::kFullUtf8, name);
  ASSERT_EQ(r.rc, 0);
  ExpectOpenSSLReads(r.der, utf8);
}

TEST(NamesEncode, CapacityIsEnforced) {
  // This name takes 68 bytes with each encoder: SETs of 19, 16, 18 and 13 bytes plus the outer
  // header of 2. Its text is plain ASCII, so the UTF8String form is no longer.
  const std::string name = ".CN=Jane Doe.OU=Sales.O=Example.C=US";
  for (Encoder e : {Encoder::kExported, Encoder::kFull, Encoder::kFullUtf8}) {
    SCOPED_TRACE(EncoderName(e));
    const Result full = Encode(e, name);
    ASSERT_EQ(full.rc, 0);
    // Exactly enough works; one byte less, or any smaller capacity, does not,
    // and nothing is written past the capacity.
    EXPECT_EQ(Encode(e, name, full.der.size()).der, full.der);
    for (std::size_t cap = 0; cap < full.der.size(); ++cap) {
      // The call is told cap bytes but the buffer has eight more, filled with 0xEE, so a small
      // overrun lands in memory the test owns and can inspect.
      Bytes buf(cap + 8, 0xEE);
      int32_t rc;
      if (e == Encoder::kExported) {
        int32_t len = -7;
        rc = KRYNT_EncodeDN(Uni(name).data(), buf.data(), static_cast<int32_t>(cap), &len);
        EXPECT_EQ(len, -7) << "the length is not stored on failure";
      } else {
        // An unlikely starting value, so that a stored length, even 0, would be noticed.
        std::size_t len = 12345;
        rc = PKI_EncodeDN(e == Encoder::kFull ? 0 : KRYN_DN_UTF8, -1, Uni(name).data(), buf.data(), cap, &len);
        EXPECT_EQ(len, 12345u);
      }
      EXPECT_EQ(rc, KRYN_E_BUFFER_TOO_SMALL) << cap;
      // The check starts at cap. What a failed call leaves in the bytes below cap is not part of
      // the test.
      for (std::size_t i = cap; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << "write past capacity " << cap;
    }
  }
  // This vector still holds the terminator, so the encoder sees an empty name and not a null
  // pointer.
  const std::vector<unicode> empty = Uni("");
  unsigned char one[1];
  std::size_t len = 0;
  EXPECT_EQ(PKI_EncodeDN(0, -1, empty.data(), one, 1, &len), KRYN_E_BUFFER_TOO_SMALL);  // 30 00 needs two
}

TEST(NamesEncode, ArgumentsAreChecked) {
  unsigned char out[64];
  int32_t len = 0;
  const std::vector<unicode> name = Uni(".C=US");
  EXPECT_EQ(KRYNT_EncodeDN(nullptr, out, sizeof out, &len), KRYN_E_BAD_PARAMETER);
  // The exported call takes a signed capacity, so a negative one has to be refused before it is
  // used as a size.
  EXPECT_EQ(KRYNT_EncodeDN(name.data(), out, -1, &len), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_EncodeDN(name.data(), nullptr, 64, &len), KRYN_E_BAD_PARAMETER);
  // A null buffer is an error in itself only when the capacity claims room. With capacity 0
  // nothing could be written anyway, and the answer is the ordinary "too small".
  EXPECT_EQ(KRYNT_EncodeDN(name.data(), nullptr, 0, &len), KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(KRYNT_EncodeDN(name.data(), out, sizeof out, nullptr), 0);  // the length is optional
  std::size_t n = 0;
  EXPECT_EQ(PKI_EncodeDN(0, -1, nullptr, out, sizeof out, &n), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(PKI_EncodeDN(0, -1, name.data(), nullptr, 10, &n), KRYN_E_BAD_PARAMETER);
}

TEST(NamesEncode, FlagsSelectUtf8OnlyWithBits8To11Equal0x100) {
  const std::vector<unicode> name = Uni(".CN=x");
  // Masked with 0xF00 each of these gives 0x100; bits outside 8 to 11 make no difference.
  for (uint32_t flags : {0x100u, 0x1100u, 0xFFFFF1FFu}) {
    unsigned char out[32];
    std::size_t len = 0;
    ASSERT_EQ(PKI_EncodeDN(flags, -1, name.data(), out, sizeof out, &len), 0);
    // The value is the single byte "x", so the output ends in tag, length 01 and 78, and the tag
    // sits three bytes from the end.
    EXPECT_EQ(out[len - 3], 0x0C) << std::hex << flags;
  }
  // 0x300 has bit 8 set but also bit 9, so the four bits do not equal 0x100 and the type stays
  // PrintableString. Testing bit 8 alone would get this one wrong.
  for (uint32_t flags : {0x0u, 0x200u, 0x300u, 0xF00u, 0xFFu}) {
    unsigned char out[32];
    std::size_t len = 0;
    ASSERT_EQ(PKI_EncodeDN(flags, -1, name.data(), out, sizeof out, &len), 0);
    EXPECT_EQ(out[len - 3], 0x13) << std::hex << flags;
  }
}

TEST(NamesEncode, ValueLimitIs2047Units) {
  for (Encoder e : {Encoder::kExported, Encoder::kFull, Encoder::kFullUtf8}) {
    SCOPED_TRACE(EncoderName(e));
    // The output buffer of 65536 bytes is far larger than needed. The "too small" result for 2048
    // units, which shares its code with a full output buffer, can therefore come only from the
    // value limit.
    const std::string at_limit = ".CN=" + std::string(2047, 'a');
    const Result ok = Encode(e, at_limit, 1 << 16);
    ASSERT_EQ(ok.rc, 0);
    ExpectOpenSSLReads(ok.der, {{"2.5.4.3", e == Encoder::kFullUtf8 ? V_ASN1_UTF8STRING : kPrint,
                                 std::string(2047, 'a')}});
    EXPECT_EQ(Encode(e, at_limit + "a", 1 << 16).rc, KRYN_E_BUFFER_TOO_SMALL);
    // Escapes are not value units.
    std::string escaped = ".CN=";
    // Each pair is two units of input but one of value: 4094 units after "=" make 2047 dots, just
    // within the limit.
    for (int i = 0; i < 2047; ++i) escaped += "\\.";
    EXPECT_EQ(Encode(e, escaped, 1 << 16).rc, 0);
  }
}

TEST(NamesEncode, StepsReportWhatTheyUsed) {
  krynt::names::NameOID type;
  EXPECT_EQ(getNameOID(Uni(".serialNumber=5").data(), &type), 0);
  // Counts the dot, the 12 letters and the "=", so the value starts at this offset.
  EXPECT_EQ(type.units, 14u);
  EXPECT_EQ(ToHex(type.oid, type.oid_len), "06 03 55 04 05");
  EXPECT_EQ(getNameOID(Uni("serialNumber=5").data(), &type), KRYN_E_BAD_NAME);
  EXPECT_EQ(getNameOID(Uni(".serialNumber").data(), &type), KRYN_E_BAD_NAME);

  std::vector<unicode> value(krynt::names::kValueUnits);
  std::size_t value_len = 0, used = 0;
  ASSERT_EQ(getNextNameComponent(Uni(".CN=a\\.b.O=x").data(), value.data(), &type, &value_len, &used), 0);
  EXPECT_EQ(Utf8(value.data()), "a.b");
  EXPECT_EQ(value_len, 3u);
  // The count stops before ".O=x", so adding it to the name pointer leads to the next component's
  // dot.
  EXPECT_EQ(used, 8u);  // ".CN=" 4 + 3 units + 1 escape

  CEncodeDN encoder;
  unsigned char oid[KRYN_SHORT_OID_LEN];
  std::size_t units = 0;
  ASSERT_EQ(encoder.GetNameOID(Uni(".street=Main").data(), oid, &units), 0);
  EXPECT_EQ(units, 8u);  // the type text plus the dot and "="
  // Only "st" decides here, giving the identifier of S, yet the units still cover the whole word
  // "street".
  EXPECT_EQ(ToHex(oid, sizeof oid), "06 03 55 04 08");
  EXPECT_EQ(encoder.GetNameOID(Uni(".X=1").data(), oid, &units), KRYN_E_BAD_NAME);
  ASSERT_EQ(encoder.GetNextNameComponent(Uni(".ou=a.b").data(), value.data(), oid, &value_len, &used), 0);
  EXPECT_EQ(Utf8(value.data()), "a.b");
  EXPECT_EQ(ToHex(oid, sizeof oid), "06 03 55 04 0B");

  // encodeSubject reports the SET's size when it does not fit and writes nothing.
  const std::vector<unicode> v = Uni("US");
  unsigned char buf[16];
  std::fill(std::begin(buf), std::end(buf), 0xEE);
  // Goes in as the room available and comes out as the SET's size: 5 identifier bytes, 4 for the
  // value and two headers of 2 make 13. The return code is 0 even when it does not fit, so a
  // caller has to compare the size with the room it gave.
  std::size_t space = 5;
  ASSERT_EQ(encodeSubject(0, v.data(), 2, Hex("06 03 55 04 06").data(), 5, buf, &space), 0);
  EXPECT_EQ(space, 13u);
  EXPECT_EQ(buf[0], 0xEE);
  // The call before left 13 here, so the real capacity must be set again.
  space = sizeof buf;
  ASSERT_EQ(encodeSubject(0, v.data(), 2, Hex("06 03 55 04 06").data(), 5, buf, &space), 0);
  EXPECT_EQ(ToHex(buf, space), "31 0B 30 09 06 03 55 04 06 13 02 55 53");
  space = sizeof buf;
  EXPECT_EQ(encodeSubject(0, v.data(), 0, Hex("06 03 55 04 06").data(), 5, buf, &space), KRYN_E_EMPTY_VALUE);
  EXPECT_EQ(encodeSubject(0, nullptr, 2, Hex("06 03 55 04 06").data(), 5, buf, &space), KRYN_E_EMPTY_VALUE);
}

// ---- trace lines ----------------------------------------------------------

std::vector<std::string> g_lines;

// Formats a line the way an application's callback would ("%U": unicode).
int32_t Record(int32_t, int32_t, const char *format, va_list args) {
  std::string line;
  for (const char *p = format; *p != 0; ++p) {
    if (*p != '%') {
      line += *p;
      continue;
    }
    // Each va_arg must name the type the argument has after promotion, so a character is fetched
    // as int. A letter not listed takes no argument and is copied with its "%".
    switch (*++p) {
      case 'U': line += Utf8(va_arg(args, const unicode *)); break;
      case 'd': line += std::to_string(va_arg(args, int)); break;
      case 'c': line += static_cast<char>(va_arg(args, int)); break;
      case 's': line += va_arg(args, const char *); break;
      default: line += '%'; line += *p; break;
    }
    // A format ending in "%" leaves p on the terminator. Leaving the loop here keeps its ++p from
    // stepping past the end.
    if (*p == 0) break;
  }
  g_lines.push_back(line);
  return 0;
}

// The callback stays registered until it is released, so TearDown takes it away before other tests
// encode names. A failed ASSERT in SetUp keeps the test body from running without a callback.
class NamesEncodeTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    KRYNT_ReleaseTrace();
    g_lines.clear();
    ASSERT_EQ(KRYNT_SetTrace(Record), 0);
  }
  void TearDown() override { KRYNT_ReleaseTrace(); }
};

// The dot after A makes the step try "B" as a type. The name ends before any "=", so the dot is
// kept as value text and all 7 units of ".CN=A.B" count as parsed.
TEST_F(NamesEncodeTrace, LinesOfOneComponent) {
  ASSERT_EQ(Encode(Encoder::kFull, ".CN=A.B").rc, 0);
  // Newlines reach the callback as spaces.
  const std::vector<std::string> want = {
      "Entering getNextNameComponent...",
      "getNameOID: incoming token is CN= ",
      "getNextNameComponent: name=",
      "A",
      "  -- found '.' checking for new token. ",
      "getNameOID: incoming name did end with an = ",
      ".",
      "B",
      "getNextNameComponent: 7 parsed ",
      "getNextNameComponent: rc = 0 ",
  };
  EXPECT_EQ(g_lines, want);

  // Emptied so that index 1 below is the second line of this name, the one after "Entering".
  g_lines.clear();
  EXPECT_EQ(Encode(Encoder::kFull, "CN=x").rc, KRYN_E_BAD_NAME);
  EXPECT_EQ(g_lines[1], "getNameOID: incoming name did not start with a dot ");
  EXPECT_EQ(g_lines.back(), "getNextNameComponent: rc = -1218 ");
}

TEST_F(NamesEncodeTrace, UserPasswordValueIsNeverTraced) {
  // The dot inside the password is followed by text with "=", so "Kr" is tried as a type. That
  // attempt would normally trace the token, and it must stay silent as well.
  ASSERT_EQ(Encode(Encoder::kFull, ".userPassword=s3.Kr=7q.CN=x").rc, 0);
  for (const std::string &line : g_lines) {
    EXPECT_EQ(line.find("s3"), std::string::npos) << line;
    EXPECT_EQ(line.find("Kr"), std::string::npos) << line;
    EXPECT_EQ(line.find("7q"), std::string::npos) << line;
    // Values are traced one unit per line, which the two-character searches above cannot catch. A
    // line of one character may therefore come only from the CN.
    if (line.size() == 1) {
      EXPECT_EQ(line, "x") << "only the CN's value is traced unit by unit";
    }
  }
  EXPECT_NE(std::find(g_lines.begin(), g_lines.end(), "getNextNameComponent: value of 8 units not traced "),
            g_lines.end());
  // The value itself is encoded as given.
  ExpectOpenSSLReads(Encode(Encoder::kFull, ".userPassword=s3.Kr=7q.CN=x").der,
                     {{"2.5.4.35", kPrint, "s3.Kr=7q"}, {"2.5.4.3", kPrint, "x"}});
}

// The callback is registered, so an empty list means that neither the successful nor the refused
// call traced a line.
TEST_F(NamesEncodeTrace, ExportedEncoderTracesNothing) {
  ASSERT_EQ(Encode(Encoder::kExported, ".CN=A.B.O=x").rc, 0);
  ASSERT_EQ(Encode(Encoder::kExported, "CN=x").rc, KRYN_E_BAD_NAME);
  EXPECT_TRUE(g_lines.empty());
}

}  // namespace
}  // namespace krynt::test
