// `krynt crl --check` with a distribution-point URL: the CRL is fetched from
// python's http.server on loopback, and a server that has gone is a failed
// fetch.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fetch/peers.h"
#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

// Runs the built command-line tool on a revoked certificate, first with a live server holding the
// CRL and then with a port that refuses connections. Both halves share one command prefix that
// ends just before the CRL argument, so only the URL and the output options differ. Each half runs
// once for the text report and once for JSON.
std::string Tool() { return std::string(KRYNT_BINARY_DIR) + "/tools/krynt"; }

TEST(CrlCheckUrlTest, FetchedOverHttp) {
  if (!std::ifstream(Tool()).good()) GTEST_SKIP() << "the tool is not built";
  TempDir dir;
  // The key directory sits beside www, not inside it, so the server started on www does not offer
  // it.
  ASSERT_EQ(krynt::test::Run("mkdir '" + dir.path() + "/www' '" + dir.path() + "/keys' && chmod 700 '" + dir.path() +
                "/keys' && cp '" + DataPath("revocation/ca.crl") + "' '" + dir.path() + "/www/'"),
            0);
  PythonHttpServer server;
  ASSERT_TRUE(server.Start(dir.path() + "/www", dir.path() + "/http.log"));
  const std::string base = "KRYNT_VXS_KEYDIR='" + dir.path() + "/keys' '" + Tool() + "' crl --check '" +
                           DataPath("revocation/ee_revoked.der") + "' --issuer '" + DataPath("revocation/ca.der") +
                           "' ";
  std::string out;
  EXPECT_EQ(krynt::test::Run(base + "http://127.0.0.1:" + std::to_string(server.port()) + "/ca.crl 2>&1", &out), 1) << out;
  EXPECT_NE(out.find("verdict:      revoked"), std::string::npos) << out;
  EXPECT_NE(out.find("KRYN_REASON_REVOKED (11)"), std::string::npos) << out;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/ca.crl";
  // Standard error is dropped here, where the text run merged it, because the captured output must
  // parse as JSON.
  EXPECT_EQ(krynt::test::Run(base + url + " --json 2>/dev/null", &out), 1) << out;
  EXPECT_EQ(JsonEval(out, "str([d['verdict'], d['crl']['kind'], d['crl']['source'], d['crl']['entries']])"),
            "['revoked', 'url', '" + url + "', 2]")
      << out;

  // Where nothing answers (a stopped server's port may be taken meanwhile).
  RefusingPort refusing;
  const uint16_t port = refusing.port();
  ASSERT_NE(port, 0);
  const std::string dead = "http://127.0.0.1:" + std::to_string(port) + "/ca.crl";
  // The exit status is 1, just as for the revoked certificate, so only the message and the reason
  // (13, not 11) tell the two outcomes apart.
  EXPECT_EQ(krynt::test::Run(base + dead + " 2>&1", &out), 1) << out;
  EXPECT_NE(out.find("cannot fetch the CRL"), std::string::npos) << out;
  EXPECT_NE(out.find("KRYN_REASON_CRL_READ (13)"), std::string::npos) << out;
  EXPECT_EQ(krynt::test::Run(base + dead + " --json 2>/dev/null", &out), 1) << out;
  // With no CRL read there is no issue date to report, so the key itself must be missing.
  EXPECT_EQ(JsonEval(out, "str([d['verdict'], d['reason']['name'], 'cannot fetch the CRL' in d['detail'], "
                          "'this_update' in d['crl']])"),
            "['not_checked', 'KRYN_REASON_CRL_READ', True, False]")
      << out;
}

}  // namespace
}  // namespace krynt::test
