// The --json documents of the key and key-cache verbs, held against what
// openssl reads in the files those verbs wrote: certificates (subject,
// issuer, serial, validity, key size), signatures, converted keys in PEM,
// PKCS#12 files and PEM elements. No document may carry a key or password.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/tool_support.h"

namespace krynt::test {
namespace {

class KeyVerbsJson : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::ifstream(ToolPath()).good()) GTEST_SKIP() << "the tool is not built";
    ASSERT_FALSE(dir_.path().empty());
  }
  // The tool's stdout in `*out` (its stderr apart).
  int Krynt(const std::string &args, std::string *out, const std::string &env = "") {
    return RunTool(dir_.path(), args, out, &err_, env);
  }
  // openssl's stdout and stderr together.
  int Openssl(const std::string &args, std::string *out = nullptr) {
    std::string text;
    const int rc = krynt::test::Run("cd '" + dir_.path() + "' && openssl " + args + " 2>&1", &text);
    if (out != nullptr) *out = text;
    return rc;
  }
  std::size_t Size(const std::string &name) { return ReadFile(dir_.File(name)).size(); }
  mode_t Mode(const std::string &name) {
    struct stat st {};
    EXPECT_EQ(stat(dir_.File(name).c_str(), &st), 0) << name;
    return st.st_mode & 0777;
  }
  // The value of `field` on openssl's "field=value" line.
  static std::string Line(const std::string &text, const std::string &field) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
      if (l.rfind(field + "=", 0) == 0) return l.substr(field.size() + 1);
    return "<no " + field + ">";
  }

  // The certificate object at `at` of the document agrees with what openssl
  // reads in `file`: names, serial, both times (as openssl prints them, and
  // the ISO text with the seconds), the key size and the DER length.
  void ExpectCertificate(const std::string &json, const std::string &at, const std::string &file, bool pem) {
    SCOPED_TRACE(file);
    std::string x509, text;
    const std::string inform = pem ? "" : "-inform DER ";
    ASSERT_EQ(Openssl("x509 " + inform + "-in " + file + " -noout -subject -issuer -serial -dates -nameopt compat",
                      &x509),
              0)
        << x509;
    ASSERT_EQ(Openssl("x509 " + inform + "-in " + file + " -noout -text", &text), 0);
    const std::size_t bits_at = text.find("Public-Key: (");
    ASSERT_NE(bits_at, std::string::npos) << text;
    const std::string bits = text.substr(bits_at + 13, text.find(' ', bits_at + 13) - bits_at - 13);
    ASSERT_EQ(Openssl("x509 " + inform + "-in " + file + " -outform DER -out cert.tmp.der"), 0);
    std::string serial = Line(x509, "serial");
    serial.erase(0, serial.find_first_not_of('0'));
    const std::string c = at;
    const auto when = [&](const char *key, const char *format) {
      return "__import__('time').strftime('" + std::string(format) + "', __import__('time').gmtime(" + c + "['" + key +
             "']['seconds']))";
    };
    // The library writes "CN=a.O=b" where openssl's compat form is "/CN=a/O=b".
    ExpectJson(json, {{"'/' + " + c + "['subject'].replace('.', '/')", Line(x509, "subject")},
                      {"'/' + " + c + "['issuer'].replace('.', '/')", Line(x509, "issuer")},
                      {"'%X' % int(" + c + "['serial'], 16)", serial},
                      {c + "['serial'] == " + c + "['serial'].lower()", "True"},
                      {when("not_before", "%b %e %H:%M:%S %Y GMT"), Line(x509, "notBefore")},
                      {when("not_after", "%b %e %H:%M:%S %Y GMT"), Line(x509, "notAfter")},
                      {c + "['not_before']['utc'] == " + when("not_before", "%Y-%m-%dT%H:%M:%SZ"), "True"},
                      {c + "['not_after']['utc'] == " + when("not_after", "%Y-%m-%dT%H:%M:%SZ"), "True"},
                      {c + "['key_bits']", bits},
                      {c + "['length']", std::to_string(Size("cert.tmp.der"))},
                      {c + "['format']", pem ? "pem" : "der"}});
  }

  // Every expression over `json` (bound to `d`, as for JsonEval) gives its
  // expected text; evaluated in one run.
  static void ExpectJson(const std::string &json, const std::vector<std::pair<std::string, std::string>> &checks) {
    std::string list;
    for (const auto &[expr, want] : checks)
      list += (list.empty() ? "" : ", ") + std::string("(lambda v: v if isinstance(v, str) else str(v))(") + expr + ")";
    const std::string joined = JsonEval(json, "'\\x1e'.join([" + list + "])");
    std::vector<std::string> got;
    for (std::size_t at = 0;;) {
      const std::size_t end = joined.find('\x1e', at);
      got.push_back(joined.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    ASSERT_EQ(got.size(), checks.size()) << joined << "\n" << json;
    for (std::size_t i = 0; i < checks.size(); ++i)
      EXPECT_EQ(got[i], checks[i].second) << checks[i].first << "\n" << json;
  }

  // Octets as the documents write them: lower-case hex without separators.
  static std::string LowerHex(const Bytes &b) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) s += {kDigits[c >> 4], kDigits[c & 0xF]};
    return s;
  }

  // No octets of the key file `name` (hex, or Base64 of its DER) appear in `json`.
  void ExpectNoKey(const std::string &json, const std::string &name) {
    const Bytes key = ReadFile(dir_.File(name));
    ASSERT_GT(key.size(), 64u);
    EXPECT_EQ(json.find(LowerHex(Bytes(key.begin() + 32, key.begin() + 56))), std::string::npos) << name;
    std::string text(key.begin() + 40, key.begin() + 60);  // a stretch of a PEM body, when it is one
    EXPECT_EQ(json.find(text), std::string::npos) << name;
  }

  TempDir dir_;
  std::string err_;
};

TEST_F(KeyVerbsJson, CreateAndSignDescribeTheCertificatesOpensslReads) {
  std::string out;
  // A root in PEM that runs past 2038, with a request beside it.
  ASSERT_EQ(Krynt("create --json --subject '.CN=Json Root.O=krynt tests' --bits 1024 --ca --ku keyCertSign "
                  "--not-before 1700000000 --not-after 2208988800 --key-out root.key --out root.pem "
                  "--csr-out root.csr --pem",
                  &out),
            0)
      << out << err_;
  ExpectCertificate(out, "d['certificate']", "root.pem", true);
  std::string req;
  ASSERT_EQ(Openssl("req -in root.csr -verify -outform DER -out root.csr.der", &req), 0) << req;
  ExpectJson(out, {{"d['certificate']['not_after']", "{'utc': '2040-01-01T00:00:00Z', 'seconds': 2208988800}"},
                   {"d['certificate']['subject'] == d['certificate']['issuer']", "True"},
                   {"(d['key']['path'], d['key']['format'], d['key']['bits'], d['key']['form'])",
                    "('root.key', 'pem', 1024, 'wrapped')"},
                   {"(d['request']['path'], d['request']['format'])", "('root.csr', 'pem')"},
                   {"d['request']['length']", std::to_string(Size("root.csr.der"))}});
  ExpectNoKey(out, "root.key");
  EXPECT_EQ(Mode("root.key"), 0600u);

  // A DER request, signed from the PEM root into a DER certificate.
  ASSERT_EQ(Krynt("create --json --subject '.CN=Json Leaf' --bits 1024 --key-out leaf.key --csr-out leaf.csr", &out),
            0)
      << out << err_;
  ExpectJson(out, {{"'certificate' in d", "False"},
                   {"(d['request']['format'], d['request']['length'])", "('der', " + std::to_string(Size("leaf.csr")) + ")"}});
  ExpectNoKey(out, "leaf.key");
  ASSERT_EQ(Krynt("sign --json --ca-key root.key --ca-cert root.pem --request leaf.csr --out leaf.der --ee --days 7",
                  &out),
            0)
      << out << err_;
  ExpectCertificate(out, "d['certificate']", "leaf.der", false);
  ExpectJson(out, {{"d['certificate']['issuer']", "CN=Json Root.O=krynt tests"},
                   {"d['certificate']['not_after']['seconds'] - d['certificate']['not_before']['seconds']", "604800"},
                   {"(d['request']['path'], d['request']['length'])",
                    "('leaf.csr', " + std::to_string(Size("leaf.csr")) + ")"}});
  ExpectNoKey(out, "root.key");
  std::string verify;
  EXPECT_EQ(Openssl("verify -CAfile root.pem leaf.der", &verify), 0) << verify;
}

TEST_F(KeyVerbsJson, SignDataGivesTheSignatureOpensslVerifies) {
  std::string out;
  ASSERT_EQ(Krynt("create --subject .CN=Signer --bits 1024 --key-out k.key --out k.pem --pem", &out), 0) << err_;
  ASSERT_EQ(Openssl("x509 -in k.pem -pubkey -noout -out k.pub"), 0);
  std::ofstream(dir_.File("data"), std::ios::binary) << "the bytes to sign\n-----BEGIN NOT PEM-----\n";
  const struct {
    const char *hash;
    const char *algorithm;
  } cases[] = {{"sha1", "sha1WithRSAEncryption"}, {"sha256", "sha256WithRSAEncryption"},
               {"sha512", "sha512WithRSAEncryption"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.hash);
    const std::string sig = std::string(c.hash) + ".sig";
    ASSERT_EQ(Krynt("signdata --json --key k.key --in data --out " + sig + " --sig " + c.hash, &out), 0)
        << out << err_;
    ExpectJson(out, {{"(d['algorithm'], d['hash'])", "('" + std::string(c.algorithm) + "', '" + c.hash + "')"},
                     {"d['input']['length']", std::to_string(Size("data"))},
                     {"d['signature']['hex']", LowerHex(ReadFile(dir_.File(sig)))},
                     {"(d['signature']['path'], d['signature']['length'])", "('" + sig + "', 128)"}});
    std::string verified;
    EXPECT_EQ(Openssl(std::string("dgst -") + c.hash + " -verify k.pub -signature " + sig + " data", &verified), 0)
        << verified;
    ExpectNoKey(out, "k.key");
  }
}

TEST_F(KeyVerbsJson, ConvertWritesPemKeysOpensslReads) {
  std::string out;
  ASSERT_EQ(Krynt("create --subject .CN=Convert --bits 1024 --key-out k.wrapped --out k.der", &out), 0) << err_;
  std::string modulus;
  ASSERT_EQ(Openssl("x509 -inform DER -in k.der -noout -modulus", &modulus), 0);
  const struct {
    const char *to;
    const char *label;
    const char *der_command;  // openssl writing the same key as DER in this form
  } cases[] = {{"pkcs8", "PRIVATE KEY", "pkcs8 -topk8 -nocrypt -in k.pkcs8.pem -outform DER -out k.pkcs8.der"},
               {"pkcs1", "RSA PRIVATE KEY", "rsa -in k.pkcs1.pem -traditional -outform DER -out k.pkcs1.der"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.to);
    const std::string pem = std::string("k.") + c.to + ".pem";
    ASSERT_EQ(Krynt(std::string("convert --json --from wrapped --to ") + c.to + " --in k.wrapped --out " + pem +
                        " --pem",
                    &out),
              0)
        << out << err_;
    EXPECT_EQ(Mode(pem), 0600u);
    std::string key;
    ASSERT_EQ(Openssl("pkey -in " + pem + " -check -noout", &key), 0) << key;
    ASSERT_EQ(Openssl("rsa -in " + pem + " -noout -modulus", &key), 0) << key;
    EXPECT_EQ(key, modulus);
    ASSERT_EQ(Openssl(c.der_command, &key), 0) << key;
    ExpectJson(out, {{"(d['from'], d['to'], d['output']['format'], d['output']['label'])",
                      "('wrapped', '" + std::string(c.to) + "', 'pem', '" + c.label + "')"},
                     {"d['input']['length']", std::to_string(Size("k.wrapped"))},
                     {"d['output']['length']", std::to_string(Size(std::string("k.") + c.to + ".der"))}});
    ExpectNoKey(out, std::string("k.") + c.to + ".der");
    ExpectNoKey(out, "k.wrapped");
  }
  // openssl's PEM PKCS#1 key back to the wrapped form, as DER.
  ASSERT_EQ(Openssl("rsa -in k.pkcs8.pem -traditional -out theirs.pem"), 0);
  ASSERT_EQ(Krynt("convert --json --from pkcs1 --to wrapped --in theirs.pem --out back.wrapped", &out), 0)
      << out << err_;
  ExpectJson(out, {{"(d['output']['format'], d['output']['label'], d['output']['length'])",
                    "('der', None, " + std::to_string(Size("back.wrapped")) + ")"}});
}

TEST_F(KeyVerbsJson, CacheVerbsCountTheElementsOfWhatTheyWrite) {
  std::string out;
  ASSERT_EQ(Krynt("create --subject .CN=Cache-Root --bits 1024 --ca --ku keyCertSign --key-out root.key "
                  "--out root.pem --pem",
                  &out),
            0)
      << err_;
  ASSERT_EQ(Krynt("create --subject .CN=Cache-User --bits 1024 --key-out user.key --csr-out user.csr", &out), 0)
      << err_;
  ASSERT_EQ(Krynt("sign --ca-key root.key --ca-cert root.pem --request user.csr --out user.der", &out), 0) << err_;

  ASSERT_EQ(Krynt("cache-build --json --out user.cache --key user.key --cert user.der --trusted root.pem", &out), 0)
      << out << err_;
  ExpectJson(out, {{"(d['output']['path'], d['output']['format'], d['count'])", "('user.cache', 'pem', 3)"},
                   {"[(e['index'], e['type'], e['kind']) for e in d['elements']]",
                    "[(0, 6, 'wrapped key'), (1, 1, 'certificate'), (2, 3, 'trusted certificate')]"},
                   {"d['elements'][1]['length']", std::to_string(Size("user.der"))}});
  ExpectNoKey(out, "user.key");

  // PKCS#12 out: the password stays out of the document; openssl reads the file.
  ASSERT_EQ(Krynt("p12-export --json --cache user.cache --out user.p12 --password-env KRYNT_TEST_PW", &out,
                  "KRYNT_TEST_PW='json secret'"),
            0)
      << out << err_;
  EXPECT_EQ(out.find("json secret"), std::string::npos) << out;
  ExpectJson(out, {{"(d['output']['format'], d['output']['length'], d['cache']['count'])",
                    "('der', " + std::to_string(Size("user.p12")) + ", 3)"}});
  EXPECT_EQ(Mode("user.p12"), 0600u);
  // The key in the file is the user's, its certificates are the user's and the root.
  std::string info, modulus;
  ASSERT_EQ(Openssl("pkcs12 -legacy -in user.p12 -passin 'pass:json secret' -nocerts -nodes -out p12.key.pem", &info),
            0)
      << info;
  ASSERT_EQ(Openssl("rsa -in p12.key.pem -noout -modulus", &info), 0) << info;
  ASSERT_EQ(Openssl("x509 -inform DER -in user.der -noout -modulus", &modulus), 0);
  EXPECT_EQ(info, modulus);
  ASSERT_EQ(Openssl("pkcs12 -legacy -in user.p12 -passin 'pass:json secret' -nokeys -out p12.certs.pem", &info), 0)
      << info;
  ASSERT_EQ(Openssl("crl2pkcs7 -nocrl -certfile p12.certs.pem -out p12.p7"), 0);
  ASSERT_EQ(Openssl("pkcs7 -in p12.p7 -print_certs -noout", &info), 0) << info;
  EXPECT_NE(info.find("subject=CN = Cache-User"), std::string::npos) << info;
  EXPECT_NE(info.find("subject=CN = Cache-Root"), std::string::npos) << info;

  // PKCS#12 in, into a new cache and then onto it: only the added elements are listed.
  ASSERT_EQ(Krynt("p12-import --json --in user.p12 --cache imported.cache --password-env KRYNT_TEST_PW", &out,
                  "KRYNT_TEST_PW='json secret'"),
            0)
      << out << err_;
  EXPECT_EQ(out.find("json secret"), std::string::npos) << out;
  ExpectJson(out, {{"(d['cache']['created'], d['cache']['elements_before'], d['added']['count'])", "(True, 0, 3)"},
                   {"sorted(e['kind'] for e in d['added']['elements'])",
                    "['certificate', 'trusted certificate', 'wrapped key']"}});
  ASSERT_EQ(Krynt("convert --from wrapped --to pkcs8 --in root.key --out root.key.p8 --pem", &out), 0) << err_;
  ASSERT_EQ(Openssl("pkcs12 -export -inkey root.key.p8 -in root.pem -passout pass:x -out other.p12", &info), 0)
      << info;
  ASSERT_EQ(Krynt("p12-import --json --in other.p12 --cache imported.cache --password-env KRYNT_TEST_PW", &out,
                  "KRYNT_TEST_PW=x"),
            0)
      << out << err_;
  ExpectJson(out, {{"(d['cache']['created'], d['cache']['elements_before'], d['added']['count'])", "(False, 3, 2)"},
                   {"[(e['index'], e['kind']) for e in d['added']['elements']]",
                    "[(3, 'wrapped key'), (4, 'certificate')]"}});

  // One element out as PEM, read by openssl; the whole file in again as PEM elements.
  ASSERT_EQ(Krynt("pem-read --json --pem --in user.cache --index 1 --out one.pem", &out), 0) << out << err_;
  ExpectJson(out, {{"(d['type'], d['kind'], d['output']['format'], d['output']['length'], d['output']['owner_only'])",
                    "(1, 'certificate', 'pem', " + std::to_string(Size("user.der")) + ", False)"}});
  ASSERT_EQ(Openssl("x509 -in one.pem -outform DER -out one.der"), 0);
  EXPECT_EQ(ReadFile(dir_.File("one.der")), ReadFile(dir_.File("user.der")));
  ASSERT_EQ(Krynt("pem-read --json --in user.cache --index 0 --out key.der", &out), 0) << out << err_;
  ExpectJson(out, {{"(d['kind'], d['output']['format'], d['output']['owner_only'])", "('wrapped key', 'der', True)"}});
  EXPECT_EQ(Mode("key.der"), 0600u);
  ExpectNoKey(out, "key.der");
  ASSERT_EQ(Krynt("pem-write --json --type 1 --in user.der --in root.pem --out two.pem", &out), 0) << out << err_;
  ExpectJson(out, {{"(d['count'], [e['kind'] for e in d['elements']])", "(2, ['certificate', 'certificate'])"}});
  ASSERT_EQ(Openssl("crl2pkcs7 -nocrl -certfile two.pem -out two.p7"), 0);
  ASSERT_EQ(Openssl("pkcs7 -in two.p7 -print_certs -noout", &info), 0) << info;
  EXPECT_NE(info.find("subject=CN = Cache-User"), std::string::npos) << info;
  EXPECT_NE(info.find("subject=CN = Cache-Root"), std::string::npos) << info;
}

TEST_F(KeyVerbsJson, FailuresAreErrorDocumentsWithTheirNames) {
  std::string out;
  ASSERT_EQ(Krynt("create --subject .CN=F --bits 1024 --key-out f.key --out f.der", &out), 0) << err_;
  ASSERT_EQ(Krynt("cache-build --out f.cache --key f.key --cert f.der", &out), 0) << err_;
  std::ofstream(dir_.File("junk")) << "not a key at all\n";
  const struct {
    const char *args;
    const char *name;
  } cases[] = {
      {"signdata --json --key f.key --in missing --out s", "KRYN_E_FILE_OPEN"},
      {"create --json --subject .CN=x --key-out k --out c --bits 512", "KRYN_E_KEY_SIZE"},
      {"convert --json --from pkcs8 --to wrapped --in junk --out o", "KRYN_E_DECODE"},
      {"sign --json --ca-key f.key --ca-cert junk --request f.der --out o", "KRYN_E_BAD_FORMAT"},
      {"pem-read --json --in f.cache --index 9 --out o", "KRYN_E_NOT_FOUND"},
      {"p12-export --json --cache f.cache --out o.p12 --password-env KRYNT_NO_SUCH_VARIABLE", "KRYN_E_BAD_PARAMETER"},
      {"cache-build --json --out o.cache --cert missing.der", "KRYN_E_FILE_OPEN"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Krynt(c.args, &out), 1) << out << err_;
    ExpectJson(out, {{"d['error']['name']", c.name},
                     {"type(d['error']['code']) is int and d['error']['code'] < 0", "True"}});
    EXPECT_NE(err_.find(c.name), std::string::npos) << err_;
  }
  // A usage error is exit status 2 with the message on stderr only.
  EXPECT_EQ(Krynt("create --json --subject .CN=x --key-out k", &out), 2);
  EXPECT_EQ(out, "");
  EXPECT_NE(err_.find("required"), std::string::npos) << err_;
}

}  // namespace
}  // namespace krynt::test
