// Every verb the tool lists answers `--help` with its usage and exit status
// 0, without doing its work (`krynt demo --help` must not run the demo); the
// groups list their sub-verbs; the older hyphenated names still reach their
// verbs without being listed.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tools/tool_support.h"

namespace krynt::test {
namespace {

// The verb names of a listing: "  cache add      summary" gives "cache add".
std::set<std::string> ListedVerbs(const std::string &listing) {
  std::set<std::string> verbs;
  const std::regex line(R"(^  ([a-z0-9-]+(?: [a-z0-9-]+)?)  +\S)");
  std::istringstream in(listing);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_search(l, m, line)) verbs.insert(m[1].str());
  }
  return verbs;
}

TEST(ToolHelp, EveryListedVerbAnswersHelp) {
  if (!std::ifstream(ToolPath()).good()) GTEST_SKIP() << "the tool is not built";
  TempDir dir;
  std::string listing;
  ASSERT_EQ(RunTool(dir.path(), "--help", &listing), 0);
  const std::set<std::string> verbs = ListedVerbs(listing);
  ASSERT_GE(verbs.size(), 24u) << listing;
  for (const char *grouped : {"cache create", "cache add", "cache list", "cache write", "cache read", "pkcs12 export",
                              "pkcs12 import", "pkcs12 info", "encode dn", "encode ku", "encode bc",
                              "encode validity"}) {
    EXPECT_EQ(verbs.count(grouped), 1u) << grouped << "\n" << listing;
  }
  for (const std::string &verb : verbs) {
    std::string out;
    EXPECT_EQ(RunTool(dir.path(), verb + " --help", &out), 0) << verb << "\n" << out;
    EXPECT_EQ(out.rfind("usage: krynt " + verb, 0), 0u) << verb << "\n" << out;
    // Every verb but the demonstration has a --json form; verify writes its
    // own longer text.
    if (verb != "demo" && verb != "verify") {
      EXPECT_NE(out.find("[--json]"), std::string::npos) << verb << "\n" << out;
    }
    EXPECT_EQ(out.find("demo done"), std::string::npos) << verb;
    // `krynt help VERB` says the same.
    std::string same;
    EXPECT_EQ(RunTool(dir.path(), "help " + verb, &same), 0) << verb;
    EXPECT_EQ(same, out) << verb;
  }
  // The old names are not listed.
  EXPECT_EQ(listing.find("cache-build"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("p12-"), std::string::npos) << listing;
}

TEST(ToolHelp, GroupsListTheirSubVerbs) {
  TempDir dir;
  std::string out, err;
  ASSERT_EQ(RunTool(dir.path(), "pkcs12 --help", &out), 0) << out;
  EXPECT_EQ(out.rfind("usage: krynt pkcs12 SUBVERB", 0), 0u) << out;
  EXPECT_EQ(ListedVerbs(out), (std::set<std::string>{"export", "import", "info"})) << out;
  // A group without a sub-verb, or with an unknown one, is a usage error.
  EXPECT_EQ(RunTool(dir.path(), "encode", &out, &err), 2);
  EXPECT_NE(err.find("validity"), std::string::npos) << err;
  EXPECT_EQ(RunTool(dir.path(), "cache remove x", &out, &err), 2);
  EXPECT_NE(err.find("unknown cache sub-verb 'remove'"), std::string::npos) << err;
  EXPECT_EQ(RunTool(dir.path(), "no-such-verb", &out, &err), 2);
  // An old name answers with the usage of the verb it stands for.
  ASSERT_EQ(RunTool(dir.path(), "p12-import --help", &out), 0) << out;
  EXPECT_EQ(out.rfind("usage: krynt pkcs12 import", 0), 0u) << out;
}

}  // namespace
}  // namespace krynt::test
