// `krynt pkcs12 info` on PFX files made by openssl (its default and its
// -legacy form) and by the tool itself: the protection it reports is what
// `openssl pkcs12 -info -nokeys` reports for the same file, the key and the
// certificates are the ones put in, and the key itself is never printed.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "store/pkcs12_fixture.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

class Pkcs12Info : public ::testing::Test {
 protected:
  const store::Hierarchy &H() { return store::SharedHierarchy(); }
  std::string Openssl(const std::string &args) {
    std::string out;
    EXPECT_EQ(krynt::test::Run("cd '" + dir_.path() + "' && openssl " + args + " 2>&1", &out), 0) << args << "\n" << out;
    return out;
  }
  // The lines of `text` that start with one of `prefixes`.
  static std::vector<std::string> Lines(const std::string &text, const std::vector<std::string> &prefixes) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      for (const std::string &p : prefixes) {
        if (l.rfind(p, 0) == 0) out.push_back(l);
      }
    }
    return out;
  }
  TempDir dir_;
};

TEST_F(Pkcs12Info, ReportsWhatOpensslReports) {
  const std::vector<std::string> kProtection = {"MAC:", "MAC length:", "PKCS7 Encrypted data:", "PKCS7 Data",
                                                "Shrouded Keybag:"};
  struct Case {
    const char *name;
    const char *flags;  // of openssl pkcs12, both ways
    const char *mac;
    const char *key_scheme;
  } cases[] = {
      {"default", "", "sha256", "PBES2"},
      {"legacy", "-legacy", "sha1", "pbeWithSHA1And3-KeyTripleDES-CBC"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pfx = std::string(c.name) + ".p12";
    Openssl("pkcs12 -export " + std::string(c.flags) + " -inkey " + H().ee.key + " -in " + H().ee.pem +
            " -certfile " + H().inter.pem + " -name 'Jane Doe' -passout pass:pw -out " + pfx);
    const std::string theirs =
        Openssl("pkcs12 -info -nokeys " + std::string(c.flags) + " -in " + pfx + " -passin pass:pw");
    std::string ours, err;
    ASSERT_EQ(RunTool(dir_.path(), "pkcs12 info --in " + pfx + " --password-env PW", &ours, &err, "PW=pw"), 0)
        << ours << err;
    EXPECT_EQ(Lines(ours, kProtection), Lines(theirs, kProtection)) << ours << "\n" << theirs;

    std::string json;
    ASSERT_EQ(RunTool(dir_.path(), "pkcs12 info --in " + pfx + " --password-env PW --json", &json, &err, "PW=pw"),
              0)
        << json << err;
    EXPECT_EQ(JsonEval(json, "d['mac']['digest']"), c.mac) << json;
    EXPECT_EQ(JsonEval(json, "[b['encryption']['scheme'] for s in d['safes'] for b in (s['bags'] or [])]"),
              std::string("['") + c.key_scheme + "']")
        << json;
    EXPECT_EQ(JsonEval(json, "[b['friendly_name'] for s in d['safes'] for b in (s['bags'] or [])]"),
              "['Jane Doe']")
        << json;
    // The key's local id is its certificate's, which openssl shows as
    // "localKeyID: AE 53 ...".
    const auto id = Lines(theirs, {"    localKeyID: "});
    ASSERT_EQ(id.size(), 1u) << theirs;
    std::string hex;
    for (char ch : id[0].substr(16)) {
      if (ch != ' ') hex += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    EXPECT_EQ(JsonEval(json, "[b['local_key_id'] for s in d['safes'] for b in (s['bags'] or [])][0]"), hex) << json;
    EXPECT_EQ(JsonEval(json, "(d['key']['algorithm'], d['key']['bits'])"), "('rsaEncryption', 1024)") << json;
    EXPECT_EQ(JsonEval(json, "[(c['subject'], c['key_certificate']) for c in d['certificates']]"),
              "[('CN=PFX Test User.O=Krynt', True), ('CN=PFX Test Intermediate', False)]")
        << json;
    EXPECT_EQ(JsonEval(json, "d['certificates'][0]['serial']"), "03") << json;
    // The key's bytes appear nowhere: not its PKCS#8 form, not a PEM block.
    EXPECT_EQ(ours.find("PRIVATE"), std::string::npos) << ours;
    EXPECT_EQ(JsonEval(json, "'BEGIN' in str(d)"), "False") << json;
  }

  // A wrong password: exit 1 and the error document, nothing else.
  std::string json, err;
  EXPECT_EQ(RunTool(dir_.path(), "pkcs12 info --in default.p12 --password-env PW --json", &json, &err, "PW=wrong"), 1)
      << json << err;
  EXPECT_EQ(JsonEval(json, "list(d)"), "['error']") << json;
  EXPECT_EQ(JsonEval(json, "d['error']['name']"), "VXSX_E_PFX_INTEGRITY") << json;
  // A file cut short: the same.
  const Bytes whole = ReadFile(dir_.File("default.p12"));
  ASSERT_TRUE(WriteFile(dir_.File("cut.p12"), Bytes(whole.begin(), whole.begin() + whole.size() / 2)));
  EXPECT_EQ(RunTool(dir_.path(), "pkcs12 info --in cut.p12 --password-env PW --json", &json, &err, "PW=pw"), 1)
      << json << err;
  EXPECT_EQ(JsonEval(json, "list(d)"), "['error']") << json;
  EXPECT_EQ(RunTool(dir_.path(), "pkcs12 info --password-env PW", &json, &err, "PW=pw"), 2) << err;
}

// A PFX the tool wrote itself: triple-DES key, RC2 (or triple-DES)
// certificates, the chain's root stored back as trusted.
TEST_F(Pkcs12Info, ReadsTheToolsOwnExport) {
  std::string out, err;
  ASSERT_TRUE(WriteFile(dir_.File("ee.p8"), H().ee.p8));
  ASSERT_EQ(RunTool(dir_.path(), "convert --from pkcs8 --to wrapped --in ee.p8 --out ee.wrapped", &out), 0) << out;
  ASSERT_EQ(RunTool(dir_.path(),
                    "cache create --out user.pem --key ee.wrapped --cert " + H().ee.pem + " --cert " + H().inter.pem +
                        " --trusted " + H().root.pem,
                    &out),
            0)
      << out;
  ASSERT_EQ(RunTool(dir_.path(), "pkcs12 export --cache user.pem --out user.p12 --password-env PW", &out, &err, "PW=s"),
            0)
      << out << err;
  ASSERT_EQ(RunTool(dir_.path(), "pkcs12 info --in user.p12 --password-env PW --json", &out, &err, "PW=s"), 0)
      << out << err;
  const std::string theirs = Openssl("pkcs12 -info -nokeys -legacy -in user.p12 -passin pass:s");
  EXPECT_NE(theirs.find("MAC: " + JsonEval(out, "d['mac']['digest']") + ", Iteration " +
                        JsonEval(out, "d['mac']['iterations']")),
            std::string::npos)
      << out << theirs;
  EXPECT_EQ(JsonEval(out, "[b['encryption']['scheme'] for s in d['safes'] for b in (s['bags'] or [])]"),
            "['pbeWithSHA1And3-KeyTripleDES-CBC']")
      << out;
  EXPECT_EQ(JsonEval(out, "[(c['subject'], c['key_certificate'], c['trusted']) for c in d['certificates']]"),
            "[('CN=PFX Test User.O=Krynt', True, False), ('CN=PFX Test Intermediate', False, False), "
            "('CN=PFX Test Root', False, True)]")
      << out;
}

}  // namespace
}  // namespace krynt::test
