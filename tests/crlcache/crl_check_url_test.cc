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

// Runs the built tool through shell commands and judges it by exit status and output: text with
// stderr merged in, or JSON with stderr dropped so that JsonEval gets the document alone. Status 1
// covers both a revoked certificate and a CRL that could not be fetched, so the tests also read
// the verdict or the reason to tell them apart; status 2 marks a malformed option. Both tests skip
// when the tool is not built and give it a key directory of mode 700 inside a temporary directory.
std::string Tool() { return std::string(KRYNT_BINARY_DIR) + "/tools/krynt"; }

TEST(CrlCheckUrlTest, FetchedOverHttp) {
  if (!std::ifstream(Tool()).good()) GTEST_SKIP() << "the tool is not built";
  TempDir dir;
  ASSERT_EQ(krynt::test::Run("mkdir '" + dir.path() + "/www' '" + dir.path() + "/keys' && chmod 700 '" + dir.path() +
                "/keys' && cp '" + DataPath("revocation/ca.crl") + "' '" + dir.path() + "/www/'"),
            0);
  PythonHttpServer server;
  ASSERT_TRUE(server.Start(dir.path() + "/www", dir.path() + "/http.log"));
  // The variable is set for this one command, and the string ends in a blank so that a URL can be
  // appended as the next argument.
  const std::string base = "KRYNT_VXS_KEYDIR='" + dir.path() + "/keys' '" + Tool() + "' crl --check '" +
                           DataPath("revocation/ee_revoked.der") + "' --issuer '" + DataPath("revocation/ca.der") +
                           "' ";
  std::string out;
  EXPECT_EQ(krynt::test::Run(base + "http://127.0.0.1:" + std::to_string(server.port()) + "/ca.crl 2>&1", &out), 1) << out;
  EXPECT_NE(out.find("verdict:      revoked"), std::string::npos) << out;
  EXPECT_NE(out.find("KRYN_REASON_REVOKED (11)"), std::string::npos) << out;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/ca.crl";
  EXPECT_EQ(krynt::test::Run(base + url + " --json 2>/dev/null", &out), 1) << out;
  // JsonEval gives Python's str() of the list, hence the single quotes. The source must be the URL
  // exactly as passed.
  EXPECT_EQ(JsonEval(out, "str([d['verdict'], d['crl']['kind'], d['crl']['source'], d['crl']['entries']])"),
            "['revoked', 'url', '" + url + "', 2]")
      << out;

  // Where nothing answers (a stopped server's port may be taken meanwhile).
  RefusingPort refusing;
  const uint16_t port = refusing.port();
  ASSERT_NE(port, 0);
  const std::string dead = "http://127.0.0.1:" + std::to_string(port) + "/ca.crl";
  EXPECT_EQ(krynt::test::Run(base + dead + " 2>&1", &out), 1) << out;
  EXPECT_NE(out.find("cannot fetch the CRL"), std::string::npos) << out;
  EXPECT_NE(out.find("KRYN_REASON_CRL_READ (13)"), std::string::npos) << out;
  EXPECT_EQ(krynt::test::Run(base + dead + " --json 2>/dev/null", &out), 1) << out;
  // The verdict is not_checked, not revoked, though the exit status is the same, and this_update
  // is absent because no CRL was read.
  EXPECT_EQ(JsonEval(out, "str([d['verdict'], d['reason']['name'], 'cannot fetch the CRL' in d['detail'], "
                          "'this_update' in d['crl']])"),
            "['not_checked', 'KRYN_REASON_CRL_READ', True, False]")
      << out;
}

// A fetch that fails says what happened in words, each against a server of
// the tests that misbehaves that way.
TEST(CrlCheckUrlTest, FailedFetchesSayWhatHappened) {
  if (!std::ifstream(Tool()).good()) GTEST_SKIP() << "the tool is not built";
  TempDir dir;
  ASSERT_EQ(krynt::test::Run("mkdir -m 700 '" + dir.path() + "/keys'"), 0);
  const std::string base = "KRYNT_VXS_KEYDIR='" + dir.path() + "/keys' '" + Tool() + "' crl --check '" +
                           DataPath("revocation/ee_revoked.der") + "' --issuer '" + DataPath("revocation/ca.der") +
                           "' ";
  RefusingPort refusing;
  TestHttpServer server;
  ASSERT_NE(refusing.port(), 0);
  ASSERT_NE(server.port(), 0);
  const std::string at = "http://127.0.0.1:" + std::to_string(server.port()) + "/ca.crl";
  // The words are what must follow "cannot fetch the CRL: " in the detail. That prefix is 22
  // characters, so for "HTTP 404" the first 30 are compared.
  struct Case {
    Behaviour behaviour;
    std::string url, options, words;
  };
  // The first case goes to the refusing port, so its behaviour plays no part. The timeout's words
  // stop before the measured time, and 65536 bytes are printed as 64.0 KiB.
  const Case cases[] = {
      {Behaviour::kServe, "http://127.0.0.1:" + std::to_string(refusing.port()) + "/ca.crl", "", "connection refused"},
      {Behaviour::kNotFound, at, "", "HTTP 404"},
      {Behaviour::kSilent, at, "--timeout 1", "timed out after "},
      {Behaviour::kEndlessBody, at, "--max-size 65536", "the answer is over the size cap of 64.0 KiB"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.words);
    // One server serves the whole table, so its behaviour must be set before each run.
    server.Set(c.behaviour, ReadFile(DataPath("revocation/ca.crl")));
    std::string out;
    EXPECT_EQ(krynt::test::Run(base + c.url + " " + c.options + " --json 2>/dev/null", &out), 1) << out;
    EXPECT_EQ(JsonEval(out, "d['reason']['name']"), "KRYN_REASON_CRL_READ") << out;
    // A loaded machine may take a second longer: the time is not compared.
    EXPECT_EQ(JsonEval(out, "d['detail']").substr(0, 22 + c.words.size()), "cannot fetch the CRL: " + c.words) << out;
  }
  std::string out;
  EXPECT_EQ(krynt::test::Run(base + at + " --timeout soon 2>&1", &out), 2) << out;
  EXPECT_NE(out.find("--timeout 'soon'"), std::string::npos) << out;
}

}  // namespace
}  // namespace krynt::test
