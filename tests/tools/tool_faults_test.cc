// Faults of the krynt tool's own: inputs that are not regular files, output
// files that exist, key files replaced in place, a new password typed once,
// a CA without key usage, messages that name another verb than the one
// typed, failures without the error's name, and standard input as "-".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

int Shell(const std::string &command, std::string *out = nullptr) { return krynt::test::Run(command, out); }

class ToolFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::ifstream(ToolPath()).good()) GTEST_SKIP() << "the tool is not built";
    ASSERT_EQ(mkdir(dir_.File("adir").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(dir_.File("afifo").c_str(), 0600), 0);
  }
  int Krynt(const std::string &args, std::string *out = nullptr, std::string *err = nullptr,
            const std::string &env = "") {
    std::string text;
    const int rc = RunTool(dir_.path(), args, &text, err, env);
    if (out != nullptr) *out = text;
    return rc;
  }
  bool Write(const std::string &name, const std::string &text) {
    std::ofstream f(dir_.File(name), std::ios::binary);
    f << text;
    return static_cast<bool>(f);
  }
  std::string Read(const std::string &name) {
    const Bytes b = ReadFile(dir_.File(name));
    return std::string(b.begin(), b.end());
  }
  // A key and its self-signed certificate, made once per test.
  void MakeKey(const std::string &key, const std::string &cert, const std::string &extra = "") {
    std::string out;
    ASSERT_EQ(Krynt("create --subject .CN=Faults --bits 1024 --key-out " + key + " --out " + cert + " " + extra, &out),
              0)
        << out;
  }
  TempDir dir_;
};

// Every reading verb given a directory or a FIFO (which would block a plain
// open) ends with exit 1, the error's name on stderr and the JSON error
// object, never an abort or a hang.
TEST_F(ToolFaults, InputsThatAreNotRegularFiles) {
  const char *const verbs[] = {"x509 %",        "req %",           "crl %",
                               "asn1 %",        "list %",          "cache list %",
                               "verify %",      "pkcs12 info --in % --password-env NONE",
                               "crl --check % --issuer % %",       "cache read --in % --out o",
                               "signdata --key % --in % --out s",  "sign --ca-key % --ca-cert % --request % --out o",
                               "pkcs12 import --in % --cache c.pem --password-env NONE",
                               "cache add --cache % --cert %",     "cache create --out o --cert %"};
  for (const char *kind : {"adir", "afifo"}) {
    for (std::string verb : verbs) {
      for (std::size_t at; (at = verb.find('%')) != std::string::npos;) verb.replace(at, 1, kind);
      SCOPED_TRACE(verb);
      std::string out, err;
      // timeout: a verb that blocks on the FIFO fails the case instead of the run.
      const int rc = Krynt(verb + " --json", &out, &err, "timeout 10 env");
      EXPECT_EQ(rc, 1) << out << err;
      EXPECT_NE(err.find(std::string(kind) + ": it is a " + (kind[1] == 'd' ? "directory" : "FIFO")), std::string::npos)
          << err;
      EXPECT_NE(err.find("KRYN_E_FILE_OPEN"), std::string::npos) << err;
      EXPECT_EQ(JsonEval(out, "d['error']['name']"), "KRYN_E_FILE_OPEN") << out;
    }
  }
}

// A file the user cannot read. Root reads every file, so the case needs
// another user.
TEST_F(ToolFaults, UnreadableFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ASSERT_TRUE(Write("secret.der", "0"));
  ASSERT_EQ(chmod(dir_.File("secret.der").c_str(), 0), 0);
  std::string out, err;
  EXPECT_EQ(Krynt("x509 secret.der --json", &out, &err), 1);
  EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
  EXPECT_EQ(JsonEval(out, "d['error']['name']"), "KRYN_E_FILE_OPEN") << out;
}

// Outputs a verb would replace are refused when they exist unless --force
// is given; the file is left as it was and nothing is made before the
// refusal (no new key for a certificate that could not be written).
TEST_F(ToolFaults, ExistingOutputsNeedForce) {
  MakeKey("ca.key", "ca.der", "--ca");
  MakeKey("leaf.key", "leaf.der");
  std::string out, err;
  ASSERT_EQ(Krynt("create --subject .CN=Req --bits 1024 --key-out req.key --csr-out leaf.csr", &out), 0) << out;
  ASSERT_TRUE(Write("data", "payload"));
  const std::string kept = "do not replace";
  struct Case {
    const char *args;
    const char *existing;
  };
  const Case cases[] = {
      {"create --subject .CN=x --bits 1024 --key-out new.key --out taken", "taken"},
      {"create --subject .CN=x --bits 1024 --key-out new.key --csr-out taken", "taken"},
      {"sign --ca-key ca.key --ca-cert ca.der --request leaf.csr --out taken", "taken"},
      {"signdata --key leaf.key --in data --out taken", "taken"},
      {"convert --from wrapped --to pkcs8 --in leaf.key --out taken", "taken"},
      {"cache create --out taken --cert ca.der", "taken"},
      {"cache write --type 1 --in ca.der --out taken", "taken"},
      {"cache read --in cache.pem --out taken", "taken"},
      {"pkcs12 export --cache cache.pem --out taken --password-env PW", "taken"},
      {"encode dn .CN=x --out taken", "taken"},
      {"create --subject .CN=x --bits 1024 --key-out ca.key --out new.der", "ca.key"},
  };
  ASSERT_EQ(Krynt("cache create --out cache.pem --key leaf.key --cert leaf.der", &out), 0) << out;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    const std::string before = c.existing == std::string("taken") ? kept : Read(c.existing);
    if (c.existing == std::string("taken")) {
      ASSERT_TRUE(Write("taken", kept));
    }
    EXPECT_EQ(Krynt(std::string(c.args) + " --json", &out, &err, "PW=pw"), 1) << out << err;
    EXPECT_NE(err.find(std::string(c.existing) + " exists (give --force to replace it)"), std::string::npos) << err;
    EXPECT_EQ(JsonEval(out, "d['error']['name']"), "KRYN_E_FILE_CREATE") << out;
    EXPECT_EQ(Read(c.existing), before);
    EXPECT_NE(access(dir_.File("new.key").c_str(), F_OK), 0) << "a key was made before the refusal";
    EXPECT_EQ(Krynt(std::string(c.args) + " --force", &out, &err, "PW=pw"), 0) << out << err;
    EXPECT_NE(Read(c.existing), before);
    unlink(dir_.File("new.key").c_str());
    unlink(dir_.File("new.der").c_str());
  }
  // The verbs that add to a file keep adding to it.
  ASSERT_EQ(Krynt("cache add --cache cache.pem --trusted ca.der", &out), 0) << out;
  ASSERT_EQ(Krynt("pkcs12 export --cache cache.pem --out user.p12 --password-env PW", &out, nullptr, "PW=pw"), 0)
      << out;
  ASSERT_EQ(Krynt("pkcs12 import --in user.p12 --cache cache.pem --password-env PW", &out, nullptr, "PW=pw"), 0)
      << out;
  ASSERT_EQ(Krynt("cache list cache.pem --json", &out, nullptr), 0) << out;
  EXPECT_GT(std::stoi(JsonEval(out, "d['count']")), 3);
}

// A key file is written beside its place and renamed: a second name of the
// old file keeps the old key (nothing was written into it), and the new file
// is owner-only whatever the umask.
TEST_F(ToolFaults, KeyFilesAreNeverReplacedInPlace) {
  MakeKey("k.key", "k.der");
  const std::string old_key = Read("k.key");
  ASSERT_EQ(link(dir_.File("k.key").c_str(), dir_.File("k.old").c_str()), 0);
  std::string out;
  ASSERT_EQ(Krynt("create --subject .CN=Again --bits 1024 --key-out k.key --out k.der --force", &out, nullptr,
                  "umask 000 &&"),
            0)
      << out;
  EXPECT_EQ(Read("k.old"), old_key);
  EXPECT_NE(Read("k.key"), old_key);
  struct stat st {};
  ASSERT_EQ(stat(dir_.File("k.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_nlink, 1u);
  // No temporary file is left beside it.
  std::string listing;
  Shell("ls -a '" + dir_.path() + "'", &listing);
  EXPECT_EQ(listing.find("k.key."), std::string::npos) << listing;
}

// A new password is asked twice on a terminal; two different answers write
// nothing. The terminal is a pseudo-terminal driven by python.
TEST_F(ToolFaults, NewPasswordIsAskedTwice) {
  MakeKey("u.key", "u.der");
  std::string out;
  ASSERT_EQ(Krynt("cache create --out u.pem --key u.key --cert u.der", &out), 0) << out;
  const std::string script = dir_.File("drive_tty.py");
  std::ofstream(script) << "import os, pty, sys, time\n"
                           "answers = sys.argv[1:3]\n"
                           "pid, fd = pty.fork()\n"
                           "if pid == 0:\n"
                           "    os.execvp(sys.argv[3], sys.argv[3:])\n"
                           "seen = b''\n"
                           "def wait_for(text):\n"
                           "    global seen\n"
                           "    while text not in seen:\n"
                           "        try: chunk = os.read(fd, 1024)\n"
                           "        except OSError: return\n"
                           "        if not chunk: return\n"
                           "        seen += chunk\n"
                           "wait_for(b'password: ')\n"
                           "os.write(fd, answers[0].encode() + b'\\n')\n"
                           "wait_for(b'Repeat the password: ')\n"
                           "os.write(fd, answers[1].encode() + b'\\n')\n"
                           "wait_for(b'\\xff')\n"
                           "_, status = os.waitpid(pid, 0)\n"
                           "sys.stdout.write(seen.decode(errors='replace'))\n"
                           "sys.exit(os.waitstatus_to_exitcode(status))\n";
  const std::string run = "cd '" + dir_.path() + "' && KRYNT_VXS_KEYDIR='" + dir_.File("vxs") + "' python3 '" +
                          script + "' %s %s '" + ToolPath() + "' pkcs12 export --cache u.pem --out %s";
  char command[4096];
  std::snprintf(command, sizeof command, run.c_str(), "first", "second", "bad.p12");
  EXPECT_NE(Shell(command, &out), 0) << out;
  EXPECT_NE(out.find("Repeat the password: "), std::string::npos) << out;
  EXPECT_NE(out.find("the two passwords typed differ"), std::string::npos) << out;
  EXPECT_NE(access(dir_.File("bad.p12").c_str(), F_OK), 0);
  std::snprintf(command, sizeof command, run.c_str(), "same", "same", "good.p12");
  EXPECT_EQ(Shell(command, &out), 0) << out;
  EXPECT_EQ(Shell("openssl pkcs12 -legacy -in '" + dir_.File("good.p12") + "' -passin pass:same -noout 2>&1", &out),
            0)
      << out;
}

// `create --ca` without --ku writes a critical keyUsage of keyCertSign and
// cRLSign, so that a strict verifier accepts the CA; --ku still chooses.
TEST_F(ToolFaults, CaWithoutKeyUsageGetsTheUsagesOfACa) {
  std::string out;
  ASSERT_EQ(Krynt("create --subject .CN=Root.O=Faults --bits 2048 --ca --key-out ca.key --out ca.pem --pem", &out), 0)
      << out;
  ASSERT_EQ(Krynt("create --subject .CN=leaf.example --bits 2048 --key-out leaf.key --csr-out leaf.csr", &out), 0)
      << out;
  ASSERT_EQ(Krynt("sign --ca-key ca.key --ca-cert ca.pem --request leaf.csr --out leaf.pem --pem --ee", &out), 0)
      << out;
  ASSERT_EQ(Shell("openssl x509 -in '" + dir_.File("ca.pem") + "' -noout -ext keyUsage 2>&1", &out), 0) << out;
  EXPECT_NE(out.find("critical"), std::string::npos) << out;
  EXPECT_NE(out.find("Certificate Sign, CRL Sign"), std::string::npos) << out;
  EXPECT_EQ(Shell("openssl verify -x509_strict -CAfile '" + dir_.File("ca.pem") + "' '" + dir_.File("leaf.pem") +
                    "' 2>&1",
                &out),
            0)
      << out;
  ASSERT_EQ(Krynt("create --subject .CN=Other --bits 1024 --ca --ku keyCertSign --key-out o.key --out o.pem --pem",
                  &out),
            0)
      << out;
  ASSERT_EQ(Shell("openssl x509 -in '" + dir_.File("o.pem") + "' -noout -ext keyUsage 2>&1", &out), 0) << out;
  EXPECT_EQ(out.find("CRL Sign"), std::string::npos) << out;
}

// Messages name the verb as it was typed, older names included, and every
// failure carries the error's name in the text and in the JSON object.
TEST_F(ToolFaults, MessagesNameTheVerbAsTypedAndTheError) {
  struct Case {
    const char *args;
    const char *prefix;
  };
  const Case cases[] = {
      {"cache read --in missing.pem --out o", "krynt cache read: "},
      {"pem-read --in missing.pem --out o", "krynt pem-read: "},
      {"cache create --out o --cert missing.der", "krynt cache create: "},
      {"cache-build --out o --cert missing.der", "krynt cache-build: "},
      {"cache write --type 1 --in missing.der --out o", "krynt cache write: "},
      {"pkcs12 export --cache missing.pem --out o --password-env PW", "krynt pkcs12 export: "},
      {"p12-import --in missing.p12 --cache c.pem --password-env PW", "krynt p12-import: "},
      {"pkcs12 info --in missing.p12 --password-env PW", "krynt pkcs12 info: "},
      {"pkcs12 info --in adir --password-env PW", "krynt pkcs12 info: "},
      {"x509 missing.der", "krynt x509: "},
      {"crl missing.crl", "krynt crl: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    std::string out, err;
    EXPECT_EQ(Krynt(std::string(c.args) + " --json", &out, &err, "PW=pw"), 1) << out << err;
    EXPECT_EQ(err.rfind(c.prefix, 0), 0u) << err;
    EXPECT_NE(err.find("KRYN_E_"), std::string::npos) << err;
    const std::string name = JsonEval(out, "d['error']['name']");
    EXPECT_EQ(name.rfind("KRYN_E_", 0), 0u) << out;
    EXPECT_NE(err.find(name), std::string::npos) << err;
  }
  // A wrong PKCS#12 password is named too (a provider code).
  MakeKey("u.key", "u.der");
  std::string out, err;
  ASSERT_EQ(Krynt("cache create --out u.pem --key u.key --cert u.der", &out), 0) << out;
  ASSERT_EQ(Krynt("pkcs12 export --cache u.pem --out u.p12 --password-env PW", &out, nullptr, "PW=right"), 0) << out;
  EXPECT_EQ(Krynt("pkcs12 info --in u.p12 --password-env PW --json", &out, &err, "PW=wrong"), 1);
  EXPECT_NE(JsonEval(out, "d['error']['name']"), "None") << out;
  EXPECT_NE(err.find(JsonEval(out, "d['error']['name']")), std::string::npos) << err;
}

// "-" reads standard input wherever a file is read.
TEST_F(ToolFaults, DashReadsStandardInput) {
  MakeKey("s.key", "s.der", "--ca");
  std::string out, file_out;
  ASSERT_EQ(Krynt("x509 s.der", &file_out), 0);
  ASSERT_EQ(Krynt("x509 - < s.der", &out), 0) << out;
  EXPECT_EQ(out, file_out);
  ASSERT_EQ(Shell("openssl x509 -inform DER -in '" + dir_.File("s.der") + "' -out '" + dir_.File("s.pem") + "'"), 0);
  ASSERT_EQ(Krynt("asn1 - < s.pem", &out), 0) << out;
  ASSERT_EQ(Krynt("list - --json < s.pem", &out), 0) << out;
  ASSERT_TRUE(Write("data", "signed bytes"));
  ASSERT_EQ(Krynt("signdata --key s.key --in - --out sig < data", &out), 0) << out;
  ASSERT_EQ(Krynt("signdata --key s.key --in data --out sig2", &out), 0) << out;
  EXPECT_EQ(Read("sig"), Read("sig2"));
  ASSERT_EQ(Krynt("create --subject .CN=Req --bits 1024 --key-out r.key --csr-out r.csr", &out), 0) << out;
  ASSERT_EQ(Krynt("req - < r.csr", &out), 0) << out;
  EXPECT_NE(out.find("CN=Req"), std::string::npos) << out;
  ASSERT_EQ(Krynt("sign --ca-key s.key --ca-cert s.der --request - --out r.der < r.csr", &out), 0) << out;
  ASSERT_EQ(Krynt("verify r.der - --no-revocation < s.der", &out), 0) << out;
}

}  // namespace
}  // namespace krynt::test
