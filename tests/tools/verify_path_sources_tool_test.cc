// `krynt verify` in path mode with revocation from the network and from
// stapled answers, on the openssl-made live PKI of make_live_pki.sh (python's
// http.server serves its CRLs) and the answers of make_stapled_answers.sh
// (signed offline by `openssl ocsp`).
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "tools/tool_support.h"
#include "verify/chain_support.h"

namespace krynt::test {
namespace {

class VerifyPathSources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = new LivePki;
    ASSERT_TRUE(pki_->Start());
    ASSERT_EQ(krynt::test::Run("sh '" + std::string(KRYNT_TEST_DATA) + "/../verify/make_stapled_answers.sh' '" +
                               pki_->path() + "'"),
              0);
  }
  static void TearDownTestSuite() {
    delete pki_;
    pki_ = nullptr;
  }
  static LivePki *pki_;
};

LivePki *VerifyPathSources::pki_ = nullptr;

TEST_F(VerifyPathSources, FetchedAndStapledStatusInBothForms) {
  ASSERT_NE(pki_, nullptr);
  struct Case {
    const char *name;
    std::string args;
    int exit;
    const char *shown;  // a line of the text form, or a reason
  } cases[] = {
      {"CRLs fetched from the distribution points", "--no-ocsp good.pem", 0, "path:                valid"},
      {"a revoked leaf on its fetched CRL", "--no-ocsp revoked.pem", 1, "KRYN_REASON_REVOKED (11)"},
      {"a stapled good answer, offline", "--no-fetch --crl www/root.crl --ocsp-response good.resp good.pem", 0,
       "path:                valid"},
      {"a stapled revoked answer, given twice", "--no-fetch --crl www/root.crl --ocsp-response good.resp "
       "--ocsp-response revoked.resp revoked.pem", 1, "KRYN_REASON_OCSP_REVOKED (32)"},
      {"a stapled answer from an unauthorised signer", "--no-fetch --revocation leaf --ocsp-response "
       "revoked_by_sibling.resp revoked.pem", 1, "KRYN_REASON_OCSP_NO_STATUS (33)"},
      {"offline without a source", "--no-fetch --revocation leaf good.pem", 1, "KRYN_REASON_STATUS_UNKNOWN (57)"},
  };
  for (const Case &c : cases) {
    std::string out, err;
    EXPECT_EQ(RunTool(pki_->path(), "verify --trusted root.pem --untrusted inter.pem " + c.args, &out, &err), c.exit)
        << c.name << "\n" << out << err;
    EXPECT_NE(out.find(c.shown), std::string::npos) << c.name << "\n" << out;
  }
  std::string out;
  EXPECT_EQ(RunTool(pki_->path(),
                    "verify --json --trusted root.pem --untrusted inter.pem --no-fetch --crl www/root.crl "
                    "--ocsp-response revoked.resp revoked.pem",
                    &out),
            1);
  EXPECT_EQ(JsonEval(out, "[r['number'] for r in d['path'][0]['reasons']]"), "[32]") << out;
  EXPECT_EQ(JsonEval(out, "d['crl_reason']['name']"), "keyCompromise") << out;
  // A file that is not there is an input error, not a usage error.
  EXPECT_EQ(RunTool(pki_->path(), "verify --trusted root.pem --ocsp-response missing.resp good.pem", &out), 1);
}

}  // namespace
}  // namespace krynt::test
