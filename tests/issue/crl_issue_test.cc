// CRLs issued by the library: read and used by openssl (crl -text, crl
// -verify, verify -crl_check, deltas with -extended_crl -use_deltas), read
// back through our own decoder and CRL cache, the exact DER of a small one
// rebuilt independently, and every refusal of bad input with nothing left
// behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <random>

#include "core/issue/crl_number_state.h"
#include "issue/issue_fixture.h"
#include "krynt_crlcache.h"
#include "krynt_decode.h"
#include "krynt_verify.h"
#include "vexa/vxsx.h"

namespace krynt::test {
namespace {

// A cache entry as the fetching side hands it over (malloc'd, owned by the call).
crl_List *CacheEntry(const std::string &name, const Bytes &der) {
  // calloc leaves each field not set below at zero or null. The loop therefore needs no terminator
  // of its own, as the unit after the last copied one is already 0. The name must fit the entry's
  // array with room for that zero.
  auto *entry = static_cast<crl_List *>(std::calloc(1, sizeof(crl_List)));
  for (std::size_t i = 0; i < name.size(); ++i) entry->name[i] = static_cast<unicode>(name[i]);
  auto *node = static_cast<CRL_NODE *>(std::calloc(1, sizeof(CRL_NODE)));
  node->buffer = static_cast<unsigned char *>(std::malloc(der.size()));
  std::memcpy(node->buffer, der.data(), der.size());
  // crl points at the start of the same block as buffer, so the node has one allocation for the
  // DER and not two. The bytes are a copy, and the caller's vector may go away.
  node->crl = node->buffer;
  node->crlLen = static_cast<uint32_t>(der.size());
  entry->crls = node;
  return entry;
}

// The serials of a CRL in the order of its DER (INTEGER contents); our
// decoder reads the CRL too.
std::vector<Bytes> Serials(const Bytes &crl) {
  // The CRL is read twice by independent means. The library's decoder gives the version and the
  // number of entries, while the serials come from walking the DER by hand; the count check near
  // the end ties the two together.
  uint32_t h = 0, count = 0, version = 0;
  EXPECT_EQ(KRYNT_CRLCreateContext(&h), 0);
  EXPECT_EQ(KRYNT_CRLDecode(h, crl.data(), static_cast<uint32_t>(crl.size()), nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, &version, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr),
            0);
  KRYNT_CRLFreeContext(h);
  EXPECT_EQ(version, 2u);
  std::vector<Bytes> out;
  const std::vector<Bytes> tbs = Children(Children(crl).at(0));
  // A CRL without revoked certificates leaves the entry list out, which makes six children here
  // and not seven. Index 5 would then be the extensions, so the function returns an empty list
  // before looking there.
  if (tbs.size() < 7) return out;  // version, signature, issuer, two times, entries, extensions
  for (const Bytes &entry : Children(tbs[5])) {
    const Bytes serial = Children(entry).at(0);
    // The two octets skipped are the INTEGER tag and a one-octet length. For 02 03 00 80 01 the
    // result is 00 80 01, with the sign octet kept.
    out.emplace_back(serial.begin() + 2, serial.end());  // every test serial is under 128 octets
  }
  EXPECT_EQ(out.size(), count);
  return out;
}

// DER INTEGER contents of a magnitude, as the test writes them.
Bytes IntegerOf(Bytes m) {
  while (m.size() > 1 && m[0] == 0) m.erase(m.begin());
  // An INTEGER whose top bit is set would read as negative, so a zero octet goes in front: 80 01
  // becomes 00 80 01, while 05 stays as it is. An empty magnitude becomes the single octet 00.
  if (m.empty() || (m[0] & 0x80) != 0) m.insert(m.begin(), 0);
  return m;
}

// Orders magnitudes as numbers, which holds only when neither has leading zeros. Length decides
// first: 02 comes before 01 00 (2 against 256), although a plain octet comparison would put 01 00
// first.
bool SerialLess(const Bytes &a, const Bytes &b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The records' layouts are part of the interface.
static_assert(sizeof(KRYN_CRLEntry) == 48 && offsetof(KRYN_CRLEntry, revocationDate) == 16 &&
              offsetof(KRYN_CRLEntry, certificateIssuer) == 32);
// A changed size or offset would break callers built with the earlier header, so it has to stop
// the build. The size is also checked at run time: an options record whose size field is 8 less is
// refused in the bad input test.
static_assert(sizeof(KRYN_CRLIssueOptions) == 80 && offsetof(KRYN_CRLIssueOptions, thisUpdate) == 16 &&
              offsetof(KRYN_CRLIssueOptions, stateFile) == 48 && offsetof(KRYN_CRLIssueOptions, maxEntries) == 72);
static_assert(sizeof(KRYN_OCSPStatus) == 32 && sizeof(KRYN_OCSPRespondOptions) == 48);

// Adds nothing to the base fixture and serves to group the tests. The clock value now_ and the
// scratch directory dir_ used throughout are inherited.
class CrlIssue : public IssueTest {};

TEST_F(CrlIssue, CompleteCrlIsReadVerifiedAndUsedByOpenssl) {
  const Ca ca = MakeCa("Issue Test CA");
  const Bytes revoked = Leaf(ca, "revoked.example.test"), kept = Leaf(ca, "kept.example.test");
  // The three serials cover different encodings: one octet, a magnitude with its top bit set that
  // is given without a sign octet, and the serial of a real certificate. They are handed over out
  // of order below, so the sorting is tested as well.
  const Bytes five = {0x05}, high = {0x80, 0x01}, serial = SerialOf(revoked);
  std::vector<KRYN_CRLEntry> entries = {Entry(serial, now_ - 120, 1), Entry(high, now_ - 500),
                                        Entry(five, now_ - 300, 4)};
  // Set on the first entry alone, an hour back and so earlier than its revocation two minutes ago.
  // The text of the CRL must then contain an Invalidity Date.
  entries[0].invalidityDate = now_ - 3600;
  Bytes crl;
  ASSERT_EQ(Issue(ca, Options(7), entries, &crl), 0);
  const std::string pem = CrlPem(crl, "ca");

  std::string text;
  ASSERT_EQ(Openssl("crl -noout -text -in " + pem, &text), 0) << text;
  for (const char *want : {"Version 2 (0x1)", "Signature Algorithm: sha256WithRSAEncryption",
                           "Issuer: CN = Issue Test CA, O = krynt tests", "X509v3 Authority Key Identifier",
                           "X509v3 CRL Number", "Serial Number: 05", "Serial Number: 8001", "Key Compromise",
                           "Superseded", "Invalidity Date"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // The call before this one parses and prints the CRL; with -CAfile openssl also checks the
  // signature against the CA. Both the exit status and the words verify OK are tested.
  EXPECT_EQ(Openssl("crl -noout -in " + pem + " -CAfile " + ca.pem, &text), 0) << text;
  EXPECT_NE(text.find("verify OK"), std::string::npos) << text;

  // Entries come out in serial order, the serials as given.
  const std::vector<Bytes> got = Serials(crl);
  // The order is numeric: 5, then 0x8001 (32769), then the certificate's serial, which is expected
  // to be larger than both. The second one comes back as 00 80 01 because Serials returns INTEGER
  // contents, sign octet included.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], Bytes{0x05});
  EXPECT_EQ(got[1], (Bytes{0x00, 0x80, 0x01}));
  EXPECT_EQ(got[2], serial);

  const std::string revoked_pem = ToPem(revoked, "revoked"), kept_pem = ToPem(kept, "kept");
  // The revoked and the kept leaf are checked with the same CA and CRL. The kept one passing shows
  // that the failure of the first comes from its entry and not from a broken chain or an unusable
  // CRL.
  EXPECT_NE(Openssl("verify -crl_check -CAfile " + ca.pem + " -CRLfile " + pem + " " + revoked_pem, &text), 0);
  EXPECT_NE(text.find("certificate revoked"), std::string::npos) << text;
  EXPECT_EQ(Openssl("verify -crl_check -CAfile " + ca.pem + " -CRLfile " + pem + " " + kept_pem, &text), 0) << text;
}

TEST_F(CrlIssue, EverySignatureAlgorithmOfTheSigningHelperIsReadByOpenssl) {
  const Ca ca = MakeCa("Digest CA");
  const Bytes serial = {0x42};
  struct Case {
    uint32_t type;
    const char *name;
  } cases[] = {{KRYN_SIG_ALG_SHA1_RSA, "sha1WithRSAEncryption"},
               {KRYN_SIG_ALG_SHA256_RSA, "sha256WithRSAEncryption"},
               {KRYN_SIG_ALG_SHA384_RSA, "sha384WithRSAEncryption"},
               {KRYN_SIG_ALG_SHA512_RSA, "sha512WithRSAEncryption"}};
  uint64_t number = 1;
  for (const Case &c : cases) {
    // Each algorithm signs under a number of its own, 1 to 4, and the refused MD5 attempt after
    // the loop uses 5.
    KRYN_CRLIssueOptions o = Options(number++);
    o.signatureAlgorithm = c.type;
    Bytes crl;
    ASSERT_EQ(Issue(ca, o, {Entry(serial, now_ - 10)}, &crl), 0) << c.name;
    std::string text;
    ASSERT_EQ(Openssl("crl -inform DER -text -in " + Put(std::string(c.name) + ".crl", crl) + " -CAfile " + ca.pem,
                      &text),
              0)
        << c.name << "\n" << text;
    EXPECT_NE(text.find("verify OK"), std::string::npos) << c.name << "\n" << text;
    EXPECT_NE(text.find(std::string("Signature Algorithm: ") + c.name), std::string::npos) << text;
  }
  // MD5 and MD2 are not signed with: the helper has no identifier for them here.
  KRYN_CRLIssueOptions o = Options(number);
  // The refusal has to be the unsupported algorithm code. The entry list is empty, which is itself
  // accepted elsewhere, so the algorithm is the one thing out of order here.
  o.signatureAlgorithm = KRYN_SIG_ALG_MD5_RSA;
  Bytes crl;
  EXPECT_EQ(Issue(ca, o, {}, &crl), KRYN_E_UNSUPPORTED_ALGORITHM);
}

// Builds the expected to-be-signed part octet by octet from the test's own helpers and compares it
// with what the library wrote. The dates and the CRL number are fixed; the issuer name and key
// identifier are read from the CA certificate.
TEST_F(CrlIssue, SmallCrlIsExactlyTheExpectedDer) {
  const Ca ca = MakeCa("Exact CA");
  CX509 x;
  ASSERT_EQ(x.Decode(ca.made.certificate.data(), ca.made.certificate.size()), 0);
  // The body is empty because the walk itself is what counts: all extensions are visited before
  // the key identifier is asked for below. The subject name needs no such walk; other tests here
  // read it straight after Decode.
  for (auto t = x.GetFirstExtension(nullptr, nullptr, nullptr, nullptr); t != CX509::kExtNone;
       t = x.GetNextExtension(nullptr, nullptr, nullptr, nullptr)) {
  }
  const Bytes subject = Span(x.GetASN1SubjectName(), x.GetASN1SubjectNameLen());
  const Bytes ski = Span(x.GetSubjectKeyIdentifier(), x.GetSubjectKeyIdentifierLen());
  // The expected authority key identifier is built from this value, so an empty one would leave
  // the comparison with nothing meaningful to match.
  ASSERT_FALSE(ski.empty());

  KRYN_CRLIssueOptions o = Options(0x1234);
  o.thisUpdate = 1704067200;  // 2024-01-01 00:00:00
  o.nextUpdate = 2556144000;  // 2051-01-01 00:00:00: GeneralizedTime
  // The first serial has two surplus zeros. Both are dropped, giving 80 01, and one is put back
  // for the sign, so the DER must read 02 03 00 80 01. It is also listed before the smaller 05,
  // which has to come out first.
  const Bytes high = {0x00, 0x00, 0x80, 0x01}, five = {0x05};
  std::vector<KRYN_CRLEntry> entries = {Entry(high, 1700000000), Entry(five, 1700000000, 1)};
  entries[1].invalidityDate = 1699990000;  // 2023-11-14 19:26:40
  Bytes crl;
  ASSERT_EQ(Issue(ca, o, entries, &crl), 0);

  auto text = [](const char *s) { return Bytes(s, s + std::strlen(s)); };
  // Tag 17 is UTCTime with a two-digit year and serves dates through 2049; tag 18 is
  // GeneralizedTime with four digits. 1700000000 is 2023-11-14 22:13:20, hence 231114221320Z.
  const Bytes revoked_at = Tlv(0x17, text("231114221320Z"));
  // The version INTEGER 1 means version 2. The entry for 05 has a reason and an invalidity date,
  // the latter a GeneralizedTime even though 2023 would fit UTCTime. The entry for 80 01 has
  // neither, so its extension list is absent and not an empty SEQUENCE. Number 0x1234 takes two
  // octets, 12 34.
  const Bytes tbs = Seq({
      Hex("02 01 01"),
      Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00"),
      subject,
      Tlv(0x17, text("240101000000Z")),
      Tlv(0x18, text("20510101000000Z")),
      Seq({Seq({Hex("02 01 05"), revoked_at,
                Seq({TestExtension(Hex("55 1D 15"), false, Hex("0A 01 01")),
                     TestExtension(Hex("55 1D 18"), false, Tlv(0x18, text("20231114192640Z")))})}),
           Seq({Hex("02 03 00 80 01"), revoked_at})}),
      Tlv(0xA0, Seq({TestExtension(Hex("55 1D 23"), false, Seq({Tlv(0x80, ski)})),
                     TestExtension(Hex("55 1D 14"), false, Hex("02 02 12 34"))})),
  });
  const std::vector<Bytes> parts = Children(crl);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(ToHex(parts[0]), ToHex(tbs));
  EXPECT_EQ(parts[1], Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00"));
  // The signature is checked by length alone. Its contents are 129 octets, one for the count of
  // unused bits and 128 of signature, and 129 no longer fits the short length form, so the header
  // takes three octets.
  EXPECT_EQ(parts[2].size(), 4u + 128u);  // 03 81 81 00 and a 1,024-bit signature
}

TEST_F(CrlIssue, DeltaCrlUpdatesItsBaseForOpenssl) {
  const Ca ca = MakeCa("Delta CA");
  const Bytes a = Leaf(ca, "a.example.test"), b = Leaf(ca, "b.example.test"), c = Leaf(ca, "c.example.test");
  const Bytes sa = SerialOf(a), sb = SerialOf(b);
  KRYN_CRLIssueOptions base = Options(10);
  // openssl looks for a delta only when the certificate or the base CRL carries the freshest CRL
  // extension. These leaves are made without one, so the base must have it or -use_deltas would
  // have no effect.
  base.freshestCRL = "http://127.0.0.1/delta.crl";
  Bytes base_crl, delta_crl;
  ASSERT_EQ(Issue(ca, base, {Entry(sa, now_ - 600, 1)}, &base_crl), 0);
  // The delta is number 11 on base 10. The base has to be lower than the delta's own number; the
  // bad input test shows that an equal one is refused.
  KRYN_CRLIssueOptions delta = Options(11);
  delta.flags = KRYN_CRL_ISSUE_DELTA;
  delta.baseCRLNumber = 10;
  // b is put on hold after the base was issued.
  ASSERT_EQ(Issue(ca, delta, {Entry(sb, now_ - 60, 6)}, &delta_crl), 0);
  const std::string base_pem = CrlPem(base_crl, "base"), delta_pem = CrlPem(delta_crl, "delta");

  std::string text;
  ASSERT_EQ(Openssl("crl -noout -text -in " + base_pem, &text), 0) << text;
  EXPECT_NE(text.find("Freshest CRL"), std::string::npos) << text;
  EXPECT_NE(text.find("URI:http://127.0.0.1/delta.crl"), std::string::npos) << text;
  ASSERT_EQ(Openssl("crl -noout -text -in " + delta_pem, &text), 0) << text;
  EXPECT_NE(text.find("X509v3 Delta CRL Indicator: critical"), std::string::npos) << text;
  EXPECT_NE(text.find("Certificate Hold"), std::string::npos) << text;

  const std::string both = dir_.File("both.pem");
  {
    // The inner block closes the stream, and so flushes it, before openssl opens the file. Both
    // CRLs go into one file because a single -CRLfile has to supply base and delta together.
    std::ofstream out(both);
    // Each ReadFile result is a temporary that lives to the end of the whole statement, so the
    // pointers stay valid while the strings are copied and written.
    out << std::string(reinterpret_cast<const char *>(ReadFile(base_pem).data()), ReadFile(base_pem).size())
        << std::string(reinterpret_cast<const char *>(ReadFile(delta_pem).data()), ReadFile(delta_pem).size());
  }
  const std::string verify = "verify -crl_check_all -extended_crl -use_deltas -CAfile " + ca.pem + " -CRLfile ";
  // Three leaves separate the cases: a is revoked by the base, b by the delta alone, and c by
  // neither. The leaf c must pass with the same file that fails the other two.
  EXPECT_NE(Openssl(verify + both + " " + ToPem(a, "a"), &text), 0) << text;
  EXPECT_NE(Openssl(verify + both + " " + ToPem(b, "b"), &text), 0) << text;
  EXPECT_NE(text.find("certificate revoked"), std::string::npos) << text;
  EXPECT_EQ(Openssl(verify + both + " " + ToPem(c, "c"), &text), 0) << text;
  // Without the delta b is good: the delta is what revokes it.
  EXPECT_EQ(Openssl(verify + base_pem + " " + ToPem(b, "b"), &text), 0) << text;
}

TEST_F(CrlIssue, IssuingDistributionPointAndIndirectEntries) {
  const Ca ca = MakeCa("Partition CA"), other = MakeCa("Other CA");
  const std::string uri = "http://127.0.0.1/part1.crl";
  // The leaf names the same URI as the CRL's issuing distribution point below. The two have to
  // match for openssl to take the partitioned CRL as covering this leaf.
  const Bytes leaf = Leaf(ca, "part.example.test", {CrlDistributionPoint(uri)});
  KRYN_CRLIssueOptions o = Options(3);
  o.distributionPoint = uri.c_str();
  o.flags = KRYN_CRL_ISSUE_ONLY_USER_CERTS;
  Bytes crl;
  ASSERT_EQ(Issue(ca, o, {Entry(SerialOf(leaf), now_ - 60, 1)}, &crl), 0);
  const std::string pem = CrlPem(crl, "part1");
  std::string text;
  ASSERT_EQ(Openssl("crl -noout -text -in " + pem, &text), 0) << text;
  for (const char *want : {"X509v3 Issuing Distribution Point: critical", "URI:http://127.0.0.1/part1.crl",
                           "Only User Certificates"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_NE(Openssl("verify -crl_check -extended_crl -CAfile " + ca.pem + " -CRLfile " + pem + " " +
                        ToPem(leaf, "leaf"),
                    &text),
            0);
  EXPECT_NE(text.find("certificate revoked"), std::string::npos) << text;

  // Reasons and an indirect CRL: certificateIssuer is written where the
  // issuer changes, the CRL's own issuer named again after another one.
  CX509 x;
  ASSERT_EQ(x.Decode(other.made.certificate.data(), other.made.certificate.size()), 0);
  // A GeneralNames list with one directoryName, tag A4. The tag wraps the complete Name, its
  // SEQUENCE included, because Name is a CHOICE and cannot be tagged implicitly.
  const Bytes other_names = Seq({Tlv(0xA4, Span(x.GetASN1SubjectName(), x.GetASN1SubjectNameLen()))});
  const Bytes s1 = {0x01}, s2 = {0x02}, s3 = {0x03};
  std::vector<KRYN_CRLEntry> entries = {Entry(s3, now_ - 60), Entry(s2, now_ - 60), Entry(s1, now_ - 60)};
  // Index 1 is serial 2, which stays in the middle when 3, 2, 1 is sorted to 1, 2, 3. An entry
  // without an issuer takes that of the entry before it, so serial 3 must name the CRL issuer
  // again or it would be read as belonging to Other CA.
  entries[1].certificateIssuer = other_names.data();
  entries[1].certificateIssuerLength = static_cast<uint32_t>(other_names.size());
  o = Options(4);
  o.flags = KRYN_CRL_ISSUE_INDIRECT;
  // Bit n stands for reason code n: bits 1 and 2 give the value 6 and appear in the text as Key
  // Compromise and CA Compromise.
  o.onlySomeReasons = (1u << 1) | (1u << 2);
  ASSERT_EQ(Issue(ca, o, entries, &crl), 0);
  ASSERT_EQ(Openssl("crl -noout -text -in " + CrlPem(crl, "indirect"), &text), 0) << text;
  for (const char *want : {"Indirect CRL", "Key Compromise, CA Compromise", "DirName:/CN=Other CA/O=krynt tests",
                           "DirName:/CN=Partition CA/O=krynt tests"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // Serial 1 has no extension (the CRL issuer), 2 names Other CA, 3 names
  // the CRL issuer again.
  const std::size_t e1 = text.find("Serial Number: 01"), e2 = text.find("Serial Number: 02"),
                    e3 = text.find("Serial Number: 03"), other_at = text.find("DirName:/CN=Other CA"),
                    own_at = text.find("DirName:/CN=Partition CA");
  // find returns npos, the largest value, for text that is missing, so the last comparison would
  // also hold if Partition CA were absent. The loop above has already checked that both names are
  // present.
  EXPECT_TRUE(e1 < e2 && e2 < other_at && other_at < e3 && e3 < own_at) << text;
}

TEST_F(CrlIssue, OurCrlCacheDecidesAgainstAnIssuedCrl) {
  const Ca ca = MakeCa("Cache CA");
  const Bytes revoked = Leaf(ca, "r.example.test"), kept = Leaf(ca, "k.example.test");
  Bytes crl;
  ASSERT_EQ(Issue(ca, Options(1), {Entry(SerialOf(revoked), now_ - 100, 5)}, &crl), 0);
  int32_t context = 0;
  ASSERT_EQ(KRYNT_CreateCRLCacheContext(&context), 0);
  uint32_t reason = 0;
  const Bytes &issuer = ca.made.certificate;
  const auto n = [](const Bytes &v) { return static_cast<uint32_t>(v.size()); };
  // The entry made by CacheEntry passes to the call, so the test keeps no pointer to it and does
  // not free it. The name dp is what the checks below must give to find the CRL again.
  ASSERT_EQ(KRYNT_AddCRLsToCache(context, CacheEntry("dp", crl), issuer.data(), n(issuer), revoked.data(),
                                 n(revoked), nullptr, &reason),
            0)
      << reason;
  const std::vector<unicode> name = Uni("dp");
  for (const Bytes *cert : {&revoked, &kept}) {
    // The two error records are linked by hand into a list that must outlive the check, which
    // writes into it. They are made anew for each certificate, so nothing from the revoked one
    // shows up for the kept one.
    std::vector<KRYN_ERROR> errors(2);
    errors[0].next = &errors[1];
    // Zeroing the node matters for the kept certificate, where numErrors is expected to be 0 after
    // the call.
    KRYN_CertChain node{};
    node.cert = const_cast<unsigned char *>(cert->data());
    node.certLen = n(*cert);
    node.errors = errors.data();
    const int32_t rc = KRYNT_CheckCertificateWithCRLCache(context, name.data(), &node, issuer.data(), n(issuer), nullptr);
    if (cert == &revoked) {
      EXPECT_EQ(rc, KRYN_E_CERT_INVALID);
      EXPECT_EQ(errors[0].reason, KRYN_REASON_REVOKED);
      // The reason code and the revocation date given when issuing must come back unchanged
      // through the cache: 5, and 100 seconds before now_.
      EXPECT_EQ(errors[0].crlReason, 5u);
      EXPECT_EQ(errors[0].revocationTime, static_cast<int32_t>(now_ - 100));
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(node.numErrors, 0u);
    }
  }
  KRYNT_FreeCRLCacheContext(context);
}

TEST_F(CrlIssue, LargeUnsortedListComesOutInSerialOrder) {
  const Ca ca = MakeCa("Large CA");
  constexpr std::size_t kCount = 100000;
  std::vector<Bytes> serials(kCount);
  // The fixed seed gives the same serials on each run, so a failure can be repeated.
  std::mt19937 rng(26);
  for (std::size_t i = 0; i < kCount; ++i) {
    // The last three octets hold i, which makes the serials distinct whatever the random octets
    // are: 99999 ends in 01 86 9F. The first octet is 1 to 255, so a four-octet serial never
    // starts with a zero.
    serials[i] = {static_cast<unsigned char>(1 + rng() % 255), static_cast<unsigned char>(i >> 16),
                  static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i)};
    // Every third serial gets a fifth octet in front that may be anything. A zero there must be
    // dropped again on output, and a value from 80 up needs a sign octet.
    if (i % 3 == 0) serials[i].insert(serials[i].begin(), static_cast<unsigned char>(rng()));
  }
  std::vector<KRYN_CRLEntry> entries;
  for (const Bytes &s : serials) entries.push_back(Entry(s, now_ - 10, KRYN_CRL_ENTRY_NO_REASON));
  Bytes crl;
  ASSERT_EQ(Issue(ca, Options(1), entries, &crl), 0);
  std::vector<Bytes> want;
  for (const Bytes &s : serials) want.push_back(IntegerOf(s));
  // The values are DER contents by now, and SerialLess wants bare magnitudes. Removing one zero is
  // enough, since IntegerOf leaves at most one in front. The lambda works on copies because
  // elements must not change during a sort.
  std::sort(want.begin(), want.end(), [](const Bytes &a, const Bytes &b) {
    Bytes x = a, y = b;  // compare magnitudes
    if (!x.empty() && x[0] == 0) x.erase(x.begin());
    if (!y.empty() && y[0] == 0) y.erase(y.begin());
    return SerialLess(x, y);
  });
  // One comparison covers order, number and encoding of all 100,000 serials.
  EXPECT_EQ(Serials(crl), want);
  std::string text;
  EXPECT_EQ(Openssl("crl -noout -inform DER -in " + Put("large.crl", crl) + " -CAfile " + ca.pem, &text), 0) << text;
}

TEST_F(CrlIssue, BadInputIsRefusedWithItsCodeAndNothingWritten) {
  const Ca ca = MakeCa("Strict CA"), other = MakeCa("Stranger CA");
  const Ca no_crl_sign = MakeCa("Cert Only CA", KRYN_KU_KEY_CERT_SIGN);
  Ca mismatched = ca;
  // Joins the other CA's wrapped key to this CA's certificate. It is done on a copy, so ca itself
  // still signs correctly for the remaining cases.
  mismatched.cache = CacheOf(other.made.wrapped, ca.made.certificate);
  // The long serial has 21 octets, one more than the 20 that X.509 certificates and CRLs allow.
  const Bytes s1 = {0x01}, s1_padded = {0x00, 0x01}, s2 = {0x02}, long_serial(21, 0x11);
  const Bytes names = Seq({Tlv(0xA4, Seq({}))});

  struct Case {
    const char *label;
    const Ca *ca;
    std::vector<KRYN_CRLEntry> entries;
    // A plain function pointer, so the lambdas in the table cannot capture anything; they change
    // only the options record they are given. Null means that the default options are used and the
    // fault lies in the entries or the CA.
    void (*edit)(KRYN_CRLIssueOptions *);
    int32_t code;
    uint32_t bad;  // the entry index reported, or ~0u when none
  };
  KRYN_CRLEntry with_issuer = Entry(s2, now_);
  with_issuer.certificateIssuer = names.data();
  with_issuer.certificateIssuerLength = static_cast<uint32_t>(names.size());
  // The index reported is the position in the caller's list, not in the sorted one. For serials 1,
  // 2, 1 it is 2, the later of the equal pair. 00 01 and 01 are the same number, so that pair is a
  // duplicate too, reported at 1.
  const std::vector<Case> cases = {
      {"serial twice", &ca, {Entry(s1, now_), Entry(s2, now_), Entry(s1, now_)}, nullptr,
       KRYN_E_ISSUE_DUPLICATE_SERIAL, 2},
      {"serial twice, once with a leading zero", &ca, {Entry(s1_padded, now_), Entry(s1, now_)}, nullptr,
       KRYN_E_ISSUE_DUPLICATE_SERIAL, 1},
      {"next update before this update", &ca, {}, [](KRYN_CRLIssueOptions *o) { o->nextUpdate = o->thisUpdate - 1; },
       KRYN_E_ISSUE_UPDATE_ORDER, ~0u},
      {"CA without cRLSign", &no_crl_sign, {Entry(s1, now_)}, nullptr, KRYN_E_ISSUE_NO_CRL_SIGN, ~0u},
      {"key of another CA", &mismatched, {Entry(s1, now_)}, nullptr, KRYN_E_ISSUE_KEY_MISMATCH, ~0u},
      {"reason 7", &ca, {Entry(s1, now_), Entry(s2, now_, 7)}, nullptr, KRYN_E_ISSUE_ENTRY, 1},
      {"removeFromCRL in a complete CRL", &ca, {Entry(s1, now_, 8)}, nullptr, KRYN_E_ISSUE_ENTRY, 0},
      {"serial of 21 octets", &ca, {Entry(long_serial, now_)}, nullptr, KRYN_E_ISSUE_ENTRY, 0},
      {"no revocation date", &ca, {Entry(s1, 0)}, nullptr, KRYN_E_ISSUE_ENTRY, 0},
      {"certificate issuer in a direct CRL", &ca, {with_issuer}, nullptr, KRYN_E_ISSUE_ENTRY, 0},
      {"given sorted but not", &ca, {Entry(s2, now_), Entry(s1, now_)},
       [](KRYN_CRLIssueOptions *o) { o->flags = KRYN_CRL_ISSUE_SORTED; }, KRYN_E_BAD_PARAMETER, 1},
      {"no CRL number and no state file", &ca, {}, [](KRYN_CRLIssueOptions *o) { o->crlNumber = 0; },
       KRYN_E_ISSUE_CRL_NUMBER, ~0u},
      {"delta without a base", &ca, {}, [](KRYN_CRLIssueOptions *o) { o->flags = KRYN_CRL_ISSUE_DELTA; },
       KRYN_E_ISSUE_OPTIONS, ~0u},
      {"delta of a later base", &ca, {},
       [](KRYN_CRLIssueOptions *o) {
         o->flags = KRYN_CRL_ISSUE_DELTA;
         // Equality is the boundary: with number 5 and base 5 the base is not earlier, and the
         // call is refused.
         o->baseCRLNumber = o->crlNumber;
       },
       KRYN_E_ISSUE_OPTIONS, ~0u},
      {"freshest CRL in a delta", &ca, {},
       [](KRYN_CRLIssueOptions *o) {
         o->flags = KRYN_CRL_ISSUE_DELTA;
         // Base 1 and number 2 form a valid delta, which leaves the freshest CRL address as the
         // sole reason for refusal.
         o->baseCRLNumber = 1;
         o->crlNumber = 2;
         o->freshestCRL = "http://127.0.0.1/d.crl";
       },
       KRYN_E_ISSUE_OPTIONS, ~0u},
      {"only user and only CA certificates", &ca, {},
       [](KRYN_CRLIssueOptions *o) { o->flags = KRYN_CRL_ISSUE_ONLY_USER_CERTS | KRYN_CRL_ISSUE_ONLY_CA_CERTS; },
       KRYN_E_ISSUE_OPTIONS, ~0u},
      {"a URI with a blank", &ca, {}, [](KRYN_CRLIssueOptions *o) { o->distributionPoint = "http://x/a b"; },
       KRYN_E_ISSUE_OPTIONS, ~0u},
      {"more entries than the limit", &ca, {Entry(s1, now_), Entry(s2, now_)},
       [](KRYN_CRLIssueOptions *o) { o->maxEntries = 1; }, KRYN_E_ISSUE_TOO_LARGE, ~0u},
      {"a record of another size", &ca, {}, [](KRYN_CRLIssueOptions *o) { o->size -= 8; }, KRYN_E_BAD_PARAMETER,
       ~0u},
  };
  for (const Case &c : cases) {
    // Options are built anew for each case, so an edit cannot carry over to the next.
    KRYN_CRLIssueOptions o = Options(5);
    if (c.edit != nullptr) c.edit(&o);
    // ~0u is both the starting value and what the table expects when no entry is to blame, so a
    // call that leaves bad untouched passes for those cases.
    uint32_t bad = ~0u;
    Bytes crl;
    EXPECT_EQ(Issue(*c.ca, o, c.entries, &crl, &bad), c.code) << c.label;
    EXPECT_TRUE(crl.empty()) << c.label;
    EXPECT_EQ(bad, c.bad) << c.label;
  }
}

TEST_F(CrlIssue, StateFileKeepsNumbersIncreasing) {
  const Ca ca = MakeCa("Numbered CA"), other = MakeCa("Other Numbered CA");
  const std::string state = dir_.File("crl.state");
  // Number 0 asks for the next number from the state file, while any other value is used as given.
  // Each call issues a CRL without entries, and its code is all that the test looks at.
  auto issue = [&](const Ca &who, uint64_t number, bool delta, uint64_t base = 0) {
    KRYN_CRLIssueOptions o = Options(number);
    o.stateFile = state.c_str();
    if (delta) {
      o.flags = KRYN_CRL_ISSUE_DELTA;
      o.baseCRLNumber = base;
    }
    Bytes crl;
    return Issue(who, o, {}, &crl);
  };
  auto contents = [&] {
    const Bytes b = ReadFile(state);
    return std::string(b.begin(), b.end());
  };
  // No state file exists yet, so numbering starts at 1 and the call creates the file. The second
  // call finds 1 there and takes 2.
  EXPECT_EQ(issue(ca, 0, false), 0);
  EXPECT_EQ(contents(), "crlNumber 1 complete\n");
  EXPECT_EQ(issue(ca, 0, false), 0);
  EXPECT_EQ(contents(), "crlNumber 2 complete\n");
  // A complete CRL and a delta issued together share one number.
  EXPECT_EQ(issue(ca, 5, false), 0);
  // The complete CRL has just taken number 5. The delta may use it as well because the file
  // records which kinds were issued under the number, and the word then changes from complete to
  // both.
  EXPECT_EQ(issue(ca, 5, true, 2), 0);
  EXPECT_EQ(contents(), "crlNumber 5 both\n");
  struct stat st {};
  ASSERT_EQ(::stat(state.c_str(), &st), 0);
  // The state file must be readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Neither kind again under 5, nor anything lower; the file stays.
  EXPECT_EQ(issue(ca, 5, false), KRYN_E_ISSUE_CRL_NUMBER);
  EXPECT_EQ(issue(ca, 5, true, 2), KRYN_E_ISSUE_CRL_NUMBER);
  EXPECT_EQ(issue(ca, 4, false), KRYN_E_ISSUE_CRL_NUMBER);
  // A failure after the number checks (the key does not match) leaves it too.
  Ca mismatched = ca;
  mismatched.cache = CacheOf(other.made.wrapped, ca.made.certificate);
  // Number 6 is free, so the failure comes from the key alone. The number must not be used up: the
  // delta issued next asks for the following number and still gets 6.
  EXPECT_EQ(issue(mismatched, 6, false), KRYN_E_ISSUE_KEY_MISMATCH);
  EXPECT_EQ(contents(), "crlNumber 5 both\n");
  EXPECT_EQ(issue(ca, 0, true, 5), 0);
  EXPECT_EQ(contents(), "crlNumber 6 delta\n");

  // A state file that is a link, or not of the form, is refused.
  const std::string link = dir_.File("link.state");
  // The link leads to a state file that is well formed and in use, so the refusal can only be due
  // to the link itself.
  ASSERT_EQ(::symlink(state.c_str(), link.c_str()), 0);
  KRYN_CRLIssueOptions o = Options(0);
  o.stateFile = link.c_str();
  Bytes crl;
  EXPECT_EQ(Issue(ca, o, {}, &crl), KRYN_E_ISSUE_STATE_FILE);
  const std::string junk = Put("junk.state", Bytes{'x', '\n'});
  ::chmod(junk.c_str(), 0600);
  // The mode was set to 0600, the same as that of a real state file, so that the contents are what
  // gets this one refused.
  o.stateFile = junk.c_str();
  EXPECT_EQ(Issue(ca, o, {}, &crl), KRYN_E_ISSUE_STATE_FILE);
}

}  // namespace
}  // namespace krynt::test

namespace krynt::test {
namespace {

// A partitioned CRL of our issuer (an issuing distribution point naming the
// certificates' distribution point, user certificates only) decided by our
// own CRL cache, the way a verification admits what it fetched. Delta CRLs
// are not used by the cache (openssl uses ours: DeltaCrlUpdatesItsBaseForOpenssl).
TEST_F(CrlIssue, OurCrlCacheUsesAPartitionedCrl) {
  const Ca ca = MakeCa("Partitioned Cache CA");
  const std::string uri = "http://127.0.0.1/users.crl";
  const Bytes revoked = Leaf(ca, "pr.example.test", {CrlDistributionPoint(uri)});
  const Bytes kept = Leaf(ca, "pk.example.test", {CrlDistributionPoint(uri)});
  KRYN_CRLIssueOptions o = Options(2);
  // The CRL's distribution point, the one in both leaves and the name of the cache entry are the
  // same URI. The lookup name below is built from it too.
  o.distributionPoint = uri.c_str();
  o.flags = KRYN_CRL_ISSUE_ONLY_USER_CERTS;
  Bytes crl;
  ASSERT_EQ(Issue(ca, o, {Entry(SerialOf(revoked), now_ - 100, 1)}, &crl), 0);
  int32_t context = 0;
  ASSERT_EQ(KRYNT_CreateCRLCacheContext(&context), 0);
  const Bytes &issuer = ca.made.certificate;
  const auto n = [](const Bytes &v) { return static_cast<uint32_t>(v.size()); };
  uint32_t reason = 0;
  ASSERT_EQ(KRYNT_AddCRLsToCache(context, CacheEntry(uri, crl), issuer.data(), n(issuer), revoked.data(), n(revoked),
                                 nullptr, &reason),
            0)
      << reason;
  const std::vector<unicode> name = Uni(uri);
  // The error records die with the lambda, so the first is copied out. The next pointer in that
  // copy leads into the freed vector and must not be followed; the callers read just the plain
  // fields.
  auto check = [&](const Bytes &cert, KRYN_ERROR *first) {
    std::vector<KRYN_ERROR> errors(2);
    errors[0].next = &errors[1];
    KRYN_CertChain node{};
    node.cert = const_cast<unsigned char *>(cert.data());
    node.certLen = n(cert);
    node.errors = errors.data();
    const int32_t rc = KRYNT_CheckCertificateWithCRLCache(context, name.data(), &node, issuer.data(), n(issuer), nullptr);
    *first = errors[0];
    return rc;
  };
  KRYN_ERROR first{};
  EXPECT_EQ(check(revoked, &first), KRYN_E_CERT_INVALID);
  EXPECT_EQ(first.reason, KRYN_REASON_REVOKED);
  EXPECT_EQ(first.crlReason, 1u);
  EXPECT_EQ(check(kept, &first), 0) << first.reason;

  KRYNT_FreeCRLCacheContext(context);
}

}  // namespace
}  // namespace krynt::test

namespace krynt::test {
namespace {

// An indirect CRL: under one root, the CRL issuer signs for the certificates
// of another CA, whose leaf names that CRL issuer in its distribution point.
// openssl uses the CRL's certificateIssuer entries to revoke it.
TEST_F(CrlIssue, IndirectCrlRevokesAnotherCasCertificateForOpenssl) {
  const Ca root = MakeCa("Indirect Root");
  CERTIFICATE enc;
  ASSERT_EQ(enc.EncodeBasicConstraints(KRYN_BC_CA_TRUE, KRYN_BC_NO_PATH_LENGTH, KRYN_EXT_FLAG_CRITICAL), 0);
  const Bytes bc = Ext(enc.EncodedBasicConstraintsExtension(), enc.EncodedBasicConstraintsExtensionSize());
  // Both usages are needed: certificate signing for the CA that issues the leaves, and CRL signing
  // for the one that issues the CRL, since a CA without cRLSign is refused.
  ASSERT_EQ(enc.EncodeKeyUsage(KRYN_KU_KEY_CERT_SIGN | KRYN_KU_CRL_SIGN, KRYN_EXT_FLAG_CRITICAL), 0);
  const Bytes ku = Ext(enc.EncodedKeyUsageExtension(), enc.EncodedKeyUsageExtensionSize());
  // Two CAs under the root, each with its key in a cache of its own.
  auto sub_ca = [&](const std::string &name) {
    // The new CA's key pair comes from a certificate request. The root then signs a certificate
    // for it, valid from an hour ago for 30 days (2,592,000 seconds).
    const Made req = Create((".CN=" + name + ".O=krynt tests").c_str(), KRYN_CREATE_REQUEST);
    ExtensionList ext;
    ext.Add(bc);
    ext.Add(ku);
    CERTIFICATE c;
    EXPECT_EQ(c.SignCertificate(0, root.made.wrapped.data(), static_cast<uint32_t>(root.made.wrapped.size()),
                                root.made.certificate.data(), static_cast<uint32_t>(root.made.certificate.size()),
                                req.request.data(), static_cast<uint32_t>(req.request.size()), nullptr, now_ - 3600,
                                now_ + 30 * 86400, ext.Head()),
              0);
    Ca ca;
    ca.made = req;
    // Puts the root-signed certificate beside the request's wrapped key, so that both sub-CAs can
    // be passed to Leaf and Issue like a CA from MakeCa. The cache below must use this same pair,
    // or issuing ends in a key mismatch.
    ca.made.certificate = Span(c.Certificate(), c.CertificateSize());
    ca.cache = CacheOf(req.wrapped, ca.made.certificate);
    std::string file = name;
    // The name has blanks and the path later goes unquoted into shell command lines, where it
    // would be split.
    std::replace(file.begin(), file.end(), ' ', '_');
    ca.pem = ToPem(ca.made.certificate, file);
    return ca;
  };
  const Ca crl_issuer = sub_ca("Indirect CRL Issuer"), cert_issuer = sub_ca("Indirect Cert Issuer");
  auto names_of = [](const Ca &ca) {
    CX509 x;
    EXPECT_EQ(x.Decode(ca.made.certificate.data(), ca.made.certificate.size()), 0);
    return Seq({Tlv(0xA4, Span(x.GetASN1SubjectName(), x.GetASN1SubjectNameLen()))});
  };
  const Bytes crl_issuer_names = names_of(crl_issuer), cert_issuer_names = names_of(cert_issuer);
  const std::string uri = "http://127.0.0.1/indirect.crl";
  // Written by hand: the outer A0 is the distribution point, the inner A0 its full name, and 86
  // the URI. A2 is the CRL issuer, whose tag replaces the SEQUENCE of the name list, so the bare
  // A4 element is taken out with Children.
  const Bytes dp = TestExtension(Hex("55 1D 1F"), false,
                                 Seq({Seq({Tlv(0xA0, Tlv(0xA0, Tlv(0x86, Bytes(uri.begin(), uri.end())))),
                                           Tlv(0xA2, Children(crl_issuer_names).at(0))})}));
  const Bytes revoked = Leaf(cert_issuer, "ir.example.test", {dp}), kept = Leaf(cert_issuer, "ik.example.test", {dp});

  KRYN_CRLIssueOptions o = Options(1);
  o.flags = KRYN_CRL_ISSUE_INDIRECT;
  o.distributionPoint = uri.c_str();
  const Bytes serial = SerialOf(revoked);
  KRYN_CRLEntry e = Entry(serial, now_ - 60, 1);
  // Without this name the serial would count as one of the CRL issuer's own certificates, and the
  // leaf from the other CA would not be revoked.
  e.certificateIssuer = cert_issuer_names.data();
  e.certificateIssuerLength = static_cast<uint32_t>(cert_issuer_names.size());
  Bytes crl;
  ASSERT_EQ(Issue(crl_issuer, o, {e}, &crl), 0);
  const std::string crl_pem = CrlPem(crl, "indirect");
  const std::string untrusted = dir_.File("untrusted.pem");
  // Only the root is trusted. openssl needs the one sub-CA to build the leaf's chain and the other
  // to check the CRL's signature, so both go into the untrusted file.
  ASSERT_EQ(krynt::test::Run("cat " + cert_issuer.pem + " " + crl_issuer.pem + " > " + untrusted), 0);
  // openssl passes over indirect CRLs unless -extended_crl is given. Plain -crl_check looks at the
  // leaf alone, so no CRL from the root is needed for the sub-CAs.
  const std::string verify = "verify -crl_check -extended_crl -CAfile " + root.pem + " -untrusted " + untrusted +
                             " -CRLfile " + crl_pem + " ";
  std::string text;
  EXPECT_NE(Openssl(verify + ToPem(revoked, "ir"), &text), 0) << text;
  EXPECT_NE(text.find("certificate revoked"), std::string::npos) << text;
  EXPECT_EQ(Openssl(verify + ToPem(kept, "ik"), &text), 0) << text;
}

}  // namespace
}  // namespace krynt::test

namespace krynt::test {
namespace {

// Two issuers of one scope that both read number 5: the one that commits
// second finds the number taken and writes nothing.
TEST(CrlNumberState, ANumberTakenSinceReadingIsRefused) {
  TempDir dir;
  const std::string path = dir.File("scope.state");
  // Both objects work on one path that has no file yet, so here each of them resolves to number 1
  // before either has committed.
  krynt::issue::CrlNumberState first(path), second(path);
  ASSERT_EQ(first.Read(), 0);
  uint64_t n = 0;
  ASSERT_EQ(first.Resolve(0, krynt::issue::kComplete, &n), 0);
  ASSERT_EQ(n, 1u);
  ASSERT_EQ(second.Read(), 0);
  ASSERT_EQ(second.Resolve(0, krynt::issue::kComplete, &n), 0);
  ASSERT_EQ(second.Commit(n, krynt::issue::kComplete), 0);
  // What first read is out of date by now, so Commit has to look at the file again and not rely on
  // its earlier Read. The file must still hold what second wrote.
  EXPECT_EQ(first.Commit(1, krynt::issue::kComplete), KRYN_E_ISSUE_CRL_NUMBER);
  const Bytes text = ReadFile(path);
  EXPECT_EQ(std::string(text.begin(), text.end()), "crlNumber 1 complete\n");
  // The delta of the same number may still follow.
  EXPECT_EQ(first.Commit(1, krynt::issue::kDelta), 0);
  const Bytes after = ReadFile(path);
  EXPECT_EQ(std::string(after.begin(), after.end()), "crlNumber 1 both\n");
}

}  // namespace
}  // namespace krynt::test

namespace krynt::test {
namespace {

// The self-check of each signature hands the provider the CA's decoded key,
// which it keeps: CAs in turn cost one key each, however many CRLs they sign,
// and each CRL still verifies for openssl under its own CA.
TEST_F(CrlIssue, CasInTurnSelfCheckUnderTheirOwnKeptKeys) {
  // The count is for the whole process and may already include keys from other tests, so the test
  // compares the growth. It is taken before the CAs are made, so that keys kept while making them
  // count too.
  const uint32_t before = VXSX_PublicKeyCacheCount();
  const std::vector<Ca> cas = {MakeCa("Turn CA 0"), MakeCa("Turn CA 1"), MakeCa("Turn CA 2")};
  std::string text;
  for (int round = 0; round < 2; ++round) {
    // The CAs sign in the order 0, 1, 2, 0, 1, 2, so the key changes with each CRL. Six CRLs must
    // add exactly three keys: the second round has to find those of the first.
    for (std::size_t i = 0; i < cas.size(); ++i) {
      Bytes crl;
      ASSERT_EQ(Issue(cas[i], Options(static_cast<uint64_t>(10 + round)), {Entry({0x05}, now_ - 60)}, &crl), 0) << i;
      const std::string pem = CrlPem(crl, "turn" + std::to_string(i));
      EXPECT_EQ(Openssl("crl -noout -in " + pem + " -CAfile " + cas[i].pem, &text), 0) << text;
      EXPECT_NE(text.find("verify OK"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(VXSX_PublicKeyCacheCount() - before, static_cast<uint32_t>(cas.size()));
}

}  // namespace
}  // namespace krynt::test
