// `krynt list FILE...` on the files of tests/data/certlist: the printed chain
// order, and the exit codes of the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "certlist/listed_subjects.h"
#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

// The path inside the build directory. Callers put it in single quotes, so that a space in the
// path does not split the command.
std::string Tool() { return std::string(KRYNT_BINARY_DIR) + "/tools/krynt"; }

bool ToolHasList() {
  // Looks for the binary first, so a build without the tools leads to a skip instead of a failed
  // command.
  if (!std::ifstream(Tool()).good()) return false;
  std::string out;
  // The exit code is ignored: only the help text decides whether the verb exists.
  Run("'" + Tool() + "' help", &out);
  return out.find("krynt list") != std::string::npos;
}

TEST(ListTool, ChainOrderAndFailures) {
  if (!ToolHasList()) GTEST_SKIP() << "the krynt tool with its list verb is not built";
  struct Case {
    // Names inside the certlist data directory, in command-line order.
    std::vector<std::string> files;
    int exit_code;
    // What must be on stdout, on failure too: when the two roots form no chain, both are still
    // listed, the last file first.
    std::vector<std::string> subjects;
    const char *message;  // expected on stderr, or null
  } cases[] = {
      {{"chain.p7b.pem"}, 0, {kEE, kCA, kRoot}, nullptr},
      {{"chain.p7b"}, 0, {kEE, kCA, kRoot}, nullptr},
      {{"reversed.p7b"}, 0, {kEE, kCA, kRoot}, nullptr},
      {{"root.der", "ee.pem", "ca.der"}, 0, {kEE, kCA, kRoot}, nullptr},
      {{"root.pem", "single.p7b", "ca.pem"}, 0, {kEE, kCA, kRoot}, nullptr},
      {{"signed.p7s"}, 0, {kEE, kCA}, nullptr},
      {{"root.der", "other.der"}, 1, {"O=Elsewhere.CN=Unrelated Root", kRoot}, "KRYN_E_CHAIN_ORDER"},
      {{"empty.p7b"}, 1, {}, "KRYN_E_DECODE"},
      {{"missing.der"}, 1, {}, "cannot open"},
      {{}, 2, {}, "usage"},
  };
  for (const Case &c : cases) {
    std::string command = "'" + Tool() + "' list";
    // Without files the command is a bare `list`, the case that must end in the usage message and
    // exit code 2.
    for (const std::string &f : c.files) command += " '" + DataPath("certlist/" + f) + "'";
    SCOPED_TRACE(command);
    std::string out, err;
    // Qualified because inside a TEST body a plain Run would find the member of testing::Test.
    // Stderr is dropped so that it cannot mix with the subjects.
    EXPECT_EQ(krynt::test::Run(command + " 2>/dev/null", &out), c.exit_code);
    EXPECT_EQ(Subjects(out), c.subjects);
    if (c.message != nullptr) {
      // A second run, for stderr alone. The order of the redirections matters: stderr first takes
      // over the captured stream, then stdout is sent away. The other way round, both would be
      // lost.
      krynt::test::Run(command + " 2>&1 >/dev/null", &err);
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}

// The serial number `openssl x509` reads in a file of tests/data/certlist,
// as lower-case hex without leading zeros.
std::string OpenSSLSerial(const std::string &file) {
  std::string out;
  EXPECT_EQ(Run("openssl x509 -noout -serial -in '" + DataPath("certlist/" + file) + "'", &out), 0);
  std::string hex;
  // Reads from behind the '=' of the `serial=...` line; the digit test drops the newline.
  for (char c : out.substr(out.find('=') + 1))
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Cutting at the first non-zero digit would leave nothing for a serial of zero, so at least the
  // last digit is kept: "0a1b" gives "a1b", and "00" gives "0".
  return hex.substr(std::min(hex.find_first_not_of('0'), hex.size() - 1));
}

TEST(ListTool, JsonGivesTheChainAndItsVerdict) {
  if (!ToolHasList()) GTEST_SKIP() << "the krynt tool with its list verb is not built";
  TempDir dir;
  // A PKCS#7 bundle made by the openssl CLI, root first.
  ASSERT_EQ(krynt::test::Run("openssl crl2pkcs7 -nocrl -certfile '" + DataPath("certlist/root.pem") + "' -certfile '" +
                DataPath("certlist/ee.pem") + "' -certfile '" + DataPath("certlist/ca.pem") + "' -out '" +
                dir.File("mixed.p7b") + "'"),
            0);
  std::string out;
  // The bundle is named without its directory, which RunTool receives separately. Root, end
  // entity, CA is not chain order, so the tool has to sort.
  ASSERT_EQ(RunTool(dir.path(), "list --json mixed.p7b", &out), 0) << out;
  // A Python expression over the parsed document `d`: one "position subject issuer serial" item
  // for each certificate, then count, verdict and error, joined by '|'. It strips leading zeros
  // from the serial just as OpenSSLSerial does, so both sides compare equal. JSON true and null
  // appear as True and None.
  const std::string summary =
      "'|'.join(['%d %s %s %s' % (c['position'], c['subject'], c['issuer'], c['serial'].lstrip('0') or '0')"
      " for c in d['certificates']] + [str(d['count']), str(d['chain']), str(d['error'])])";
  // Each issuer is the subject of the next certificate, and the root names itself.
  EXPECT_EQ(JsonEval(out, summary), "0 " + kEE + " " + kCA + " " + OpenSSLSerial("ee.pem") + "|1 " + kCA + " " +
                                        kRoot + " " + OpenSSLSerial("ca.pem") + "|2 " + kRoot + " " + kRoot + " " +
                                        OpenSSLSerial("root.pem") + "|3|True|None");

  // No chain: the order reached, the verdict and the sort's error; exit 1.
  std::string err;
  // The option stands between the two files on purpose: its position must not matter, and both
  // files must be listed.
  EXPECT_EQ(RunTool(dir.path(), "list '" + DataPath("certlist/root.der") + "' --json '" +
                                    DataPath("certlist/other.der") + "'",
                    &out, &err),
            1);
  // The document is still complete on stdout although the exit code is 1.
  EXPECT_EQ(JsonEval(out, "'%d %s %s' % (len(d['certificates']), d['chain'], d['error']['name'])"),
            "2 False KRYN_E_CHAIN_ORDER")
      << out;
  // The message also goes to stderr in JSON mode, with the name and the number of the error.
  EXPECT_NE(err.find("KRYN_E_CHAIN_ORDER (-1227)"), std::string::npos) << err;

  // A file that cannot be read: the error document.
  EXPECT_EQ(RunTool(dir.path(), "list --json missing.der", &out, &err), 1);
  EXPECT_EQ(JsonEval(out, "d['error']['name']"), "KRYN_E_FILE_OPEN") << out;
  // The option does not count as a file, so this is a usage error (2) and not a failed read (1).
  EXPECT_EQ(RunTool(dir.path(), "list --json", &out, &err), 2);
}

}  // namespace
}  // namespace krynt::test
