// The tool's --json documents are valid JSON whatever the input holds, and
// failures are reported as an error object with the library's error name.
#include <gtest/gtest.h>

#include <fstream>

#include "tools/tool_support.h"

namespace krynt::test {
namespace {

TEST(ToolJson, VersionAndAFailureAreDocuments) {
  TempDir dir;
  std::string out;
  ASSERT_EQ(RunTool(dir.path(), "version --json", &out), 0) << out;
  EXPECT_EQ(JsonEval(out, "d['version']"), "3.1.0") << out;
  // A file that is not a certificate: exit 1, the error object on stdout.
  std::ofstream(dir.File("junk.der"), std::ios::binary) << std::string("\x30\x03\x02\x01\x01", 5);
  std::string err;
  EXPECT_EQ(RunTool(dir.path(), "x509 --json junk.der", &out, &err), 1) << out << err;
  EXPECT_EQ(JsonEval(out, "d['error']['name']"), "KRYN_E_DECODE") << out;
  EXPECT_NE(err.find("KRYN_E_DECODE"), std::string::npos) << err;
}

}  // namespace
}  // namespace krynt::test
