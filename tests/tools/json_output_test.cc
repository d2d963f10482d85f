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

// Text that is not UTF-8, quotes, backslashes and control characters still
// make a valid document, each read back as what it stands for.
TEST(ToolJson, AnyOctetsInTextsGiveValidJson) {
  TempDir dir;
  // SEQUENCE { UTF8String FF FE, PrintableString " \, IA5String 01 0A }
  std::ofstream(dir.File("odd.der"), std::ios::binary)
      << std::string("\x30\x0C\x0C\x02\xFF\xFE\x13\x02\x22\x5C\x16\x02\x01\x0A", 14);
  std::string out;
  ASSERT_EQ(RunTool(dir.path(), "asn1 --json odd.der", &out), 0) << out;
  EXPECT_EQ(JsonEval(out, "[c['value'] for c in d['blocks'][0]['elements'][0]['children']]"),
            "['\ufffd\ufffd', '\"\\\\', '\\x01\\n']")
      << out;
}

}  // namespace
}  // namespace krynt::test
