// The issuing verbs of the krynt tool end to end: a CA made by the tool,
// CRLs from crl-issue and crl-revoke checked by `openssl crl` and `openssl
// verify` (deltas included), refusals that leave no output file, and `krynt
// ocsp serve` answering `openssl ocsp` as the client and our own chain
// verification (`krynt verify --ocsp-only`), then stopping on SIGTERM.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "fetch/peers.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

// Runs the built tool and the openssl program as shell commands in one temporary directory and
// judges them by exit code, printed text and the files they leave. SetUp fills that directory with
// a CA, its key cache and three leaves, and the tests then refer to these by bare file name.
// Serial numbers are read back from the leaf certificates and pasted into later commands. Within a
// test the order of commands matters, because later ones read the CRLs, requests, caches or state
// that earlier ones wrote.
class IssueTool : public ::testing::Test {
 protected:
  // A skip or a failed ASSERT here also keeps the test body from running, so the tests can take
  // the CA, its cache and the leaves for granted.
  void SetUp() override {
    if (!std::ifstream(ToolPath()).good()) GTEST_SKIP() << "the tool is not built";
    ASSERT_EQ(Krynt("create --subject '.CN=Tool CA.O=krynt tests' --ca --ku keyCertSign,cRLSign --bits 1024"
                    " --key-out ca.key --out ca.pem --pem"),
              0);
    ASSERT_EQ(Krynt("cache create --out ca.cache --key ca.key --cert ca.pem"), 0);
    // Three leaves let one test hold different statuses side by side, such as revoked, good and
    // unknown in the serve test.
    for (const char *leaf : {"one", "two", "three"}) {
      const std::string n = leaf;
      ASSERT_EQ(Krynt("create --subject '.CN=" + n + ".example.test' --bits 1024 --key-out " + n + ".key --csr-out " +
                      n + ".csr"),
                0);
      ASSERT_EQ(Krynt("sign --ca-key ca.key --ca-cert ca.pem --request " + n + ".csr --out " + n + ".pem --pem --ee"),
                0);
    }
  }
  // The arguments go to a shell unescaped, so a value with spaces, such as a subject, needs its
  // own single quotes. Stderr is folded into the captured text because the tests search it for
  // error codes. The key directory lies inside the test's own directory, and the serve test must
  // pass the same one to its server.
  int Krynt(const std::string &args, std::string *out = nullptr) {
    std::string text;
    const int rc = krynt::test::Run("cd '" + dir_.path() + "' && KRYNT_VXS_KEYDIR='" + dir_.File("vxs") + "' '" + ToolPath() +
                           "' " + args + " 2>&1",
                       &text);
    if (out != nullptr) *out = text;
    return rc;
  }
  // Uses the same working directory as Krynt, so both programs see the same relative file names,
  // and captures stderr too, where openssl prints results such as "verify OK".
  int Openssl(const std::string &args, std::string *out = nullptr) {
    std::string text;
    const int rc = krynt::test::Run("cd '" + dir_.path() + "' && openssl " + args + " 2>&1", &text);
    if (out != nullptr) *out = text;
    return rc;
  }
  // Cuts the hex digits out of openssl's "serial=..." line: for "serial=0A1B" and a newline, '='
  // is at 6 and the newline at 11, so 11 - 6 - 1 = 4 characters are taken from 7. Without an '='
  // the unsigned arithmetic wraps round and the whole first line comes back, after the EXPECT has
  // reported a failed command.
  std::string Serial(const std::string &cert) {
    std::string out;
    EXPECT_EQ(Openssl("x509 -in " + cert + " -noout -serial", &out), 0);
    return out.substr(out.find('=') + 1, out.find('\n') - out.find('=') - 1);
  }
  // Any stat failure counts as absent, which is enough for checking that a refused command left no
  // output.
  bool Exists(const std::string &name) {
    struct stat st {};
    return ::stat(dir_.File(name).c_str(), &st) == 0;
  }
  // googletest builds a new fixture object for each test, so the directory is not shared and names
  // such as plain.cache can be reused between tests.
  TempDir dir_;
};

TEST_F(IssueTool, CrlIssueRevokeAndDeltaAreUsedByOpenssl) {
  std::string out;
  // Serial 07 revoked in 2100 (GeneralizedTime), without a reason.
  ASSERT_EQ(Krynt("crl-issue --ca-cache ca.cache --number 1 --revoke " + Serial("one.pem") +
                      ":keyCompromise --revoke 07::4102444800 --out base.crl --pem --json",
                  &out),
            0)
      << out;
  EXPECT_EQ(JsonEval(out, "d['number']"), "1") << out;
  // The two entries are one.pem's serial and the bare serial 07, which belongs to none of the
  // leaves.
  EXPECT_EQ(JsonEval(out, "d['entries']"), "2") << out;
  // With -crl_check openssl asks for the status of the leaf alone. The trailing space matters,
  // since the CRL's name is appended directly.
  const std::string verify = "verify -crl_check -CAfile ca.pem -CRLfile ";
  EXPECT_NE(Openssl(verify + "base.crl one.pem", &out), 0);
  // A nonzero exit could come from any failure, such as an unreadable CRL, so the text has to name
  // revocation as the cause.
  EXPECT_NE(out.find("certificate revoked"), std::string::npos) << out;
  EXPECT_EQ(Openssl(verify + "base.crl two.pem", &out), 0) << out;

  // crl-revoke: the same CA, the old entries kept, the next number; it
  // names where its deltas are, which openssl needs to use one.
  ASSERT_EQ(Krynt("crl-revoke --ca-cache ca.cache --crl base.crl --revoke " + Serial("two.pem") +
                      ":superseded:1700000000 --freshest http://127.0.0.1/delta.crl"
                      " --out next.crl --pem --json",
                  &out),
            0)
      << out;
  // No --number was passed to crl-revoke: the 2 comes from base.crl's number 1 plus one.
  EXPECT_EQ(JsonEval(out, "d['number']"), "2") << out;
  ASSERT_EQ(Openssl("crl -in next.crl -noout -text", &out), 0);
  EXPECT_NE(out.find("X509v3 CRL Number: \n                2"), std::string::npos) << out;
  // This is 1700000000, the time given for two.pem, as a calendar date. The 2100 date checked next
  // belongs to serial 07 and can only have come over from base.crl.
  EXPECT_NE(out.find("Revocation Date: Nov 14 22:13:20 2023 GMT"), std::string::npos) << out;
  EXPECT_NE(out.find("Revocation Date: Jan  1 00:00:00 2100 GMT"), std::string::npos) << out;  // kept past 2038
  // The first leaf must still be refused through its carried-over entry, the second through the
  // new one, although base.crl let it pass.
  EXPECT_NE(Openssl(verify + "next.crl one.pem", &out), 0);
  EXPECT_NE(Openssl(verify + "next.crl two.pem", &out), 0);

  // A delta of number 2 revokes three.
  ASSERT_EQ(Krynt("crl-issue --ca-cache ca.cache --number 3 --delta-of 2 --revoke " + Serial("three.pem") +
                      ":cessationOfOperation --out delta.crl --pem",
                  &out),
            0)
      << out;
  // openssl reads all the PEM blocks of one -CRLfile, so joining the files hands it the complete
  // CRL and its delta together.
  ASSERT_EQ(krynt::test::Run("cd '" + dir_.path() + "' && cat next.crl delta.crl > both.crl"), 0);
  const std::string deltas = "verify -crl_check_all -extended_crl -use_deltas -CAfile ca.pem -CRLfile ";
  EXPECT_NE(Openssl(deltas + "both.crl three.pem", &out), 0);
  EXPECT_NE(out.find("certificate revoked"), std::string::npos) << out;
  // The control for the check above: with the complete CRL alone the third leaf is valid, so its
  // refusal came from the delta.
  EXPECT_EQ(Openssl(deltas + "next.crl three.pem", &out), 0) << out;
}

// The refusals are meant to happen for one reason each, so the set-up before the loop prepares a
// used CRL number and a CA that may sign certificates but not CRLs.
TEST_F(IssueTool, RefusalsWriteNothing) {
  const std::string one = Serial("one.pem");
  struct Case {
    const char *label;
    std::string args;
    const char *code;
  } cases[] = {
      {"serial twice", "--number 1 --revoke " + one + " --revoke " + one + ":keyCompromise",
       "KRYN_E_ISSUE_DUPLICATE_SERIAL"},
      {"number not above the state", "--number 1 --state crl.state", "KRYN_E_ISSUE_CRL_NUMBER"},
      {"a CA without cRLSign", "--number 9", "KRYN_E_ISSUE_NO_CRL_SIGN"},
  };
  std::string out;
  // Must come before the loop: it records number 1 in crl.state, so the case that asks for 1 again
  // is not above it.
  ASSERT_EQ(Krynt("crl-issue --ca-cache ca.cache --number 1 --state crl.state --out first.crl", &out), 0) << out;
  ASSERT_EQ(Krynt("create --subject '.CN=Plain CA' --ca --ku keyCertSign --bits 1024 --key-out plain.key"
                  " --out plain.pem --pem"),
            0);
  ASSERT_EQ(Krynt("cache create --out plain.cache --key plain.key --cert plain.pem"), 0);
  for (const Case &c : cases) {
    // The expected code picks the cache, as just the cRLSign case needs the other CA. The
    // std::string makes this a comparison of text instead of pointers.
    const std::string cache = c.code == std::string("KRYN_E_ISSUE_NO_CRL_SIGN") ? "plain.cache" : "ca.cache";
    EXPECT_EQ(Krynt("crl-issue --ca-cache " + cache + " " + c.args + " --out refused.crl", &out), 1) << c.label;
    EXPECT_NE(out.find(c.code), std::string::npos) << c.label << "\n" << out;
    // The cases share one output name, so a file left by one of them would make the later ones
    // fail as well.
    EXPECT_FALSE(Exists("refused.crl")) << c.label;
  }
  // "zz" is not hex, so this is a usage error with exit code 2, apart from the 1 of a well-formed
  // request that is refused.
  EXPECT_EQ(Krynt("crl-issue --ca-cache ca.cache --revoke zz --number 1 --out refused.crl", &out), 2) << out;
}

TEST_F(IssueTool, OcspRespondAnswersOpensslRequestsByTheCaAndADelegate) {
  std::string out;
  // With -reqout and no -url, openssl just writes the request, which asks about both leaves and
  // carries a nonce by default.
  ASSERT_EQ(Openssl("ocsp -issuer ca.pem -cert one.pem -cert two.pem -reqout req.der", &out), 0) << out;
  ASSERT_EQ(Krynt("ocsp respond --ca-cache ca.cache --request req.der --status " + Serial("one.pem") +
                      ":revoked:superseded:1700000000 --status " + Serial("two.pem") +
                      ":good --next-update-hours 2 --out resp.der --json",
                  &out),
            0)
      << out;
  EXPECT_EQ(JsonEval(out, "d['status']"), "successful") << out;
  const std::string check = "ocsp -respin resp.der -reqin req.der -issuer ca.pem -resp_text ";
  ASSERT_EQ(Openssl(check + "-VAfile ca.pem", &out), 0) << out;
  EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
  // openssl warns when the request had a nonce and the response has none, so the absence of a
  // warning shows that it was echoed.
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  EXPECT_NE(out.find("Revocation Time: Nov 14 22:13:20 2023 GMT"), std::string::npos) << out;
  EXPECT_NE(out.find("Revocation Reason: superseded (0x4)"), std::string::npos) << out;

  // A delegated responder: a request signed by the CA with OCSPSigning.
  ASSERT_EQ(Krynt("create --subject '.CN=Tool Responder' --bits 1024 --key-out responder.key --csr-out responder.csr"),
            0);
  ASSERT_EQ(Krynt("sign --ca-key ca.key --ca-cert ca.pem --request responder.csr --out responder.pem --pem --ee"
                  " --ku digitalSignature --eku OCSPSigning",
                  &out),
            0)
      << out;
  ASSERT_EQ(Krynt("cache create --out responder.cache --key responder.key --cert responder.pem"), 0);
  // The responder's certificate travels in the response because the openssl call below is given
  // the CA alone and must find the signer there, then chain it to ca.pem.
  ASSERT_EQ(Krynt("ocsp respond --ca-cache ca.cache --responder-cache responder.cache --include-signer --by-key"
                  " --request req.der --status " + Serial("one.pem") + ":revoked --out delegated.der",
                  &out),
            0)
      << out;
  ASSERT_EQ(Openssl("ocsp -respin delegated.der -reqin req.der -issuer ca.pem -resp_text -CAfile ca.pem", &out), 0)
      << out;
  EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
  // Without OCSPSigning the CA's leaf cannot sign for it: nothing is written.
  ASSERT_EQ(Krynt("cache create --out plain.cache --key one.key --cert one.pem"), 0);
  // The certificate in this cache comes from the same CA, so the missing extended key usage is
  // what the refusal turns on.
  EXPECT_EQ(Krynt("ocsp respond --ca-cache ca.cache --responder-cache plain.cache --request req.der --out no.der",
                  &out),
            1);
  EXPECT_NE(out.find("KRYN_E_OCSP_NOT_RESPONDER"), std::string::npos) << out;
  EXPECT_FALSE(Exists("no.der"));
}

// CAs of every key kind the provider signs with issue CRLs and OCSP answers
// in their key's own scheme, which openssl checks.
TEST_F(IssueTool, EveryKeyKindIssuesInItsOwnScheme) {
  struct Kind {
    const char *key_type;
    const char *algorithm;  // as `openssl crl -text` names it
  };
  const Kind kinds[] = {{"ec:P-256", "ecdsa-with-SHA256"}, {"ec:P-384", "ecdsa-with-SHA384"},
                        {"ec:P-521", "ecdsa-with-SHA512"}, {"ed25519", "ED25519"}};
  for (const Kind &k : kinds) {
    // Most assertions below do not say which key kind they were run for, so the trace adds it to
    // any failure.
    SCOPED_TRACE(k.key_type);
    std::string out;
    // Drops the "ec:" prefix to keep the colon out of file names: "ec:P-256" gives ca_P-256, while
    // "ed25519" has 'd' as its second letter and gives ca_ed25519.
    const std::string n = std::string("ca_") + (k.key_type[0] == 'e' && k.key_type[1] == 'c' ? k.key_type + 3 : k.key_type);
    ASSERT_EQ(Krynt(std::string("create --subject '.CN=") + n + " CA' --ca --key-type " + k.key_type + " --key-out " +
                    n + ".key --out " + n + ".pem --pem"),
              0);
    ASSERT_EQ(Krynt("cache create --out " + n + ".cache --key " + n + ".key --cert " + n + ".pem"), 0);
    // The leaf's key is made the same way in every round; the CA's key is what varies, and it
    // signs the certificate, the CRL and the OCSP answer.
    ASSERT_EQ(Krynt("create --subject '.CN=leaf' --bits 1024 --key-out " + n + "_leaf.key --csr-out " + n + "_leaf.csr"), 0);
    ASSERT_EQ(Krynt("sign --ca-key " + n + ".key --ca-cert " + n + ".pem --request " + n + "_leaf.csr --out " + n +
                    "_leaf.pem --pem --ee"),
              0);
    const std::string serial = Serial(n + "_leaf.pem");
    ASSERT_EQ(Krynt("crl-issue --ca-cache " + n + ".cache --number 1 --revoke " + serial + ":keyCompromise --out " + n +
                        ".crl --pem",
                    &out),
              0)
        << out;
    ASSERT_EQ(Openssl("crl -in " + n + ".crl -noout -text -CAfile " + n + ".pem", &out), 0) << out;
    EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("Signature Algorithm: ") + k.algorithm), std::string::npos) << out;
    EXPECT_NE(Openssl("verify -crl_check -CAfile " + n + ".pem -CRLfile " + n + ".crl " + n + "_leaf.pem", &out), 0);
    EXPECT_NE(out.find("certificate revoked"), std::string::npos) << out;

    ASSERT_EQ(Openssl("ocsp -issuer " + n + ".pem -cert " + n + "_leaf.pem -reqout " + n + "_req.der -no_nonce"), 0);
    ASSERT_EQ(Krynt("ocsp respond --ca-cache " + n + ".cache --request " + n + "_req.der --status " + serial +
                        ":revoked --out " + n + "_resp.der",
                    &out),
              0)
        << out;
    ASSERT_EQ(Openssl("ocsp -respin " + n + "_resp.der -reqin " + n + "_req.der -issuer " + n + ".pem -VAfile " + n +
                          ".pem -resp_text",
                      &out),
              0)
        << out;
    EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("Signature Algorithm: ") + k.algorithm), std::string::npos) << out;
  }
}

TEST_F(IssueTool, OcspServeAnswersOpensslAndOurVerifier) {
  std::string out;
  ASSERT_EQ(Krynt("crl-issue --ca-cache ca.cache --number 1 --revoke " + Serial("one.pem") +
                      ":keyCompromise --out ca.crl",
                  &out),
            0)
      << out;
  ChildProcess server;
  uint16_t port = 0;
  const std::string log = dir_.File("serve.log");
  ASSERT_TRUE(server.StartOnFreePort(
      [&](uint16_t p) {
        // This is an argument list and not a Krynt call, so env sets the key directory and the
        // files are given by full path. The third leaf is not on the CRL and gets its unknown
        // status from --status.
        return std::vector<std::string>{"/usr/bin/env", "KRYNT_VXS_KEYDIR=" + dir_.File("vxs"), ToolPath(), "ocsp",
                                        "serve", "--ca-cache", dir_.File("ca.cache"), "--crl", dir_.File("ca.crl"),
                                        "--status", Serial("three.pem") + ":unknown", "--port", std::to_string(p)};
      },
      log, &port));
  const std::string url = " -url http://127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(Openssl("ocsp -issuer ca.pem -cert one.pem -cert two.pem -cert three.pem -VAfile ca.pem" + url, &out), 0)
      << out;
  EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
  EXPECT_NE(out.find("one.pem: revoked"), std::string::npos) << out;
  EXPECT_NE(out.find("Reason: keyCompromise"), std::string::npos) << out;
  // The second leaf has no --status of its own; it is good because the CRL does not list it.
  EXPECT_NE(out.find("two.pem: good"), std::string::npos) << out;
  EXPECT_NE(out.find("three.pem: unknown"), std::string::npos) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;  // the nonce came back

  // Our verifier asks the same responder.
  const std::string ask = "verify --ocsp-only --ocsp-url http://127.0.0.1:" + std::to_string(port) + " ";
  EXPECT_NE(Krynt(ask + "one.pem ca.pem", &out), 0);
  EXPECT_NE(out.find("KRYN_REASON_OCSP_REVOKED"), std::string::npos) << out;
  EXPECT_EQ(Krynt(ask + "two.pem ca.pem", &out), 0) << out;

  server.Stop();  // SIGTERM: the loop ends and says so
  // Read after Stop, since the line looked for is written when the serving loop ends.
  const Bytes text = ReadFile(log);
  EXPECT_NE(std::string(text.begin(), text.end()).find("stopped after"), std::string::npos);
}

}  // namespace
}  // namespace krynt::test
