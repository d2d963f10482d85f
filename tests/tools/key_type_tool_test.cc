// `krynt create --key-type` and the PSS names of `--sig`: the keys,
// certificates and requests it writes, judged by the openssl CLI, and what
// `krynt x509` and `krynt req` print of them.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

TEST(KeyTypeTool, CreateEveryKeyTypeAsOpensslReadsIt) {
  TempDir dir;
  const struct {
    const char *options;
    const char *openssl;  // a line of openssl x509 -text
    const char *ours;     // a line of krynt x509
  } cases[] = {
      {"--key-type ec:P-256", "ecdsa-with-SHA256", "NIST CURVE: P-256"},
      {"--key-type ec:P-384", "NIST CURVE: P-384", "Public-Key: (384 bit)"},
      {"--key-type ec:P-521 --sig sha384", "ecdsa-with-SHA384", "NIST CURVE: P-521"},
      {"--key-type ed25519", "ED25519", "Public-Key: (256 bit)"},
      {"--key-type rsa:2048 --sig pss-sha256", "rsassaPss", "(type 16384)"},
      {"--bits 2048 --sig pss-sha384", "Hash Algorithm: sha384", "(type 20480)"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.options);
    const std::string name = "k" + std::to_string(n++);
    std::string out, err;
    ASSERT_EQ(RunTool(dir.path(), "create " + std::string(c.options) + " --subject .CN=" + name + " --key-out " +
                                      name + ".key --out " + name + ".der --csr-out " + name + ".csr",
                      &out, &err),
              0)
        << err;
    const std::string d = "'" + dir.path() + "/";
    ASSERT_EQ(krynt::test::Run("openssl x509 -inform DER -in " + d + name + ".der' -noout -text", &out), 0);
    EXPECT_NE(out.find(c.openssl), std::string::npos) << out;
    ASSERT_EQ(krynt::test::Run("openssl x509 -inform DER -in " + d + name + ".der' -out " + d + name + ".pem'"), 0);
    EXPECT_EQ(krynt::test::Run("openssl verify -x509_strict -check_ss_sig -partial_chain -CAfile " + d + name + ".pem' " + d +
                      name + ".pem' 2>&1",
                  &out),
              0)
        << out;
    EXPECT_EQ(krynt::test::Run("openssl req -inform DER -in " + d + name + ".csr' -verify -noout 2>&1", &out), 0) << out;
    ASSERT_EQ(RunTool(dir.path(), "x509 " + name + ".der", &out, &err), 0) << err;
    EXPECT_NE(out.find(c.ours), std::string::npos) << out;
    ASSERT_EQ(RunTool(dir.path(), "req " + name + ".csr", &out, &err), 0) << err;
    EXPECT_NE(out.find("signature verifies:  yes"), std::string::npos) << out;
  }
}

TEST(KeyTypeTool, RefusesWhatDoesNotFit) {
  TempDir dir;
  for (const char *options : {"--key-type ec:P-192", "--key-type ec:P-256 --sig pss-sha256",
                              "--key-type ed25519 --sig sha256", "--key-type ec:P-256 --bits 2048"}) {
    SCOPED_TRACE(options);
    std::string out, err;
    EXPECT_EQ(RunTool(dir.path(), std::string("create ") + options + " --subject .CN=x --key-out x.key --out x.der",
                      &out, &err),
              2)
        << err;
  }
}

}  // namespace
}  // namespace krynt::test
