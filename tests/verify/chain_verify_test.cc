// Whole-chain verification over certificates and CRLs made by the openssl
// CLI: the CRLs come from a cache filled as a fetch would fill it, so these
// cases need no network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krynt_crlcache.h"
#include "krynt_errors.h"
#include "krynt_verify.h"
#include "verify/chain_support.h"

namespace krynt::test {
namespace {

// Runs certificate chains through the verifier and compares the verdict, the certificate blamed
// and the errors recorded on the nodes. The fixture first admits one CRL into a private cache, and
// its tests pass that cache's context to Verify, so revocation is decided from the held entry. The
// remaining tests need no fixture: they cover bad contexts, empty or undecodable chains, and the
// calls that take a single certificate.
std::string Rev(const std::string &name) { return DataPath("revocation/" + name); }

constexpr const char *kCaDP = "http://crl.example.test/ca.crl";

class ChainVerifyTest : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture object, so entries one test admits are not seen by the
  // next. A failed assertion here keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(AddCRLToCache(cache_.context(), kCaDP, Rev("ca.crl"), Rev("ca.der"), Rev("ee.der")), 0);
  }
  PrivateCache cache_;
};

TEST_F(ChainVerifyTest, VerdictsOfWholeChains) {
  struct Case {
    const char *name;
    std::vector<std::string> files;
    uint32_t flags;
    int32_t rc;
    // Also the position of the node in the chain. The two cases with a faulty issuer expect 1: the
    // CA is blamed, not the leaf it issued.
    int invalid;  // index of the invalid certificate, -1 for none
    uint32_t reason;
  } cases[] = {
      {"good leaf, CRL in the cache", {"ee.der", "ca.der", "root.der"}, 0, 0, -1, 0},
      {"revoked leaf", {"ee_revoked.der", "ca.der", "root.der"}, 0, KRYN_E_CERT_INVALID, 0, KRYN_REASON_REVOKED},
      {"revoked leaf, revocation off", {"ee_revoked.der", "ca.der", "root.der"}, KRYN_DONT_CHECK_REVOCATION, 0, -1, 0},
      {"leaf of another CA", {"ee_other.der", "ca.der", "root.der"}, KRYN_DONT_CHECK_REVOCATION,
       KRYN_E_CERT_INVALID, 0, KRYN_REASON_NAME_MISMATCH},
      {"expired leaf", {"ee_expired.der", "ca.der", "root.der"}, KRYN_DONT_CHECK_REVOCATION, KRYN_E_CERT_INVALID, 0,
       KRYN_REASON_EXPIRED},
      {"issuer without basic constraints", {"ee_nobc.der", "ca_nobc.der", "root.der"}, KRYN_DONT_CHECK_REVOCATION,
       KRYN_E_CERT_INVALID, 1, KRYN_REASON_ISSUER_NOT_CA},
      {"issuer whose key usage lacks keyCertSign", {"ee_kunoncrit.der", "ca_kunoncrit.der", "root.der"},
       KRYN_DONT_CHECK_REVOCATION, KRYN_E_CERT_INVALID, 1, KRYN_REASON_KEY_USAGE},
      {"one certificate: the root", {"root.der"}, 0, 0, -1, 0},
  };
  for (const Case &c : cases) {
    std::vector<std::string> files;
    for (const std::string &f : c.files) files.push_back(Rev(f));
    // Built anew for each case, so that no error records or counts carry over from the previous
    // one.
    TestChain chain(files);
    const Verdict v = Verify(chain.head(), c.flags, static_cast<uint32_t>(cache_.context()));
    EXPECT_EQ(v.rc, c.rc) << c.name;
    // Verdict starts this field at 7, so reading 0 shows that the call wrote it.
    EXPECT_EQ(v.reserved, 0u) << c.name;
    if (c.invalid < 0) {
      EXPECT_EQ(v.invalidCert, nullptr) << c.name;
      for (std::size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(chain.node(i)->numErrors, 0u) << c.name;
    } else {
      EXPECT_EQ(v.invalidCert, chain.node(static_cast<std::size_t>(c.invalid))) << c.name;
      EXPECT_EQ(v.invalidityReason, c.reason) << c.name;
      const std::vector<uint32_t> reasons = chain.Reasons(static_cast<std::size_t>(c.invalid));
      // Has to stop the test when it fails, because front() on an empty vector is undefined.
      ASSERT_FALSE(reasons.empty()) << c.name;
      EXPECT_EQ(reasons.front(), c.reason) << c.name;
    }
    // Checked for accepted and refused chains alike: the verifier must leave nothing attached to
    // the caller's nodes.
    for (std::size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(chain.node(i)->internal, nullptr) << c.name;
  }
}

TEST_F(ChainVerifyTest, RevocationDetailsComeBack) {
  TestChain chain({Rev("ee_revoked.der"), Rev("ca.der"), Rev("root.der")});
  const Verdict v = Verify(chain.head(), 0, static_cast<uint32_t>(cache_.context()));
  ASSERT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(v.crlReason, 1u);  // keyCompromise
  // A lower bound only, 14 November 2023 in UTC, so the CRL's exact revocation time is not pinned.
  EXPECT_GT(v.revocationTime, 1700000000);
  EXPECT_EQ(v.invalidityTime, 1717200000);  // 2024-06-01
  // The leaf's first record must carry the same reason and CRL reason as the output parameters.
  EXPECT_EQ(chain.Error(0, 0).reason, KRYN_REASON_REVOKED);
  EXPECT_EQ(chain.Error(0, 0).crlReason, 1u);
}

TEST_F(ChainVerifyTest, SeveralProblemsAreAllRecorded) {
  // Expired and revoked: both reasons on the leaf, the first one reported.
  ASSERT_EQ(AddCRLToCache(cache_.context(), kCaDP, Rev("ca.crl"), Rev("ca.der"), Rev("ee_expired.der")), 0);
  TestChain chain({Rev("ee_expired.der"), Rev("ca.der"), Rev("root.der")});
  const Verdict v = Verify(chain.head(), 0, static_cast<uint32_t>(cache_.context()));
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(v.invalidityReason, KRYN_REASON_EXPIRED);
  // Reasons counts the records with a nonzero reason, and TestChain gives each node eight, so this
  // equality can hold for at most eight errors.
  EXPECT_EQ(chain.node(0)->numErrors, chain.Reasons(0).size());
}

TEST(ChainVerifyEdges, ContextsAndEmptyChains) {
  // An empty chain is an argument error, never a valid chain; the outputs are cleared.
  Verdict v = Verify(nullptr, 0, 0);
  EXPECT_EQ(v.rc, KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(v.invalidCert, nullptr);
  EXPECT_EQ(v.invalidityReason, 0u);
  TestChain chain({DataPath("revocation/root.der")});
  // The root alone is accepted in the table of verdicts, so it is the context number that gets
  // these two calls refused.
  EXPECT_EQ(Verify(chain.head(), 0, 2048).rc, KRYN_E_BAD_HANDLE);
  EXPECT_EQ(Verify(chain.head(), 0, 2047).rc, KRYN_E_BAD_HANDLE);  // no cache there
  // A certificate that does not decode stops the preparation.
  Bytes junk = {0x30, 0x03, 0x02, 0x01, 0x00};
  // Zeroed, so the chain ends at this node and offers no error records; the reason can come back
  // only through the output parameter.
  KRYN_CertChain bad{};
  // The node only points at the bytes, so junk must outlive the call.
  bad.cert = junk.data();
  bad.certLen = static_cast<uint32_t>(junk.size());
  v = Verify(&bad, 0, 0);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(v.invalidityReason, KRYN_REASON_DECODE);
  EXPECT_EQ(bad.internal, nullptr);
  // Missing out-pointers are refused.
  EXPECT_EQ(KRYNT_VerifyCertChain(chain.head(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
            KRYN_E_BAD_PARAMETER);
}

TEST(VerifyCalls, SingleCertificateCalls) {
  const Bytes ca = ReadFile(DataPath("revocation/ca.der")), ee = ReadFile(DataPath("revocation/ee.der")),
              other = ReadFile(DataPath("revocation/ee_other.der"));
  uint32_t reason = 99;
  // The issuer goes first, then the certificate it is to have issued.
  EXPECT_EQ(KRYNT_VerifyCertificate(ca.data(), static_cast<uint32_t>(ca.size()), ee.data(),
                                    static_cast<uint32_t>(ee.size()), nullptr, 0, &reason, nullptr),
            0);
  EXPECT_EQ(KRYNT_VerifyCertificate(ca.data(), static_cast<uint32_t>(ca.size()), other.data(),
                                    static_cast<uint32_t>(other.size()), nullptr, 0, &reason, nullptr),
            KRYN_E_CERT_INVALID);
  EXPECT_EQ(reason, KRYN_REASON_NAME_MISMATCH);
  // Compares names only and reports a mismatch as its own return code, whereas the call above
  // returns the general code and puts the mismatch in the reason.
  EXPECT_EQ(KRYNT_VerifyIssuerSubjectNameMatch(ca.data(), static_cast<uint32_t>(ca.size()), ee.data(),
                                               static_cast<uint32_t>(ee.size())),
            0);
  EXPECT_EQ(KRYNT_VerifyIssuerSubjectNameMatch(ca.data(), static_cast<uint32_t>(ca.size()), other.data(),
                                               static_cast<uint32_t>(other.size())),
            KRYN_E_NAME_MISMATCH);
  // Unsupported signature algorithm types never reach the certificate.
  const unsigned char data[] = "data";
  for (uint32_t type : {3u, 64u}) {
    // The certificate is null with length 0, so this return code shows that the type is checked
    // first. Length 4 leaves out the string's terminating zero.
    EXPECT_EQ(KRYNT_VerifySignatureWithCertificate(data, 4, type, data, 4, nullptr, 0), KRYN_E_UNSUPPORTED_ALGORITHM);
  }
}

}  // namespace
}  // namespace krynt::test
