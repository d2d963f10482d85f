// The key-cache verbs of the krynt tool, end to end with openssl on the
// other side: build, extend and list a cache, PEM in and out, PKCS#12 out
// and in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "store/pkcs12_fixture.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

std::string Tool() { return std::string(KRYNT_BINARY_DIR) + "/tools/krynt"; }

class CacheTools : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::ifstream(Tool()).good()) GTEST_SKIP() << "the tool is not built";
  }
  int Krynt(const std::string &args, std::string *out = nullptr, const std::string &env = "") {
    std::string text;
    const int rc = krynt::test::Run("cd '" + dir_.path() + "' && " + env + " KRYNT_VXS_KEYDIR='" + dir_.File("vxs") +
                                        "' '" + Tool() + "' " + args + " 2>&1",
                                    &text);
    if (out != nullptr) *out = text;
    return rc;
  }
  int Openssl(const std::string &args, std::string *out = nullptr) {
    std::string text;
    const int rc = krynt::test::Run("cd '" + dir_.path() + "' && openssl " + args + " 2>&1", &text);
    if (out != nullptr) *out = text;
    return rc;
  }
  const store::Hierarchy &H() { return store::SharedHierarchy(); }
  TempDir dir_;
};

TEST_F(CacheTools, BuildListExportImportAndPem) {
  std::string out;
  ASSERT_TRUE(WriteFile(dir_.File("ee.p8"), H().ee.p8));
  ASSERT_EQ(Krynt("convert --from pkcs8 --to wrapped --in ee.p8 --out ee.wrapped", &out), 0) << out;
  ASSERT_EQ(Krynt("cache create --out user.pem --key ee.wrapped --cert " + H().ee.pem + " --cert " + H().inter.pem +
                      " --trusted " + H().root.pem,
                  &out),
            0)
      << out;
  struct stat st{};
  ASSERT_EQ(stat(dir_.File("user.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(Krynt("cache list user.pem", &out), 0) << out;
  EXPECT_NE(out.find("0: wrapped key"), std::string::npos) << out;
  EXPECT_NE(out.find("3: trusted certificate"), std::string::npos) << out;
  EXPECT_NE(out.find("subject CN=PFX Test Intermediate"), std::string::npos) << out;
  EXPECT_NE(out.find("4 elements"), std::string::npos) << out;

  // Out as PKCS#12 with the password from the environment, read by openssl.
  ASSERT_EQ(Krynt("pkcs12 export --cache user.pem --out user.p12 --password-env KRYNT_TEST_PW", &out,
                  "KRYNT_TEST_PW='tool secret'"),
            0)
      << out;
  ASSERT_EQ(stat(dir_.File("user.p12").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(Openssl("pkcs12 -legacy -info -nodes -in user.p12 -passin 'pass:tool secret'", &out), 0) << out;
  EXPECT_NE(out.find("subject=CN = PFX Test Root"), std::string::npos) << out;

  // In from openssl's default PKCS#12, the password from a file.
  ASSERT_TRUE(WriteFile(dir_.File("pw.txt"), {'o', 'k', '\n'}));
  ASSERT_EQ(Openssl("pkcs12 -export -inkey " + H().ee.key + " -in " + H().ee.pem + " -certfile " + H().inter.pem +
                        " -passout pass:ok -out theirs.p12",
                    &out),
            0)
      << out;
  ASSERT_EQ(Krynt("pkcs12 import --in theirs.p12 --cache imported.pem --password-file pw.txt", &out), 0) << out;
  EXPECT_NE(out.find("added 3 elements"), std::string::npos) << out;
  ASSERT_EQ(Krynt("cache list imported.pem", &out), 0) << out;
  EXPECT_NE(out.find("2: trusted certificate"), std::string::npos) << out;
  EXPECT_NE(Krynt("pkcs12 import --in theirs.p12 --cache x.pem --password-env KRYNT_NO_SUCH_VARIABLE", &out), 0);
  // Without a terminal and without another source there is no password.
  EXPECT_NE(Krynt("pkcs12 import --in theirs.p12 --cache x.pem < /dev/null", &out, "setsid -w env"), 0);
  EXPECT_NE(out.find("--password-file"), std::string::npos) << out;

  // PEM out and back.
  ASSERT_TRUE(WriteFile(dir_.File("ee.der"), H().ee.certificate));
  ASSERT_EQ(Krynt("cache write --type 1 --in ee.der --out ee-out.pem", &out), 0) << out;
  ASSERT_EQ(Openssl("x509 -in ee-out.pem -outform DER -out ossl.der", &out), 0) << out;
  EXPECT_EQ(ReadFile(dir_.File("ossl.der")), H().ee.certificate);
  ASSERT_EQ(Krynt("cache read --in user.pem --index 2 --out second.der", &out), 0) << out;
  EXPECT_EQ(ReadFile(dir_.File("second.der")), H().inter.certificate);
  EXPECT_NE(Krynt("cache read --in user.pem --index 9 --out none.der", &out), 0);
  // The older hyphenated names still run their verbs.
  ASSERT_EQ(Krynt("pem-read --in user.pem --index 2 --out alias.der", &out), 0) << out;
  EXPECT_EQ(ReadFile(dir_.File("alias.der")), H().inter.certificate);
}

// `cache add` puts new elements after the old ones and writes the file again
// for its owner alone; a file it cannot read, or an element it cannot add,
// leaves the file as it was.
TEST_F(CacheTools, AddExtendsAnExistingCache) {
  std::string out;
  ASSERT_TRUE(WriteFile(dir_.File("ee.p8"), H().ee.p8));
  ASSERT_EQ(Krynt("convert --from pkcs8 --to wrapped --in ee.p8 --out ee.wrapped", &out), 0) << out;
  ASSERT_EQ(Krynt("cache create --out user.pem --cert " + H().ee.pem, &out), 0) << out;
  ASSERT_EQ(chmod(dir_.File("user.pem").c_str(), 0644), 0);
  // The root as a DER file, the intermediate as PEM, the key wrapped.
  ASSERT_TRUE(WriteFile(dir_.File("root.der"), H().root.certificate));
  ASSERT_EQ(Krynt("cache add --cache user.pem --key ee.wrapped --cert " + H().inter.pem +
                      " --trusted root.der --json",
                  &out),
            0)
      << out;
  EXPECT_EQ(JsonEval(out, "(d['added'], d['elements'])"), "(3, 4)") << out;
  struct stat st{};
  ASSERT_EQ(stat(dir_.File("user.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(Krynt("cache list user.pem --json", &out), 0) << out;
  EXPECT_EQ(JsonEval(out, "[e['type'] for e in d['elements']]"),
            "['certificate', 'wrapped key', 'certificate', 'trusted certificate']")
      << out;
  EXPECT_EQ(JsonEval(out, "d['elements'][2]['subject']"), "CN=PFX Test Intermediate") << out;
  // openssl reads the blocks back: the trusted certificate is the root.
  ASSERT_EQ(Krynt("cache read --in user.pem --index 3 --out third.der", &out), 0) << out;
  ASSERT_EQ(Openssl("x509 -inform DER -in third.der -noout -subject", &out), 0) << out;
  EXPECT_NE(out.find("CN = PFX Test Root"), std::string::npos) << out;

  // Failures change nothing.
  const Bytes before = ReadFile(dir_.File("user.pem"));
  ASSERT_TRUE(WriteFile(dir_.File("junk.pem"), {'-', '-', '-', '-', '-', 'B', 'E', 'G', 'I', 'N', ' ', 'X', '-', '\n'}));
  std::string err;
  EXPECT_EQ(RunTool(dir_.path(), "cache add --cache user.pem --cert junk.pem --json", &out, &err), 1) << out;
  EXPECT_EQ(JsonEval(out, "'error' in d"), "True") << out;
  EXPECT_EQ(RunTool(dir_.path(), "cache add --cache missing.pem --cert " + H().inter.pem + " --json", &out, &err), 1)
      << err;
  EXPECT_EQ(JsonEval(out, "d['error']['name']"), "KRYN_E_FILE_OPEN") << out;
  EXPECT_NE(stat(dir_.File("missing.pem").c_str(), &st), 0);
  EXPECT_EQ(RunTool(dir_.path(), "cache add --cache user.pem", &out, &err), 2) << err;
  EXPECT_EQ(ReadFile(dir_.File("user.pem")), before);
}

}  // namespace
}  // namespace krynt::test
