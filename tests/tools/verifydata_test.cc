// `krynt verifydata` against signatures made by `openssl dgst -sign`: each
// hash verifies under the signer's certificate, and a changed file, another
// hash, another key's certificate or a cut signature do not.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

// Openssl first makes two self-signed RSA certificates and one signature per hash over the same
// data, all in a temporary directory. A table of command lines then runs through the tool in that
// directory, so each file must exist before the loop starts. A row passes when both the exit
// status and a piece of the output match: 0 for a signature that verifies, 1 for one that does
// not, 2 for a command line that is refused. A last run asks for JSON on a failing signature.
TEST(VerifyDataTool, SignaturesOfOpensslDgst) {
  if (!std::ifstream(ToolPath()).good()) GTEST_SKIP() << "the tool is not built";
  TempDir dir;
  const std::string d = "cd '" + dir.path() + "' && ";
  for (const char *who : {"signer", "other"})
    ASSERT_EQ(krynt::test::Run(d + "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + who + ".key -out " + who +
                               ".pem -days 5 -subj /CN=" + who + " 2>/dev/null"),
              0);
  std::ofstream(dir.File("data"), std::ios::binary) << "the bytes that were signed\n";
  std::ofstream(dir.File("changed"), std::ios::binary) << "the bytes that were signed!\n";
  for (const char *hash : {"sha1", "sha256", "sha384", "sha512"})
    ASSERT_EQ(krynt::test::Run(d + "openssl dgst -" + hash + " -sign signer.key -out " + hash + ".sig data"), 0);
  // An RSA-2048 signature is 256 octets long, so 100 of them are too few whichever hash is
  // assumed.
  ASSERT_EQ(krynt::test::Run(d + "head -c 100 sha256.sig > cut.sig"), 0);
  struct Case {
    const char *args;
    int status;
    const char *text;  // in the output
  };
  // The rows without --sig expect sha256: the SHA-1 signature verifies only when --sig sha1 is
  // given and fails with status 1 when it is left out.
  const Case cases[] = {
      {"--cert signer.pem --signature sha256.sig data", 0, "signature verifies: sha256"},
      {"--cert signer.pem --signature sha1.sig --sig sha1 data", 0, "signature verifies: sha1"},
      {"--cert signer.pem --signature sha384.sig --sig sha384 data", 0, "signature verifies: sha384"},
      {"--cert signer.pem --signature sha512.sig --sig sha512 data", 0, "signature verifies: sha512"},
      {"--cert signer.pem --signature sha256.sig - < data", 0, "signature verifies"},
      {"--cert signer.pem --signature sha256.sig changed", 1, "does not verify: VXSX_E_SIGNATURE_INVALID"},
      {"--cert signer.pem --signature sha1.sig data", 1, "does not verify"},
      {"--cert other.pem --signature sha256.sig data", 1, "does not verify"},
      {"--cert signer.pem --signature cut.sig data", 1, "does not verify"},
      {"--cert signer.pem --signature sha256.sig --sig sha3 data", 2, "--sig 'sha3'"},
      {"--cert signer.pem data", 2, "required"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    // EXPECT rather than ASSERT lets the remaining rows run after one fails.
    EXPECT_EQ(RunTool(dir.path(), std::string("verifydata ") + c.args, &out), c.status) << out;
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
  }
  std::string out;
  // A failed check must still name the certificate it was made with, next to the error.
  EXPECT_EQ(RunTool(dir.path(), "verifydata --cert signer.pem --signature sha256.sig changed --json", &out), 1);
  EXPECT_EQ(JsonEval(out, "(d['valid'], d['error']['name'], d['certificate']['subject'])"),
            "(False, 'VXSX_E_SIGNATURE_INVALID', 'CN=signer')");
}

}  // namespace
}  // namespace krynt::test
