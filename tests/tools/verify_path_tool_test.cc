// `krynt verify` in path mode (--trusted / --system-trust) on the openssl-made
// chains of tests/path/make_path_pki.sh: exit status, the path and every
// reason in the text and --json forms, the revocation hint, and the usage
// errors. The positional form without --trusted keeps its own tests.
#include <gtest/gtest.h>

#include <string>

#include "path/path_pki.h"
#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

class VerifyPathTool : public ::testing::Test {
 protected:
  static int Verify(const std::string &args, std::string *out, std::string *err = nullptr) {
    return RunTool(PathPkiDir(), "verify " + args, out, err);
  }
};

TEST_F(VerifyPathTool, ValidPathShownAnchorIncluded) {
  ASSERT_FALSE(PathPkiDir().empty());
  std::string out;
  EXPECT_EQ(Verify("--trusted root_B.pem --untrusted inter_by_a.pem --untrusted inter_by_b.pem --host www.example.com "
                   "--purpose serverAuth --revocation off leaf.pem",
                   &out),
            0)
      << out;
  EXPECT_NE(out.find("path:                valid"), std::string::npos) << out;
  EXPECT_NE(out.find("certificate #2 (trust anchor 0): CN=Root B"), std::string::npos) << out;

  EXPECT_EQ(Verify("--json --trusted root_A.pem --untrusted inter_by_a.pem --revocation off --at 2027-01-10T00:00:00Z "
                   "leaf.pem",
                   &out),
            0);
  EXPECT_EQ(JsonEval(out, "d['valid']"), "True") << out;
  EXPECT_EQ(JsonEval(out, "[p['source'] for p in d['path']]"), "['end entity', 'untrusted', 'trust anchor']");
  EXPECT_EQ(JsonEval(out, "d['validation_time']['seconds']"), "1799539200");
}

TEST_F(VerifyPathTool, InvalidPathShowsEveryReason) {
  ASSERT_FALSE(PathPkiDir().empty());
  std::string out, err;
  // A host that does not match, and revocation on by default with no CRL.
  EXPECT_EQ(Verify("--trusted root_A.pem --untrusted inter_by_a.pem --host evil.test leaf.pem", &out, &err), 1);
  EXPECT_NE(out.find("KRYN_REASON_PEER_NAME (56)"), std::string::npos) << out;
  EXPECT_NE(out.find("KRYN_REASON_STATUS_UNKNOWN (57)"), std::string::npos) << out;
  EXPECT_NE(err.find("--revocation off"), std::string::npos) << err;
  EXPECT_NE(err.find("--crl"), std::string::npos) << err;

  EXPECT_EQ(Verify("--json --trusted root_A.pem --untrusted inter_by_a.pem --purpose codeSigning --no-revocation "
                   "leaf_client.pem",
                   &out, &err),
            1);
  EXPECT_EQ(JsonEval(out, "d['valid']"), "False") << out;
  EXPECT_EQ(JsonEval(out, "d['first_invalid']['reason']['name']"), "KRYN_REASON_PURPOSE") << out;
  EXPECT_EQ(JsonEval(out, "[r['number'] for r in d['path'][0]['reasons']]"), "[54]") << out;

  // A self-signed root outside the store.
  EXPECT_EQ(Verify("--trusted root_C.pem --untrusted inter_by_a.pem --untrusted root_A.pem --revocation off leaf.pem",
                   &out),
            1);
  EXPECT_NE(out.find("KRYN_REASON_UNTRUSTED_ROOT (51)"), std::string::npos) << out;

  // The fetching options apply in path mode: a responder that cannot be
  // reached, OCSP only, leaves the leaf without a status (reason 33).
  EXPECT_EQ(Verify("--trusted root_A.pem --untrusted inter_by_a.pem --ocsp-url http://127.0.0.1:1/ --ocsp-only "
                   "--revocation leaf leaf.pem",
                   &out, &err),
            1);
  EXPECT_NE(out.find("KRYN_REASON_OCSP_NO_STATUS (33)"), std::string::npos) << out;
  // Fetching options and --no-fetch contradict each other.
  EXPECT_EQ(Verify("--trusted root_A.pem --no-fetch --no-ocsp leaf.pem", &out, &err), 2);
}

TEST_F(VerifyPathTool, ProfileSoftFailDepthAndTime) {
  ASSERT_FALSE(PathPkiDir().empty());
  std::string out, err;
  // The openssl-made chain meets the public-web rules.
  EXPECT_EQ(Verify("--trusted root_A.pem --untrusted inter_by_a.pem --profile webpki --purpose serverAuth "
                   "--host www.example.com --soft-fail leaf.pem",
                   &out, &err),
            0)
      << out;
  EXPECT_NE(out.find("status not found:    2 certificates"), std::string::npos) << out;
  // The client certificate has no serverAuth.
  EXPECT_EQ(Verify("--trusted root_A.pem --untrusted inter_by_a.pem --profile webpki --purpose serverAuth "
                   "--revocation off leaf_client.pem",
                   &out),
            1);
  EXPECT_NE(out.find("KRYN_REASON_PURPOSE (54)"), std::string::npos) << out;
  // Root A cross-signed by B makes the path one intermediate longer than --max-depth 1 allows.
  EXPECT_EQ(Verify("--trusted root_B.pem --untrusted inter_by_a.pem --untrusted a_by_b.pem --max-depth 1 "
                   "--revocation off leaf.pem",
                   &out),
            1);
  EXPECT_NE(out.find("KRYN_REASON_DEPTH_LIMIT (53)"), std::string::npos) << out;
  EXPECT_EQ(Verify("--trusted root_B.pem --untrusted inter_by_a.pem --untrusted a_by_b.pem --max-depth 2 "
                   "--revocation off leaf.pem",
                   &out),
            0)
      << out;
  // A time in seconds, before the certificates were made.
  EXPECT_EQ(Verify("--json --trusted root_A.pem --untrusted inter_by_a.pem --revocation off --at 1000000000 leaf.pem",
                   &out),
            1);
  EXPECT_EQ(JsonEval(out, "d['first_invalid']['reason']['name']"), "KRYN_REASON_NOT_YET_VALID") << out;
}

TEST_F(VerifyPathTool, UsageErrors) {
  ASSERT_FALSE(PathPkiDir().empty());
  std::string out;
  for (const char *args : {"--trusted root_A.pem", "--trusted root_A.pem --profile browser leaf.pem",
                           "--trusted root_A.pem --revocation some leaf.pem", "--trusted root_A.pem --at yesterday leaf.pem",
                           "--trusted root_A.pem --at 1949-12-31T23:59:59Z leaf.pem",
                           "--trusted root_A.pem --max-depth 0 leaf.pem", "--trusted root_A.pem --bogus leaf.pem",
                           "--trusted root_A.pem --host a --ip 192.0.2.1 leaf.pem",
                           "--trusted root_A.pem leaf.pem leaf_client.pem"}) {
    EXPECT_EQ(Verify(args, &out), 2) << args;
  }
  // Well-formed flags with a malformed value the library refuses.
  EXPECT_EQ(Verify("--trusted root_A.pem --ip 1.2.3.999 --revocation off leaf.pem", &out), 1) << out;
  EXPECT_EQ(Verify("--trusted /nonexistent/anchors --revocation off leaf.pem", &out), 1) << out;
}

}  // namespace
}  // namespace krynt::test
