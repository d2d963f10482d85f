// The extension walk, every extension decoder and every index query, on
// hand-made extension values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/decode/cx509.h"
#include "decode/cert_builder.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

using namespace certs;

// Builds small certificates around hand-encoded extension values, decodes them and checks what the
// walk and the index queries report. Every case goes through DecodeBytes, mostly by way of
// DecodeOne, and FirstType then tells whether the extension decoded, since a malformed extension
// shows up as KRYN_EXT_DECODE_ERROR in the walk and not as a failure of Decode. Many cases also
// pin down how much of a malformed value is kept. Nested queries depend on call order: a
// distribution point, policy or qualifier has to be chosen before its parts can be read.
std::string Text(const unicode *s) { return s == nullptr ? "<null>" : Utf8(s); }

// A decoded certificate together with the heap copy it was decoded from.
struct Decoded {
  // Held by pointer so that a Decoded can be returned by value while the CX509 stays at one
  // address. Pointers obtained from its getters must not be used after this owner is gone.
  std::unique_ptr<CX509> x = std::make_unique<CX509>();
  int32_t rc = 0;
};

// The heap block is exactly as long as the input, so a memory checker can catch a read past its
// end. It is freed on return, which means that every later query has to be answered from storage
// the CX509 keeps itself.
Decoded DecodeBytes(const Bytes &der) {
  Decoded d;
  std::unique_ptr<unsigned char[]> copy(new unsigned char[der.size()]);
  std::memcpy(copy.get(), der.data(), der.size());
  d.rc = d.x->Decode(copy.get(), der.size());
  return d;
}

// Wraps the value as the single extension of an otherwise ordinary certificate. The value need not
// be well formed: tests here expect rc 0 for broken values too, and look for the error in the
// extension's type.
Decoded DecodeOne(const char *oid, const Bytes &value, bool critical = false) {
  return DecodeBytes(WithExtension(oid, value, critical));
}

// The type the walk reports for the first (only) extension.
uint32_t FirstType(CX509 &x) { return x.GetFirstExtension(nullptr, nullptr, nullptr, nullptr); }

TEST(CX509Extensions, TypeTable) {
  struct Case {
    const char *oid;
    uint32_t type;
  };
  const Case cases[] = {
      {"2.5.29.1", KRYN_EXT_AUTHORITY_KEY_ID},        {"2.5.29.35", KRYN_EXT_AUTHORITY_KEY_ID},
      {"2.5.29.14", KRYN_EXT_SUBJECT_KEY_ID},         {"2.5.29.15", KRYN_EXT_KEY_USAGE},
      {"2.5.29.16", KRYN_EXT_PRIVATE_KEY_USAGE_PERIOD}, {"2.5.29.3", KRYN_EXT_CERTIFICATE_POLICIES},
      {"2.5.29.32", KRYN_EXT_CERTIFICATE_POLICIES},   {"2.5.29.5", KRYN_EXT_POLICY_MAPPINGS},
      {"2.5.29.33", KRYN_EXT_POLICY_MAPPINGS},        {"2.5.29.7", KRYN_EXT_SUBJECT_ALT_NAME},
      {"2.5.29.17", KRYN_EXT_SUBJECT_ALT_NAME},       {"2.5.29.8", KRYN_EXT_ISSUER_ALT_NAME},
      {"2.5.29.18", KRYN_EXT_ISSUER_ALT_NAME},        {"2.5.29.9", KRYN_EXT_SUBJECT_DIRECTORY_ATTRIBUTES},
      {"2.5.29.10", KRYN_EXT_BASIC_CONSTRAINTS},      {"2.5.29.13", KRYN_EXT_BASIC_CONSTRAINTS},
      {"2.5.29.19", KRYN_EXT_BASIC_CONSTRAINTS},      {"2.5.29.11", KRYN_EXT_NAME_CONSTRAINTS},
      {"2.5.29.30", KRYN_EXT_NAME_CONSTRAINTS},       {"2.5.29.12", KRYN_EXT_POLICY_CONSTRAINTS},
      {"2.5.29.34", KRYN_EXT_POLICY_CONSTRAINTS},     {"2.5.29.36", KRYN_EXT_POLICY_CONSTRAINTS},
      {"2.5.29.25", KRYN_EXT_CRL_DISTRIBUTION_POINTS}, {"2.5.29.31", KRYN_EXT_CRL_DISTRIBUTION_POINTS},
      {"2.5.29.37", KRYN_EXT_EXTENDED_KEY_USAGE},     {"1.3.6.1.5.5.7.1.1", KRYN_EXT_AUTHORITY_INFO_ACCESS},
      {"2.16.840.1.246813.1.9.4.1", KRYN_EXT_SECURITY_ATTRIBUTES}, {"2.5.29.20", KRYN_EXT_CRL_NUMBER},
      {"2.5.29.21", KRYN_EXT_REASON_CODE},            {"2.5.29.23", KRYN_EXT_HOLD_INSTRUCTION_CODE},
      {"2.5.29.24", KRYN_EXT_INVALIDITY_DATE},        {"2.5.29.27", KRYN_EXT_DELTA_CRL_INDICATOR},
      {"2.5.29.28", KRYN_EXT_ISSUING_DISTRIBUTION_POINT}, {"2.5.29.29", KRYN_EXT_CERTIFICATE_ISSUER},
      {"2.5.29.54", KRYN_EXT_INHIBIT_ANY_POLICY},     {"2.5.29.46", KRYN_EXT_FRESHEST_CRL},
      {"1.3.6.1.5.5.7.48.1.5", KRYN_EXT_OCSP_NOCHECK}, {"2.5.29.99", KRYN_EXT_UNKNOWN},
      {"2.5.29.15.1", KRYN_EXT_UNKNOWN},              {"1.3.6.1.5.5.7.1.2", KRYN_EXT_UNKNOWN},
  };
  for (const Case &c : cases) {
    // Oid gives the whole element, tag and length included, and that is the form getExtensionType
    // is handed.
    const Bytes oid = Oid(c.oid);
    EXPECT_EQ(CX509::getExtensionType(oid.data(), oid.size()), c.type) << c.oid;
  }
  // The element is 06 03 55 1D 0F. Without its last octet the header still promises three content
  // octets where two remain, and the lookup must answer unknown instead of reading the third.
  const Bytes key_usage = Oid("2.5.29.15");
  EXPECT_EQ(CX509::getExtensionType(key_usage.data(), key_usage.size() - 1), KRYN_EXT_UNKNOWN);
}

// The certificate holds key usage, basic constraints and alternative name in that order, and the
// walk must report them in reverse. The expected arrays are therefore written back to front.
TEST(CX509Extensions, WalkRunsFromLastToFirstAndReportsRecords) {
  CertSpec s;
  s.extensions = {Extension("2.5.29.15", true, Hex("03 02 05 A0")), Extension("2.5.29.19", true, Hex("30 03 01 01 FF")),
                  Extension("2.5.29.17", false, Seq({Tlv(0x82, Str("a.example"))}))};
  Decoded d = DecodeBytes(Build(s));
  ASSERT_EQ(d.rc, 0);
  CX509 &x = *d.x;
  EXPECT_EQ(x.GetNumberOfExtensions(), 3u);
  const uint32_t expected_types[] = {KRYN_EXT_SUBJECT_ALT_NAME, KRYN_EXT_BASIC_CONSTRAINTS, KRYN_EXT_KEY_USAGE};
  const char *expected_oids[] = {"{2 5 29 17}", "{2 5 29 19}", "{2 5 29 15}"};
  const int expected_critical[] = {0, 1, 1};
  // The encoding handed out is the complete Extension element with its identifier and critical
  // flag, not just the value inside the OCTET STRING.
  const Bytes *expected_encoding[] = {&s.extensions[2], &s.extensions[1], &s.extensions[0]};
  std::vector<Bytes> first_walk;
  for (int walk = 0; walk < 2; ++walk) {
    const unicode *oid = nullptr;
    // Starts at 9, which is neither flag value, so the checks prove that the walk writes it.
    unsigned char critical = 9;
    uint32_t length = 0;
    const unsigned char *encoding = nullptr;
    uint32_t t = x.GetFirstExtension(&oid, &critical, &length, &encoding);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(t, expected_types[i]);
      EXPECT_EQ(Text(oid), expected_oids[i]);
      EXPECT_EQ(critical, expected_critical[i]);
      EXPECT_EQ(Bytes(encoding, encoding + length), *expected_encoding[i]);
      // The third pass through this loop makes the call that runs off the end. It returns
      // KRYN_EXT_NONE and must also clear all four outputs, which the checks after the loop rely
      // on.
      t = x.GetNextExtension(&oid, &critical, &length, &encoding);
    }
    EXPECT_EQ(t, KRYN_EXT_NONE);
    EXPECT_EQ(oid, nullptr);
    EXPECT_EQ(critical, 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(encoding, nullptr);
    // Walking again gives the same results.
    EXPECT_EQ(x.GetKeyUsage(), 0xA000);
    // A count of 1 on the second walk as well shows that the list is rebuilt and not appended to,
    // which would give 2.
    ASSERT_EQ(x.GetNumberOfSubjectAltNames(), 1u);
    const unicode *text = nullptr;
    ASSERT_EQ(x.GetSubjectAltName(0, nullptr, nullptr, nullptr, &text), 0);
    EXPECT_EQ(Text(text), "a.example");
  }
  // No extensions: the walk ends at once.
  Decoded none = DecodeBytes(Build(CertSpec{}));
  ASSERT_EQ(none.rc, 0);
  // A pointer that is never followed. Being non-null, it shows that an empty walk writes null to
  // the output instead of leaving it alone.
  const unicode *oid = reinterpret_cast<const unicode *>(1);
  EXPECT_EQ(none.x->GetFirstExtension(&oid, nullptr, nullptr, nullptr), KRYN_EXT_NONE);
  EXPECT_EQ(oid, nullptr);
}

// The first bit octet becomes the high byte of the usage and the second the low byte, with the
// unused bits cleared. For 03 03 07 06 FF, seven bits of the last octet are unused, so FF is cut
// to 80 and the result is 0x0680.
TEST(CX509Extensions, KeyUsage) {
  struct Case {
    Bytes value;
    uint16_t usage;
    uint32_t type;
  };
  constexpr uint32_t kOk = KRYN_EXT_KEY_USAGE;
  constexpr uint32_t kBad = KRYN_EXT_DECODE_ERROR;
  const Case cases[] = {
      {Hex("03 02 07 80"), 0x8000, kOk},     // digitalSignature
      {Hex("03 03 07 FF 80"), 0xFF80, kOk},  // all nine
      {Hex("03 02 01 FF"), 0xFE00, kOk},     // the unused bit is cleared
      {Hex("03 03 07 06 FF"), 0x0680, kOk},  // unused bits of the second octet cleared
      {Hex("03 81 02 05 A0"), 0xA000, kOk},  // long-form length
      {Hex("03 01 00"), 0, kOk},             // no bit octets
      // A malformed value leaves the usage 0 and the extension a decoding error.
      {Hex("04 02 07 80"), 0, kBad},     // not a BIT STRING
      {Hex("03 02 08 80"), 0, kBad},     // unused-bits count out of range
      {Hex("03 05 07 80"), 0, kBad},     // longer than the value
      {Hex(""), 0, kBad},                // empty value
      {Hex("03 02 07 80 00"), 0, kBad},  // an octet after the BIT STRING
  };
  for (const Case &c : cases) {
    // The usage is read before the walk is started, so the getter must not depend on the caller
    // having walked the extensions first.
    Decoded d = DecodeOne("2.5.29.15", c.value);
    ASSERT_EQ(d.rc, 0) << ToHex(c.value);
    EXPECT_EQ(d.x->GetKeyUsage(), c.usage) << ToHex(c.value);
    EXPECT_EQ(FirstType(*d.x), c.type) << ToHex(c.value);
  }
}

// A well-formed value without a path length reports 0xFFFFFFFF, which keeps it apart from a real
// limit of 0. A value with the wrong structure leaves both fields 0. The five-octet integer is
// different: 01 00 00 00 00 does not fit 32 bits, so it is an error, but the cA octet read before
// it stays 0xFF and the path stays 0xFFFFFFFF.
TEST(CX509Extensions, BasicConstraints) {
  struct Case {
    Bytes value;
    uint32_t type;
    // The octet as encoded, not a normalised 0 or 1, so callers should test it against zero.
    unsigned char ca;
    uint32_t path;
  };
  const Case cases[] = {
      {Hex("30 03 01 01 FF"), KRYN_EXT_BASIC_CONSTRAINTS, 0xFF, 0xFFFFFFFF},
      {Hex("30 00"), KRYN_EXT_BASIC_CONSTRAINTS, 0, 0xFFFFFFFF},
      {Hex("30 09 01 01 FF 02 04 00 00 01 00"), KRYN_EXT_BASIC_CONSTRAINTS, 0xFF, 256},
      {Hex("30 06 01 01 FF 02 01 00"), KRYN_EXT_BASIC_CONSTRAINTS, 0xFF, 0},
      {Hex("30 03 02 01 07"), KRYN_EXT_BASIC_CONSTRAINTS, 0, 7},
      {Hex("30 03 01 01 01"), KRYN_EXT_BASIC_CONSTRAINTS, 0x01, 0xFFFFFFFF},  // TRUE as encoded
      {Hex("30 0A 01 01 FF 02 05 01 00 00 00 00"), KRYN_EXT_DECODE_ERROR, 0xFF, 0xFFFFFFFF},
      {Hex("31 03 01 01 FF"), KRYN_EXT_DECODE_ERROR, 0, 0},
      {Hex("30 03 04 01 FF"), KRYN_EXT_DECODE_ERROR, 0, 0},  // an element the SEQUENCE does not allow
      {Hex("30 06 02 01 07 01 01 FF"), KRYN_EXT_DECODE_ERROR, 0, 0},  // cA after pathLenConstraint
      {Hex("30 04 01 02 00 FF"), KRYN_EXT_DECODE_ERROR, 0, 0},        // a BOOLEAN of two octets
      {Hex("30 03 01 01 FF 00"), KRYN_EXT_DECODE_ERROR, 0, 0},        // an octet after the SEQUENCE
      {Hex("30 05 01 01 FF"), KRYN_EXT_DECODE_ERROR, 0, 0},
  };
  for (const Case &c : cases) {
    Decoded d = DecodeOne("2.5.29.19", c.value, true);
    ASSERT_EQ(d.rc, 0) << ToHex(c.value);
    EXPECT_EQ(FirstType(*d.x), c.type) << ToHex(c.value);
    const unsigned char *ca = nullptr;
    const uint32_t *path = nullptr;
    uint32_t present = 0;
    // The getter hands out pointers into the object, which is why the values are compared while d
    // is still alive.
    d.x->GetBasicConstraintsInfo(&ca, &path, &present);
    EXPECT_EQ(present, 1u);  // present even when malformed
    EXPECT_EQ(*ca, c.ca) << ToHex(c.value);
    EXPECT_EQ(*path, c.path) << ToHex(c.value);
  }
}

// Covers the choices 0 to 8 in both alternative name extensions. Unlike key purposes and policies,
// names are indexed in the order they are encoded, so expected lines up with names entry by entry.
TEST(CX509Extensions, GeneralNameChoicesAndTexts) {
  const Bytes dir_name = Name({{"2.5.4.6", "US"}, {"2.5.4.3", "Dir"}});
  // The outer A0 is choice 0 of GeneralName, while the inner A0 is the explicit tag around the
  // value that belongs to the identifier.
  const Bytes other_name = Tlv(0xA0, Cat({Oid("1.3.6.1.4.1.311.20.2.3"), Tlv(0xA0, Tlv(0x0C, Str("u@x")))}));
  const Bytes names = Seq({
      other_name,
      Tlv(0x81, Str("jane@example.org")),
      Tlv(0x82, Str("www.example.org")),
      Tlv(0xA3, Seq({})),
      Tlv(0xA4, dir_name),
      Tlv(0xA5, Seq({Tlv(0xA1, Tlv(0x0C, Str("party")))})),
      Tlv(0x86, Str("http://example.org/")),
      Tlv(0x87, Hex("C0 A8 01 02")),
      Tlv(0x87, Hex("20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 01")),
      Tlv(0x87, Hex("0A 00 00 00 FF 00 00 00")),  // a name-constraint address and mask
      Tlv(0x88, Hex("2A 03 04")),                 // 1.2.3.4
  });
  struct Expected {
    unsigned char type;
    const char *text;
  };
  // Choices 0, 3 and 5 have no text form and give null. Addresses are formatted by length: 4
  // octets as dotted decimal, the others here as hexadecimal pairs of octets without zero
  // compression, so 0A 00 00 00 FF 00 00 00 reads a00:0:ff00:0. In the registered ID the first
  // octet 2A is 42, or 1 * 40 + 2, which yields the arcs 1 and 2.
  const Expected expected[] = {{0, "<null>"},
                               {1, "jane@example.org"},
                               {2, "www.example.org"},
                               {3, "<null>"},
                               {4, "C=US.CN=Dir"},
                               {5, "<null>"},
                               {6, "http://example.org/"},
                               {7, "192.168.1.2"},
                               {7, "2001:db8:0:0:0:0:0:1"},
                               {7, "a00:0:ff00:0"},
                               {8, "{1 2 3 4}"}};
  for (const char *oid : {"2.5.29.17", "2.5.29.18"}) {
    Decoded d = DecodeOne(oid, names);
    ASSERT_EQ(d.rc, 0);
    CX509 &x = *d.x;
    const bool subject = std::string(oid) == "2.5.29.17";
    EXPECT_EQ(subject ? x.GetNumberOfSubjectAltNames() : x.GetNumberOfIssuerAltNames(), 11u);
    // Both extensions hold the same kind of list, so this makes sure that names from one do not
    // land in the other.
    EXPECT_EQ(subject ? x.GetNumberOfIssuerAltNames() : x.GetNumberOfSubjectAltNames(), 0u);
    for (uint32_t i = 0; i < 11; ++i) {
      // The marker cannot be 0, because 0 is the valid type of an otherName.
      unsigned char type = 0xEE;
      const unsigned char *raw = nullptr;
      uint32_t raw_len = 0;
      const unicode *text = nullptr;
      const int32_t rc = subject ? x.GetSubjectAltName(i, &type, &raw, &raw_len, &text)
                                 : x.GetIssuerAltName(i, &type, &raw, &raw_len, &text);
      ASSERT_EQ(rc, 0) << i;
      EXPECT_EQ(type, expected[i].type) << i;
      EXPECT_EQ(Text(text), expected[i].text) << i;
      // The raw octets are given for every choice, including those without a text.
      ASSERT_NE(raw, nullptr);
      // For the string choices the octet just after the reported length is a terminator. It is not
      // included in raw_len.
      if (type == 1 || type == 2 || type == 6) {
        EXPECT_EQ(raw[raw_len], 0) << "terminated copy";
      }
    }
    const unsigned char *raw = nullptr;
    uint32_t raw_len = 0;
    ASSERT_EQ(subject ? x.GetSubjectAltName(4, nullptr, &raw, &raw_len, nullptr)
                      : x.GetIssuerAltName(4, nullptr, &raw, &raw_len, nullptr),
              0);
    EXPECT_EQ(Bytes(raw, raw + raw_len), dir_name);  // the contents of [4]
    // The two error codes differ on purpose of the check: an index past the end of a filled list
    // is a bad parameter, while any index into a list that does not exist is not present.
    EXPECT_EQ(subject ? x.GetSubjectAltName(11, nullptr, nullptr, nullptr, nullptr)
                      : x.GetIssuerAltName(11, nullptr, nullptr, nullptr, nullptr),
              KRYN_E_BAD_PARAMETER);
    EXPECT_EQ(subject ? x.GetIssuerAltName(0, nullptr, nullptr, nullptr, nullptr)
                      : x.GetSubjectAltName(0, nullptr, nullptr, nullptr, nullptr),
              KRYN_E_NOT_PRESENT);
  }
}

// Names decoded before the fault stay readable. The entry being worked on when the fault is met is
// left out of the count but still answers at index count with KRYN_E_DECODE. Faults in the outer
// SEQUENCE, or an empty one, are found before any entry is made, so index 0 is then not present.
TEST(CX509Extensions, MalformedGeneralNamesKeepWhatWasDecoded) {
  struct Case {
    const char *name;
    Bytes value;
    uint32_t count;  // names reported
    bool unfinished_entry;
  };
  // In the truncated case, 30 06 holds one complete name, 82 01 61, and then 82 05 62, which
  // claims five octets where one is left. The first name counts and the second becomes the
  // unfinished entry.
  const Case cases[] = {
      {"choice 9", Seq({Tlv(0x82, Str("a")), Tlv(0x89, Str("b"))}), 1, true},
      {"universal tag", Seq({Tlv(0x82, Str("a")), Tlv(0x16, Str("b"))}), 1, true},
      {"first name bad", Seq({Tlv(0x8F, Str("a"))}), 0, true},
      {"truncated name", Cat({Hex("30 06 82 01 61 82 05 62")}), 1, true},
      {"octet after the GeneralNames", Cat({Hex("30 03 82 01 61 62")}), 0, false},
      {"empty GeneralNames", Seq({}), 0, false},
      {"not a SEQUENCE", Tlv(0x31, Tlv(0x82, Str("a"))), 0, false},
      {"registeredID of 16 octets", Seq({Tlv(0x88, Bytes(16, 0x01))}), 0, true},
      {"directoryName not a Name", Seq({Tlv(0xA4, Tlv(0x31, Bytes{}))}), 0, true},
  };
  for (const Case &c : cases) {
    Decoded d = DecodeOne("2.5.29.17", c.value);
    ASSERT_EQ(d.rc, 0) << c.name;
    EXPECT_EQ(FirstType(*d.x), KRYN_EXT_DECODE_ERROR) << c.name;
    EXPECT_EQ(d.x->GetNumberOfSubjectAltNames(), c.count) << c.name;
    if (c.unfinished_entry) {
      EXPECT_EQ(d.x->GetSubjectAltName(c.count, nullptr, nullptr, nullptr, nullptr), KRYN_E_DECODE) << c.name;
    } else {
      EXPECT_EQ(d.x->GetSubjectAltName(0, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT) << c.name;
    }
  }
}

TEST(CX509Extensions, ValueIsReadWithinItsOctetString) {
  // The SubjectAltName SEQUENCE claims more octets than its OCTET STRING
  // holds; the next extension's bytes follow in the certificate. The
  // decoder stops at the OCTET STRING.
  CertSpec s;
  // The value is seven octets long. Its SEQUENCE header claims 0B, or 11, octets of content but
  // five remain, so a reader that trusted the header would run six octets into the key usage
  // extension.
  s.extensions = {Seq({Oid("2.5.29.17"), Tlv(0x04, Hex("30 0B 82 03 61 2E 62"))}),
                  Extension("2.5.29.15", false, Hex("03 02 07 80"))};
  Decoded d = DecodeBytes(Build(s));
  ASSERT_EQ(d.rc, 0);
  // The walk starts at the last extension, so the intact key usage comes first and the broken
  // alternative name second.
  uint32_t t = FirstType(*d.x);
  EXPECT_EQ(t, KRYN_EXT_KEY_USAGE);
  t = d.x->GetNextExtension(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(t, KRYN_EXT_DECODE_ERROR);
  // The name a.b is complete in itself, yet nothing is kept, because the length of the SEQUENCE is
  // refused before its names are read.
  EXPECT_EQ(d.x->GetNumberOfSubjectAltNames(), 0u);
}

TEST(CX509Extensions, KeyIdentifiers) {
  // The getter returns the contents of the inner OCTET STRING without its tag and length.
  Decoded ski = DecodeOne("2.5.29.14", Tlv(0x04, Hex("01 02 03 04")));
  ASSERT_EQ(ski.rc, 0);
  EXPECT_EQ(ToHex(ski.x->GetSubjectKeyIdentifier(), ski.x->GetSubjectKeyIdentifierLen()), "01 02 03 04");
  EXPECT_EQ(ski.x->GetAuthorityKeyIdentifier(), nullptr);
  EXPECT_EQ(ski.x->GetAuthorityKeyIdentifierLen(), 0u);

  Decoded bad_ski = DecodeOne("2.5.29.14", Tlv(0x03, Hex("00 01")));
  EXPECT_EQ(FirstType(*bad_ski.x), KRYN_EXT_DECODE_ERROR);
  EXPECT_EQ(bad_ski.x->GetSubjectKeyIdentifierLen(), 0u);

  // All three optional fields are present. The key identifier getter returns field 0 alone, and
  // the issuer and serial number must not disturb it.
  const Bytes aki = Seq({Tlv(0x80, Hex("AA BB")), Tlv(0xA1, Tlv(0xA4, Name({{"2.5.4.3", "CA"}}))), Tlv(0x82, Hex("05"))});
  Decoded a = DecodeOne("2.5.29.35", aki);
  ASSERT_EQ(a.rc, 0);
  EXPECT_EQ(FirstType(*a.x), KRYN_EXT_AUTHORITY_KEY_ID);
  EXPECT_EQ(ToHex(a.x->GetAuthorityKeyIdentifier(), a.x->GetAuthorityKeyIdentifierLen()), "AA BB");

  // Leaving out the key identifier is legal, so the type stays that of a good extension and a null
  // pointer is the sign that there is none.
  Decoded no_id = DecodeOne("2.5.29.35", Seq({Tlv(0x82, Hex("05"))}));
  EXPECT_EQ(FirstType(*no_id.x), KRYN_EXT_AUTHORITY_KEY_ID);
  EXPECT_EQ(no_id.x->GetAuthorityKeyIdentifier(), nullptr);

  Decoded bad_aki = DecodeOne("2.5.29.35", Seq({Tlv(0x04, Hex("AA"))}));
  EXPECT_EQ(FirstType(*bad_aki.x), KRYN_EXT_DECODE_ERROR);  // an element the SEQUENCE does not allow
  // The fields are optional but their order is fixed. With field 2 ahead of field 0 the value is
  // refused, and the identifier that follows is not stored.
  Decoded reordered = DecodeOne("2.5.29.35", Seq({Tlv(0x82, Hex("05")), Tlv(0x80, Hex("AA"))}));
  EXPECT_EQ(FirstType(*reordered.x), KRYN_EXT_DECODE_ERROR);
  EXPECT_EQ(reordered.x->GetAuthorityKeyIdentifier(), nullptr);
  Decoded wrong = DecodeOne("2.5.29.35", Tlv(0x31, Tlv(0x80, Hex("AA"))));
  EXPECT_EQ(FirstType(*wrong.x), KRYN_EXT_DECODE_ERROR);
}

// Each known purpose maps to a bit of its own, so a caller can combine them into a mask. A purpose
// without a bit reports 0 and is recognised by its identifier text.
TEST(CX509Extensions, ExtendedKeyUsage) {
  const Bytes value = Seq({Oid("1.3.6.1.5.5.7.3.1"), Oid("1.3.6.1.5.5.7.3.2"), Oid("1.3.6.1.5.5.7.3.3"),
                           Oid("1.3.6.1.5.5.7.3.4"), Oid("1.3.6.1.5.5.7.3.8"), Oid("1.3.6.1.5.5.7.3.9"),
                           Oid("2.5.29.37.0"), Oid("1.3.6.1.4.1.311.10.3.4")});
  Decoded d = DecodeOne("2.5.29.37", value);
  ASSERT_EQ(d.rc, 0);
  CX509 &x = *d.x;
  ASSERT_EQ(x.GetNumberOfExtendedKeyUsages(), 8u);
  // Last purpose first.
  const uint32_t bits[] = {0, 1, 64, 32, 16, 8, 4, 2};
  for (uint32_t i = 0; i < 8; ++i) {
    uint32_t bit = 99;
    const unicode *oid = nullptr;
    ASSERT_EQ(x.GetExtendedKeyUsage(i, &bit, &oid), 0);
    EXPECT_EQ(bit, bits[i]) << i;
  }
  const unicode *oid = nullptr;
  ASSERT_EQ(x.GetExtendedKeyUsage(0, nullptr, &oid), 0);
  EXPECT_EQ(Text(oid), "{1 3 6 1 4 1 311 10 3 4}");
  EXPECT_EQ(x.GetExtendedKeyUsage(8, nullptr, nullptr), KRYN_E_BAD_PARAMETER);

  Decoded none = DecodeBytes(Build(CertSpec{}));
  EXPECT_EQ(none.x->GetExtendedKeyUsage(0, nullptr, nullptr), KRYN_E_NOT_PRESENT);

  // A purpose that is not an OID stops the decoder; its entry stays, empty.
  Decoded bad = DecodeOne("2.5.29.37", Seq({Oid("1.3.6.1.5.5.7.3.1"), Tlv(0x04, Hex("01"))}));
  EXPECT_EQ(FirstType(*bad.x), KRYN_EXT_DECODE_ERROR);
  // Here the failed entry is included in the count, unlike the alternative names. As the list runs
  // backwards it sits at index 0, with an empty text and not a null one.
  ASSERT_EQ(bad.x->GetNumberOfExtendedKeyUsages(), 2u);
  ASSERT_EQ(bad.x->GetExtendedKeyUsage(0, nullptr, &oid), 0);
  EXPECT_EQ(Text(oid), "");
}

// CRLDistributionPoint does two jobs: it reports a point and makes it the current one for
// DistributionPointName and CRLIssuer. Points and their names are indexed in encoding order.
TEST(CX509Extensions, CRLDistributionPoints) {
  // The outer A0 is the distribution point field and the inner tag selects the form of the name:
  // A0 for a list of full names, A1 for a name relative to the CRL issuer.
  const Bytes full = Tlv(0xA0, Tlv(0xA0, Cat({Tlv(0x86, Str("http://crl.example.org/a.crl")), Tlv(0x86, Str("ldap://l/"))})));
  const Bytes relative = Tlv(0xA0, Tlv(0xA1, Seq({Oid("2.5.4.3"), Tlv(0x13, Str("Part 7"))})));
  const Bytes issuer = Tlv(0xA2, Tlv(0xA4, Name({{"2.5.4.10", "Indirect"}})));
  const Bytes value = Seq({
      Seq({full, Tlv(0x81, Hex("01 56")), }),  // keyCompromise, affiliationChanged, cessationOfOperation... unused 1
      Seq({relative}),
      Seq({issuer}),
      Seq({full, Tlv(0x81, Hex("07 60 80")), issuer}),
  });
  Decoded d = DecodeOne("2.5.29.31", value);
  ASSERT_EQ(d.rc, 0);
  CX509 &x = *d.x;
  EXPECT_EQ(FirstType(x), KRYN_EXT_CRL_DISTRIBUTION_POINTS);
  uint32_t count = 0;
  ASSERT_EQ(x.CRLDistributionPointsInfo(&count), 0);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(x.CRLDistributionPointsInfo(nullptr), KRYN_E_BAD_PARAMETER);
  // The extension is there, but no point has been chosen yet, so there is nothing to take a name
  // from.
  EXPECT_EQ(x.DistributionPointName(0, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);

  struct Expected {
    uint32_t flags;
    uint32_t reasons;
    const char *relative;
    uint32_t full_count, issuer_count;
  };
  // Reasons are packed like key usage, with the first bit octet in the high byte. 07 60 80
  // therefore gives 0x6080, and 01 56 gives 0x5600.
  const Expected expected[] = {
      {KRYN_DP_FULL_NAME | KRYN_DP_REASONS, 0x5600, nullptr, 2, 0},
      {KRYN_DP_RELATIVE_NAME, 0, "CN=Part 7", 0, 0},
      {KRYN_DP_CRL_ISSUER, 0, nullptr, 0, 1},
      {KRYN_DP_FULL_NAME | KRYN_DP_REASONS | KRYN_DP_CRL_ISSUER, 0x6080, nullptr, 2, 1},
  };
  for (uint32_t i = 0; i < 4; ++i) {
    // The starting values match no expected result, so an output that was not written can be told
    // from a real answer.
    uint32_t flags = 99, reasons = 0xABCD, full_count = 99, issuer_count = 99;
    const unicode *relative = nullptr;
    ASSERT_EQ(x.CRLDistributionPoint(i, &flags, &relative, &reasons, &full_count, &issuer_count), 0);
    EXPECT_EQ(flags, expected[i].flags) << i;
    // Reasons are written when the flag says they are present and otherwise left alone, so 0xABCD
    // must survive. Callers have to look at the flags before using the value.
    EXPECT_EQ(reasons, (expected[i].flags & KRYN_DP_REASONS) ? expected[i].reasons : 0xABCDu) << i;
    EXPECT_EQ(relative == nullptr ? std::string("<none>") : Text(relative),
              expected[i].relative != nullptr ? expected[i].relative : "<none>");
    EXPECT_EQ(full_count, expected[i].full_count);
    EXPECT_EQ(issuer_count, expected[i].issuer_count);
    if (flags & KRYN_DP_FULL_NAME) {
      unsigned char type = 0;
      const unicode *text = nullptr;
      ASSERT_EQ(x.DistributionPointName(1, &type, nullptr, nullptr, &text), 0);
      EXPECT_EQ(type, 6);
      EXPECT_EQ(Text(text), "ldap://l/");
      EXPECT_EQ(x.DistributionPointName(2, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
    } else {
      // A point has been chosen but has no full names, so the index is what is wrong. That is a
      // bad parameter, not the not present answer given before any choice.
      EXPECT_EQ(x.DistributionPointName(0, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
    }
    if (flags & KRYN_DP_CRL_ISSUER) {
      const unicode *text = nullptr;
      ASSERT_EQ(x.CRLIssuer(0, nullptr, nullptr, nullptr, &text), 0);
      EXPECT_EQ(Text(text), "O=Indirect");
    }
  }
  uint32_t flags = 0;
  EXPECT_EQ(x.CRLDistributionPoint(4, &flags, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(flags, 0u);
  // Point 3, chosen last in the loop, does have an issuer. The failed query for index 4 has
  // dropped that choice, so no stale point can be read.
  EXPECT_EQ(x.CRLIssuer(0, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);  // no current point

  Decoded none = DecodeBytes(Build(CertSpec{}));
  flags = 77;
  EXPECT_EQ(none.x->CRLDistributionPoint(0, &flags, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(flags, 77u);  // untouched

  // Each value is well formed as DER up to the faulty element, so the error has to come from the
  // decoder's own checks of tags and ranges at different depths.
  const Bytes bad[] = {
      Seq({Seq({Tlv(0xA0, Tlv(0xA2, Bytes{}))})}),          // a DistributionPointName choice 2
      Seq({Seq({Tlv(0x81, Hex("08 00"))})}),                // unused-bits count 8
      Seq({Seq({Tlv(0xA0, Tlv(0xA0, Tlv(0x89, Str("x"))))})}),  // a bad name in fullName
      Seq({Tlv(0x31, Bytes{})}),
  };
  for (const Bytes &b : bad) {
    Decoded e = DecodeOne("2.5.29.31", b);
    EXPECT_EQ(FirstType(*e.x), KRYN_EXT_DECODE_ERROR) << ToHex(b);
  }
}

TEST(CX509Extensions, AuthorityInfoAccess) {
  const Bytes value = Seq({Seq({Oid("1.3.6.1.5.5.7.48.1"), Tlv(0x86, Str("http://ocsp.example.org/"))}),
                           Seq({Oid("1.3.6.1.5.5.7.48.2"), Tlv(0x86, Str("http://ca.example.org/ca.crt"))}),
                           Seq({Oid("1.3.6.1.5.5.7.48.5"), Tlv(0x86, Str("http://repo/"))})});
  Decoded d = DecodeOne("1.3.6.1.5.5.7.1.1", value);
  ASSERT_EQ(d.rc, 0);
  CX509 &x = *d.x;
  uint32_t count = 0;
  x.numberOfAuthorityInfoAccess(&count);
  EXPECT_EQ(count, 3u);
  // Entries run from the last encoded to the first. A method other than the two known ones is kept
  // and reported as KRYN_AIA_OTHER instead of being refused.
  const uint32_t methods[] = {KRYN_AIA_OTHER, KRYN_AIA_CA_ISSUERS, KRYN_AIA_OCSP};
  const char *texts[] = {"http://repo/", "http://ca.example.org/ca.crt", "http://ocsp.example.org/"};
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t method = 99;
    unsigned char type = 0;
    const unsigned char *raw = nullptr;
    uint32_t raw_len = 0;
    const unicode *text = nullptr;
    ASSERT_EQ(x.AuthorityInfoAccessInfo(i, &method, &type, &raw, &raw_len, &text), 0);
    EXPECT_EQ(method, methods[i]);
    EXPECT_EQ(type, 6);
    EXPECT_EQ(Text(text), texts[i]);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(raw), raw_len), texts[i]);
  }
  // Past the end this query answers not present, where the alternative name queries answer bad
  // parameter.
  EXPECT_EQ(x.AuthorityInfoAccessInfo(3, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);

  // A bad location: the entry stays, unfinished.
  Decoded bad = DecodeOne("1.3.6.1.5.5.7.1.1", Seq({Seq({Oid("1.3.6.1.5.5.7.48.1"), Tlv(0x8A, Str("x"))})}));
  EXPECT_EQ(FirstType(*bad.x), KRYN_EXT_DECODE_ERROR);
  EXPECT_EQ(bad.x->AuthorityInfoAccessInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_DECODE);
}

// Three levels are checked here: policies, their qualifiers and the numbers in a notice. Each is
// indexed from the last encoded to the first, and each query works on the choice made one level
// up.
TEST(CX509Extensions, CertificatePolicies) {
  // A complete user notice: a reference with an organisation and the numbers 1, 2 and 300, the
  // last encoded as 01 2C, followed by the explicit text.
  const Bytes notice = Seq({Seq({Tlv(0x16, Str("Org")), Seq({Tlv(0x02, Hex("01")), Tlv(0x02, Hex("02")), Tlv(0x02, Hex("01 2C"))})}),
                            Tlv(0x1A, Str("Explicit"))});
  const Bytes value = Seq({
      Seq({Oid("1.2.3.4"), Seq({Seq({Oid("1.3.6.1.5.5.7.2.1"), Tlv(0x16, Str("http://cps/"))}),
                                Seq({Oid("1.3.6.1.5.5.7.2.2"), notice})})}),
      Seq({Oid("2.5.29.32.0")}),
      Seq({Oid("1.2.3.5"), Seq({Seq({Oid("1.3.6.1.5.5.7.2.2"), Seq({Tlv(0x0C, Str("Only text \xC3\xA9"))})})})}),
  });
  Decoded d = DecodeOne("2.5.29.32", value);
  ASSERT_EQ(d.rc, 0);
  CX509 &x = *d.x;
  EXPECT_EQ(FirstType(x), KRYN_EXT_CERTIFICATE_POLICIES);
  // The policies exist but none has been chosen, so no qualifier can be found yet.
  EXPECT_EQ(x.GetPolicyQualifier(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr),
            KRYN_E_NOT_PRESENT);
  ASSERT_EQ(x.GetNumberOfCertificatePolicies(), 3u);
  const unicode *oid = nullptr;
  uint32_t quals = 99;
  // Last policy first.
  ASSERT_EQ(x.GetCertificatePolicy(0, &oid, &quals), 0);
  EXPECT_EQ(Text(oid), "{1 2 3 5}");
  EXPECT_EQ(quals, 1u);
  // The organisation fields and the number count start at 9 because this notice has neither part.
  // They have to be written as 0, not left as they were.
  uint32_t type = 0, cps_len = 9, org_tag = 9, org_len = 9, count = 9, exp_tag = 0, exp_len = 0;
  const unsigned char *cps_raw = nullptr, *org_raw = nullptr, *exp_raw = nullptr;
  const unicode *cps_text = nullptr, *org_text = nullptr, *exp_text = nullptr;
  ASSERT_EQ(x.GetPolicyQualifier(0, &type, &cps_len, &cps_raw, &cps_text, &org_tag, &org_len, &org_raw, &org_text,
                                 &count, &exp_tag, &exp_len, &exp_raw, &exp_text),
            0);
  EXPECT_EQ(type, KRYN_QUALIFIER_USER_NOTICE);
  EXPECT_EQ(org_len, 0u);
  EXPECT_EQ(org_tag, 0u);
  EXPECT_EQ(org_text, nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(exp_tag, 0x0Cu);
  EXPECT_EQ(Text(exp_text), "Only text \xC3\xA9");
  // A qualifier is current but its notice holds no numbers, so the index is refused as a bad
  // parameter.
  EXPECT_EQ(x.GetNoticeNumber(0, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);

  ASSERT_EQ(x.GetCertificatePolicy(1, &oid, &quals), 0);
  EXPECT_EQ(Text(oid), "{2 5 29 32 0}");
  EXPECT_EQ(quals, 0u);
  // This policy has no qualifiers at all, which gives not present. The qualifier chosen under the
  // previous policy must not be used in its place.
  EXPECT_EQ(x.GetPolicyQualifier(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr),
            KRYN_E_NOT_PRESENT);

  // Choosing a policy also clears the current qualifier, so the notice numbers below stay out of
  // reach until a qualifier of this policy is chosen.
  ASSERT_EQ(x.GetCertificatePolicy(2, &oid, &quals), 0);
  EXPECT_EQ(Text(oid), "{1 2 3 4}");
  EXPECT_EQ(quals, 2u);
  EXPECT_EQ(x.GetNoticeNumber(0, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);  // no qualifier chosen yet
  // Last qualifier first: the user notice, then the CPS.
  ASSERT_EQ(x.GetPolicyQualifier(0, &type, &cps_len, &cps_raw, &cps_text, &org_tag, &org_len, &org_raw, &org_text,
                                 &count, &exp_tag, &exp_len, &exp_raw, &exp_text),
            0);
  EXPECT_EQ(type, KRYN_QUALIFIER_USER_NOTICE);
  EXPECT_EQ(org_tag, 0x16u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(org_raw), org_len), "Org");
  EXPECT_EQ(Text(org_text), "Org");
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(exp_tag, 0x1Au);
  EXPECT_EQ(Text(exp_text), "Explicit");
  // Last notice number first.
  const char *numbers[] = {"01 2C", "02", "01"};
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t len = 0;
    const unsigned char *raw = nullptr;
    ASSERT_EQ(x.GetNoticeNumber(i, &len, &raw, nullptr), 0);
    EXPECT_EQ(ToHex(raw, len), numbers[i]);
  }
  EXPECT_EQ(x.GetNoticeNumber(3, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  // Outputs the caller does not want may be null, as here for the parts that belong to a user
  // notice.
  ASSERT_EQ(x.GetPolicyQualifier(1, &type, &cps_len, &cps_raw, &cps_text, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(type, KRYN_QUALIFIER_CPS);
  EXPECT_EQ(Text(cps_text), "http://cps/");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(cps_raw), cps_len), "http://cps/");
  EXPECT_EQ(x.GetPolicyQualifier(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr),
            KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(x.GetCertificatePolicy(3, nullptr, nullptr), KRYN_E_BAD_PARAMETER);

  // The faults in turn: a CPS address that is not an IA5String, a qualifier identifier that is not
  // known, an INTEGER where the notice expects a reference or text, and a policy identifier that
  // is not an OID.
  const Bytes bad[] = {
      Seq({Seq({Oid("1.2.3"), Seq({Seq({Oid("1.3.6.1.5.5.7.2.1"), Tlv(0x0C, Str("not IA5"))})})})}),
      Seq({Seq({Oid("1.2.3"), Seq({Seq({Oid("1.3.6.1.5.5.7.2.3"), Tlv(0x16, Str("unknown qualifier"))})})})}),
      Seq({Seq({Oid("1.2.3"), Seq({Seq({Oid("1.3.6.1.5.5.7.2.2"), Seq({Tlv(0x02, Hex("01"))})})})})}),
      Seq({Seq({Tlv(0x04, Hex("2A"))})}),
  };
  for (const Bytes &b : bad) {
    Decoded e = DecodeOne("2.5.29.32", b);
    EXPECT_EQ(FirstType(*e.x), KRYN_EXT_DECODE_ERROR) << ToHex(b);
    // Even the last value counts 1, so the entry is made before the policy identifier has been
    // checked. A caller must look at the extension's type before relying on the list.
    EXPECT_EQ(e.x->GetNumberOfCertificatePolicies(), 1u);  // the entry made so far stays
  }
}

// The extension carries just a NULL, so its presence is the whole message and the getter returns 1
// or 0.
TEST(CX509Extensions, OCSPNoCheck) {
  Decoded d = DecodeOne("1.3.6.1.5.5.7.48.1.5", Hex("05 00"));
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.x->GetOCSPNoCheckExists(), 1u);
  EXPECT_EQ(FirstType(*d.x), KRYN_EXT_OCSP_NOCHECK);
  Decoded none = DecodeBytes(Build(CertSpec{}));
  EXPECT_EQ(none.x->GetOCSPNoCheckExists(), 0u);
}

// FF FF is not valid DER, yet the unknown extension does not become a decoding error, since its
// value is not examined. The critical flag is still reported, which lets a caller refuse a
// critical extension it does not understand.
TEST(CX509Extensions, ExtensionsThatAreNotDecodedKeepTheirType) {
  CertSpec s;
  s.extensions = {Extension("2.5.29.30", true, Hex("30 00")), Extension("1.2.3.4", true, Hex("FF FF")),
                  Extension("2.5.29.54", false, Hex("02 01 00"))};
  Decoded d = DecodeBytes(Build(s));
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(FirstType(*d.x), KRYN_EXT_INHIBIT_ANY_POLICY);
  unsigned char critical = 0;
  EXPECT_EQ(d.x->GetNextExtension(nullptr, &critical, nullptr, nullptr), KRYN_EXT_UNKNOWN);
  EXPECT_EQ(critical, 1);
  EXPECT_EQ(d.x->GetNextExtension(nullptr, nullptr, nullptr, nullptr), KRYN_EXT_NAME_CONSTRAINTS);
}

}  // namespace
}  // namespace krynt::test
