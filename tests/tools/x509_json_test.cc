// `krynt x509 --json` and `krynt cache-list --json` on certificates made by
// the openssl CLI and on the certificates of tests/data, checked field by
// field against what `openssl x509` says about the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

// Certificates are made with the openssl CLI or taken from the test data, read by the tool as
// JSON, and compared with what openssl prints for the same file. The small text helpers bring
// openssl's output into the tool's spelling of names, hex, dates and extension values. Expected
// values are collected in JsonChecks as pairs of a Python expression and a text, and nothing is
// compared until Verify evaluates them together. The X509Json fixture supplies the temporary
// directory and the calls to both programs. Some tests also look at the readable output and at
// error documents.
std::string Lower(std::string s) {
  // The cast is needed because std::tolower is undefined for negative values, which a plain char
  // can hold.
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips blanks, tabs and newlines at both ends and keeps those inside. For "  a b\n" b is 2 and e
// is 4, so three characters from index 2 remain: "a b". Text made of blanks only gives an empty
// string.
std::string Trim(const std::string &s) {
  const std::size_t b = s.find_first_not_of(" \t\n");
  const std::size_t e = s.find_last_not_of(" \t\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// "AB:CD:.." (any case, any blanks and line breaks) as "abcd..".
std::string PlainHex(const std::string &s) {
  // Whatever is not a hex digit is dropped, but letters a to f inside ordinary words survive.
  // Callers must therefore cut labels away first: "keyid:" alone would leave "ed" in the result.
  std::string out;
  for (char c : Lower(s))
    if (std::isxdigit(static_cast<unsigned char>(c))) out += c;
  return out;
}

// Gives one part more than there are separators and keeps empty parts: "a,,b" becomes "a", "",
// "b", and an empty text gives one empty part. The separator must not be empty, or the loop would
// never move forward.
std::vector<std::string> Split(const std::string &s, const std::string &sep) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (std::size_t next; (next = s.find(sep, at)) != std::string::npos; at = next + sep.size())
    parts.push_back(s.substr(at, next - at));
  parts.push_back(s.substr(at));
  return parts;
}

// The value of `key=` in openssl's one-line output.
std::string Field(const std::string &text, const std::string &key) {
  // The first match anywhere in the text counts, not only one at the start of a line, so the key
  // must not also be the tail of an earlier key.
  const std::size_t at = text.find(key + "=");
  if (at == std::string::npos) return "";
  const std::size_t end = text.find('\n', at);
  // For "serial=0A\n" the match is at 0 and the newline at 9, so 9 - 0 - 6 - 1 = 2 characters are
  // taken from index 7. Without a newline the value runs to the end of the text.
  return text.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
}

// One extension of `openssl x509 -noout -ext ...`: its header line names it
// ("X509v3 Key Usage: critical"), the indented lines under it are its value.
struct OpensslExtension {
  bool found = false;
  bool critical = false;
  std::string value;  // the value lines, trimmed, joined by "\n"
};
// Walks the text once, with `inside` telling whether the current indented lines belong to the
// wanted header. A header that does not occur leaves found false and the value empty, so callers
// that depend on it must look at found.
OpensslExtension ExtensionOf(const std::string &text, const std::string &header) {
  OpensslExtension e;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // A line that starts without a blank is a header and ends the extension before it. Empty lines
    // are treated as value lines.
    if (!line.empty() && line[0] != ' ') {
      // rfind with position 0 is a starts-with test. The colon keeps the name from matching a
      // longer header that begins the same way.
      inside = line.rfind(header + ":", 0) == 0;
      if (inside) {
        e.found = true;
        e.critical = line.find("critical") != std::string::npos;
      }
      continue;
    }
    if (inside) e.value += (e.value.empty() ? "" : "\n") + Trim(line);
  }
  return e;
}

// openssl's RFC 2253 name ("CN=x,O=y,C=US") in the library's order and
// separators ("C=US.O=y.CN=x"), for names without commas in their values.
std::string LibraryName(const std::string &rfc2253) {
  std::vector<std::string> parts = Split(rfc2253, ",");
  std::reverse(parts.begin(), parts.end());
  std::string s;
  for (const std::string &p : parts) s += (s.empty() ? "" : ".") + p;
  return s;
}

// Each item is followed by "|", the last one too, so {"b", "a"} gives "a|b|". The Python side of
// the alternative name check builds its text in the same form.
std::string Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  std::string s;
  for (const std::string &x : v) s += x + "|";
  return s;
}

// Checks of one JSON document, evaluated in one run of Python: each is a
// Python expression over `d` and the text JsonEval would give for it.
class JsonChecks {
 public:
  explicit JsonChecks(std::string json) : json_(std::move(json)) {}
  // Only records the pair; without a later Verify nothing is checked. Both vectors grow together,
  // so index i in one belongs to index i in the other.
  JsonChecks &Expect(const std::string &expr, const std::string &expected) {
    exprs_.push_back(expr);
    expected_.push_back(expected);
    return *this;
  }
  // The ASSERT in here ends Verify alone and not the test that called it, because a fatal gtest
  // failure only returns from the current function.
  void Verify() const {
    std::string list;
    // The parentheses keep an expression that has its own commas, loops or conditions as one list
    // element. Python accepts the comma after the last one.
    for (const std::string &e : exprs_) list += "(" + e + "),";
    // Strings are joined as they are and other values through str(), so 3 is expected as "3", a
    // boolean as "True" and a list as "['decoded']". The backslash is doubled so that Python, not
    // C++, reads the escape for the separator, a control character not expected in the values.
    const std::string all =
        JsonEval(json_, "'\\x1f'.join(v if isinstance(v, str) else str(v) for v in [" + list + "])");
    const std::vector<std::string> got = Split(all, "\x1f");
    // All checks form one Python expression, so a single one that raises, for example on a missing
    // key, loses the results of all. The count is compared before the loop uses i as an index into
    // expected_.
    ASSERT_EQ(got.size(), exprs_.size()) << all << "\n" << json_;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected_[i]) << exprs_[i];
  }

 private:
  std::string json_;
  std::vector<std::string> exprs_, expected_;
};

// gtest builds a new fixture object for each test, so each has a directory of its own and file
// names such as ca.pem cannot clash.
class X509Json : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!std::ifstream(ToolPath()).good()) GTEST_SKIP() << "the tool is not built";
  }
  // Runs in the fixture's directory, so file arguments can be relative. The arguments reach the
  // shell unquoted, which lets a caller add a pipeline; the status is then that of its last
  // command, and the redirection of stderr applies to that command only.
  int Openssl(const std::string &args, std::string *out = nullptr) {
    std::string text;
    const int rc = krynt::test::Run("cd '" + dir_.path() + "' && openssl " + args + " 2>/dev/null", &text);
    if (out != nullptr) *out = text;
    return rc;
  }
  // The JSON of `krynt x509 --json FILE`; exit status 0 expected.
  std::string Decode(const std::string &file) {
    // A function that returns a value cannot use ASSERT, so a bad exit status is recorded as a
    // failure and the output is returned all the same.
    std::string out, err;
    EXPECT_EQ(RunTool(dir_.path(), "x509 --json '" + file + "'", &out, &err), 0) << err;
    return out;
  }
  TempDir dir_;
};

// The Python expression of the extension with `oid` of certificate 0.
std::string Ext(const std::string &oid) {
  // The result is a piece of Python text to build longer expressions from. If the extension is
  // absent, the final [0] raises instead of giving an empty value.
  return "[e for e in d['certificates'][0]['extensions'] if e['oid'] == '" + oid + "'][0]";
}

TEST_F(X509Json, OpensslCertificateReadsAsOpensslReadsIt) {
  std::ofstream(dir_.File("ca.cnf")) << R"([req]
distinguished_name = dn
x509_extensions = v3
prompt = no
[dn]
C = US
O = Krynt Test
OU = Tools
CN = JSON Root
[v3]
basicConstraints = critical,CA:TRUE,pathlen:2
keyUsage = critical,digitalSignature,keyCertSign,cRLSign
extendedKeyUsage = serverAuth,clientAuth
subjectAltName = DNS:www.krynt.test,IP:192.0.2.7,email:ops@krynt.test,URI:https://krynt.test/x,DNS:alt.krynt.test
crlDistributionPoints = dp1, dp2
authorityInfoAccess = OCSP;URI:http://ocsp.krynt.test/,caIssuers;URI:http://ca.krynt.test/r.crt
certificatePolicies = 1.2.3.4.5,2.5.29.32.0
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[dp1]
fullname = URI:http://crl.krynt.test/root.crl, URI:ldap://ldap.krynt.test/cn=root
[dp2]
fullname = URI:http://crl2.krynt.test/p.crl
reasons = keyCompromise, CACompromise
CRLissuer = dirName:issuer
[issuer]
O = Krynt
CN = CRL Signer
)";
  // The certificate carries nine extensions from the configuration above. The serial number is
  // fixed so that the readable form can be compared with a constant further down.
  ASSERT_EQ(Openssl("req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -config ca.cnf"
                    " -set_serial 0x1234abcd5678"),
            0);
  const std::string json = Decode("ca.pem");
  std::string fields, exts, text, modulus;
  // The RFC2253 option gives the comma-separated, reversed names that LibraryName expects, and
  // iso_8601 gives dates that differ from the tool's only in the blank.
  ASSERT_EQ(Openssl("x509 -in ca.pem -noout -serial -subject -issuer -dates -nameopt RFC2253 -dateopt iso_8601",
                    &fields),
            0);
  ASSERT_EQ(Openssl("x509 -in ca.pem -noout -ext basicConstraints,keyUsage,extendedKeyUsage,subjectAltName,"
                    "crlDistributionPoints,authorityInfoAccess,certificatePolicies,subjectKeyIdentifier,"
                    "authorityKeyIdentifier",
                    &exts),
            0);
  ASSERT_EQ(Openssl("x509 -in ca.pem -noout -text", &text), 0);
  ASSERT_EQ(Openssl("x509 -in ca.pem -noout -modulus", &modulus), 0);
  const std::string c = "d['certificates'][0]";
  std::string not_before = Field(fields, "notBefore"), not_after = Field(fields, "notAfter");
  // "2030-01-02 03:04:05Z" becomes "2030-01-02T03:04:05Z".
  std::replace(not_before.begin(), not_before.end(), ' ', 'T');
  std::replace(not_after.begin(), not_after.end(), ' ', 'T');
  // The signature octets are the last thing in the -text output, so everything after this heading
  // of 16 characters can go through PlainHex.
  const std::size_t sig = text.find("Signature Value:");
  ASSERT_NE(sig, std::string::npos);
  JsonChecks checks(json);
  // The validity must span 30 * 86400 = 2592000 seconds, as set by -days 30. Zeros are stripped
  // from the front of the modulus because a DER integer with its top bit set begins with a zero
  // octet, which openssl does not print. The exponent 010001 is 65537 in hex.
  checks.Expect("len(d['certificates'])", "1")
      .Expect(c + "['version']", "3")
      .Expect(c + "['serial']", Lower(Field(fields, "serial")))
      .Expect(c + "['subject']", LibraryName(Field(fields, "subject")))
      .Expect(c + "['issuer']", LibraryName(Field(fields, "issuer")))
      .Expect(c + "['validity']['not_before']['utc']", not_before)
      .Expect(c + "['validity']['not_after']['utc']", not_after)
      .Expect(c + "['validity']['not_after']['seconds'] - " + c + "['validity']['not_before']['seconds']",
              std::to_string(30 * 86400))
      .Expect(c + "['signature_algorithm']['name']", "sha256WithRSAEncryption")
      .Expect(c + "['signature_algorithm']['oid']", "1.2.840.113549.1.1.11")
      .Expect(c + "['public_key']['bits']", "2048")
      .Expect(c + "['public_key']['modulus'].lstrip('0')", Lower(Field(modulus, "Modulus")))
      .Expect(c + "['public_key']['exponent']", "010001")
      .Expect(c + "['signature']", PlainHex(text.substr(sig + 16)));

  // Every extension: the critical flag, and its content as openssl prints it.
  struct Case {
    const char *oid, *header;
  } cases[] = {
      {"2.5.29.19", "X509v3 Basic Constraints"},     {"2.5.29.15", "X509v3 Key Usage"},
      {"2.5.29.37", "X509v3 Extended Key Usage"},    {"2.5.29.17", "X509v3 Subject Alternative Name"},
      {"2.5.29.31", "X509v3 CRL Distribution Points"}, {"1.3.6.1.5.5.7.1.1", "Authority Information Access"},
      {"2.5.29.32", "X509v3 Certificate Policies"},  {"2.5.29.14", "X509v3 Subject Key Identifier"},
      {"2.5.29.35", "X509v3 Authority Key Identifier"},
  };
  // The exact count also catches an extension that openssl adds or drops on its own, which the
  // per-extension checks would not notice.
  checks.Expect("len(" + c + "['extensions'])", std::to_string(std::size(cases)));
  for (const Case &k : cases) {
    const OpensslExtension theirs = ExtensionOf(exts, k.header);
    // An extension that was not found would otherwise read as not critical with an empty value,
    // and the comparison would mean nothing.
    ASSERT_TRUE(theirs.found) << k.header << "\n" << exts;
    checks.Expect(Ext(k.oid) + "['critical']", theirs.critical ? "True" : "False");
    checks.Expect(Ext(k.oid) + "['state']", "decoded");
  }
  // Rebuilds openssl's line from the decoded fields: True in upper case and 2 give "CA:TRUE,
  // pathlen:2".
  checks.Expect("'CA:' + str(" + Ext("2.5.29.19") + "['ca']).upper() + ', pathlen:' + str(" + Ext("2.5.29.19") +
                    "['path_length'])",
                ExtensionOf(exts, "X509v3 Basic Constraints").value);
  checks.Expect("', '.join(" + Ext("2.5.29.15") + "['key_usage'])", ExtensionOf(exts, "X509v3 Key Usage").value);
  checks.Expect("', '.join(p['name'] for p in " + Ext("2.5.29.37") + "['purposes'])",
                ExtensionOf(exts, "X509v3 Extended Key Usage").value);
  const std::string prefixes = "{'dns': 'DNS:', 'ip': 'IP Address:', 'email': 'email:', 'uri': 'URI:'}";
  // The document groups names by type while openssl prints them in certificate order, so both
  // sides are labelled alike and sorted before they are compared.
  checks.Expect("''.join(x + '|' for x in sorted(" + prefixes + "[t] + v for t, vs in " + Ext("2.5.29.17") +
                    "['names'].items() for v in vs))",
                Sorted(Split(ExtensionOf(exts, "X509v3 Subject Alternative Name").value, ", ")));
  // Within one type the order of the certificate must be kept; sorting would put alt before www,
  // so the check above cannot show this.
  checks.Expect(Ext("2.5.29.17") + "['names']['dns']", "['www.krynt.test', 'alt.krynt.test']");
  // Every name of both distribution points (the second of the first one
  // read by the tool itself), the reasons and the CRL issuer.
  const std::string points = ExtensionOf(exts, "X509v3 CRL Distribution Points").value;
  std::vector<std::string> uris;
  // `at` stands on the "U" of "URI:", and the name starts 4 characters later and ends at the next
  // blank or newline. The step of 4 moves past the label so that the same match is not found
  // again.
  for (std::size_t at = 0; (at = points.find("URI:", at)) != std::string::npos; at += 4)
    uris.push_back(points.substr(at + 4, points.find_first_of(" \n", at) - at - 4));
  // Two names come from dp1 and one from dp2. The check also protects the uris[0] to uris[2] used
  // below.
  ASSERT_EQ(uris.size(), 3u) << points;
  // "Reasons:\n" has 9 characters, so the line with the reasons starts at reasons + 9 and runs to
  // the next newline.
  const std::size_t reasons = points.find("Reasons:\n");
  ASSERT_NE(reasons, std::string::npos) << points;
  const std::string dp2 = Ext("2.5.29.31") + "['distribution_points'][1]";
  // Confirms that openssl sees the CRL issuer in the certificate before the tool is asked for the
  // same name in its own spelling.
  EXPECT_NE(points.find("DirName:O = Krynt, CN = CRL Signer"), std::string::npos) << points;
  // The double loop flattens the names of both points in order, so a name lost from either one, or
  // a changed order, shows up.
  checks.Expect("'|'.join(u for p in " + Ext("2.5.29.31") + "['distribution_points'] for u in p['full_name']['uri'])",
                uris[0] + "|" + uris[1] + "|" + uris[2])
      .Expect("', '.join(" + dp2 + "['reasons'])", Trim(points.substr(reasons + 9, points.find('\n', reasons + 9) - reasons - 9)))
      .Expect(dp2 + "['crl_issuer']['directory'][0]", "O=Krynt.CN=CRL Signer");
  // ExtensionOf joins value lines with a newline, so the access entries are put together the same
  // way.
  checks.Expect("'\\n'.join(a['method'] + ' - URI:' + a['location'] for a in " + Ext("1.3.6.1.5.5.7.1.1") +
                    "['access'])",
                ExtensionOf(exts, "Authority Information Access").value);
  // openssl prints the any-policy identifier by name and the other policy as digits, so only the
  // former is translated.
  checks.Expect("'\\n'.join('Policy: ' + ('X509v3 Any Policy' if p['oid'] == '2.5.29.32.0' else p['oid'])"
                " for p in " + Ext("2.5.29.32") + "['policies'])",
                ExtensionOf(exts, "X509v3 Certificate Policies").value);
  checks.Expect(Ext("2.5.29.14") + "['key_id']", PlainHex(ExtensionOf(exts, "X509v3 Subject Key Identifier").value));
  std::string aki = ExtensionOf(exts, "X509v3 Authority Key Identifier").value;
  // The prefix is removed only if openssl printed it; PlainHex would turn its letters e and d into
  // extra digits.
  if (aki.rfind("keyid:", 0) == 0) aki = aki.substr(6);
  checks.Expect(Ext("2.5.29.35") + "['key_id']", PlainHex(aki));
  checks.Verify();

  // The readable form of the same file says the same.
  std::string readable;
  ASSERT_EQ(RunTool(dir_.path(), "x509 ca.pem", &readable), 0);
  // The serial number set at creation, in pairs of digits separated by colons.
  EXPECT_NE(readable.find("Serial Number: 12:34:ab:cd:56:78\n"), std::string::npos) << readable;
  EXPECT_NE(readable.find("URI:ldap://ldap.krynt.test/cn=root\n"), std::string::npos) << readable;
}

// One bad member must not hide the others: the tool reports it on stderr and through exit status
// 1, and the JSON still holds an entry for each of the three.
TEST_F(X509Json, BundleWithAnEcKeyAndABrokenMember) {
  ASSERT_EQ(Openssl("req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.pem -days 5 -subj '/CN=RSA One'"), 0);
  ASSERT_EQ(Openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -out ec.pem"
                    " -days 5 -subj '/CN=EC Two'"),
            0);
  std::string spki;
  // Without -v, od would replace repeated lines with a "*" and octets would be missing. An
  // uncompressed P-256 point is 1 + 32 + 32 = 65 octets, the 130 hex digits expected below.
  ASSERT_EQ(Openssl("x509 -in ec.pem -noout -pubkey | openssl pkey -pubin -outform DER | od -An -tx1 -v", &spki), 0);
  const std::string broken = "-----BEGIN CERTIFICATE-----\nMAMCAQE=\n-----END CERTIFICATE-----\n";
  ASSERT_EQ(krynt::test::Run("cd '" + dir_.path() + "' && cat rsa.pem ec.pem > bundle.pem"), 0);
  // Append mode keeps the two certificates already in the file. The stream is a temporary, so it
  // is flushed and closed at the end of this statement, before the tool reads the bundle.
  std::ofstream(dir_.File("bundle.pem"), std::ios::app) << broken;
  std::string json, err;
  EXPECT_EQ(RunTool(dir_.path(), "x509 --json bundle.pem", &json, &err), 1);
  EXPECT_NE(err.find("(certificate 3)"), std::string::npos) << err;
  EXPECT_NE(err.find("KRYN_E_DECODE"), std::string::npos) << err;
  // The key octets are the end of the SubjectPublicKeyInfo openssl writes.
  JsonChecks(json)
      .Expect("len(d['certificates'])", "3")
      .Expect("d['certificates'][0]['subject']", "CN=RSA One")
      .Expect("d['certificates'][1]['public_key']['algorithm']['name']", "id-ecPublicKey")
      .Expect("len(d['certificates'][1]['public_key']['key'])", std::to_string(2 * 65))  // an uncompressed P-256 point
      .Expect("'" + PlainHex(spki) + "'.endswith(d['certificates'][1]['public_key']['key'])", "True")
      .Expect("d['certificates'][2]['error']['name']", "KRYN_E_DECODE")
      .Verify();

  // The readable form prints the two, and the same failure.
  std::string text;
  EXPECT_EQ(RunTool(dir_.path(), "x509 bundle.pem", &text, &err), 1);
  EXPECT_NE(text.find("Subject: CN=EC Two\n"), std::string::npos) << text;
  EXPECT_NE(err.find("KRYN_E_DECODE"), std::string::npos) << err;
  // A missing file: the error document, with the file error's name.
  EXPECT_EQ(RunTool(dir_.path(), "x509 --json missing.pem", &json, &err), 1);
  // Even when no certificate could be read, stdout must hold a JSON document that a caller can
  // parse.
  EXPECT_EQ(JsonEval(json, "d['error']['name']"), "KRYN_E_FILE_OPEN") << json;
}

// Seconds since 1970 of openssl's "notAfter=Feb  7 06:28:16 2106 GMT".
int64_t OpensslSeconds(const std::string &date) {
  // timegm takes the fields as UTC, where mktime would apply the local time zone. The date in the
  // example above gives 4294967296. Text in another form gives -1, which does not match the
  // expected times.
  struct tm t{};
  if (strptime(date.c_str(), "%b %d %H:%M:%S %Y GMT", &t) == nullptr) return -1;
  return static_cast<int64_t>(timegm(&t));
}

// Each file is checked twice: against the fixed value in its row, which covers what makes the file
// special, and against openssl for the serial number and the end of validity. The time of
// 4294967296 seconds is 2 to the power 32, one more than an unsigned 32-bit counter can hold.
TEST_F(X509Json, DataCertificatesAgreeWithOpenssl) {
  // Unique identifiers, a time past 2038, a vendor extension, a refused value.
  struct Case {
    const char *file;
    const char *expr;  // a Python expression over the document and its value
    const char *value;
  } cases[] = {
      {"certs/vectors/pkits/UIDCACert.crt", "d['certificates'][0]['subject_unique_id'][2:] != ''", "True"},
      {"certs/generated/generalized_times.der", "d['certificates'][0]['validity']['not_after']['seconds']",
       "4294967296"},
      {"certs/generated/vendor_critical.der",
       "[e['security_attributes']['key_quality']['compusec_rating'] for e in d['certificates'][0]['extensions']"
       " if e['name'] == 'Security Attributes'][0]",
       "300"},
      {"certs/vectors/boringssl/parse_certificate_unittest__authority_key_identifier_not_sequence_0.der",
       "[e['state'] for e in d['certificates'][0]['extensions'] if e['oid'] == '2.5.29.35'][0]", "malformed"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.file);
    const std::string file = DataPath(k.file);
    const std::string json = Decode(file);
    std::string fields;
    ASSERT_EQ(Openssl("x509 -inform DER -in '" + file + "' -noout -serial -enddate -text", &fields), 0);
    std::string serial = Lower(Field(fields, "serial"));
    // Leading zeros are dropped on both sides, as the two programs may pad differently. For a
    // serial of zeros only, the search gives npos, the erase clears the string, and Python's
    // lstrip leaves an empty text as well.
    serial.erase(0, serial.find_first_not_of('0'));
    JsonChecks checks(json);
    checks.Expect(k.expr, k.value)
        .Expect("d['certificates'][0]['serial'].lstrip('0')", serial)
        .Expect("d['certificates'][0]['validity']['not_after']['seconds']",
                std::to_string(OpensslSeconds(Field(fields, "notAfter"))));
    // Applies only to files that carry the identifier. The label has 18 characters, and the bits
    // end where the X509v3 extensions begin; later text would add stray hex letters.
    const std::size_t uid = fields.find("Subject Unique ID:");
    if (uid != std::string::npos) {
      // openssl prints the bits; the tool the contents with the unused-bits octet in front.
      const std::string bits = fields.substr(uid + 18, fields.find("X509v3", uid) - uid - 18);
      checks.Expect("d['certificates'][0]['subject_unique_id'][2:]", PlainHex(bits));
    }
    checks.Verify();
  }
}

// A certificate with thousands of extensions the library decodes: each one
// is reached by its position in one step, so the tool decodes every one of
// them (it used to leave most of them as octets, out of a walk budget).
TEST_F(X509Json, ThousandsOfDecodedExtensionsAreAllDecoded) {
  // Takes an existing certificate apart, replaces its extension list and encodes it again. The
  // signature is carried over unchanged and does not cover the new contents, which does not matter
  // for decoding.
  const Bytes original = ReadFile(DataPath("certs/generated/all_extensions.der"));
  std::vector<Bytes> parts = Children(original);
  // A certificate is a sequence of three: the part to be signed, the signature algorithm and the
  // signature.
  ASSERT_EQ(parts.size(), 3u);
  std::vector<Bytes> tbs = Children(parts[0]);
  // 0xA3 is the context tag [3] of the extensions, the last field of the signed part. Replacing
  // tbs.back() is right only if this holds.
  ASSERT_EQ(tbs.back()[0], 0xA3);
  constexpr int kCount = 4000;
  const Bytes usage = Seq({Tlv(0x06, Hex("551d0f")), Tlv(0x04, Tlv(0x03, Hex("0780")))});
  Bytes list;
  for (int i = 0; i < kCount; ++i) list.insert(list.end(), usage.begin(), usage.end());
  // The encoding goes from the inside out, because each outer length depends on the finished
  // contents: list, signed part, certificate.
  tbs.back() = Tlv(0xA3, Tlv(0x30, list));
  parts[0] = Join(0x30, tbs);
  const Bytes cert = Join(0x30, parts);
  std::ofstream(dir_.File("many.der"), std::ios::binary)
      .write(reinterpret_cast<const char *>(cert.data()), static_cast<std::streamsize>(cert.size()));
  // The first and last entries, 0 and 3999, are checked by position, and the sets over states and
  // values show that no entry in between differs.
  const std::string json = Decode("many.der");
  const std::string e = "d['certificates'][0]['extensions']";
  JsonChecks(json)
      .Expect("len(" + e + ")", std::to_string(kCount))
      .Expect(e + "[0]['key_usage']", "['Digital Signature']")
      .Expect("sorted(set(x['state'] for x in " + e + "))", "['decoded']")
      .Expect(e + "[" + std::to_string(kCount - 1) + "]['key_usage']", "['Digital Signature']")
      .Expect("set(x['value'] for x in " + e + ")", "{'03020780'}")
      .Verify();
  std::string text;
  ASSERT_EQ(RunTool(dir_.path(), "x509 many.der", &text), 0);
  // The readable form must not fall back to raw octets for any entry either.
  EXPECT_EQ(text.find("not decoded"), std::string::npos);
}

// The elements are compared one by one with openssl's reading of the separate files the list was
// put together from.
TEST_F(X509Json, CacheListNamesEachCertificate) {
  ASSERT_EQ(Openssl("req -x509 -newkey rsa:2048 -nodes -keyout a.key -out a.pem -days 5 -subj '/O=Krynt/CN=First'"
                    " -set_serial 0x0a0b0c"),
            0);
  ASSERT_EQ(Openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout b.key -out b.pem"
                    " -days 5 -subj '/CN=Second'"),
            0);
  // The order of the two files here fixes the indexes: a.pem is element 0 and b.pem element 1, as
  // in the files array below.
  ASSERT_EQ(krynt::test::Run("cd '" + dir_.path() + "' && cat a.pem b.pem > two.pem"), 0);
  std::string json, err;
  ASSERT_EQ(RunTool(dir_.path(), "cache-list --json two.pem", &json, &err), 0) << err;
  JsonChecks checks(json);
  checks.Expect("d['count']", "2");
  const char *files[] = {"a.pem", "b.pem"};
  for (int i = 0; i < 2; ++i) {
    // The trace covers only the openssl call in this pass, since the checks run after the loop. A
    // mismatch there is identified by the expression, which contains the element's index.
    SCOPED_TRACE(files[i]);
    std::string fields;
    ASSERT_EQ(Openssl(std::string("x509 -in ") + files[i] + " -noout -serial -subject -issuer -nameopt RFC2253",
                      &fields),
              0);
    // Each pass adds its checks to the same object, so both elements are evaluated in a single
    // Python run.
    const std::string el = "d['elements'][" + std::to_string(i) + "]";
    checks.Expect(el + "['index']", std::to_string(i))
        .Expect(el + "['kind']", "certificate")
        .Expect(el + "['serial']", Lower(Field(fields, "serial")))
        .Expect(el + "['subject']", LibraryName(Field(fields, "subject")))
        .Expect(el + "['issuer']", LibraryName(Field(fields, "issuer")));
  }
  checks.Verify();
  std::string text;
  ASSERT_EQ(RunTool(dir_.path(), "cache-list two.pem", &text), 0);
  EXPECT_NE(text.find("0: certificate, "), std::string::npos) << text;
  EXPECT_NE(text.find(", subject O=Krynt.CN=First\n"), std::string::npos) << text;
  EXPECT_NE(text.find("2 elements\n"), std::string::npos) << text;
  // A missing file gives status 1 and an error document, as with the x509 command.
  EXPECT_EQ(RunTool(dir_.path(), "cache-list --json missing.pem", &json, &err), 1);
  EXPECT_EQ(JsonEval(json, "d['error']['name']"), "KRYN_E_FILE_OPEN") << json;
}

}  // namespace
}  // namespace krynt::test
