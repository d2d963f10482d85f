// `krynt crl --check CERT --issuer CA SOURCE`: the verdict, the reason by
// name and the exit status for the CRLs and certificates of
// tests/data/revocation.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "provider/provider_fixture.h"
#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

std::string Tool() { return std::string(KRYNT_BINARY_DIR) + "/tools/krynt"; }
// The quotes are for the shell: every result is spliced into a command line, so a data path with
// spaces stays one argument. It relies on the path holding no single quote itself.
std::string Rev(const std::string &f) { return "'" + DataPath("revocation/" + f) + "'"; }

TEST(CrlCheckToolTest, VerdictsAndReasons) {
  // Opening the file shows only that it exists and can be read. Without it each case below would
  // fail on its exit status instead of being skipped.
  if (!std::ifstream(Tool()).good()) GTEST_SKIP() << "the tool is not built";
  TempDir keys;
  // verdict and reason are substrings looked for in the tool's combined output, so their spacing
  // has to match the printed text exactly.
  struct Case {
    const char *label;
    std::string args;
    int status;
    const char *verdict;
    const char *reason;
  };
  // Exit status 0 means not revoked; a revoked certificate and an undecided one both give 1, so
  // the verdict text has to tell them apart. The full "verdict:      revoked" is searched because
  // a bare "revoked" would also match "not revoked". The grace row counts in seconds: with a
  // nextUpdate of 1706745600, adding 1000000000 gives 2706745600, so the row holds until October
  // 2055.
  const Case cases[] = {
      {"revoked", "--check " + Rev("ee_revoked.der") + " --issuer " + Rev("ca.der") + " " + Rev("ca.crl"), 1,
       "verdict:      revoked", "KRYN_REASON_REVOKED (11)"},
      {"good", "--check " + Rev("ee.der") + " --issuer " + Rev("ca.der") + " " + Rev("ca.crl"), 0,
       "verdict:      not revoked", "none (0)"},
      {"expired CRL", "--check " + Rev("ee.der") + " --issuer " + Rev("ca.der") + " " + Rev("ca_expired.crl"), 1,
       "not decided", "KRYN_REASON_CRL_EXPIRED (15)"},
      {"expired CRL within a grace period",
       "--check " + Rev("ee.der") + " --issuer " + Rev("ca.der") + " --grace 1000000000 " + Rev("ca_expired.crl"), 0,
       "verdict:      not revoked", "none (0)"},
      {"CRL of another issuer", "--check " + Rev("ee_other.der") + " --issuer " + Rev("other_ca.der") + " " +
                                    Rev("ca.crl"),
       1, "not decided", "KRYN_REASON_CRL_ISSUER (16)"},
      {"delta CRL only", "--check " + Rev("ee.der") + " --issuer " + Rev("ca.der") + " " + Rev("ca_delta.crl"), 1,
       "not decided", "KRYN_REASON_CRL_NOT_FOUND (12)"},
      {"CA on a CA-only CRL", "--check " + Rev("sub_ca.der") + " --issuer " + Rev("ca.der") + " " +
                                  Rev("ca_onlyca.crl"),
       1, "verdict:      revoked", "superseded (4)"},
      {"certificate not issued by that issuer", "--check " + Rev("ee.der") + " --issuer " + Rev("root.der") + " " +
                                                    Rev("ca.crl"),
       1, "not checked: the certificate does not verify", "KRYN_REASON_NAME_MISMATCH (3)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::string out;
    // Standard error is merged in because the searches below don't care which stream carries the
    // text. The key directory is set for this one command and is shared by all the cases.
    const int status = krynt::test::Run("KRYNT_VXS_KEYDIR='" + keys.path() + "' '" + Tool() + "' crl " + c.args + " 2>&1", &out);
    EXPECT_EQ(status, c.status) << out;
    EXPECT_NE(out.find(c.verdict), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
  }
  std::string out;
  // With neither an issuer nor a CRL source the command line is incomplete, and status 2 keeps
  // that apart from the 1 of a failed check.
  EXPECT_EQ((krynt::test::Run("'" + Tool() + "' crl --check " + Rev("ee.der") + " 2>&1", &out)), 2);
  EXPECT_NE(out.find("usage: krynt crl --check"), std::string::npos);
}

// The --json form: the verdict, the reason by name and number, the CRL
// reason and times of a revocation, and what the CRL says of itself, each
// compared with what openssl reads from the same files.
TEST(CrlCheckToolTest, JsonForm) {
  TempDir dir;
  // The streams are kept apart here, since out must hold nothing but JSON for JsonEval to parse
  // it.
  std::string out, err;
  EXPECT_EQ(RunTool(dir.path(), "crl --json --check " + Rev("ee_revoked.der") + " --issuer " + Rev("ca.der") + " " +
                                    Rev("ca.crl"),
                    &out, &err),
            1)
      << out << err;
  std::string dates, entry;
  // sed drops the "lastUpdate=" style prefix and turns the first space into T, so "2024-01-01
  // 00:00:00Z" becomes "2024-01-01T00:00:00Z". Both lines keep their newlines, which the expected
  // text below depends on.
  ASSERT_EQ(krynt::test::Run("openssl crl -inform DER -in " + Rev("ca.crl") +
                                 " -noout -lastupdate -nextupdate -dateopt iso_8601 | sed 's/^[a-zA-Z]*=//; s/ /T/'",
                             &dates),
            0);
  // openssl prints the revocation date on the line after the serial, hence -A1; sed -n then prints
  // just the line that carries the date.
  ASSERT_EQ(krynt::test::Run("openssl crl -inform DER -in " + Rev("ca.crl") +
                                 " -noout -text | grep -A1 'Serial Number: 1002' | sed -n 's/.*Revocation Date: //p'",
                             &entry),
            0);
  std::string revoked_at;
  // The date is cut at its newline so that it fits inside the quotes; date then rewrites it in the
  // tool's UTC form.
  ASSERT_EQ(krynt::test::Run("date -u -d '" + entry.substr(0, entry.find('\n')) + "' +%Y-%m-%dT%H:%M:%SZ",
                             &revoked_at),
            0);
  // One value per line, in the order of the expected text: dates supplies two lines and revoked_at
  // one, each ending in its own newline. The source path is compared inside the expression, so the
  // expected text needs only True. The reasons print as Python dicts, so name has to come before
  // number in the JSON.
  EXPECT_EQ(JsonEval(out, "'\\n'.join(str(x) for x in [d['verdict'], d['reason'], d['crl_reason'], "
                          "d['certificate']['serial'], d['crl']['kind'], d['crl']['source'] == " +
                              ("'" + DataPath("revocation/ca.crl") + "'") +
                              ", d['crl']['this_update']['utc'], d['crl']['next_update']['utc'], "
                              "d['revoked_at']['utc'], [r['number'] for r in d['reasons']]])"),
            "revoked\n{'name': 'KRYN_REASON_REVOKED', 'number': 11}\n{'name': 'keyCompromise', 'number': 1}\n1002\n"
            "file\nTrue\n" +
                dates + revoked_at + "[11]")
      << out;
  EXPECT_EQ(out.find("verdict:"), std::string::npos);

  EXPECT_EQ(RunTool(dir.path(), "crl --json --check " + Rev("ee.der") + " --issuer " + Rev("root.der") + " " +
                                    Rev("ca.crl"),
                    &out),
            1);
  // Without a revocation the crl_reason key is left out altogether, not set to null.
  EXPECT_EQ(JsonEval(out, "str([d['verdict'], d['reason']['name'], 'crl_reason' in d])"),
            "['not_checked', 'KRYN_REASON_NAME_MISMATCH', False]")
      << out;
  EXPECT_EQ(RunTool(dir.path(), "crl --json --check " + Rev("ee.der") + " --issuer " + Rev("ca.der") + " " +
                                    Rev("ca.crl"),
                    &out),
            0);
  EXPECT_EQ(JsonEval(out, "str([d['verdict'], d['reason']['number'], d['reasons']])"), "['not_revoked', 0, []]")
      << out;
  // A CRL that can't be opened is reported twice: as an error object on standard output and as
  // plain text on standard error. The status is 1, as for a revoked certificate, so a script has
  // to look for the error key.
  EXPECT_EQ(RunTool(dir.path(), "crl --json --check " + Rev("ee.der") + " --issuer " + Rev("ca.der") + " missing.crl",
                    &out, &err),
            1);
  EXPECT_EQ(JsonEval(out, "d['error']['name']"), "KRYN_E_FILE_OPEN") << out;
  EXPECT_NE(err.find("krynt crl: cannot open missing.crl"), std::string::npos) << err;
}

}  // namespace
}  // namespace krynt::test
