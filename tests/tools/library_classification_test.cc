// The tool shows extensions as the library classifies and writes them, so
// the verbs agree with each other and with the library: an identifier that
// is a non-minimal encoding of basicConstraints is an unknown extension in
// x509 and req alike, and an alternative name holding a 0 octet reads as
// "#" and its element's hex in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

// `from` replaced once by `to` (the same length) in a DER file.
Bytes Patched(const Bytes &der, const std::string &from_text, const std::string &to_text) {
  Bytes out = der;
  const Bytes from(from_text.begin(), from_text.end()), to(to_text.begin(), to_text.end());
  const auto at = std::search(out.begin(), out.end(), from.begin(), from.end());
  EXPECT_NE(at, out.end());
  if (at != out.end()) std::copy(to.begin(), to.end(), at);
  return out;
}

void Write(const std::string &path, const Bytes &b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), static_cast<long>(b.size()));
}

class LibraryClassification : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::ifstream(ToolPath()).good()) GTEST_SKIP() << "the tool is not built";
    // One key, a request and a certificate with the same extensions.
    const std::string ext = " -addext 'subjectAltName=DNS:a.example' -addext 'basicConstraints=critical,CA:FALSE'";
    ASSERT_EQ(krynt::test::Run("cd '" + dir_.path() + "' && openssl req -new -newkey rsa:2048 -nodes -keyout k.pem -subj /CN=z" +
                  ext + " -outform DER -out r.der 2>/dev/null && openssl req -x509 -new -key k.pem -subj /CN=z" +
                  ext + " -outform DER -out c.der 2>/dev/null"),
              0);
  }
  std::string Json(const std::string &args) {
    std::string out;
    EXPECT_EQ(RunTool(dir_.path(), args + " --json", &out, nullptr), 0) << out;
    return out;
  }
  TempDir dir_;
};

TEST_F(LibraryClassification, ZeroOctetInANameReadsAsHexEverywhere) {
  const std::string zero("a\0example", 9);
  Write(dir_.File("zr.der"), Patched(ReadFile(dir_.File("r.der")), "a.example", zero));
  Write(dir_.File("zc.der"), Patched(ReadFile(dir_.File("c.der")), "a.example", zero));
  const std::string hex = "#820961006578616D706C65";
  EXPECT_EQ(JsonEval(Json("req zr.der"), "[x['text'] for x in d['extensions'] if x['oid'] == '2.5.29.17']"),
            "['DNS:" + hex + "']");
  EXPECT_EQ(JsonEval(Json("x509 zc.der"),
                     "[x['names']['dns'] for x in d['certificates'][0]['extensions'] if x['oid'] == '2.5.29.17']"),
            "[['" + hex + "']]");
}

// openssl writes basicConstraints critical CA:FALSE as
// 30 0C 06 03 55 1D 13 01 01 FF 04 02 30 00; the same length holds the
// identifier in a non-minimal encoding, 06 04 55 1D 80 13, with a value of
// one octet (05), which nothing may read as basic constraints: the
// certificate decoder refuses it, the request's is an unknown extension.
TEST_F(LibraryClassification, NonMinimalBasicConstraintsIdentifierIsUnknown) {
  const std::string minimal("\x30\x0C\x06\x03\x55\x1D\x13\x01\x01\xFF\x04\x02\x30\x00", 14);
  const std::string padded("\x30\x0C\x06\x04\x55\x1D\x80\x13\x01\x01\xFF\x04\x01\x05", 14);
  Write(dir_.File("pc.der"), Patched(ReadFile(dir_.File("c.der")), minimal, padded));
  Write(dir_.File("pr.der"), Patched(ReadFile(dir_.File("r.der")), minimal, padded));
  // The certificate decoder refuses a non-minimal identifier outright (not
  // DER), so no verb reads the certificate as having basic constraints.
  std::string out, err;
  EXPECT_EQ(RunTool(dir_.path(), "x509 pc.der --json", &out, &err), 1) << out << err;
  EXPECT_EQ(JsonEval(out, "d['error']['name']"), "KRYN_E_DECODE") << out;
  std::string text;
  EXPECT_EQ(RunTool(dir_.path(), "x509 pc.der", &text), 1) << text;
  EXPECT_EQ(text.find("Basic Constraints"), std::string::npos) << text;
  const std::string req = Json("req pr.der");
  EXPECT_EQ(JsonEval(req, "[(x['name'], 'text' in x) for x in d['extensions'] if x['value'] == '05']"),
            "[(None, False)]");
  // The minimal identifier is basic constraints in both.
  EXPECT_EQ(JsonEval(Json("req r.der"), "[x['text'] for x in d['extensions'] if x['oid'] == '2.5.29.19']"),
            "['CA:FALSE']");
}

}  // namespace
}  // namespace krynt::test
