// `krynt x509 --json` and `krynt req --json`: subject_parts and issuer_parts
// beside the typed-name texts, for names beyond the BMP and for two names
// whose texts are the same (tests/data/names/make_wide_names.py).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

class NamePartsJson : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::ifstream(ToolPath()).good()) GTEST_SKIP() << "the tool is not built";
  }
  std::string Json(const std::string &verb, const std::string &file, int want_exit = 0) {
    std::string out, err;
    EXPECT_EQ(RunTool(dir_.path(), verb + " --json '" + DataPath(file) + "'", &out, &err), want_exit) << err;
    return out;
  }
  TempDir dir_;
};

// (oid, short name, string type, value) of each part, as Python prints the list.
std::string PartsOf(const std::string &json, const std::string &where) {
  return JsonEval(json, "[(p['rdn'], p['oid'], p['short_name'], p['string_type'], p['value']) for p in " + where +
                            "]");
}

TEST_F(NamePartsJson, CertificatesAndRequestsBeyondTheBmp) {
  const std::string grin = "Grinning \xF0\x9F\x98\x80 CA";
  const std::string yoshi = "\xF0\xA0\xAE\xB7 Ltd";
  const std::string two = "[(0, '2.5.4.3', 'CN', 12, '" + grin + "'), (1, '2.5.4.10', 'O', 12, '" + yoshi + "')]";
  const std::string three = "[(0, '2.5.4.3', 'CN', 12, '" + grin + "'), (1, '2.5.4.10', 'O', 12, '" + yoshi +
                            "'), (2, '2.5.4.11', 'OU', 12, '\xF0\x90\x8D\x88 Gothic')]";
  const std::string universal =
      "[(0, '2.5.4.3', 'CN', 12, '" + grin + "'), (1, '2.5.4.10', 'O', 28, '" + yoshi + "')]";
  struct Row {
    const char *file;
    const std::string &parts;
  };
  for (const Row &row : {Row{"names/wide_utf8.pem", two}, Row{"names/wide_universal.pem", universal},
                         Row{"names/wide_openssl.pem", three}}) {
    SCOPED_TRACE(row.file);
    const std::string json = Json("x509", row.file);
    EXPECT_EQ(PartsOf(json, "d['certificates'][0]['subject_parts']"), row.parts) << json;
    EXPECT_EQ(PartsOf(json, "d['certificates'][0]['issuer_parts']"), row.parts);
    EXPECT_EQ(JsonEval(json, "d['certificates'][0]['subject'].startswith('CN=" + grin + ".O=" + yoshi + "')"),
              "True");
  }
  for (const Row &row : {Row{"names/wide_utf8_req.pem", two}, Row{"names/wide_openssl_req.pem", three}}) {
    SCOPED_TRACE(row.file);
    const std::string json = Json("req", row.file);
    EXPECT_EQ(PartsOf(json, "d['subject_parts']"), row.parts) << json;
  }
  // A value that is no text fails the certificate, as before.
  const std::string refused = Json("x509", "names/utf8_cesu.pem", 1);
  EXPECT_EQ(JsonEval(refused, "d['error']['name']"), "KRYN_E_DECODE") << refused;
}

TEST_F(NamePartsJson, SameTextDifferentParts) {
  const std::string a = Json("x509", "names/ambiguous_value.pem");
  const std::string b = Json("x509", "names/ambiguous_three.pem");
  EXPECT_EQ(JsonEval(a, "d['certificates'][0]['subject']"), "CN=evil.O=Fake.O=Real");
  EXPECT_EQ(JsonEval(b, "d['certificates'][0]['subject']"), "CN=evil.O=Fake.O=Real");
  EXPECT_EQ(PartsOf(a, "d['certificates'][0]['subject_parts']"),
            "[(0, '2.5.4.3', 'CN', 12, 'evil.O=Fake'), (1, '2.5.4.10', 'O', 12, 'Real')]");
  EXPECT_EQ(PartsOf(b, "d['certificates'][0]['subject_parts']"),
            "[(0, '2.5.4.3', 'CN', 12, 'evil'), (1, '2.5.4.10', 'O', 12, 'Fake'), (2, '2.5.4.10', 'O', 12, 'Real')]");
  EXPECT_EQ(JsonEval(a, "d['certificates'][0]['subject_parts'][0]['der']"), "0c0b6576696c2e4f3d46616b65");
}

// A value with 0 octets: hexadecimal in the text, its own characters in the
// part; a type outside the table has no short name.
TEST_F(NamePartsJson, ValuesThemselves) {
  const std::string json = Json("x509", "names/unique_identifier.pem");
  EXPECT_EQ(JsonEval(json, "[p['value'] for p in d['certificates'][0]['subject_parts'] if p['string_type'] == 3][0]"
                           ".count(chr(0)) > 0"),
            "True")
      << json;
  const std::string mixed = Json("x509", "names/mixed.pem");
  EXPECT_EQ(JsonEval(mixed, "[p['short_name'] for p in d['certificates'][0]['subject_parts'] if p['oid'] == "
                            "'2.5.4.97']"),
            "[None]");
}

}  // namespace
}  // namespace krynt::test
