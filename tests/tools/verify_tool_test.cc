// `krynt verify` through the built tool: verdicts and recorded reasons of
// openssl-made chains given as DER files or one PEM bundle, revocation by
// CRLs that python's http.server serves and by the tests' OCSP responder,
// the usage errors and the exit statuses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "fetch/peers.h"
#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

std::string Tool() { return std::string(KRYNT_BINARY_DIR) + "/tools/krynt"; }
// The path comes back already quoted for the shell, so callers join several with plain spaces.
std::string Rev(const std::string &name) { return "'" + DataPath("revocation/" + name) + "'"; }

// Standard error is merged into `out`, so usage errors and trace lines can be searched there too.
// `args` reaches the shell as written: callers quote their own paths. Unlike RunTool, this neither
// changes directory nor sets KRYNT_VXS_KEYDIR.
int RunVerify(const std::string &args, std::string *out) {
  return krynt::test::Run("'" + Tool() + "' verify " + args + " 2>&1", out);
}

bool Has(const std::string &out, const std::string &text) { return out.find(text) != std::string::npos; }

TEST(KryntVerifyTool, HelpAndUsageErrors) {
  std::string out;
  EXPECT_EQ(RunVerify("--help", &out), 0);
  for (const char *option : {"--ocsp-url", "--ocsp-only", "--no-ocsp", "--ldap-host", "--grace", "--ocsp-ca",
                             "--no-revocation", "--no-cert-checks", "--no-root-check"})
    EXPECT_TRUE(Has(out, option)) << option;
  // In order: no file at all, two options that exclude each other, a negative grace, a grace
  // without its value, an unknown option. The test never creates x.der; status 2 rather than 1
  // shows that the arguments are refused as usage errors, not as an unreadable file.
  struct Case {
    const char *args;
  } usage[] = {{""}, {"--ocsp-only --no-ocsp x.der"}, {"--grace -1 x.der"}, {"--grace"}, {"--bogus x.der"}};
  for (const Case &c : usage) EXPECT_EQ(RunVerify(c.args, &out), 2) << c.args;
  // With well-formed arguments, a file that cannot be opened is a failed run, status 1, not a
  // usage error.
  EXPECT_EQ(RunVerify("/nonexistent/chain.pem", &out), 1);
  EXPECT_TRUE(Has(out, "cannot open")) << out;
}

// Every row passes --no-revocation, so the verdict rests on the certificates alone. Chains are
// given leaf first and counted from 1: for ee_nobc, ca_nobc, root the tool must blame #2, the CA.
// The expired chain appears twice, with exit 1 when checked and exit 0 under --no-cert-checks.
TEST(KryntVerifyTool, VerdictsAndReasonsByName) {
  struct Case {
    const char *name;
    std::string args;
    int exit;
    // Substrings expected anywhere in the output, in no particular order. A row with fewer than
    // three fills the rest with "", which the loop skips; a slot left out would be a null pointer,
    // and the loop reads its first character.
    const char *lines[3];
  } cases[] = {
      {"valid", "--no-revocation " + Rev("ee.der") + " " + Rev("ca.der") + " " + Rev("root.der"), 0,
       {"verdict:             valid", "certificate #1:      CN=Good End Entity", "  reasons:           none"}},
      {"expired leaf", "--no-revocation " + Rev("ee_expired.der") + " " + Rev("ca.der") + " " + Rev("root.der"), 1,
       {"invalid certificate: #1 CN=Expired End Entity", "invalidity reason:   KRYN_REASON_EXPIRED (5)",
        "verdict:             invalid: KRYN_E_CERT_INVALID (-1258)"}},
      {"issuer not a CA", "--no-revocation " + Rev("ee_nobc.der") + " " + Rev("ca_nobc.der") + " " + Rev("root.der"),
       1, {"invalid certificate: #2", "invalidity reason:   KRYN_REASON_ISSUER_NOT_CA (6)", "reasons (1):"}},
      {"wrong issuer", "--no-revocation " + Rev("ee_other.der") + " " + Rev("ca.der") + " " + Rev("root.der"), 1,
       {"KRYN_REASON_NAME_MISMATCH (3)", "invalid certificate: #1", "chain:               3 certificates"}},
      {"the flag that skips the checks", "--no-revocation --no-cert-checks " + Rev("ee_expired.der") + " " +
       Rev("ca.der") + " " + Rev("root.der"), 0, {"verdict:             valid", "", ""}},
      {"a root alone", "--no-revocation " + Rev("root.der"), 0, {"chain:               1 certificate,", "", ""}},
  };
  for (const Case &c : cases) {
    std::string out;
    EXPECT_EQ(RunVerify(c.args, &out), c.exit) << c.name << "\n" << out;
    for (const char *line : c.lines) {
      if (line[0] == '\0') continue;
      EXPECT_TRUE(Has(out, line)) << c.name << ": " << line << "\n" << out;
    }
  }
}

// The serial number as openssl prints it, in the tool's lower-case form.
std::string OpensslSerial(const std::string &der_path) {
  std::string out;
  if (krynt::test::Run("openssl x509 -inform DER -in '" + der_path + "' -noout -serial", &out) != 0) return "";
  // openssl prints "serial=0A1B" and a newline, which ends up as "0a1b". Without an '=' find gives
  // npos, npos + 1 wraps to 0 and the whole output is kept.
  std::string hex = out.substr(out.find('=') + 1);
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
  // The cast to unsigned char matters because tolower is undefined for negative values other than
  // EOF.
  for (char &c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

// These runs go through RunTool with a separate `err`, because text from standard error mixed into
// `out` would stop it from parsing as JSON. Both strings are replaced by each run.
TEST(KryntVerifyTool, JsonForm) {
  TempDir dir;
  std::string out, err;
  // Every certificate with its subject, serial and recorded reasons; the
  // readable lines are not written.
  EXPECT_EQ(RunTool(dir.path(), "verify --json --no-revocation " + Rev("ee_nobc.der") + " " + Rev("ca_nobc.der") +
                                    " " + Rev("root.der"),
                    &out, &err),
            1)
      << out << err;
  // One evaluation per document: each start of the reader costs a fifth of a second.
  const std::string serials = OpensslSerial(DataPath("revocation/ee_nobc.der")) + "|" +
                              OpensslSerial(DataPath("revocation/ca_nobc.der")) + "|" +
                              OpensslSerial(DataPath("revocation/root.der"));
  // The values are joined with '|' in the order listed, lists in Python's own notation. The
  // document counts certificates from 1 while Python indexes from 0, so invalid certificate 2 is
  // d['certificates'][1], the one whose reasons hold KRYN_REASON_ISSUER_NOT_CA; the root at [2]
  // has an empty list.
  EXPECT_EQ(JsonEval(out, "'|'.join(str(x) for x in [d['verdict'], d['result']['name'], d['result']['code'], "
                          "d['chain_length'], d['invalid_certificate']['index'], "
                          "d['invalid_certificate']['reason']['name'], d['invalid_certificate']['reason']['number'], "
                          "d['certificates'][0]['subject'], "
                          "[c['index'] for c in d['certificates']], "
                          "all(c['reason_count'] == len(c['reasons']) for c in d['certificates']), "
                          "[r['name'] for r in d['certificates'][1]['reasons']], "
                          "d['certificates'][2]['reasons'], 'trace' in d])"),
            "invalid|KRYN_E_CERT_INVALID|-1258|3|2|KRYN_REASON_ISSUER_NOT_CA|6|CN=Subject of nobc.O=Krynt Tests.C=US|"
            "[1, 2, 3]|True|['KRYN_REASON_ISSUER_NOT_CA']|[]|False");
  // The expected serials come from openssl reading the same three files, joined in the order they
  // were given to the tool.
  EXPECT_EQ(JsonEval(out, "'|'.join(c['serial'] for c in d['certificates'])"), serials);
  EXPECT_EQ(out.find("verdict:"), std::string::npos);
  EXPECT_EQ(JsonEval(out, "'trace' in d"), "False");

  // With --trace the lines go into the document, not to stderr.
  EXPECT_EQ(RunTool(dir.path(), "verify --json --trace --no-revocation " + Rev("ee.der") + " " + Rev("ca.der") + " " +
                                    Rev("root.der"),
                    &out, &err),
            0)
      << out << err;
  // A valid chain still has the invalid_certificate key, with JSON null, which Python shows as
  // None. The trace is searched for one known piece of text, not compared as a whole.
  EXPECT_EQ(JsonEval(out, "str([d['verdict'], d['invalid_certificate'], any('Certificate #1' in l for l in d['trace'])])"),
            "['valid', None, True]")
      << out;
  EXPECT_EQ(err, "");

  // A file that cannot be read: the message on stderr, the error document on stdout.
  EXPECT_EQ(RunTool(dir.path(), "verify --json /nonexistent/chain.pem", &out, &err), 1);
  EXPECT_EQ(JsonEval(out, "d['error']['name']"), "KRYN_E_FILE_OPEN") << out;
  EXPECT_NE(err.find("cannot open /nonexistent/chain.pem"), std::string::npos) << err;
  // Combining --json with --progress and --quiet is refused as a usage error, although the file
  // itself exists.
  EXPECT_EQ(RunTool(dir.path(), "verify --json --progress --quiet " + Rev("root.der"), &out, &err), 2);
}

// The container must not influence the result: the same three certificates, as one PEM file and as
// three DER files, have to give identical output, not just the same exit status.
TEST(KryntVerifyTool, OnePemFileHoldsTheChain) {
  TempDir dir;
  const std::string pem = dir.path() + "/chain.pem";
  // The quoted path ends before $f so that the shell expands the variable. The loop writes leaf,
  // CA and root in the order the DER run below names them.
  ASSERT_EQ(krynt::test::Run("for f in ee_expired ca root; do openssl x509 -inform DER -in '" +
                             DataPath("revocation/") + "'$f.der; done > '" + pem + "'"),
            0);
  std::string from_pem, from_der;
  EXPECT_EQ(RunVerify("--no-revocation '" + pem + "'", &from_pem), 1);
  EXPECT_EQ(RunVerify("--no-revocation " + Rev("ee_expired.der") + " " + Rev("ca.der") + " " + Rev("root.der"),
                      &from_der),
            1);
  EXPECT_EQ(from_pem, from_der);
  EXPECT_TRUE(Has(from_pem, "KRYN_REASON_EXPIRED (5)"));
}

// Setup order matters: the www directory must exist before the server starts, and the server must
// be running before make_live_pki.sh, which takes its port as an argument. Later steps reuse the
// same certificates, so a change of reason code comes from the options or the responder.
TEST(KryntVerifyTool, RevocationByCrlAndOcsp) {
  TempDir dir;
  ASSERT_EQ(krynt::test::Run("mkdir -p '" + dir.path() + "/www'"), 0);
  PythonHttpServer http;
  ASSERT_TRUE(http.Start(dir.path() + "/www", dir.path() + "/http.log"));
  const std::string script = std::string(KRYNT_TEST_DATA) + "/../verify/make_live_pki.sh";
  ASSERT_EQ(krynt::test::Run("sh '" + script + "' '" + dir.path() + "' " + std::to_string(http.port())), 0);
  // Gives the three quoted paths in the order leaf, intermediate, root; only the leaf varies
  // between runs.
  auto chain = [&](const char *leaf) {
    return "'" + dir.path() + "/" + leaf + "' '" + dir.path() + "/inter.der' '" + dir.path() + "/root.der'";
  };
  std::string out;
  // With OCSP off, the CRLs alone separate the good leaf from the revoked one.
  EXPECT_EQ(RunVerify("--no-ocsp " + chain("good.der"), &out), 0) << out;
  EXPECT_EQ(RunVerify("--no-ocsp " + chain("revoked.der"), &out), 1) << out;
  EXPECT_TRUE(Has(out, "invalidity reason:   KRYN_REASON_REVOKED (11)")) << out;
  EXPECT_TRUE(Has(out, "CRL reason:          keyCompromise (1)")) << out;
  // The text stops just before the revocation time, which differs from run to run.
  EXPECT_TRUE(Has(out, "    KRYN_REASON_REVOKED (11), CRL reason keyCompromise (1), revoked at ")) << out;
  std::string json, err;
  EXPECT_EQ(RunTool(dir.path(), "verify --json --no-ocsp " + chain("revoked.der"), &json, &err), 1) << json << err;
  // The reason is recorded twice, in the summary and under the leaf, and both must agree. Since
  // the time varies, only its final 'Z' and the equality of the two copies are checked.
  EXPECT_EQ(JsonEval(json, "str([d['invalid_certificate']['crl_reason'], d['certificates'][0]['reasons'][0]['crl_reason'], "
                           "d['certificates'][0]['reasons'][0]['revoked_at']['utc'][-1], "
                           "d['certificates'][0]['reasons'][0]['revoked_at'] == d['invalid_certificate']['revoked_at']])"),
            "[{'name': 'keyCompromise', 'number': 1}, {'name': 'keyCompromise', 'number': 1}, 'Z', True]")
      << json;

  // The responder signs with the intermediate's key.
  ChildProcess responder;
  // The responder reports its port through this file, so the test has to wait until a number can
  // be read from it.
  const std::string port_file = dir.path() + "/ocsp.port";
  ASSERT_TRUE(responder.Start({"/usr/bin/python3", std::string(KRYNT_TEST_DATA) + "/../ocsp/ocsp_responder.py",
                               "--dir", dir.path(), "--port-file", port_file},
                              dir.path() + "/ocsp.log"));
  int port = 0;
  // Up to 1000 tries with 20 ms between them, about 20 seconds, before the assertion below gives
  // up. A missing or still empty file counts as port 0 and is tried again.
  for (int i = 0; i < 1000 && port == 0; ++i) {
    std::ifstream in(port_file);
    if (!(in >> port)) port = 0;
    if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(port, 0);
  // The trailing space lets further options be appended directly.
  const std::string url = "--ocsp-url http://127.0.0.1:" + std::to_string(port) + "/ ";
  // This leaf gave KRYN_REASON_REVOKED (11) by CRL above; code 32 shows that the OCSP answer
  // decided this time.
  EXPECT_EQ(RunVerify(url + "--no-root-check " + chain("revoked.der"), &out), 1) << out;
  EXPECT_TRUE(Has(out, "invalidity reason:   KRYN_REASON_OCSP_REVOKED (32)")) << out;
  EXPECT_EQ(RunVerify(url + "--no-root-check --ocsp-only " + chain("unknown.der"), &out), 1) << out;
  EXPECT_TRUE(Has(out, "KRYN_REASON_OCSP_UNKNOWN (34)")) << out;
  // OCSP only: the intermediate, taken as the root here, is not asked; the
  // leaf's answer decides, and the trace shows the responder's verdict.
  const std::string two = "'" + dir.path() + "/good.der' '" + dir.path() + "/inter.der'";
  EXPECT_EQ(RunVerify(url + "--no-root-check --ocsp-only --trace " + two, &out), 0) << out;
  // The newlines on both sides require the message to fill a line by itself.
  EXPECT_TRUE(Has(out, "\nCertificate is valid.\n")) << "one trace line per line on stderr";
  EXPECT_TRUE(Has(out, "    Subject DN CN=good.live.test")) << "unicode names are expanded";
  // Without the URL option the leaf's own OCSP location (the CRL server,
  // which refuses a POST) gives no answer: with --ocsp-only that is no
  // status, and without it the CRL decides.
  EXPECT_EQ(RunVerify("--no-root-check --ocsp-only " + two, &out), 1) << out;
  EXPECT_TRUE(Has(out, "KRYN_REASON_OCSP_NO_STATUS (33)")) << out;
  EXPECT_EQ(RunVerify("--no-root-check " + two, &out), 0) << out;

  // A responder certificate the leaves' CA did not issue (the root's own
  // OCSP signer): its answers count only once it is configured locally.
  ChildProcess sibling;
  // The first responder is still running and its port file already holds a number. Sharing that
  // file would end the wait below at once with the wrong port.
  const std::string sibling_port_file = dir.path() + "/sibling.port";
  ASSERT_TRUE(sibling.Start({"/usr/bin/python3", std::string(KRYNT_TEST_DATA) + "/../ocsp/ocsp_responder.py", "--dir",
                             dir.path(), "--port-file", sibling_port_file, "--signer", "sibling"},
                            dir.path() + "/sibling.log"));
  int sibling_port = 0;
  for (int i = 0; i < 1000 && sibling_port == 0; ++i) {
    std::ifstream in(sibling_port_file);
    if (!(in >> sibling_port)) sibling_port = 0;
    if (sibling_port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(sibling_port, 0);
  // Unlike `url` above, this string already includes --no-root-check.
  const std::string sibling_url = "--ocsp-url http://127.0.0.1:" + std::to_string(sibling_port) + "/ --no-root-check ";
  // Code 11 instead of 32 shows that the sibling's answer was not accepted and the CRL was used.
  // The next run adds only --ocsp-ca, and the same responder's answer then gives 32.
  EXPECT_EQ(RunVerify(sibling_url + chain("revoked.der"), &out), 1) << out;
  EXPECT_TRUE(Has(out, "invalidity reason:   KRYN_REASON_REVOKED (11)")) << "the CRL decides\n" << out;
  EXPECT_EQ(RunVerify(sibling_url + "--ocsp-ca '" + dir.path() + "/sibling.pem' " + chain("revoked.der"), &out), 1)
      << out;
  EXPECT_TRUE(Has(out, "invalidity reason:   KRYN_REASON_OCSP_REVOKED (32)")) << "the local responder decides\n" << out;
}

TEST(KryntVerifyTool, DirectoryNameDistributionPointOverLdap) {
  // Leaves whose one distribution point is the directory name
  // "cn=Live LDAP CRL,o=test"; a real slapd holds the CRL in that entry.
  setenv("LDAPNOINIT", "1", 1);
  TempDir dir;
  ASSERT_EQ(krynt::test::Run("mkdir -p '" + dir.path() + "/www'"), 0);
  const std::string script = std::string(KRYNT_TEST_DATA) + "/../verify/make_live_pki.sh";
  ASSERT_EQ(krynt::test::Run("sh '" + script + "' '" + dir.path() + "' 1"), 0);
  ASSERT_EQ(krynt::test::Run("sh '" + std::string(KRYNT_TEST_DATA) + "/../verify/make_ldap_leaves.sh' '" + dir.path() +
                             "'"),
            0);
  const Bytes crl = ReadFile(dir.path() + "/ldap.crl");
  ASSERT_FALSE(crl.empty());
  const std::string b64 = Base64(crl);
  SlapdServer slapd;
  ASSERT_TRUE(slapd.Start(dir.path() + "/slapd",
                          "dn: o=test\nobjectClass: organization\no: test\n\n"
                          "dn: cn=Live LDAP CRL,o=test\nobjectClass: cRLDistributionPoint\ncn: Live LDAP CRL\n"
                          "certificateRevocationList;binary:: " + b64 + "\n"));
  const std::string ldap = "--no-ocsp --no-root-check --ldap-host 127.0.0.1:" + std::to_string(slapd.port()) + " ";
  std::string out;
  // The intermediate names an HTTP distribution point nobody serves here:
  // only the leaves are judged by their CRL, so the chain is cut at the
  // intermediate, taken as the root.
  const std::string two_good = "'" + dir.path() + "/ldap_good.der' '" + dir.path() + "/inter.der'";
  const std::string two_revoked = "'" + dir.path() + "/ldap_revoked.der' '" + dir.path() + "/inter.der'";
  EXPECT_EQ(RunVerify(ldap + two_good, &out), 0) << out;
  EXPECT_EQ(RunVerify(ldap + two_revoked, &out), 1) << out;
  EXPECT_TRUE(Has(out, "invalidity reason:   KRYN_REASON_REVOKED (11)")) << out;
  EXPECT_TRUE(Has(out, "CRL reason:          superseded (4)")) << out;
  // Without a directory host nothing can fetch a directory name.
  EXPECT_EQ(RunVerify("--no-ocsp --no-root-check " + two_good, &out), 1) << out;
  EXPECT_TRUE(Has(out, "invalidity reason:   KRYN_REASON_CRL_NOT_FOUND (12)")) << out;
}

}  // namespace
}  // namespace krynt::test
