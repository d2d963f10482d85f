// `krynt list FILE...` on the files of tests/data/certlist: the printed chain
// order, and the exit codes of the failures.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "certlist/listed_subjects.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

std::string Tool() { return std::string(KRYNT_BINARY_DIR) + "/tools/krynt"; }

bool ToolHasList() {
  if (!std::ifstream(Tool()).good()) return false;
  std::string out;
  Run("'" + Tool() + "' help", &out);
  return out.find("krynt list") != std::string::npos;
}

TEST(ListTool, ChainOrderAndFailures) {
  if (!ToolHasList()) GTEST_SKIP() << "the krynt tool with its list verb is not built";
  struct Case {
    std::vector<std::string> files;
    int exit_code;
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
    for (const std::string &f : c.files) command += " '" + DataPath("certlist/" + f) + "'";
    SCOPED_TRACE(command);
    std::string out, err;
    EXPECT_EQ(krynt::test::Run(command + " 2>/dev/null", &out), c.exit_code);
    EXPECT_EQ(Subjects(out), c.subjects);
    if (c.message != nullptr) {
      krynt::test::Run(command + " 2>&1 >/dev/null", &err);
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}

}  // namespace
}  // namespace krynt::test
