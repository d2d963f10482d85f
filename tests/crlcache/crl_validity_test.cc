// Whether a CRL may be used at all, beside `openssl verify -crl_check` on the
// same files: an unprocessed critical extension of the CRL or of one of its
// entries makes it unusable, and so does a signer whose key usage lacks
// cRLSign. The certificates and CRLs are made for the test by
// make_crl_validity.py (pyca/cryptography).
#include <string>
#include <vector>

#include "crlcache/crlcache_fixture.h"
#include "krynt_verify.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

const std::string kDP = "http://crl.example.test/validity.crl";

class CrlValidityTest : public CRLCacheTest {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    ASSERT_EQ(krynt::test::Run("python3 '" + std::string(KRYNT_TEST_DATA) + "/../crlcache/make_crl_validity.py' '" + dir_->path() +
                  "'"),
              0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static Bytes File(const std::string &stem) { return ReadFile(dir_->path() + "/" + stem + ".der"); }
  // openssl's verdict on `leaf` under `ca` with `crl` (0 for "OK").
  static int OpensslVerify(const std::string &ca, const std::string &crl, const std::string &leaf) {
    const std::string d = dir_->path() + "/";
    return krynt::test::Run("openssl verify -crl_check -CAfile '" + d + ca + ".pem' -CRLfile '" + d + crl + ".pem' '" + d + leaf +
               ".pem' >/dev/null 2>&1");
  }

  static TempDir *dir_;
};

TempDir *CrlValidityTest::dir_ = nullptr;

TEST_F(CrlValidityTest, UnusableCRLsAgreeWithOpenssl) {
  struct Case {
    const char *ca;
    const char *crl;
    const char *leaf;
    uint32_t reason;  // 0: admitted
  } cases[] = {
      {"ca", "crl_ok", "ee", 0},
      {"ca", "crl_noncritical", "ee", 0},
      {"ca", "crl_critical", "ee", KRYN_REASON_CRL_CRITICAL_EXTENSION},
      {"ca", "crl_entry_critical", "ee", KRYN_REASON_CRL_CRITICAL_EXTENSION},
      {"signer", "signer_crl", "signer_ee", KRYN_REASON_CRL_SIGNER_KEY_USAGE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.crl);
    Cert issuer(File(c.ca));
    Cert subject(File(c.leaf));
    const int32_t rc = Admit(kDP, {File(c.crl)}, issuer, subject);
    if (c.reason == 0) {
      EXPECT_EQ(rc, 0);
      EXPECT_TRUE(Valid(kDP, issuer));
      EXPECT_EQ(OpensslVerify(c.ca, c.crl, c.leaf), 0);
    } else {
      EXPECT_EQ(rc, KRYN_E_CERT_INVALID);
      EXPECT_EQ(FirstError(), c.reason);
      EXPECT_NE(OpensslVerify(c.ca, c.crl, c.leaf), 0) << "openssl refuses it too";
    }
  }
}

// A CRL that covers attribute certificates only is admitted but never
// answers for a certificate.
TEST_F(CrlValidityTest, AttributeCertificateCRLIsNeverChosen) {
  Cert issuer(File("ca"));
  Cert subject(File("ee"));
  ASSERT_EQ(Admit(kDP, {File("crl_attributes")}, issuer, subject), 0);
  EXPECT_FALSE(Valid(kDP, issuer));
  EXPECT_FALSE(Valid(kDP, issuer, true));
}

}  // namespace
}  // namespace krynt::test
