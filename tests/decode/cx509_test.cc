// The certificate decoder on hand-made certificates: the fields, the version,
// key and signature algorithm rules, times, and the input checks.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>

#include "core/decode/cx509.h"
#include "core/decode/public_key.h"
#include "decode/cert_builder.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

using namespace certs;

std::string Text(const unicode *s) { return Utf8(s); }

// Decodes from a heap copy of exactly the input's size, so any read past
// the input shows under the address sanitizer.
int32_t DecodeCopy(CX509 &x, const Bytes &der) {
  // The copy is freed when this function returns, so whatever a test reads from x afterwards has
  // to come from storage that x owns.
  std::unique_ptr<unsigned char[]> copy(new unsigned char[der.size()]);
  std::memcpy(copy.get(), der.data(), der.size());
  return x.Decode(copy.get(), der.size());
}

TEST(CX509Decode, ReadsEveryFieldOfAPlainCertificate) {
  CertSpec s;
  // The leading 00 keeps the INTEGER positive, since C5 has its top bit set. The serial getter is
  // expected to hand back the contents octets unchanged, with that 00 included.
  s.serial = Hex("00 C5 01 02");
  const Bytes der = Build(s);
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, der), 0);
  EXPECT_EQ(x.GetVersionNumber(), 3u);
  EXPECT_EQ(ToHex(x.GetSerialNumber(), x.GetSerialNumberLen()), "00 C5 01 02");
  EXPECT_EQ(Text(x.GetIssuerName()), "C=US.CN=Test Issuer");
  EXPECT_EQ(Text(x.GetSubjectName()), "CN=Test Subject");
  EXPECT_EQ(Text(x.GetSignatureKeyAlgorithmOID()), "{1 2 840 113549 1 1 11}");
  EXPECT_EQ(Text(x.GetPublicKeyAlgorithmOID()), "{1 2 840 113549 1 1 1}");
  EXPECT_EQ(x.GetSignatureAlgorithmType(), KRYN_SIG_ALG_SHA256_RSA);
  EXPECT_EQ(x.IsRSAKey(), 1u);
  // Modulus(1024) starts with 81, so the builder puts a 00 in front. The key size counts bits
  // without that octet, while the modulus length below includes it.
  EXPECT_EQ(x.GetKeySize(), 1024u);
  EXPECT_EQ(ToHex(x.GetKeyExponent(), x.GetKeyExponentLen()), "01 00 01");
  EXPECT_EQ(x.GetKeyModulusLen(), 129u);  // 00 and 128 octets
  // The BIT STRING contents are 00 DE AD BE EF. The first octet is the count of unused bits, and
  // the getter leaves it out.
  EXPECT_EQ(ToHex(x.GetSignature(), x.GetSignatureLen()), "DE AD BE EF");
  EXPECT_EQ(x.GetNumberOfExtensions(), 0u);

  // The signed part is the TBSCertificate element, byte for byte.
  const Bytes tbs = Tbs(s);
  // Tbs(s) builds the same bytes that Build(s) embedded. The length is asserted first because
  // memcmp reads tbs.size() octets from the returned pointer.
  ASSERT_EQ(x.GetUnsignedCertificateLen(), tbs.size());
  EXPECT_EQ(0, std::memcmp(x.GetUnsignedCertificate(), tbs.data(), tbs.size()));
  // The ASN1 getters return the whole element with its tag and length octets, which is why they
  // can be compared with the complete elements held in the CertSpec.
  EXPECT_EQ(Bytes(x.GetASN1SubjectName(), x.GetASN1SubjectName() + x.GetASN1SubjectNameLen()), s.subject);
  EXPECT_EQ(Bytes(x.GetASN1SubjectPublicKeyInfo(), x.GetASN1SubjectPublicKeyInfo() + x.GetASN1SubjectPublicKeyInfoLen()),
            s.spki);
  EXPECT_EQ(Bytes(x.GetASN1AlgorithmIdentifier(), x.GetASN1AlgorithmIdentifier() + x.GetASN1AlgorithmIdentifierLen()),
            s.tbs_signature);

  const struct tm *start = x.GetStartDate();
  // struct tm counts years from 1900 and months from 0, so 1 January 2020 reads as 120, 0, 1.
  EXPECT_EQ(start->tm_year, 120);
  EXPECT_EQ(start->tm_mon, 0);
  EXPECT_EQ(start->tm_mday, 1);
  // Midnight UTC on 1 January 2020, and below it the same for 2030. A conversion that applied the
  // local time zone would miss these values.
  EXPECT_EQ(*x.GetStartTime(), 1577836800);
  EXPECT_EQ(*x.GetEndTime(), 1893456000);
}

TEST(CX509Decode, CopiesTheInput) {
  Bytes der = Build(CertSpec{});
  CX509 x;
  ASSERT_EQ(x.Decode(der.data(), der.size()), 0);
  // Overwriting comes before releasing because shrink_to_fit need not free anything. If x still
  // pointed into the vector, it would then read EE octets and not the old, still correct ones.
  std::fill(der.begin(), der.end(), 0xEE);
  der.clear();
  der.shrink_to_fit();
  EXPECT_EQ(Text(x.GetSubjectName()), "CN=Test Subject");
  EXPECT_EQ(ToHex(x.GetSignature(), x.GetSignatureLen()), "DE AD BE EF");
}

TEST(CX509Decode, VersionField) {
  struct Case {
    const char *name;
    bool present;
    Bytes contents;
    uint32_t version;
  };
  // The encoded value is one less than the version, so 02 01 02 means v3. Version 0 stands for
  // unknown, and such a certificate still decodes. The two-octet case holds the value 2 in a
  // longer form and must not be taken for v3.
  const Case cases[] = {
      {"absent is v1", false, {}, 1},
      {"v1", true, Hex("02 01 00"), 1},
      {"v2", true, Hex("02 01 01"), 2},
      {"v3", true, Hex("02 01 02"), 3},
      {"value 5 is unknown", true, Hex("02 01 05"), 0},
      {"value FF is unknown", true, Hex("02 01 FF"), 0},
      {"two-octet value is unknown", true, Hex("02 02 00 02"), 0},
  };
  for (const Case &c : cases) {
    CertSpec s;
    s.has_version = c.present;
    s.version = c.contents;
    CX509 x;
    ASSERT_EQ(DecodeCopy(x, Build(s)), 0) << c.name;
    EXPECT_EQ(x.GetVersionNumber(), c.version) << c.name;
  }
}

TEST(CX509Decode, SignatureAlgorithmTypes) {
  struct Case {
    const char *oid;
    uint32_t type;
  };
  const Case cases[] = {
      {"1.2.840.113549.1.1.2", KRYN_SIG_ALG_MD2_RSA},
      {"1.2.840.113549.1.1.4", KRYN_SIG_ALG_MD5_RSA},
      {"1.2.840.113549.1.1.5", KRYN_SIG_ALG_SHA1_RSA},
      // The PKCS#1 SHA-2 identifiers that every current certificate carries.
      {"1.2.840.113549.1.1.11", KRYN_SIG_ALG_SHA256_RSA},
      {"1.2.840.113549.1.1.12", KRYN_SIG_ALG_SHA384_RSA},
      {"1.2.840.113549.1.1.13", KRYN_SIG_ALG_SHA512_RSA},
      // The same three under the private arc.
      {"2.16.840.1.246813.1.2.8.101", KRYN_SIG_ALG_SHA256_RSA},
      {"2.16.840.1.246813.1.2.8.102", KRYN_SIG_ALG_SHA384_RSA},
      {"2.16.840.1.246813.1.2.8.103", KRYN_SIG_ALG_SHA512_RSA},
      {"1.2.840.113549.1.1.14", KRYN_SIG_ALG_UNKNOWN},  // sha224WithRSAEncryption
      {"1.2.840.113549.1.1.10", KRYN_SIG_ALG_UNKNOWN},  // RSASSA-PSS
      {"1.2.840.10045.4.3.2", KRYN_SIG_ALG_UNKNOWN},    // ecdsa-with-SHA256
      {"1.2.840.113549.1.1.5.1", KRYN_SIG_ALG_UNKNOWN}, // longer than sha1WithRSAEncryption
  };
  for (const Case &c : cases) {
    CertSpec s;
    // The outer AlgorithmIdentifier changes while the one inside the TBSCertificate keeps its
    // SHA-256 default. So the type and OID text checked below follow the outer one, and a
    // difference between the two does not stop the decode.
    s.signature_algorithm = AlgId(c.oid);
    CX509 x;
    ASSERT_EQ(DecodeCopy(x, Build(s)), 0) << c.oid;
    EXPECT_EQ(x.GetSignatureAlgorithmType(), c.type) << c.oid;
    // Builds the expected OID text from the dotted form: 1.2.840 becomes {1 2 840}.
    std::string braces = std::string("{") + c.oid + "}";
    for (char &ch : braces)
      if (ch == '.') ch = ' ';
    EXPECT_EQ(Text(x.GetSignatureKeyAlgorithmOID()), braces);
  }
}

TEST(CX509Decode, AlgorithmIdentifiersAreReadAtTheirRealLength) {
  // A long-form length where the short form fits is not DER: the
  // certificate is refused (it was read once, with the OID found at its
  // real offset).
  CertSpec s;
  // 0D is 13: the OID element takes 11 octets and the NULL takes 2. A length below 128 fits the
  // short form, so 81 0D is the one fault here.
  s.signature_algorithm = Cat({Hex("30 81 0D"), Oid("1.2.840.113549.1.1.5"), Null()});
  CX509 x;
  EXPECT_EQ(DecodeCopy(x, Build(s)), KRYN_E_DECODE);
  // The OID comes after a two-octet header as well as after a longer one:
  // no parameters.
  s.signature_algorithm = Seq({Oid("1.2.840.113549.1.1.13")});
  // The same object has just refused a certificate; a failed decode must not stop the next one
  // from succeeding.
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  EXPECT_EQ(x.GetSignatureAlgorithmType(), KRYN_SIG_ALG_SHA512_RSA);

  // A first component that is not an OID, or an empty one, is refused.
  s.signature_algorithm = Seq({Tlv(0x04, Hex("2A 86 48")), Null()});
  EXPECT_EQ(DecodeCopy(x, Build(s)), KRYN_E_DECODE);
  s.signature_algorithm = Hex("30 00");
  EXPECT_EQ(DecodeCopy(x, Build(s)), KRYN_E_DECODE);

  // The same for the key algorithm: refused with a long-form length, read in DER.
  s = CertSpec{};
  // Starting again from a default CertSpec matters, because the empty signature algorithm left in
  // s would cause a refusal by itself. The key is well formed apart from the 81 0D length.
  s.spki = Seq({Cat({Hex("30 81 0D"), Oid("1.2.840.113549.1.1.1"), Null()}),
                Tlv(0x03, Cat({Bytes{0}, Seq({Tlv(0x02, Modulus(2048)), Tlv(0x02, Hex("03"))})}))});
  EXPECT_EQ(DecodeCopy(x, Build(s)), KRYN_E_DECODE);
  // The same key and algorithm with a short-form length. Since this one decodes, the refusal above
  // came from the length form and not from the key.
  s.spki = Seq({Seq({Oid("1.2.840.113549.1.1.1"), Null()}),
                Tlv(0x03, Cat({Bytes{0}, Seq({Tlv(0x02, Modulus(2048)), Tlv(0x02, Hex("03"))})}))});
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  EXPECT_EQ(x.IsRSAKey(), 1u);
  EXPECT_EQ(x.GetKeySize(), 2048u);
}

TEST(CX509Decode, KeySizes) {
  EXPECT_EQ(krynt::decode::ModulusBits(Modulus(1024).data(), Modulus(1024).size()), 1024u);
  const Bytes m1024 = Modulus(1024);
  EXPECT_EQ(m1024.size(), 129u);  // 00 C5 ...: the leading zero does not count
  const Bytes m1023 = Modulus(1023);
  EXPECT_EQ(m1023.size(), 128u);
  // 1023 bits fill 128 octets with 7 bits used in the first: bit 6 and bit 0 give 41. The top bit
  // is clear, so no 00 is put in front.
  EXPECT_EQ(m1023[0], 0x41);
  EXPECT_EQ(krynt::decode::ModulusBits(m1023.data(), m1023.size()), 1023u);
  const Bytes zeros = Hex("00 00 00");
  // A modulus with no bit set has size 0, so the count has to stop at the end of the buffer when
  // it finds no non-zero octet.
  EXPECT_EQ(krynt::decode::ModulusBits(zeros.data(), zeros.size()), 0u);
  // 7F contributes 7 bits and the other 127 octets contribute 1016, which makes 1023.
  const Bytes m7f = Cat({Hex("7F"), Bytes(127, 0xFF)});
  EXPECT_EQ(krynt::decode::ModulusBits(m7f.data(), m7f.size()), 1023u);

  // 3071 is the size that is no multiple of 8. Its modulus takes 384 octets with no leading 00, so
  // a size computed as octets times 8 would give 3072.
  for (std::size_t bits : {512u, 2048u, 3071u, 4096u}) {
    CertSpec s;
    s.spki = RsaSpki(Modulus(bits), Hex("01 00 01"));
    CX509 x;
    ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
    EXPECT_EQ(x.GetKeySize(), bits);
  }
}

TEST(CX509Decode, OtherKeyTypesDecodeWithoutModulus) {
  struct Case {
    const char *oid;
    const char *text;
  };
  const Case cases[] = {
      {"1.2.840.10045.2.1", "{1 2 840 10045 2 1}"},  // id-ecPublicKey
      {"1.2.840.10040.4.1", "{1 2 840 10040 4 1}"},  // id-dsa
      {"1.3.101.112", "{1 3 101 112}"},              // Ed25519
  };
  for (const Case &c : cases) {
    CertSpec s;
    // The algorithm has no parameters and the key bits are arbitrary. For an algorithm other than
    // RSA the decoder accepts the BIT STRING without looking for a modulus and exponent in it.
    s.spki = Seq({Seq({Oid(c.oid)}), Tlv(0x03, Hex("00 04 01 02 03 04"))});
    CX509 x;
    ASSERT_EQ(DecodeCopy(x, Build(s)), 0) << c.oid;
    EXPECT_EQ(Text(x.GetPublicKeyAlgorithmOID()), c.text);
    EXPECT_EQ(x.IsRSAKey(), 0u);
    EXPECT_EQ(x.GetKeySize(), 0u);
    // Without an RSA key the pointers are null and the lengths 0, so callers have to check
    // IsRSAKey or the length before they read.
    EXPECT_EQ(x.GetKeyModulus(), nullptr);
    EXPECT_EQ(x.GetKeyModulusLen(), 0u);
    EXPECT_EQ(x.GetKeyExponent(), nullptr);
    EXPECT_EQ(x.GetKeyExponentLen(), 0u);
  }
}

TEST(CX509Decode, MalformedRsaKeyIsRefused) {
  CertSpec s;
  // After the unused-bits octet 00 comes 02 01 05, a lone INTEGER where RSAPublicKey needs a
  // SEQUENCE. The RSA OID is what makes the decoder look inside and fail.
  s.spki = Seq({AlgId("1.2.840.113549.1.1.1"), Tlv(0x03, Hex("00 02 01 05"))});  // not an RSAPublicKey
  CX509 x;
  EXPECT_EQ(DecodeCopy(x, Build(s)), KRYN_E_DECODE);
}

TEST(CX509DecodeTimes, CalendarFieldsAndSeconds) {
  struct Case {
    const char *name;
    Bytes element;
    int year;  // years since 1900
    int64_t seconds64;
    int32_t seconds32;
  };
  // GetEndTime64 gives the exact second, while GetEndTime is held to the 32-bit range. 2106-02-07
  // 06:28:16 is 4294967296, or 2 to the 32nd, which plain truncation would turn into 0; the clamp
  // gives INT32_MAX. Two-digit years from 50 up belong to the 1900s and those below 50 to the
  // 2000s.
  const Case cases[] = {
      {"UTCTime 1970", UtcTime("700101000000Z"), 70, 0, 0},
      {"UTCTime 2000-03-01", UtcTime("000301000000Z"), 100, 951868800, 951868800},
      {"UTCTime window 2049", UtcTime("491231235959Z"), 149, 2524607999, INT32_MAX},
      {"UTCTime window 1950", UtcTime("500101000000Z"), 50, -631152000, -631152000},
      {"last second of 32-bit time", GeneralizedTime("20380119031407Z"), 138, 2147483647, 2147483647},
      {"first second past 32-bit time", GeneralizedTime("20380119031408Z"), 138, 2147483648, INT32_MAX},
      {"GeneralizedTime 2050", GeneralizedTime("20500101000000Z"), 150, 2524608000, INT32_MAX},
      {"GeneralizedTime 2106, past 2100 (no leap day)", GeneralizedTime("21060207062816Z"), 206, 4294967296,
       INT32_MAX},
      {"GeneralizedTime 9999", GeneralizedTime("99991231235959Z"), 8099, 253402300799, INT32_MAX},
      {"GeneralizedTime before 1970", GeneralizedTime("19450101000000Z"), 45, -788918400, -788918400},
      {"GeneralizedTime before 1901", GeneralizedTime("18991231235959Z"), -1, -2208988801, INT32_MIN},
  };
  for (const Case &c : cases) {
    CertSpec s;
    // Several of these dates lie before the default not_before of 2020. The decode still returns
    // 0, so it does not check that the validity period runs forwards.
    s.not_after = c.element;
    CX509 x;
    ASSERT_EQ(DecodeCopy(x, Build(s)), 0) << c.name;
    EXPECT_EQ(x.GetEndDate()->tm_year, c.year) << c.name;
    EXPECT_EQ(x.GetEndTime64(), c.seconds64) << c.name;
    EXPECT_EQ(*x.GetEndTime(), c.seconds32) << c.name;
  }
}

TEST(CX509DecodeTimes, UnreadableTimesAreRefused) {
  // The GeneralizedTime entry has 13 characters, which would suit a UTCTime, but a four-digit year
  // needs 15. The last entry is a good time whose length 13 is written in long form.
  const Bytes unreadable[] = {
      Tlv(0x02, Hex("01")),                          // not a time
      UtcTime("2001010000Z"),                        // no seconds
      GeneralizedTime("200101010000Z"),              // too short for a GeneralizedTime
      Cat({Hex("17 81 0D"), Str("200101000000Z")}),  // long-form length
  };
  for (const Bytes &t : unreadable) {
    CertSpec s;
    s.not_before = t;
    CX509 x;
    EXPECT_EQ(DecodeCopy(x, Build(s)), KRYN_E_DECODE) << ToHex(t);
    // Puts a good start time back, so that the bad end time is the single fault in the second
    // decode.
    s.not_before = UtcTime("200101000000Z");
    s.not_after = t;
    EXPECT_EQ(DecodeCopy(x, Build(s)), KRYN_E_DECODE) << ToHex(t);
  }
}

TEST(CX509DecodeInput, FirstChecksLeaveTheObjectAsItWas) {
  const Bytes good = Build(CertSpec{});
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, good), 0);
  // The outer SEQUENCE still claims its full length, which now runs one octet past the input.
  const Bytes shorter(good.begin(), good.end() - 1);
  Bytes wrong_tag = good;
  wrong_tag[0] = 0x31;
  EXPECT_EQ(x.Decode(nullptr, 10), KRYN_E_DECODE);
  EXPECT_EQ(x.Decode(good.data(), 0), KRYN_E_DECODE);
  EXPECT_EQ(DecodeCopy(x, shorter), KRYN_E_DECODE);
  EXPECT_EQ(DecodeCopy(x, wrong_tag), KRYN_E_DECODE);
  // All four refusals happen before the object is touched, so the fields of the first decode must
  // still be there.
  EXPECT_EQ(Text(x.GetSubjectName()), "CN=Test Subject");
  EXPECT_EQ(ToHex(x.GetSignature(), x.GetSignatureLen()), "DE AD BE EF");
}

TEST(CX509DecodeInput, TrailingBytesAreIgnored) {
  Bytes der = Build(CertSpec{});
  // The length in the outer SEQUENCE decides where the certificate ends. The added octets are not
  // valid DER after it, so reading on into them would show as an error.
  der.insert(der.end(), {0x00, 0xFF, 0x30, 0x80});
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, der), 0);
  EXPECT_EQ(Text(x.GetSubjectName()), "CN=Test Subject");
}

TEST(CX509DecodeInput, StructuralFaultsAreDecodeErrors) {
  struct Case {
    const char *name;
    Bytes der;
  };
  CertSpec s;
  std::vector<Case> cases;
  // Each case starts from a fresh CertSpec and applies one change, so a refusal can be traced to
  // that fault alone.
  auto with = [&](const char *name, auto change) {
    CertSpec c;
    change(c);
    cases.push_back({name, Build(c)});
  };
  with("serial not an INTEGER", [](CertSpec &c) { c.serial_tag = 0x04; });
  // Octet 0 is the tag. Changing it in place leaves the length and contents correct, so the tag
  // check is what has to catch it.
  with("issuer not a SEQUENCE", [](CertSpec &c) { c.issuer[0] = 0x31; });
  with("subject not a SEQUENCE", [](CertSpec &c) { c.subject[0] = 0x04; });
  // An empty element adds no octets, so the Validity SEQUENCE is well formed but ends after the
  // first time.
  with("validity with one time", [](CertSpec &c) { c.not_after = {}; });
  with("key not a BIT STRING", [](CertSpec &c) { c.spki = Seq({AlgId("1.2.840.113549.1.1.1"), Tlv(0x04, Hex("00"))}); });
  with("extension not a SEQUENCE", [](CertSpec &c) { c.extensions.push_back(Hex("04 00")); });
  with("extension without a value", [](CertSpec &c) { c.extensions.push_back(Seq({Oid("2.5.29.15")})); });
  with("extension value not an OCTET STRING",
       [](CertSpec &c) { c.extensions.push_back(Seq({Oid("2.5.29.15"), Tlv(0x03, Hex("00 80"))})); });
  with("extnID not an OID", [](CertSpec &c) { c.extensions.push_back(Seq({Tlv(0x04, Hex("55 1D 0F")), Tlv(0x04, Hex("03 02 07 80"))})); });
  // The contents are 2B, 06 01 04 01, 82 37, 15 0A and 01 to 07, which makes 16 octets. The OID is
  // well formed, but the decoder refuses one of this length, and the whole certificate with it.
  with("extnID of 16 contents octets",
       [](CertSpec &c) { c.extensions.push_back(Extension("1.3.6.1.4.1.311.21.10.1.2.3.4.5.6.7", false, Hex("05 00"))); });
  with("signature algorithm not a SEQUENCE", [](CertSpec &c) { c.signature_algorithm = Oid("1.2.840.113549.1.1.5"); });
  // The outer SEQUENCE holds only the TBSCertificate.
  cases.push_back({"no signature", Seq({Tbs(s)})});
  // The extensions field is there, the Extensions inside are cut short.
  {
    Bytes tbs = Tbs(s);
    // 82 says that two length octets follow, so tbs[2] is the high one. Setting it to 7F claims at
    // least 7F00, or 32512, octets. With a shorter length form the edit below would hit something
    // else.
    EXPECT_EQ(tbs[1], 0x82);
    tbs[2] = 0x7F;  // the TBSCertificate claims more than the certificate holds
    cases.push_back({"TBS element too long", Seq({tbs, s.signature_algorithm, Tlv(0x03, s.signature)})});
  }
  for (const Case &c : cases) {
    CX509 x;
    EXPECT_EQ(DecodeCopy(x, c.der), KRYN_E_DECODE) << c.name;
  }
  // A name that does not fit the 514-unit text.
  CertSpec long_name;
  // The three values alone make 600 characters. The DER is correct, so the result is the buffer
  // error and not the decode error.
  long_name.subject = Name({{"2.5.4.3", std::string(200, 'a')}, {"2.5.4.10", std::string(200, 'b')},
                            {"2.5.4.11", std::string(200, 'c')}});
  CX509 x;
  EXPECT_EQ(DecodeCopy(x, Build(long_name)), KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(x.GetSubjectName()[0], 0);  // never left unterminated
}

TEST(CX509DecodeInput, SecondDecodeReplacesEverything) {
  CertSpec a;
  // Key usage 03 02 05 A0 holds 5 unused bits and the octet A0. GetKeyUsage puts that first octet
  // in the high byte, giving A000.
  a.extensions = {Extension("2.5.29.15", true, Hex("03 02 05 A0")), Extension("2.5.29.19", true, Hex("30 03 01 01 FF")),
                  Extension("2.5.29.17", false, Seq({Tlv(0x82, Str("a.example"))}))};
  CertSpec b;
  b.subject = Name({{"2.5.4.3", "Second"}});
  // The second certificate lacks the version and all extensions, so anything the first decode left
  // behind would show up in the checks below.
  b.has_version = false;
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, Build(a)), 0);
  EXPECT_EQ(x.GetNumberOfExtensions(), 3u);
  EXPECT_EQ(x.GetKeyUsage(), 0xA000);
  ASSERT_EQ(DecodeCopy(x, Build(b)), 0);
  EXPECT_EQ(Text(x.GetSubjectName()), "CN=Second");
  EXPECT_EQ(x.GetVersionNumber(), 1u);
  EXPECT_EQ(x.GetNumberOfExtensions(), 0u);
  EXPECT_EQ(x.GetKeyUsage(), 0u);
  EXPECT_EQ(x.GetNumberOfSubjectAltNames(), 0u);
  // Starts at a value the call would not report, so reading 0 afterwards proves that it was
  // written. The two pointers start as null and are dereferenced below, so they must be set even
  // when the extension is absent.
  uint32_t present = 7;
  const unsigned char *ca = nullptr;
  const uint32_t *path = nullptr;
  x.GetBasicConstraintsInfo(&ca, &path, &present);
  EXPECT_EQ(present, 0u);
  EXPECT_EQ(*ca, 0);
  EXPECT_EQ(*path, 0u);
  EXPECT_EQ(x.GetExtensionRecords(), nullptr);

  // After the memory is released the subject getter still returns a readable empty string, while
  // the pointer to the signed part becomes null.
  x.FreeMemory();
  EXPECT_EQ(x.GetSubjectName()[0], 0);
  EXPECT_EQ(x.GetUnsignedCertificate(), nullptr);
  EXPECT_EQ(x.StorageBytes(), 0u);
}

TEST(CX509DecodeInput, ReusedObjectKeepsItsStorage) {
  CertSpec s;
  // Alternative names and key purposes are lists of varying length, so decoding them again and
  // again would show storage that is added to and not reused.
  s.extensions = {Extension("2.5.29.17", false, Seq({Tlv(0x82, Str("a.example")), Tlv(0x86, Str("http://x/"))})),
                  Extension("2.5.29.37", false, Seq({Oid("1.3.6.1.5.5.7.3.1")}))};
  const Bytes der = Build(s);
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, der), 0);
  const std::size_t held = x.StorageBytes();
  // Without this check the comparison at the end would also pass for an object that reported 0
  // throughout.
  EXPECT_GT(held, 0u);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(DecodeCopy(x, der), 0);
  EXPECT_EQ(x.StorageBytes(), held);
}

}  // namespace
}  // namespace krynt::test
