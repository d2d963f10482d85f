// The create, sign, signdata and convert verbs of the krynt tool, end to end
// in a storage-key directory of the test's own, with openssl reading what
// they write.
#include <sys/stat.h>

#include <fstream>

#include "keys/keys_fixture.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

// Runs the built krynt binary through the shell and judges it by exit status, printed text, file
// modes and what openssl makes of its output. Each test works in its own temporary directory,
// which is the current directory of each command and also holds the storage key. Files therefore
// pass from one command to the next by bare name, and the order of commands within a test matters:
// keys and certificates have to exist before signing, requesting or converting can use them.
// Tables of Case rows cover the refused command lines.
std::string Tool() { return std::string(KRYNT_BINARY_DIR) + "/tools/krynt"; }

// One command line and what it must give: exit status, text in the output.
struct Case {
  // Pasted into a shell command line as it stands, so spaces split arguments and shell quoting
  // applies.
  const char *args;
  int status;
  const char *message;
};

class KeyTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so a build without the tool reports
    // skipped tests rather than failures.
    if (!std::ifstream(Tool()).good()) GTEST_SKIP() << "the tool is not built";
    ASSERT_FALSE(dir_.path().empty());
  }
  // Runs the tool with this test's storage key; stdout and stderr in `*out`.
  int Krynt(const std::string &args, std::string *out = nullptr) {
    std::string text;
    // The variable is set for this one command and points below the test's directory. Later
    // commands of the same test then find the same storage key, which they need to open keys
    // wrapped earlier, while other tests don't share it. The redirection lets error messages be
    // searched along with normal output.
    const int rc = krynt::test::Run("cd '" + dir_.path() + "' && KRYNT_VXS_KEYDIR='" + dir_.File("vxs") + "' '" + Tool() + "' " +
                           args + " 2>&1",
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
  mode_t Mode(const std::string &name) {
    struct stat st {};
    EXPECT_EQ(stat(dir_.File(name).c_str(), &st), 0) << name;
    // Drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100600
    // becomes 0600. If stat fails, the zeroed struct gives 0 after the failed expectation has
    // named the file.
    return st.st_mode & 07777;
  }
  TempDir dir_;
};

TEST_F(KeyTools, CaSignsARequestAndEverythingChecksInOpenssl) {
  std::string out;
  ASSERT_EQ(Krynt("create --subject '.CN=Tool Root.O=krynt tests' --bits 1024 --ca --pathlen 1 "
                  "--ku keyCertSign,cRLSign --key-out root.key --out root.pem --pem --days 30",
                  &out),
            0)
      << out;
  // Only a request is written here, no certificate. The leaf certificate comes from the sign
  // command below, which gets the leaf's public key through this file and is not given leaf.key.
  ASSERT_EQ(Krynt("create --subject '.CN=tool.example.test.O=krynt tests' --bits 1024 --sig sha384 "
                  "--key-out leaf.key --csr-out leaf.csr",
                  &out),
            0)
      << out;
  // Key files are owner-only, also when one existed with a wider mode.
  EXPECT_EQ(Mode("root.key"), 0600u);
  EXPECT_EQ(Mode("leaf.key"), 0600u);
  // The request carries the standard identifier and verifies.
  EXPECT_EQ(Openssl("req -inform DER -in leaf.csr -noout -verify -text", &out), 0) << out;
  EXPECT_NE(out.find("sha384WithRSAEncryption"), std::string::npos) << out;

  // The shell joins the quoted last name to the text before it, so --san arrives as one
  // comma-separated argument. The URI and IPv6 entries contain colons of their own, so just the
  // first colon of an entry may end its kind.
  ASSERT_EQ(Krynt("sign --ca-key root.key --ca-cert root.pem --request leaf.csr --out leaf.pem --pem --ee "
                  "--ku digitalSignature,keyEncipherment --eku serverAuth,clientAuth "
                  "--san dns:tool.example.test,ip:10.0.0.1,ip:::1,email:a@example.test,uri:https://t.test/,"
                  "rid:1.2.3.4,dir:.CN=Dir,'dir:.CN=Zürich.O=Müller' --days 10",
                  &out),
            0)
      << out;
  EXPECT_EQ(Openssl("verify -x509_strict -CAfile root.pem leaf.pem", &out), 0) << out;
  EXPECT_EQ(Openssl("x509 -in leaf.pem -noout -text", &out), 0);
  // The doubled backslashes match openssl's printed escapes, not raw bytes: it shows ü, which is
  // C3 BC in UTF-8, as the text \xC3\xBC.
  for (const char *want : {"DNS:tool.example.test", "IP Address:10.0.0.1", "IP Address:0:0:0:0:0:0:0:1",
                           "email:a@example.test", "URI:https://t.test/", "Registered ID:1.2.3.4", "DirName:/CN=Dir",
                           // Characters beyond ASCII arrive as UTF-8.
                           "DirName:/CN=Z\\xC3\\xBCrich/O=M\\xC3\\xBCller",
                           "TLS Web Server Authentication, TLS Web Client Authentication",
                           "Digital Signature, Key Encipherment", "CA:FALSE"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
  EXPECT_EQ(Openssl("x509 -in root.pem -noout -text", &out), 0);
  EXPECT_NE(out.find("CA:TRUE, pathlen:1"), std::string::npos) << out;

  // Data signed by the leaf's wrapped key checks with its certificate.
  ASSERT_TRUE(WriteFile(dir_.File("data"), Bytes{'d', 'a', 't', 'a'}));
  // The leaf key signed its request with sha384 and signs here with sha512, so the algorithm
  // belongs to the command and not to the key file.
  ASSERT_EQ(Krynt("signdata --key leaf.key --in data --out data.sig --sig sha512", &out), 0) << out;
  // Taking the public key from the certificate makes the next check cover the pairing of leaf.key
  // with leaf.pem as well as the signature.
  ASSERT_EQ(Openssl("x509 -in leaf.pem -pubkey -noout -out leaf.pub"), 0);
  EXPECT_EQ(Openssl("dgst -sha512 -verify leaf.pub -signature data.sig data", &out), 0) << out;
}

TEST_F(KeyTools, VendorIdentifiersOnlyWhenAsked) {
  std::string out;
  ASSERT_EQ(Krynt("create --subject .CN=Vendor --bits 1024 --sig sha512 --vendor-ids --key-out v.key --csr-out v.csr",
                  &out),
            0)
      << out;
  // 2.16.840.1.246813.1.2.8.103 with NULL parameters.
  const Bytes req = ReadFile(dir_.File("v.csr"));
  // The arc 246813 is the three bytes 8F 88 1D in base 128: 15 * 16384 + 8 * 128 + 29. The outer
  // length 0F is 15, from 13 bytes of OID with its header plus 2 of NULL.
  const Bytes id = Hex("30 0F 06 0B 60 86 48 01 8F 88 1D 01 02 08 67 05 00");
  EXPECT_NE(std::search(req.begin(), req.end(), id.begin(), id.end()), req.end());
  // Our own reader knows it; a CA of ours signs it.
  ASSERT_EQ(Krynt("req v.csr", &out), 0) << out;
  ASSERT_EQ(Krynt("create --subject .CN=CA --bits 1024 --ca --ku keyCertSign --key-out ca.key --out ca.der", &out), 0);
  EXPECT_EQ(Krynt("sign --ca-key ca.key --ca-cert ca.der --request v.csr --out v.der", &out), 0) << out;
}

// `create --key WRAPPED --csr-out REQ`: a request for a key that exists,
// whose signature openssl verifies and whose key is the certificate's.
TEST_F(KeyTools, RequestForAnExistingKey) {
  std::string out, theirs;
  ASSERT_EQ(Krynt("create --subject .CN=Old --bits 1024 --key-out k.wrapped --out k.der", &out), 0) << out;
  ASSERT_EQ(Krynt("create --subject .CN=Again.O=Example --key k.wrapped --csr-out again.csr --pem", &out), 0) << out;
  EXPECT_EQ(Openssl("req -in again.csr -noout -verify -subject", &out), 0) << out;
  EXPECT_NE(out.find("CN = Again, O = Example"), std::string::npos) << out;
  ASSERT_EQ(Openssl("req -in again.csr -noout -pubkey", &out), 0) << out;
  ASSERT_EQ(Openssl("x509 -inform DER -in k.der -noout -pubkey", &theirs), 0) << theirs;
  // Both commands print the public key as PEM, so equal text means equal keys even though the
  // request has a different subject from the certificate.
  EXPECT_EQ(out, theirs);
  // The library reads it too, and a CA of ours signs it.
  ASSERT_EQ(Krynt("req again.csr --json", &out), 0) << out;
  EXPECT_EQ(JsonEval(out, "d['signature_valid']"), "True") << out;
  ASSERT_EQ(Krynt("create --subject .CN=CA --bits 1024 --ca --key-out ca.key --out ca.der", &out), 0) << out;
  EXPECT_EQ(Krynt("sign --ca-key ca.key --ca-cert ca.der --request again.csr --out again.der", &out), 0) << out;
  // Status 2 marks a command line whose options don't fit together; status 1 marks one that was
  // accepted and then failed on a file or key. The k.der row names a file that exists but holds a
  // certificate, and the last row relies on again.csr having been written above.
  const Case refused[] = {
      {"create --subject .CN=x --key k.wrapped --csr-out r --out c", 2, "--out does not go with --key"},
      {"create --subject .CN=x --key k.wrapped --csr-out r --key-out n", 2, "--key-out does not go with --key"},
      {"create --subject .CN=x --key k.wrapped", 2, "--key needs --subject and --csr-out"},
      {"create --subject .CN=x --key missing --csr-out r", 1, "cannot open missing"},
      {"create --subject .CN=x --key k.der --csr-out r", 1, "VXSX_E_WRAPPED_KEY_INVALID"},
      {"create --subject .CN=x --key k.wrapped --csr-out again.csr", 1, "again.csr exists"},
  };
  for (const Case &c : refused) {
    EXPECT_EQ(Krynt(c.args, &out), c.status) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
  }
}

TEST_F(KeyTools, ConvertBetweenEveryFormOwnerOnly) {
  std::string out;
  ASSERT_EQ(Krynt("create --subject .CN=Convert --bits 1024 --key-out k.wrapped --out k.der", &out), 0) << out;
  // A pre-existing file is kept unless --force asks; its replacement is
  // owner-only whatever the old file's mode.
  ASSERT_TRUE(WriteFile(dir_.File("k.p8.pem"), Bytes{'x'}));
  // Sets the wide mode explicitly, so the later 0600 check doesn't depend on the umask or on how
  // WriteFile creates files.
  ASSERT_EQ(chmod(dir_.File("k.p8.pem").c_str(), 0644), 0);
  EXPECT_EQ(Krynt("convert --from wrapped --to pkcs8 --in k.wrapped --out k.p8.pem --pem", &out), 1) << out;
  EXPECT_EQ(ReadFile(dir_.File("k.p8.pem")), Bytes{'x'});
  // Same command as the refused one plus --force, so that option alone accounts for the different
  // outcome.
  ASSERT_EQ(Krynt("convert --from wrapped --to pkcs8 --in k.wrapped --out k.p8.pem --pem --force", &out), 0) << out;
  EXPECT_EQ(Mode("k.p8.pem"), 0600u);
  EXPECT_EQ(Openssl("pkey -in k.p8.pem -check -noout", &out), 0) << out;
  // The input is PEM here and DER in the next conversion, with no option to say so; convert has to
  // recognise the encoding itself.
  ASSERT_EQ(Krynt("convert --from pkcs8 --to pkcs1 --in k.p8.pem --out k.p1.der", &out), 0) << out;
  EXPECT_EQ(Mode("k.p1.der"), 0600u);
  EXPECT_EQ(Openssl("rsa -inform DER -in k.p1.der -check -noout", &out), 0) << out;
  ASSERT_EQ(Krynt("convert --from pkcs1 --to wrapped --in k.p1.der --out k2.wrapped --pem", &out), 0) << out;
  EXPECT_EQ(Mode("k2.wrapped"), 0600u);
  std::ifstream pem(dir_.File("k2.wrapped"));
  std::string first;
  std::getline(pem, first);
  EXPECT_EQ(first, "-----BEGIN WRAPPED KEY-----");
  // The re-wrapped key still signs for the certificate's key.
  ASSERT_TRUE(WriteFile(dir_.File("d"), Bytes{'1', '2', '3'}));
  // No --sig is given, and the check below uses sha256, which pins the default digest. By now the
  // key has gone from wrapped through PKCS#8 and PKCS#1 back to wrapped, and it must still match
  // the original certificate.
  ASSERT_EQ(Krynt("signdata --key k2.wrapped --in d --out d.sig", &out), 0) << out;
  ASSERT_EQ(Openssl("x509 -inform DER -in k.der -pubkey -noout -out k.pub"), 0);
  EXPECT_EQ(Openssl("dgst -sha256 -verify k.pub -signature d.sig d", &out), 0) << out;

  // openssl's own key imports too.
  ASSERT_EQ(Openssl("genrsa -out o.pem 1024"), 0);
  ASSERT_EQ(Krynt("convert --from pkcs8 --to wrapped --in o.pem --out o.wrapped", &out), 0) << out;
}

TEST_F(KeyTools, RefusesBadArguments) {
  // Malformed arguments give status 2, and well-formed ones that fail later give 1. For example,
  // --bits 2k is not a number and ends with 2, while --bits 512 parses and is then refused with
  // KRYN_E_KEY_SIZE and status 1. Some command lines appear twice because each row looks for one
  // piece of text: first the reason, then the option with its value.
  const Case cases[] = {
      {"create --subject .CN=x --key-out k", 2, "required"},
      {"create --subject .CN=x --key-out k --out c --ku flying", 2, "unknown usage 'flying'"},
      {"create --subject .CN=x --key-out k --out c --san ip:300.1.1.1", 2, "bad alternative name"},
      {"create --subject .CN=x --key-out k --out c --pathlen 3", 2, "--pathlen needs --ca"},
      {"create --subject .CN=x --key-out k --out c --sig md4", 2, "unknown signature algorithm"},
      {"create --subject .CN=x --key-out k --out c --bits 512", 1, "KRYN_E_KEY_SIZE (-1209)"},
      {"create --subject x --key-out k --out c --bits 1024", 1, "KRYN_E_"},
      {"create --subject .CN=x --key-out k --out c --days 0", 2, "--days"},
      {"convert --from wrapped --to wrapped --in /dev/null --out o", 1, ""},
      {"convert --from rsa --to pkcs8 --in a --out b", 2, "required"},
      {"sign --ca-key a --ca-cert b --request c", 2, "--out is required"},
      {"signdata --key k --in missing --out s", 1, "cannot open missing"},
      // A usage error names the option and the value it refused.
      {"create --subject .CN=x --key-out k --out c --ku flying", 2, "--ku 'flying'"},
      {"create --subject .CN=x --key-out k --out c --san ip:300.1.1.1", 2, "--san 'ip:300.1.1.1'"},
      {"create --subject .CN=x --key-out k --out c --sig md4", 2, "--sig 'md4'"},
      {"create --subject .CN=x --key-out k --out c --bits 2k", 2, "--bits '2k'"},
      {"create --subject .CN=x --key-out k --out c --days soon", 2, "--days 'soon'"},
      {"create --subject .CN=x --key-out k --out c --ca --pathlen -1", 2, "--pathlen '-1'"},
      {"crl x.crl --serial zz", 2, "--serial 'zz'"},
      {"crl --check a --issuer b c --grace abc", 2, "--grace 'abc'"},
      {"verify --grace abc a.der", 2, "--grace 'abc'"},
      {"verify --errors many a.der", 2, "--errors 'many'"},
      {"cache read --in c.pem --out o --index first", 2, "--index 'first'"},
      {"cache write --type 9 --in a --out o", 2, "--type '9'"},
      {"encode bc --ca --pathlen 999", 2, "--pathlen '999'"},
      {"encode validity --not-before now --not-after 0", 2, "--not-before 'now'"},
  };
  for (const Case &c : cases) {
    std::string out;
    const int rc = Krynt(c.args, &out);
    EXPECT_EQ(rc, c.status) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
  }
  // A request with a bad signature is refused and no certificate is written.
  std::string out;
  // The CA is a working one, so the altered signature is the one thing that sign can object to.
  ASSERT_EQ(Krynt("create --subject .CN=CA --bits 1024 --ca --ku keyCertSign --key-out ca.key --out ca.der", &out), 0);
  ASSERT_EQ(Krynt("create --subject .CN=L --bits 1024 --key-out l.key --csr-out l.csr", &out), 0);
  Bytes req = ReadFile(dir_.File("l.csr"));
  // The signature is the last element of a request, so the third byte from the end belongs to its
  // value. Flipping one bit there keeps the DER readable, and the refusal has to come from
  // verifying the signature rather than from decoding.
  req[req.size() - 3] ^= 1;
  ASSERT_TRUE(WriteFile(dir_.File("bad.csr"), req));
  EXPECT_EQ(Krynt("sign --ca-key ca.key --ca-cert ca.der --request bad.csr --out bad.der", &out), 1)
      << out;
  // The exit status alone would not show a file left behind, so its absence is checked separately.
  EXPECT_FALSE(std::ifstream(dir_.File("bad.der")).good());
}

}  // namespace
}  // namespace krynt::test
