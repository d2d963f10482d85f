// The scope comparison of a CRL with a certificate's distribution points
// (core/crlcache/crl_scope.h), on certificates the library signs and CRLs
// written here byte by byte (the comparison reads no signature): full and
// relative names on either side, names that differ only as RFC 4518 lets
// them, cRLIssuer points and indirect CRLs, user/CA-only scopes, and points
// that do not decode.
#include <gtest/gtest.h>

#include "core/crlcache/crl_scope.h"
#include "core/decode/cx509.h"
#include "issue/issue_fixture.h"

namespace krynt::test {
namespace {

// Builds certificates and CRLs in DER and checks which distribution points a CRL's scope covers.
// The first test signs a leaf with the chosen extensions, writes a CRL around the chosen scope,
// decodes both and asks ScopeCovers about each point read from the leaf. The second reads the
// scope alone. The helpers nest: general names go into FullName, an RDN's contents into
// RelativeName, and the result into a certificate's point or into CrlWithScope. Issuer names are
// handed over as NameKeyOf keys, not as raw bytes.
Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// An RDN's contents: one attribute, organizationalUnitName as PrintableString.
Bytes OuAttribute(const std::string &ou) { return Seq({Tlv(0x06, Hex("55 04 0B")), Tlv(0x13, Text(ou))}); }

// A Name with `rdn_contents` appended as its last RDN.
Bytes Appended(const Bytes &name, const Bytes &rdn_contents) {
  // The name is split into its RDNs and encoded again, so the outer length comes out right for the
  // added one.
  std::vector<Bytes> rdns = Children(name);
  rdns.push_back(Tlv(0x31, rdn_contents));
  return Join(0x30, rdns);
}

Bytes Uri(const std::string &u) { return Tlv(0x86, Text(u)); }
// Name is a CHOICE, so its tag [4] is explicit: the Name's own SEQUENCE stays whole inside it.
Bytes DirName(const Bytes &name) { return Tlv(0xA4, name); }
// The outer tag is the distributionPoint field, the inner one its fullName choice. Certificate
// points and CRL scopes share this form, so one helper serves both; several names may be passed
// joined together.
Bytes FullName(const Bytes &general_names) { return Tlv(0xA0, Tlv(0xA0, general_names)); }
// The inner tag [1] takes the place of the RDN's SET tag, so the contents are passed without that
// SET.
Bytes RelativeName(const Bytes &rdn_contents) { return Tlv(0xA0, Tlv(0xA1, rdn_contents)); }

// A CRL of `issuer` (a Name) whose only extension is an issuing distribution
// point of the `fields`; unsigned (a zero-bit signature).
Bytes CrlWithScope(const Bytes &issuer, const Bytes &fields) {
  // The same algorithm goes inside the signed part and after it, as RFC 5280 requires. The version
  // integer 1 means v2, which a CRL with extensions must have.
  const Bytes alg = Seq({Tlv(0x06, Hex("2A 86 48 86 F7 0D 01 01 0B")), Hex("05 00")});
  const Bytes idp = TestExtension(Hex("55 1D 1C"), true, Tlv(0x30, fields));
  const Bytes tbs = Seq({Hex("02 01 01"), alg, issuer, Tlv(0x17, Text("200101000000Z")), Tlv(0xA0, Seq({idp}))});
  return Seq({tbs, alg, Hex("03 01 00")});
}

class CrlScope : public IssueTest {};

TEST_F(CrlScope, PointsAgainstIssuingDistributionPoints) {
  const Ca ca = MakeCa("Scope CA");
  CX509 ca_x;
  ASSERT_EQ(ca_x.Decode(ca.made.certificate.data(), ca.made.certificate.size()), 0);
  const Bytes issuer = Span(ca_x.GetASN1SubjectName(), ca_x.GetASN1SubjectNameLen());
  const Bytes other_issuer = Seq({Tlv(0x31, Seq({Tlv(0x06, Hex("55 04 03")), Tlv(0x0C, Text("Other"))}))});
  // The issuer's name with its last attribute's value in other case and blanks.
  Bytes issuer_folded;
  {
    // Goes down from the last RDN's SET to its one attribute, keeps the type and replaces the
    // value. With case folded, outer blanks dropped and inner runs made one, the new value reads
    // "krynt tests". Any second attribute in that RDN would be lost.
    std::vector<Bytes> rdns = Children(issuer);
    const std::vector<Bytes> atv = Children(Children(rdns.back()).at(0));
    const std::vector<Bytes> value = {atv.at(0), Tlv(0x13, Text("  KRYNT   TESTS "))};
    rdns.back() = Tlv(0x31, Join(0x30, value));
    issuer_folded = Join(0x30, rdns);
  }
  // Wraps a single point, so a case's certificate carries at most one.
  const auto dp = [](const Bytes &point_fields) {
    return TestExtension(Hex("55 1D 1F"), false, Seq({Tlv(0x30, point_fields)}));
  };
  const Bytes p1 = OuAttribute("part1"), p2 = OuAttribute("part2");
  const std::string u1 = "http://127.0.0.1/p1.crl", u2 = "http://127.0.0.1/p2.crl";

  struct Case {
    const char *name;
    std::vector<Bytes> cert_extensions;
    Bytes crl_issuer;  // empty: the CA
    Bytes idp_fields;
    bool covers;
    bool points_readable = true;
  };
  // A relative name is completed with the issuer's name: RelativeName(p1) stands for the issuer
  // plus OU=part1, which is what Appended(issuer, p1) spells out. Among the scope's fields, 81 is
  // user certificates only, 82 CA certificates only, 84 indirect CRL and 85 attribute certificates
  // only, with FF for TRUE. Within a point the tags differ: 81 is reasons and A2 is cRLIssuer.
  const std::vector<Case> cases = {
      {"same URI", {dp(FullName(Uri(u1)))}, {}, FullName(Uri(u1)), true},
      {"other URI", {dp(FullName(Uri(u1)))}, {}, FullName(Uri(u2)), false},
      {"one of several names", {dp(FullName(Cat({Uri(u2), Uri(u1)})))}, {}, FullName(Uri(u1)), true},
      {"relative point, full scope naming it", {dp(RelativeName(p1))}, {}, FullName(DirName(Appended(issuer, p1))), true},
      {"full point, relative scope", {dp(FullName(DirName(Appended(issuer, p1))))}, {}, RelativeName(p1), true},
      {"relative on both sides", {dp(RelativeName(p1))}, {}, RelativeName(p1), true},
      {"relative names that differ", {dp(RelativeName(p1))}, {}, RelativeName(p2), false},
      {"relative point against the bare issuer", {dp(RelativeName(p1))}, {}, FullName(DirName(issuer)), false},
      {"a directory name in other case and blanks", {dp(FullName(DirName(issuer)))}, {},
       FullName(DirName(issuer_folded)), true},
      {"no point: a named scope is another partition", {}, {}, FullName(Uri(u1)), false},
      {"no point: a scope naming the issuer", {}, {}, FullName(DirName(issuer)), true},
      {"no point: user certificates only", {}, {}, Hex("81 01 FF"), true},
      {"no point: CA certificates only", {}, {}, Hex("82 01 FF"), false},
      {"no point: attribute certificates only", {}, {}, Hex("85 01 FF"), false},
      {"cRLIssuer point, indirect CRL of that issuer", {dp(Cat({FullName(Uri(u1)), Tlv(0xA2, DirName(other_issuer))}))},
       other_issuer, Cat({FullName(Uri(u1)), Hex("84 01 FF")}), true},
      {"cRLIssuer point, CRL not marked indirect", {dp(Cat({FullName(Uri(u1)), Tlv(0xA2, DirName(other_issuer))}))},
       other_issuer, FullName(Uri(u1)), false},
      {"cRLIssuer point, the certificate issuer's own CRL", {dp(Cat({FullName(Uri(u1)), Tlv(0xA2, DirName(other_issuer))}))},
       {}, Cat({FullName(Uri(u1)), Hex("84 01 FF")}), false},
      {"cRLIssuer point without a name, scope naming the CRL issuer", {dp(Tlv(0xA2, DirName(other_issuer)))},
       other_issuer, Cat({FullName(DirName(other_issuer)), Hex("84 01 FF")}), true},
      {"a point of reasons alone does not decode", {dp(Hex("81 02 05 60"))}, {}, FullName(Uri(u1)), false, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    // The counter gives each leaf a name of its own.
    const Bytes cert_der = Leaf(ca, "leaf" + std::to_string(n++) + ".example.test", c.cert_extensions);
    CX509 cert;
    ASSERT_EQ(cert.Decode(cert_der.data(), cert_der.size()), 0) << c.name;
    const Bytes crl_der = CrlWithScope(c.crl_issuer.empty() ? issuer : c.crl_issuer, c.idp_fields);
    CX509 crl;
    ASSERT_EQ(crl.DecodeCRL(crl_der.data(), crl_der.size()), 0) << c.name;
    std::vector<crlcache::CertDistributionPoint> points;
    // A certificate without the extension must still yield a point, since only the loop below can
    // set covers and two of the "no point" cases expect true.
    ASSERT_EQ(crlcache::ReadCertDistributionPoints(cert, false, &points), c.points_readable) << c.name;
    crlcache::IssuingScope scope;
    ASSERT_TRUE(crlcache::ReadIssuingScope(crl, &scope)) << c.name;
    // The CRL's issuer and the certificate's issuer are separate keys because they differ for an
    // indirect CRL; the cRLIssuer cases depend on their order in the call.
    const std::string crl_key = crlcache::NameKeyOf(crl.GetASN1CRLIssuerName(), crl.GetASN1CRLIssuerNameLen());
    const std::string cert_key = crlcache::NameKeyOf(cert.GetASN1IssuerName(), cert.GetASN1IssuerNameLen());
    bool covers = false;
    // One covering point is enough, and a later one cannot undo it.
    for (const crlcache::CertDistributionPoint &p : points)
      covers = covers || crlcache::ScopeCovers(p, scope, crl_key, cert_key, false);
    EXPECT_EQ(covers, c.covers) << c.name;
  }
}

// A scope that does not decode is never taken for a full one, and reasons
// are read bit by bit.
TEST_F(CrlScope, IssuingDistributionPointFields) {
  const Bytes issuer = Seq({Tlv(0x31, Seq({Tlv(0x06, Hex("55 04 03")), Tlv(0x0C, Text("CA"))}))});
  struct Case {
    const char *name;
    Bytes fields;
    bool readable;
    uint32_t reasons;
  };
  // Reason bit 0 is 0x8000 in the mask. In 83 02 05 60 the 05 counts unused bits and 60 sets bits
  // 1 and 2, giving 0x6000; in 83 03 07 00 80 the second octet sets bit 8, giving 0x0080. A scope
  // without the field stands for all reasons.
  const std::vector<Case> cases = {
      {"no reasons: every one", Hex("81 01 FF"), true, crlcache::kAllReasons},
      {"keyCompromise and cACompromise", Hex("83 02 05 60"), true, 0x6000u},
      {"aACompromise in the second octet", Hex("83 03 07 00 80"), true, 0x0080u},
      {"fields out of order", Hex("82 01 FF 81 01 FF"), false, 0},
      {"a field twice", Hex("81 01 FF 81 01 FF"), false, 0},
      {"a BOOLEAN of two octets", Hex("84 02 00 FF"), false, 0},
      {"an unknown field", Hex("86 01 FF"), false, 0},
  };
  for (const Case &c : cases) {
    const Bytes der = CrlWithScope(issuer, c.fields);
    CX509 crl;
    // The CRL itself decodes even when its scope is malformed, so only ReadIssuingScope's result
    // tells the two apart.
    ASSERT_EQ(crl.DecodeCRL(der.data(), der.size()), 0) << c.name;
    crlcache::IssuingScope scope;
    EXPECT_EQ(crlcache::ReadIssuingScope(crl, &scope), c.readable) << c.name;
    // The mask is compared only after a successful read; the 0 in the other cases is not checked.
    if (c.readable) {
      EXPECT_EQ(scope.reasons, c.reasons) << c.name;
    }
  }
}

}  // namespace
}  // namespace krynt::test
