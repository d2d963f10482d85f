// The checks of one certificate against its issuer, over certificates the
// openssl command line made (tests/data/revocation) and the PKITS
// certificates those checks decide, through the provider.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/decode/cx509.h"
#include "core/verify/cverifycert.h"
#include "krynt_errors.h"
#include "krynt_verify.h"
#include "provider/provider_fixture.h"

namespace krynt::test {
namespace {

// Runs pairs of issuer and subject certificates through CVERIFYCERT and compares the return code,
// the reason and the recorded failures with fixed expectations. Two overloads of verifyCertificate
// are covered: the one that takes only DER stops at the first failure and gives one reason, while
// the one that takes chain nodes goes on and files failures on the nodes. TwoNodes builds the
// nodes for the second overload and CheckInChain decodes the certificates and makes the call. The
// remaining tests cover name matching, key usage decoding and the agreement of a certificate with
// a wrapped private key.
Bytes Rev(const std::string &name) { return ReadFile(DataPath("revocation/" + name + ".der")); }
// Reads from pkits/ under the data directory. The PKITS 4.1.6 row below does not go through this
// helper, because its two files are read from certs/vectors/pkits.
Bytes Pkits(const std::string &name) { return ReadFile(DataPath("pkits/" + name + ".crt")); }

class CertChecksTest : public ProviderTest {};

// One row of the table: the subject is checked under the issuer, and the verdict is a return code
// plus a reason.
struct SingleCase {
  const char *label;
  Bytes issuer;
  Bytes subject;
  int32_t rc;        // 1 = any provider code
  // Compared only when rc is not 0. For a passing row the loop expects its own starting value
  // instead, so the 0 written in those rows is a filler.
  uint32_t reason;
};

// One certificate checked alone: the first failing check decides.
TEST_F(CertChecksTest, SingleCertificateStopsAtTheFirstFailure) {
  Bytes bad_signature = Rev("ee");
  // The signature value is the last element of a certificate, so a bit changed five octets from
  // the end leaves the names, dates and DER lengths as they were. The check therefore gets as far
  // as the signature before it fails.
  bad_signature[bad_signature.size() - 5] ^= 0x01;
  // The issuer comes before the subject in each row. The rows with rc 1 are the signature
  // failures: there the code comes from the provider, while the other failures return
  // KRYN_E_CERT_INVALID. The row whose names differ has a signature that does not fit either,
  // which pins the name check ahead of the signature check.
  const std::vector<SingleCase> cases = {
      {"good end entity", Rev("ca"), Rev("ee"), 0, 0},
      {"good CA under the root", Rev("root"), Rev("ca"), 0, 0},
      {"expired subject", Rev("ca"), Rev("ee_expired"), KRYN_E_CERT_INVALID, KRYN_REASON_EXPIRED},
      {"subject not yet valid", Rev("ca"), Rev("ee_future"), KRYN_E_CERT_INVALID, KRYN_REASON_NOT_YET_VALID},
      {"names differ (also a bad signature)", Rev("root"), Rev("ee"), KRYN_E_CERT_INVALID,
       KRYN_REASON_NAME_MISMATCH},
      {"v3 issuer without basic constraints", Rev("ca_nobc"), Rev("ee_nobc"), KRYN_E_CERT_INVALID,
       KRYN_REASON_ISSUER_NOT_CA},
      {"issuer with cA false", Rev("ca_bcfalse"), Rev("ee_bcfalse"), KRYN_E_CERT_INVALID,
       KRYN_REASON_ISSUER_NOT_CA},
      {"version 1 issuer", Rev("ca_v1"), Rev("ee_v1"), 0, 0},
      {"critical key usage without keyCertSign", Rev("ca_kucrit"), Rev("ee_kucrit"), KRYN_E_CERT_INVALID,
       KRYN_REASON_KEY_USAGE},
      {"non-critical key usage without keyCertSign", Rev("ca_kunoncrit"), Rev("ee_kunoncrit"),
       KRYN_E_CERT_INVALID, KRYN_REASON_KEY_USAGE},
      {"CA without key usage", Rev("ca_nokey"), Rev("ee_nokey"), 0, 0},
      {"critical extended key usage on the issuer", Rev("ca_eku"), Rev("ee_eku"), KRYN_E_CERT_INVALID,
       KRYN_REASON_CRITICAL_EXTENSION},
      {"subject CA without path length under a limited issuer", Rev("ca_pl1"), Rev("sub_pl1_nolen"),
       KRYN_E_CERT_INVALID, KRYN_REASON_PATH_LENGTH},
      {"critical policies matched", Rev("ca_pol"), Rev("pol_crit"), 0, 0},
      {"subject policies not critical", Rev("ca_pol"), Rev("pol_noncrit"), KRYN_E_CERT_INVALID,
       KRYN_REASON_POLICY_NOT_CRITICAL},
      {"subject without policies", Rev("ca_pol"), Rev("pol_none"), KRYN_E_CERT_INVALID, KRYN_REASON_NO_POLICY},
      {"subject policy not the issuer's", Rev("ca_pol"), Rev("pol_other"), KRYN_E_CERT_INVALID,
       KRYN_REASON_POLICY_MISMATCH},
      {"issuer allows any policy", Rev("ca_anypol"), Rev("anypol_other"), 0, 0},
      {"signature altered", Rev("ca"), bad_signature, 1, KRYN_REASON_SIGNATURE},
      // A self-signed ECDSA certificate under its own P-256 key.
      {"EC issuer", ProviderFixture("ec.cert.der"), ProviderFixture("ec.cert.der"), 0, 0},
      // PKITS 4.1, 4.2, 4.3, 4.6 and 4.7.
      {"PKITS 4.1.1", Pkits("GoodCACert"), Pkits("ValidCertificatePathTest1EE"), 0, 0},
      {"PKITS 4.1.2", Pkits("TrustAnchorRootCertificate"), Pkits("BadSignedCACert"), 1, KRYN_REASON_SIGNATURE},
      {"PKITS 4.1.3", Pkits("GoodCACert"), Pkits("InvalidEESignatureTest3EE"), 1, KRYN_REASON_SIGNATURE},
      {"PKITS 4.1.4 (DSA)", Pkits("DSACACert"), Pkits("ValidDSASignaturesTest4EE"), 0, 0},
      {"PKITS 4.1.6 (DSA)", ReadFile(DataPath("certs/vectors/pkits/DSACACert.crt")),
       ReadFile(DataPath("certs/vectors/pkits/InvalidDSASignatureTest6EE.crt")), 1, KRYN_REASON_SIGNATURE},
      {"PKITS 4.2.2", Pkits("GoodCACert"), Pkits("InvalidEEnotBeforeDateTest2EE"), KRYN_E_CERT_INVALID,
       KRYN_REASON_NOT_YET_VALID},
      {"PKITS 4.2.6", Pkits("GoodCACert"), Pkits("InvalidEEnotAfterDateTest6EE"), KRYN_E_CERT_INVALID,
       KRYN_REASON_EXPIRED},
      {"PKITS 4.3.1", Pkits("GoodCACert"), Pkits("InvalidNameChainingTest1EE"), KRYN_E_CERT_INVALID,
       KRYN_REASON_NAME_MISMATCH},
      {"PKITS 4.6.1", Pkits("MissingbasicConstraintsCACert"), Pkits("InvalidMissingbasicConstraintsTest1EE"),
       KRYN_E_CERT_INVALID, KRYN_REASON_ISSUER_NOT_CA},
      {"PKITS 4.6.2", Pkits("basicConstraintsCriticalcAFalseCACert"), Pkits("InvalidcAFalseTest2EE"),
       KRYN_E_CERT_INVALID, KRYN_REASON_ISSUER_NOT_CA},
      {"PKITS 4.7.1", Pkits("keyUsageCriticalkeyCertSignFalseCACert"),
       Pkits("InvalidkeyUsageCriticalkeyCertSignFalseTest1EE"), KRYN_E_CERT_INVALID, KRYN_REASON_KEY_USAGE},
      {"PKITS 4.7.2", Pkits("keyUsageNotCriticalkeyCertSignFalseCACert"),
       Pkits("InvalidkeyUsageNotCriticalkeyCertSignFalseTest2EE"), KRYN_E_CERT_INVALID, KRYN_REASON_KEY_USAGE},
      {"PKITS 4.7.3", Pkits("keyUsageNotCriticalCACert"), Pkits("ValidkeyUsageNotCriticalTest3EE"), 0, 0},
  };
  for (const SingleCase &c : cases) {
    SCOPED_TRACE(c.label);
    // An empty input would fail for a reason that has nothing to do with the case. ASSERT leaves
    // the whole test here, so later rows are not run.
    ASSERT_FALSE(c.issuer.empty());
    ASSERT_FALSE(c.subject.empty());
    CVERIFYCERT verifier;
    // Starts at a value that no row expects as a reason, so a call that passes but writes the
    // reason, even with 0, is noticed.
    uint32_t reason = 0xFFFF;
    const int32_t rc = verifier.verifyCertificate(c.issuer.data(), static_cast<uint32_t>(c.issuer.size()),
                                                  c.subject.data(), static_cast<uint32_t>(c.subject.size()),
                                                  nullptr, 0, &reason, nullptr);
    // Here 1 is a marker and not a code to compare with: any nonzero result other than
    // KRYN_E_CERT_INVALID will do.
    if (c.rc == 1) {
      EXPECT_NE(rc, 0);
      EXPECT_NE(rc, KRYN_E_CERT_INVALID);
    } else {
      EXPECT_EQ(rc, c.rc);
    }
    // A passing check must leave the caller's reason untouched: with rc 0 the expected value is
    // still 0xFFFF, and with any other rc it is the row's reason.
    EXPECT_EQ(reason, c.rc == 0 ? 0xFFFFu : c.reason);
  }
}

TEST_F(CertChecksTest, SingleCertificateDecodeFailures) {
  const Bytes good = Rev("ca");
  // A well-formed SEQUENCE of three content octets holding INTEGER 0. The DER lengths are right,
  // so it is refused for not having the structure of a certificate.
  const Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x00};
  CVERIFYCERT verifier;
  uint32_t reason = 0;
  // The junk stands in the issuer's place and the good certificate in the subject's. The reason is
  // set along with the return code, as for a failed check.
  EXPECT_EQ(verifier.verifyCertificate(junk.data(), 5, good.data(), static_cast<uint32_t>(good.size()), nullptr, 0,
                                       &reason, nullptr),
            KRYN_E_DECODE);
  EXPECT_EQ(reason, KRYN_REASON_DECODE);
}

// A two-node chain, as the chain engine hands nodes to the check.
struct TwoNodes {
  // Room for four failures on each node. A test that expects more needs longer arrays and a longer
  // linking loop in the constructor.
  KRYN_ERROR subject_errors[4] = {};
  KRYN_ERROR issuer_errors[4] = {};
  KRYN_CertChain subject{};
  KRYN_CertChain issuer{};
  // Stays null until the check names the node it holds responsible.
  KRYN_CertChain *invalid = nullptr;
  uint32_t reason = 0;
  // Links each array into a list, 0 to 1 to 2 to 3; the last entry keeps the null next it was
  // initialized with. The nodes point into this same object, so a copy would still refer to the
  // arrays and issuer of the original. Pass it by reference.
  TwoNodes() {
    for (int i = 0; i < 3; ++i) {
      subject_errors[i].next = &subject_errors[i + 1];
      issuer_errors[i].next = &issuer_errors[i + 1];
    }
    subject.errors = subject_errors;
    issuer.errors = issuer_errors;
    subject.next = &issuer;
  }
};

// The return code together with the report, which says whether the signature verified even when
// another check failed.
struct ChainResult {
  int32_t rc;
  krynt::verify::CertCheckReport report;
};

// The caller keeps the nodes, so it can inspect the error lists, the invalid node and the reason
// afterwards. Use a fresh TwoNodes for each call, since the counts and entries of an earlier one
// are not reset here. The decoding is checked with EXPECT because ASSERT cannot be used in a
// function that returns a value.
ChainResult CheckInChain(TwoNodes &n, const Bytes &issuer, const Bytes &subject, uint32_t certCount) {
  CX509 ix, sx;
  EXPECT_EQ(ix.Decode(issuer.data(), issuer.size()), 0);
  EXPECT_EQ(sx.Decode(subject.data(), subject.size()), 0);
  CVERIFYCERT verifier;
  // Must be set before the call: the issuer's own path length test depends on it, as
  // PathLengthsOfIssuerAndSubject shows.
  verifier.certCount = certCount;
  ChainResult r{};
  r.rc = verifier.verifyCertificate(&n.subject, &n.issuer, &n.invalid, issuer.data(),
                                    static_cast<uint32_t>(issuer.size()), &ix, &sx, &n.reason, &r.report);
  return r;
}

// The list keeps all three failures in the order of the checks: name, validity, signature. The
// invalid node and the single reason stay with the first of them.
TEST_F(CertChecksTest, ChainNodesReceiveEveryFailureInOrder) {
  TwoNodes n;
  // Issued by ca, checked against the root: names, validity and signature fail.
  const ChainResult r = CheckInChain(n, Rev("root"), Rev("ee_expired"), 1);
  EXPECT_EQ(r.rc, KRYN_E_CERT_INVALID);
  EXPECT_FALSE(r.report.signatureVerified);
  EXPECT_EQ(n.invalid, &n.subject);
  EXPECT_EQ(n.reason, KRYN_REASON_NAME_MISMATCH);
  ASSERT_EQ(n.subject.numErrors, 3u);
  EXPECT_EQ(n.subject_errors[0].reason, KRYN_REASON_NAME_MISMATCH);
  EXPECT_EQ(n.subject_errors[1].reason, KRYN_REASON_EXPIRED);
  EXPECT_EQ(n.subject_errors[2].reason, KRYN_REASON_SIGNATURE);
  EXPECT_EQ(n.issuer.numErrors, 0u);
}

TEST_F(CertChecksTest, IssuerFailuresAreRecordedOnTheIssuer) {
  {
    SCOPED_TRACE("issuer expired (PKITS 4.2.5)");
    TwoNodes n;
    const ChainResult r = CheckInChain(n, Pkits("BadnotAfterDateCACert"), Pkits("InvalidCAnotAfterDateTest5EE"), 1);
    EXPECT_EQ(r.rc, KRYN_E_CERT_INVALID);
    // An expired issuer does not end the check: the signature is still tried, and it verifies.
    EXPECT_TRUE(r.report.signatureVerified);
    EXPECT_EQ(n.invalid, &n.issuer);
    EXPECT_EQ(n.reason, KRYN_REASON_EXPIRED);
    EXPECT_EQ(n.subject.numErrors, 0u);
    EXPECT_EQ(n.issuer.numErrors, 1u);
  }
  {
    SCOPED_TRACE("v3 issuer without basic constraints and its key usage");
    TwoNodes n;
    const ChainResult r = CheckInChain(n, Rev("ca_nobc"), Rev("ee_nobc"), 1);
    EXPECT_EQ(r.rc, KRYN_E_CERT_INVALID);
    EXPECT_EQ(n.invalid, &n.issuer);
    // Only the first entry is pinned, so further failures on the issuer would not break this case.
    EXPECT_EQ(n.issuer_errors[0].reason, KRYN_REASON_ISSUER_NOT_CA);
  }
}

// A CA without a path length of its own under an issuer with path length 0
// always fails the subject's test; the issuer's own test fails only once the
// issuer has more than one certificate below it.
TEST_F(CertChecksTest, PathLengthsOfIssuerAndSubject) {
  // With a count of 1 the subject has one error and is the invalid node. With 2 the issuer gets an
  // error as well and becomes the invalid node, though the subject keeps its own. The reason is
  // the same both times, and the signature still verifies.
  for (uint32_t count : {1u, 2u}) {
    SCOPED_TRACE(count);
    TwoNodes n;
    const ChainResult r = CheckInChain(n, Rev("ca_pl0"), Rev("sub_pl0"), count);
    EXPECT_EQ(r.rc, KRYN_E_CERT_INVALID);
    EXPECT_EQ(n.reason, KRYN_REASON_PATH_LENGTH);
    EXPECT_EQ(n.subject.numErrors, 1u);
    EXPECT_EQ(n.issuer.numErrors, count == 1 ? 0u : 1u);
    EXPECT_EQ(n.invalid, count == 1 ? &n.subject : &n.issuer);
    EXPECT_TRUE(r.report.signatureVerified);
  }
}

// The invalid pointer and the error list disagree here by design of the expectations: code that
// follows the pointer to the subject finds no entry there, because the entry is on the issuer.
TEST_F(CertChecksTest, PolicyFailureNamesTheSubjectButCountsOnTheIssuer) {
  TwoNodes n;
  const ChainResult r = CheckInChain(n, Rev("ca_pol"), Rev("pol_noncrit"), 1);
  EXPECT_EQ(r.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(n.invalid, &n.subject);
  EXPECT_EQ(n.reason, KRYN_REASON_POLICY_NOT_CRITICAL);
  EXPECT_EQ(n.subject.numErrors, 0u);
  EXPECT_EQ(n.issuer.numErrors, 1u);
  EXPECT_EQ(n.issuer_errors[0].reason, KRYN_REASON_POLICY_NOT_CRITICAL);
}

TEST_F(CertChecksTest, ReportTellsWhetherTheSignatureVerified) {
  TwoNodes good;
  EXPECT_TRUE(CheckInChain(good, Rev("ca"), Rev("ee"), 1).report.signatureVerified);
  Bytes bad = Rev("ee");
  // Changes only the signature value at the end of the certificate, so the certificate still
  // decodes in CheckInChain.
  bad[bad.size() - 3] ^= 0x80;
  TwoNodes n;
  const ChainResult r = CheckInChain(n, Rev("ca"), bad, 1);
  EXPECT_FALSE(r.report.signatureVerified);
  EXPECT_EQ(n.reason, KRYN_REASON_SIGNATURE);
}

// A certificate without the extension and one whose extension lacks the signing bit both show that
// bit as clear. Only the presence flag tells ca_nokey (0) from ca_kunoncrit (1).
TEST_F(CertChecksTest, KeyUsagePresenceIsReportedApartFromItsValue) {
  struct Case {
    const char *name;
    uint32_t present;
    bool cert_sign;
  };
  for (const Case &c : {Case{"ca_kunoncrit", 1, false}, Case{"ca_kucrit", 1, false}, Case{"ca_nokey", 0, false},
                        Case{"ca", 1, true}}) {
    SCOPED_TRACE(c.name);
    const Bytes der = Rev(c.name);
    CX509 x;
    ASSERT_EQ(x.Decode(der.data(), der.size()), 0);
    EXPECT_EQ(x.GetKeyUsagePresent(), c.present);
    // Tests the one bit that stands for certificate signing and ignores any other usages the
    // certificate has.
    EXPECT_EQ((x.GetKeyUsage() & 0x0400) != 0, c.cert_sign);
  }
}

// This call has no reason argument: a mismatch is told by its own return code,
// KRYN_E_NAME_MISMATCH, unlike verifyCertificate, which returns KRYN_E_CERT_INVALID with a reason.
// The last row passes an empty OCTET STRING as the subject, which is valid DER but no certificate.
TEST_F(CertChecksTest, IssuerSubjectNameMatch) {
  struct Case {
    const char *label;
    Bytes issuer, subject;
    int32_t rc;
  };
  const std::vector<Case> cases = {
      {"issuer and its end entity", Rev("ca"), Rev("ee"), 0},
      {"other CA and its end entity", Rev("other_ca"), Rev("ee_other"), 0},
      {"no key identifiers (version 1 issuer)", Rev("ca_v1"), Rev("ee_v1"), 0},
      {"wrong issuer", Rev("root"), Rev("ee"), KRYN_E_NAME_MISMATCH},
      {"same name, other key", Pkits("GoodCACert"), Pkits("ValidCertificatePathTest1EE"), 0},
      {"not a certificate", Rev("ca"), Bytes{0x04, 0x00}, KRYN_E_DECODE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    CVERIFYCERT verifier;
    EXPECT_EQ(verifier.issuerSubjectNameMatch(c.issuer.data(), static_cast<uint32_t>(c.issuer.size()),
                                              c.subject.data(), static_cast<uint32_t>(c.subject.size())),
              c.rc);
  }
}

// The same wrapped key is tried with its own certificate, with a certificate for another key and
// then in damaged form.
TEST_F(CertChecksTest, PrivateKeyAgreement) {
  const VEXA_HANDLE key = FixtureKey();
  const Bytes wrapped = Wrap(key);
  ASSERT_FALSE(wrapped.empty());
  const Bytes own = ProviderFixture("rsa2048.cert.der");
  const Bytes other = Rev("ca");
  CVERIFYCERT verifier;
  EXPECT_EQ(verifier.verifyCertificatePrivateKeyAgreement(own.data(), static_cast<uint32_t>(own.size()),
                                                          wrapped.data(), static_cast<uint32_t>(wrapped.size())),
            0);
  EXPECT_EQ(verifier.verifyCertificatePrivateKeyAgreement(other.data(), static_cast<uint32_t>(other.size()),
                                                          wrapped.data(), static_cast<uint32_t>(wrapped.size())),
            KRYN_E_NO_MATCHING_KEY);
  // Works on a copy, with every bit of the middle octet inverted. Just a nonzero result is asked
  // for, so the test does not depend on which step notices the damage.
  Bytes damaged = wrapped;
  damaged[damaged.size() / 2] ^= 0xFF;
  EXPECT_NE(verifier.verifyCertificatePrivateKeyAgreement(own.data(), static_cast<uint32_t>(own.size()),
                                                          damaged.data(), static_cast<uint32_t>(damaged.size())),
            0);
}

}  // namespace
}  // namespace krynt::test
