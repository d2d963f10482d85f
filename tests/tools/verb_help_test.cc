// Every verb the tool lists answers `--help` with its usage and exit status
// 0, without doing its work (`krynt demo --help` must not run the demo).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace krynt::test {
namespace {

std::string Tool() { return std::string(KRYNT_BINARY_DIR) + "/tools/krynt"; }

TEST(ToolHelp, EveryListedVerbAnswersHelp) {
  if (!std::ifstream(Tool()).good()) GTEST_SKIP() << "the tool is not built";
  std::string listing;
  ASSERT_EQ(krynt::test::Run("'" + Tool() + "' --help", &listing), 0);
  std::set<std::string> verbs;
  const std::regex line(R"(^  krynt ([a-z0-9-]+))");
  std::istringstream in(listing);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_search(l, m, line)) verbs.insert(m[1].str());
  }
  ASSERT_GE(verbs.size(), 15u) << listing;
  for (const std::string &verb : verbs) {
    std::string out;
    EXPECT_EQ(krynt::test::Run("'" + Tool() + "' " + verb + " --help 2>&1", &out), 0) << verb << "\n" << out;
    EXPECT_EQ(out.rfind("usage: krynt " + verb, 0), 0u) << verb << "\n" << out;
    EXPECT_EQ(out.find("demo done"), std::string::npos) << verb;
  }
}

}  // namespace
}  // namespace krynt::test
