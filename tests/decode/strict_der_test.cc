// Certificates that differ from a good one in one DER detail: an element
// the schema does not allow, a time in another form, a serial that is not a
// DER INTEGER, an extension value with something after it. The decoder must
// refuse each (OpenSSL is asked too, where it judges the same thing); none
// of them may come out as a certificate with a field silently dropped.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/decode/cx509.h"
#include "decode/cert_builder.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

using namespace certs;

// The input is copied into a heap buffer of exactly der.size() bytes that is freed when this
// returns, while the tests go on to read times, serials and extensions from x. A CX509 that kept
// pointers into the caller's buffer would then read freed memory, and a read past the end of the
// input would leave the allocation, where a memory checker can see it.
int32_t DecodeCopy(CX509 &x, const Bytes &der) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[der.size()]);
  std::memcpy(copy.get(), der.data(), der.size());
  return x.Decode(copy.get(), der.size());
}

// True when OpenSSL can parse the bytes as a certificate; no signature or date is checked.
// d2i_X509 moves the pointer it is given, so it gets the local p. A refusal leaves entries in
// OpenSSL's error queue, which are cleared here so that they do not show up in a later call.
// X509_free accepts null, so both outcomes take the same path.
bool OpenSslReads(const Bytes &der) {
  const unsigned char *p = der.data();
  X509 *c = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  ERR_clear_error();
  X509_free(c);
  return c != nullptr;
}

// A v3 certificate with two extensions, one of them critical: losing the
// extensions would show.
CertSpec GoodSpec() {
  CertSpec s;
  // The first value is a SEQUENCE holding BOOLEAN TRUE, the cA flag of basic constraints. The
  // second is a BIT STRING with 1 unused bit and the octet 06, which sets keyCertSign and cRLSign.
  s.extensions = {Extension("2.5.29.19", true, Hex("30 03 01 01 FF")), Extension("2.5.29.15", true, Hex("03 02 01 06"))};
  return s;
}

// The certificate as its three parts and the TBSCertificate as its fields:
// [0] version, serial, signature, issuer, validity, subject, spki, [3].
struct Parts {
  // Element 0 is the encoded TBSCertificate, and Mutated overwrites it from tbs after the change
  // has run. A change inside the TBS therefore has to be made in tbs; one made to cert[0] would be
  // lost.
  std::vector<Bytes> cert;
  std::vector<Bytes> tbs;
};
// Indexes into Parts::tbs as split from the good certificate, which has a version and no unique
// identifiers. An insert or erase shifts the fields behind it, so a change that does either can no
// longer use the later indexes as they stand.
enum { kV, kSerial, kSig, kIssuer, kValidity, kSubject, kSpki, kExts };

// Splits the good certificate, lets the caller alter the parts, then wraps them again from the
// inside out: the TBS first, since the outer SEQUENCE contains it. Rebuilding the wrappers keeps
// the outer lengths in step with the altered content, so a refusal comes from the change and not
// from a stale length. The signature is carried over without being recomputed, so the results
// serve for decoding only.
Bytes Mutated(const std::function<void(Parts &)> &change) {
  const Bytes good = Build(GoodSpec());
  Parts p;
  p.cert = Children(good);
  p.tbs = Children(p.cert[0]);
  change(p);
  p.cert[0] = Join(0x30, p.tbs);
  return Join(0x30, p.cert);
}

TEST(CX509Strict, TheGoodCertificateDecodesWithBothExtensions) {
  const Bytes good = Mutated([](Parts &) {});
  // Splitting and joining with no change must give back the same bytes. Without this, the refusals
  // in the next test could be caused by Mutated itself.
  ASSERT_EQ(good, Build(GoodSpec()));
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, good), 0);
  EXPECT_EQ(x.GetNumberOfExtensions(), 2u);
  EXPECT_TRUE(OpenSslReads(good));
}

TEST(CX509Strict, ElementsTheSchemaDoesNotAllowAreRefused) {
  const Bytes cn = Oid("2.5.4.3");
  // A well-formed Extensions SEQUENCE with one entry, so that the cases using it are wrong only in
  // what surrounds the entry or in the outer tag.
  const Bytes ext_run = Join(0x30, {Extension("2.5.29.19", true, Hex("30 03 01 01 FF"))});
  struct Case {
    const char *name;
    std::function<void(Parts &)> change;
    bool openssl_reads;  // OpenSSL's answer to the same bytes
  };
  const Case cases[] = {
      {"NULL before [3]", [](Parts &p) { p.tbs.insert(p.tbs.begin() + kExts, Null()); }, false},
      {"unique identifiers in the wrong order",
       [](Parts &p) {
         // Tag 82 is [2] subjectUniqueID and 81 is [1] issuerUniqueID. Both stand in front of [3],
         // where the schema allows them, so only their order relative to each other is wrong.
         p.tbs.insert(p.tbs.begin() + kExts, {Tlv(0x82, Hex("00 02")), Tlv(0x81, Hex("00 01"))});
       },
       false},
      {"issuerUniqueID after [3]", [](Parts &p) { p.tbs.push_back(Tlv(0x81, Hex("00 01"))); }, false},
      {"element at the end of the TBS", [](Parts &p) { p.tbs.push_back(Null()); }, false},
      {"element after the signature", [](Parts &p) { p.cert.push_back(Null()); }, false},
      {"third time inside Validity",
       [](Parts &p) {
         std::vector<Bytes> v = Children(p.tbs[kValidity]);
         // The added time is itself valid (2040), which leaves the count of three as the only
         // fault.
         v.push_back(UtcTime("400101000000Z"));
         p.tbs[kValidity] = Join(0x30, v);
       },
       false},
      {"Validity of one time",
       [](Parts &p) { p.tbs[kValidity] = Join(0x30, {Children(p.tbs[kValidity])[0]}); }, false},
      {"AttributeTypeAndValue of three elements",
       [&](Parts &p) { p.tbs[kSubject] = Tlv(0x30, Tlv(0x31, Seq({cn, Tlv(0x0C, Str("a")), Tlv(0x0C, Str("b"))}))); },
       false},
      {"RDN a SEQUENCE instead of a SET",
       [&](Parts &p) { p.tbs[kSubject] = Tlv(0x30, Tlv(0x30, Seq({cn, Tlv(0x0C, Str("a"))}))); }, false},
      {"element after the Extensions inside [3]",
       [&](Parts &p) { p.tbs[kExts] = Tlv(0xA3, Cat({ext_run, Null()})); }, false},
      {"[3] holding a SET", [&](Parts &p) { p.tbs[kExts] = Tlv(0xA3, Join(0x31, Children(ext_run))); }, false},
      {"empty [3]", [](Parts &p) { p.tbs[kExts] = Hex("A3 00"); }, false},
      {"element after the version INTEGER", [](Parts &p) { p.tbs[kV] = Tlv(0xA0, Hex("02 01 02 05 00")); }, false},
      {"version not an INTEGER", [](Parts &p) { p.tbs[kV] = Tlv(0xA0, Hex("04 01 02")); }, false},
      {"empty [0] version", [](Parts &p) { p.tbs[kV] = Hex("A0 00"); }, false},
      {"inner AlgorithmIdentifier of three elements",
       [](Parts &p) { p.tbs[kSig] = Seq({Oid("1.2.840.113549.1.1.11"), Null(), Null()}); }, false},
      {"inner AlgorithmIdentifier not a SEQUENCE",
       [](Parts &p) { p.tbs[kSig] = Tlv(0x31, Cat({Oid("1.2.840.113549.1.1.11"), Null()})); }, false},
      {"outer AlgorithmIdentifier of three elements",
       [](Parts &p) { p.cert[1] = Seq({Oid("1.2.840.113549.1.1.11"), Null(), Null()}); }, false},
      {"SubjectPublicKeyInfo with an element after the key",
       [](Parts &p) {
         std::vector<Bytes> k = Children(p.tbs[kSpki]);
         k.push_back(Null());
         p.tbs[kSpki] = Join(0x30, k);
       },
       false},
      {"RSAPublicKey of three INTEGERs",
       [](Parts &p) {
         // The leading 00 in the BIT STRING below is its count of unused bits, not part of the
         // key. The third INTEGER is well formed, so only a decoder that opens the key and counts
         // its elements notices it.
         const Bytes key = Seq({Tlv(0x02, Modulus(1024)), Tlv(0x02, Hex("01 00 01")), Tlv(0x02, Hex("01"))});
         p.tbs[kSpki] = Seq({AlgId("1.2.840.113549.1.1.1"), Tlv(0x03, Cat({Hex("00"), key}))});
       },
       true},  // OpenSSL reads the key only when asked for it
      {"bytes after the RSAPublicKey in its BIT STRING",
       [](Parts &p) {
         // The last 00 lies within the length of the BIT STRING, so the SubjectPublicKeyInfo
         // around it is still well formed. The decoder has to check that the RSAPublicKey SEQUENCE
         // fills the BIT STRING to its end.
         const Bytes key = Seq({Tlv(0x02, Modulus(1024)), Tlv(0x02, Hex("01 00 01"))});
         p.tbs[kSpki] = Seq({AlgId("1.2.840.113549.1.1.1"), Tlv(0x03, Cat({Hex("00"), key, Hex("00")}))});
       },
       true},  // the same
      {"Extension with an element after extnValue",
       [](Parts &p) {
         p.tbs[kExts] =
             Tlv(0xA3, Seq({Seq({Oid("2.5.29.19"), Hex("01 01 FF"), Tlv(0x04, Hex("30 03 01 01 FF")), Null()})}));
       },
       false},
      {"Extension whose critical flag follows extnValue",
       [](Parts &p) {
         // The same three elements as a valid Extension, but a SEQUENCE fixes their order: extnID,
         // critical, extnValue.
         p.tbs[kExts] = Tlv(0xA3, Seq({Seq({Oid("2.5.29.19"), Tlv(0x04, Hex("30 03 01 01 FF")), Hex("01 01 FF")})}));
       },
       false},
      {"critical BOOLEAN of two octets",
       [](Parts &p) {
         // The length octet 02 matches the content, so the element can be skipped cleanly and only
         // the BOOLEAN rule of exactly one octet is broken. Reading just the first octet would
         // give FALSE, and just the last TRUE.
         p.tbs[kExts] = Tlv(0xA3, Seq({Seq({Oid("2.5.29.19"), Hex("01 02 00 FF"), Tlv(0x04, Hex("30 03 01 01 FF"))})}));
       },
       false},
  };
  for (const Case &c : cases) {
    const Bytes der = Mutated(c.change);
    CX509 x;
    // EXPECT rather than ASSERT, so one run reports every case that fails. The exact code is
    // compared, so failing for some other reason does not pass.
    EXPECT_EQ(DecodeCopy(x, der), KRYN_E_DECODE) << c.name;
    EXPECT_EQ(OpenSslReads(der), c.openssl_reads) << c.name;
  }
}

TEST(CX509Strict, TimesOfAnyOtherFormAreRefused) {
  struct Case {
    // The whole element with tag and length, not just the text, because the 17 81 0D case is about
    // the length: 13 fits the short form, so DER forbids the long form 81 0D.
    Bytes time;
    int32_t rc;
    // Seconds since 1970. Years 0000 and 9999 fall far outside 32 bits, and year 0000 is negative.
    int64_t seconds64;  // when accepted
  };
  // The accepted forms are YYMMDDHHMMSSZ and YYYYMMDDHHMMSSZ. The letters case has the right 13
  // characters, so checking the length alone would let it through. Year 2000 has a 29 February
  // because it divides by 400; 2100 divides by 100 but not by 400, so it has none.
  const Case cases[] = {
      {UtcTime("240229235959Z"), 0, 1709251199},
      {GeneralizedTime("20000229000000Z"), 0, 951782400},
      {GeneralizedTime("00000101000000Z"), 0, -62167219200},  // year 0000
      {GeneralizedTime("99991231235959Z"), 0, 253402300799},  // year 9999
      {UtcTime("ABCDEFGHIJKLM"), KRYN_E_DECODE, 0},
      {UtcTime("301301000000Z"), KRYN_E_DECODE, 0},  // month 13
      {UtcTime("300230000000Z"), KRYN_E_DECODE, 0},  // 30 February
      {UtcTime("230229000000Z"), KRYN_E_DECODE, 0},  // 2023 is no leap year
      {GeneralizedTime("21000229000000Z"), KRYN_E_DECODE, 0},
      {UtcTime("300101250000Z"), KRYN_E_DECODE, 0},  // hour 25
      {UtcTime("300101006100Z"), KRYN_E_DECODE, 0},
      {UtcTime("300101000061Z"), KRYN_E_DECODE, 0},
      {UtcTime("3001010000+0100"), KRYN_E_DECODE, 0},    // zone offset
      {UtcTime("300101000000+0100"), KRYN_E_DECODE, 0},
      {UtcTime("3001010000"), KRYN_E_DECODE, 0},         // 10 characters
      {UtcTime("3001010000Z"), KRYN_E_DECODE, 0},        // no seconds
      {UtcTime("300101000000"), KRYN_E_DECODE, 0},       // no Z
      {GeneralizedTime("20300101000000.5Z"), KRYN_E_DECODE, 0},
      {GeneralizedTime("20300101000000"), KRYN_E_DECODE, 0},
      {Cat({Hex("17 81 0D"), Str("300101000000Z")}), KRYN_E_DECODE, 0},
      {Tlv(0x17, Cat({Str("300101000000Z"), Hex("00")})), KRYN_E_DECODE, 0},
  };
  for (const Case &c : cases) {
    // Each time is tried in both fields, the other keeping the builder's value. Year 9999 thus
    // also serves as notBefore and year 0000 as notAfter, so a Decode that insisted on notBefore
    // being earlier than notAfter would fail here.
    for (bool after : {false, true}) {
      CertSpec s = GoodSpec();
      (after ? s.not_after : s.not_before) = c.time;
      CX509 x;
      ASSERT_EQ(DecodeCopy(x, Build(s)), c.rc) << ToHex(c.time) << (after ? " notAfter" : " notBefore");
      if (c.rc == 0) {
        EXPECT_EQ(after ? x.GetEndTime64() : x.GetStartTime64(), c.seconds64) << ToHex(c.time);
      }
    }
  }
}

TEST(CX509Strict, SerialMustBeADerInteger) {
  struct Case {
    // The content octets only; tag and length are left to the builder.
    Bytes serial;
    int32_t rc;
  };
  // DER wants at least one octet and the shortest two's complement form. 00 80 is 128 and needs
  // its 00, since 80 alone is -128; 00 7F is 127 with a needless 00. Likewise FF 7F is -129 and
  // stays, while FF 80 is -128, already written as 80.
  const Case cases[] = {
      {Hex("00"), 0},        {Hex("7F"), 0},           {Hex("00 80"), 0},       {Hex("01 00"), 0},
      {Hex("80"), 0},        {Hex("FF"), 0},           {Hex("FF 7F"), 0},       {Hex("80 00"), 0},  // negative
      {Bytes{}, KRYN_E_DECODE}, {Hex("00 01"), KRYN_E_DECODE}, {Hex("00 7F"), KRYN_E_DECODE},
      {Hex("00 00 80"), KRYN_E_DECODE}, {Hex("FF 80"), KRYN_E_DECODE}, {Hex("FF FF"), KRYN_E_DECODE},
  };
  for (const Case &c : cases) {
    CertSpec s = GoodSpec();
    s.serial = c.serial;
    const Bytes der = Build(s);
    CX509 x;
    ASSERT_EQ(DecodeCopy(x, der), c.rc) << ToHex(c.serial);
    // OpenSSL 3 judges serials the same way.
    EXPECT_EQ(OpenSslReads(der), c.rc == 0) << ToHex(c.serial);
    if (c.rc == 0) {
      // The serial comes back octet for octet, sign octet included: 00 80 is returned as two
      // octets, not as 80.
      EXPECT_EQ(Bytes(x.GetSerialNumber(), x.GetSerialNumber() + x.GetSerialNumberLen()), c.serial);
    }
  }
}

// An extension value is one element, exactly as its schema says: anything
// after it in the OCTET STRING, or an element inside it that the schema has
// no place for, makes the walk report a decoding error.
TEST(CX509Strict, ExtensionValuesMatchTheirSchema) {
  const Bytes uri = Tlv(0x86, Str("http://a/"));
  const Bytes ocsp = Oid("1.3.6.1.5.5.7.48.1");
  const Bytes cps = Oid("1.3.6.1.5.5.7.2.1");
  struct Case {
    const char *name;
    const char *oid;
    // The content of the extnValue OCTET STRING. The octet or element that does not belong is
    // inside it, so the Extension around it stays well formed.
    Bytes value;
    uint32_t type;  // what the walk reports
  };
  // Valid values stand among the bad ones to show that the base form is accepted. In 03 02 01 06
  // 00 the BIT STRING ends after 06, leaving one octet over. In the basic constraints case the
  // length 09 does cover all three elements, BOOLEAN, INTEGER 0 and INTEGER 1, so only a check for
  // the end of the SEQUENCE after pathLen finds the last one.
  const Case cases[] = {
      {"key usage", "2.5.29.15", Hex("03 02 01 06"), KRYN_EXT_KEY_USAGE},
      {"key usage, octet after", "2.5.29.15", Hex("03 02 01 06 00"), KRYN_EXT_DECODE_ERROR},
      {"subject key id, octet after", "2.5.29.14", Hex("04 01 AA 00"), KRYN_EXT_DECODE_ERROR},
      {"authority key id, octet after", "2.5.29.35", Hex("30 03 80 01 AA 00"), KRYN_EXT_DECODE_ERROR},
      {"authority key id, unknown element", "2.5.29.35", Hex("30 06 80 01 AA 04 01 00"), KRYN_EXT_DECODE_ERROR},
      {"basic constraints, element after pathLen", "2.5.29.19", Hex("30 09 01 01 FF 02 01 00 02 01 01"),
       KRYN_EXT_DECODE_ERROR},
      {"subject alt name, octet after", "2.5.29.17", Cat({Seq({Tlv(0x82, Str("a.b"))}), Hex("00")}),
       KRYN_EXT_DECODE_ERROR},
      {"issuer alt name, octet after", "2.5.29.18", Cat({Seq({Tlv(0x82, Str("a.b"))}), Hex("00")}),
       KRYN_EXT_DECODE_ERROR},
      {"directoryName with an element after the Name", "2.5.29.17",
       Seq({Tlv(0xA4, Cat({Name({{"2.5.4.3", "x"}}), Null()}))}), KRYN_EXT_DECODE_ERROR},
      {"extended key usage, octet after", "2.5.29.37", Cat({Seq({Oid("1.3.6.1.5.5.7.3.1")}), Hex("00")}),
       KRYN_EXT_DECODE_ERROR},
      {"AccessDescription of three elements", "1.3.6.1.5.5.7.1.1", Seq({Seq({ocsp, uri, uri})}),
       KRYN_EXT_DECODE_ERROR},
      {"AccessDescription", "1.3.6.1.5.5.7.1.1", Seq({Seq({ocsp, uri})}), KRYN_EXT_AUTHORITY_INFO_ACCESS},
      {"DistributionPoint", "2.5.29.31", Seq({Seq({Tlv(0xA0, Tlv(0xA0, uri))})}), KRYN_EXT_CRL_DISTRIBUTION_POINTS},
      {"DistributionPoint fields out of order", "2.5.29.31",
       Seq({Seq({Tlv(0xA2, uri), Tlv(0xA0, Tlv(0xA0, uri))})}), KRYN_EXT_DECODE_ERROR},
      {"DistributionPoint with an unknown element", "2.5.29.31", Seq({Seq({Tlv(0xA0, Tlv(0xA0, uri)), Null()})}),
       KRYN_EXT_DECODE_ERROR},
      {"DistributionPointName followed by another inside [0]", "2.5.29.31",
       Seq({Seq({Tlv(0xA0, Cat({Tlv(0xA0, uri), Tlv(0xA0, uri)}))})}), KRYN_EXT_DECODE_ERROR},
      {"PolicyInformation of three elements", "2.5.29.32",
       Seq({Seq({Oid("2.5.29.32.0"), Seq({Seq({cps, Tlv(0x16, Str("x"))})}), Null()})}), KRYN_EXT_DECODE_ERROR},
      {"PolicyQualifierInfo of three elements", "2.5.29.32",
       Seq({Seq({Oid("2.5.29.32.0"), Seq({Seq({cps, Tlv(0x16, Str("x")), Null()})})})}), KRYN_EXT_DECODE_ERROR},
      {"PolicyQualifierInfo", "2.5.29.32", Seq({Seq({Oid("2.5.29.32.0"), Seq({Seq({cps, Tlv(0x16, Str("x"))})})})}),
       KRYN_EXT_CERTIFICATE_POLICIES},
  };
  for (const Case &c : cases) {
    CX509 x;
    // Decode must succeed even for the bad values: it refuses a malformed Extension, as the
    // earlier test shows, but a fault inside extnValue is reported only by the walk.
    ASSERT_EQ(DecodeCopy(x, WithExtension(c.oid, c.value)), 0) << c.name;
    // Only the returned type matters here, so the four output arguments are null. The extension
    // under test has to be the first in the certificate for this call to reach it.
    EXPECT_EQ(x.GetFirstExtension(nullptr, nullptr, nullptr, nullptr), c.type) << c.name;
  }
}

}  // namespace
}  // namespace krynt::test
