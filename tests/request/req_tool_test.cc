// `krynt req FILE` against OpenSSL's reading of the same request: the
// printed modulus, exponent and signature are OpenSSL's octets, the subject
// is the decoder's text, and PEM and DER input print the same.
#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/decode/pkcs10_csr.h"
#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

std::string Tool() { return std::string(KRYNT_BINARY_DIR) + "/tools/krynt"; }

// Runs `krynt req FILE`; skips the test when the tool or its verb is not there.
int RunReq(const std::string &file, std::string *out) {
  return Run("'" + Tool() + "' req '" + DataPath("requests/" + file) + "' 2>&1", out);
}

bool ToolHasReq() {
  if (!std::ifstream(Tool()).good()) return false;
  std::string out;
  return Run("'" + Tool() + "' req --help", &out) == 0 && out.find("usage: krynt req") != std::string::npos;
}

// The hex digits of the indented lines that follow the line starting with
// `label`, upper case, without separators.
std::string HexBlock(const std::string &text, const std::string &label) {
  std::istringstream in(text);
  std::string line, hex;
  bool inside = false;
  while (std::getline(in, line)) {
    if (inside) {
      if (line.rfind("    ", 0) != 0) break;
      for (char c : line)
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::toupper(c));
    } else if (line.rfind(label, 0) == 0) {
      inside = true;
    }
  }
  return hex;
}

std::string Field(const std::string &text, const std::string &label) {
  const std::size_t at = text.find("\n" + label);
  if (at == std::string::npos) return "";
  std::size_t begin = at + 1 + label.size();
  while (begin < text.size() && text[begin] == ' ') ++begin;
  return text.substr(begin, text.find('\n', begin) - begin);
}

TEST(KryntReqTool, PrintsEveryField) {
  if (!ToolHasReq()) GTEST_SKIP() << "krynt req is not built";
  const Bytes der = ReadFile(DataPath("requests/rsa2048_attrs.der"));
  const unsigned char *p = der.data();
  std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> req(d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size())),
                                                          X509_REQ_free);
  ASSERT_NE(req, nullptr);
  PKCS10CSR csr;
  ASSERT_EQ(csr.DecodeCSR(der.data(), der.size()), 0);

  std::string out;
  ASSERT_EQ(RunReq("rsa2048_attrs.der", &out), 0) << out;
  EXPECT_EQ(Field(out, "version:"), "0 (v1)");
  EXPECT_EQ(Field(out, "subject:"), Utf8(csr.GetSubjectName()));
  EXPECT_EQ(Field(out, "key algorithm:"), "rsaEncryption {1 2 840 113549 1 1 1} (type 1)");
  EXPECT_EQ(Field(out, "key size:"), "2048 bits");
  EXPECT_EQ(Field(out, "exponent:"), "65537 (0x10001)");
  EXPECT_EQ(Field(out, "attributes:"), "3");
  EXPECT_NE(out.find("{1 2 840 113549 1 9 7} challengePassword, 1 value\n"), std::string::npos);
  EXPECT_NE(out.find("{1 2 840 113549 1 9 2} unstructuredName, 1 value\n"), std::string::npos);
  EXPECT_NE(out.find("{1 2 840 113549 1 9 14} extensionRequest, 1 value\n"), std::string::npos);
  EXPECT_EQ(Field(out, "signature algorithm:"), "sha256WithRSAEncryption {1 2 840 113549 1 1 11} (type 8)");

  std::string modulus;
  const std::string file = DataPath("requests/rsa2048_attrs.der");
  ASSERT_EQ(krynt::test::Run("openssl req -inform DER -noout -modulus -in '" + file + "'", &modulus), 0);
  ASSERT_EQ(modulus.rfind("Modulus=", 0), 0u);
  modulus = modulus.substr(8, modulus.find('\n') - 8);
  EXPECT_EQ(HexBlock(out, "modulus:"), "00" + modulus);  // the INTEGER's leading zero octet

  const ASN1_BIT_STRING *sig = nullptr;
  X509_REQ_get0_signature(req.get(), &sig, nullptr);
  std::string sig_hex = ToHex(ASN1_STRING_get0_data(sig), static_cast<std::size_t>(ASN1_STRING_length(sig)));
  sig_hex.erase(std::remove(sig_hex.begin(), sig_hex.end(), ' '), sig_hex.end());
  EXPECT_EQ(HexBlock(out, "signature:"), sig_hex);
}

TEST(KryntReqTool, PemAndDerAlikeAndRefusals) {
  if (!ToolHasReq()) GTEST_SKIP() << "krynt req is not built";
  std::string der_out, pem_out, ec_out, usage;
  ASSERT_EQ(RunReq("rsa2048_sha256.der", &der_out), 0);
  ASSERT_EQ(RunReq("rsa2048_sha256.pem", &pem_out), 0);
  EXPECT_EQ(der_out, pem_out);
  EXPECT_EQ(Field(der_out, "attributes:"), "0");  // present and empty

  // Refused: the code, and what was read before the decoder stopped.
  std::string refused_out;
  EXPECT_EQ(RunReq("rsa2048_sha224.der", &refused_out), 1);
  EXPECT_NE(refused_out.find("-1217 KRYN_E_UNSUPPORTED_ALGORITHM"), std::string::npos) << refused_out;
  EXPECT_NE(refused_out.find("signature algorithm: {1 2 840 113549 1 1 14}"), std::string::npos) << refused_out;
  // An EC request is read, and its signature verifies under its own key.
  EXPECT_EQ(RunReq("ec_p256_sha256.der", &ec_out), 0) << ec_out;
  EXPECT_NE(ec_out.find("signature verifies:  yes"), std::string::npos) << ec_out;
  EXPECT_EQ(krynt::test::Run("'" + Tool() + "' req 2>&1", &usage), 2);
}

// The text after "label" on the line that holds it in `openssl req -text`
// output, blanks trimmed; the next line's with `next_line`.
std::string OpensslField(const std::string &text, const std::string &label, bool next_line = false) {
  std::size_t at = text.find(label);
  if (at == std::string::npos) return "<absent>";
  at += label.size();
  if (next_line) at = text.find('\n', at) + 1;
  std::size_t end = text.find('\n', at);
  std::string v = text.substr(at, end - at);
  v.erase(0, v.find_first_not_of(' '));
  v.erase(v.find_last_not_of(" \r") + 1);
  return v;
}

// Expressions over one --json document, evaluated in one run, a line each.
std::vector<std::string> JsonEvalAll(const std::string &json, const std::vector<std::string> &exprs) {
  std::string list;
  for (const std::string &e : exprs) list += (list.empty() ? "" : ", ") + e;
  const std::string joined = JsonEval(json, "'\\n'.join(str(v) for v in [" + list + "])");
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t end; (end = joined.find('\n', at)) != std::string::npos; at = end + 1)
    out.push_back(joined.substr(at, end - at));
  out.push_back(joined.substr(at));
  return out;
}

// Requests the openssl CLI makes, with attributes and requested extensions:
// the --json form says what `openssl req -text` says of each, and its
// signature verdict is openssl's, on the request and on one whose signature
// has a bit changed.
TEST(KryntReqTool, JsonAgreesWithOpenssl) {
  if (!ToolHasReq()) GTEST_SKIP() << "krynt req is not built";
  TempDir dir;
  const struct {
    const char *what;
    int bits;
    const char *digest;
    const char *subject;  // the config's [dn] lines
    std::vector<std::string> extensions;  // -addext values
    // openssl's heading of each extension, our name, and whether critical
    std::vector<std::vector<std::string>> expected;
  } cases[] = {
      {"server request",
       2048,
       "sha256",
       "CN = req test\nO = Example\nC = US\n",
       {"subjectAltName=DNS:a.example,IP:127.0.0.1,IP:2001:db8::1,email:x@example.com,URI:http://a.example/p",
        "keyUsage=critical,digitalSignature,keyEncipherment", "basicConstraints=CA:FALSE",
        "extendedKeyUsage=serverAuth,clientAuth,1.2.3.4"},
       {{"X509v3 Subject Alternative Name", "subjectAltName", "False"},
        {"X509v3 Key Usage", "keyUsage", "True"},
        {"X509v3 Basic Constraints", "basicConstraints", "False"},
        {"X509v3 Extended Key Usage", "extKeyUsage", "False"}}},
      {"CA request",
       1024,
       "sha384",
       "C = DE\nO = Example CA\nCN = sub ca\n",
       {"basicConstraints=critical,CA:TRUE,pathlen:1", "keyUsage=keyCertSign,cRLSign",
        "subjectKeyIdentifier=hash"},
       {{"X509v3 Basic Constraints", "basicConstraints", "True"},
        {"X509v3 Key Usage", "keyUsage", "False"},
        {"X509v3 Subject Key Identifier", "subjectKeyIdentifier", "False"}}},
  };
  const std::string password = "s3cret pass";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir.File("req.cnf")) << "[req]\ndistinguished_name = dn\nattributes = attrs\nprompt = no\n[dn]\n"
                                       << c.subject << "[attrs]\nchallengePassword = " << password
                                       << "\nunstructuredName = an unstructured name\n";
    const std::string req = dir.File("r.pem");
    std::string command = "openssl req -new -newkey rsa:" + std::to_string(c.bits) + " -nodes -keyout '" +
                          dir.File("k.pem") + "' -out '" + req + "' -config '" + dir.File("req.cnf") + "' -" +
                          c.digest;
    for (const std::string &x : c.extensions) command += " -addext '" + x + "'";
    ASSERT_EQ(krynt::test::Run(command + " 2>/dev/null"), 0);
    std::string theirs, ours, modulus, verdict;
    ASSERT_EQ(krynt::test::Run("openssl req -noout -text -in '" + req + "'", &theirs), 0);
    ASSERT_EQ(krynt::test::Run("openssl req -noout -modulus -in '" + req + "'", &modulus), 0);
    krynt::test::Run("openssl req -noout -verify -in '" + req + "' 2>&1", &verdict);
    EXPECT_NE(verdict.find("verify OK"), std::string::npos) << verdict;
    ASSERT_EQ(RunTool(dir.path(), "req --json '" + req + "'", &ours), 0) << ours;
    EXPECT_EQ(ours.find(password), std::string::npos);  // never echoed

    // "CN = req test, O = Example" is the library's "CN=req test.O=Example".
    std::string subject = OpensslField(theirs, "Subject:");
    for (std::size_t at; (at = subject.find(" = ")) != std::string::npos;) subject.replace(at, 3, "=");
    for (std::size_t at; (at = subject.find(", ")) != std::string::npos;) subject.replace(at, 2, ".");
    ASSERT_EQ(OpensslField(theirs, "challengePassword"), ":" + password);
    std::vector<std::pair<std::string, std::string>> checks = {
        {"d['subject']", subject},
        {"d['version'] + 1", OpensslField(theirs, "Version:").substr(0, 1)},
        {"'(%d bit)' % d['public_key']['bits']", OpensslField(theirs, "Public-Key:")},
        {"d['public_key']['modulus'].upper().lstrip('0')", modulus.substr(8, modulus.find('\n') - 8)},
        {"'%d (0x%x)' % (d['public_key']['exponent'], d['public_key']['exponent'])",
         OpensslField(theirs, "Exponent:")},
        {"d['signature_algorithm']['name']", OpensslField(theirs, "Signature Algorithm:")},
        {"d['signature_valid']", "True"},
        // The attributes: the challenge password's length only, the other's text.
        {"[(a['name'], len(a['values'])) for a in d['attributes']]",
         "[('challengePassword', 1), ('unstructuredName', 1), ('extensionRequest', 1)]"},
        {"[(v['length'], v.get('redacted'), 'der' in v, 'text' in v) for v in d['attributes'][0]['values']]",
         "[(" + std::to_string(password.size()) + ", True, False, False)]"},
        {"':' + d['attributes'][1]['values'][0]['text']", OpensslField(theirs, "unstructuredName")},
        {"len(d['extensions'])", std::to_string(c.expected.size())},
    };
    // Each requested extension, in order, as openssl writes it.
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const auto &x = c.expected[i];
      const std::string e = "d['extensions'][" + std::to_string(i) + "]";
      checks.push_back({e + "['name']", x[1]});
      checks.push_back({"'critical' if " + e + "['critical'] else ''", OpensslField(theirs, x[0] + ":")});
      checks.push_back({e + "['text']", OpensslField(theirs, x[0] + ":", true)});
    }
    std::vector<std::string> exprs;
    for (const auto &check : checks) exprs.push_back(check.first);
    const std::vector<std::string> got = JsonEvalAll(ours, exprs);
    ASSERT_EQ(got.size(), checks.size()) << ours;
    for (std::size_t i = 0; i < checks.size(); ++i) EXPECT_EQ(got[i], checks[i].second) << checks[i].first;

    // A bit of the signature changed: both say it fails.
    ASSERT_EQ(krynt::test::Run("openssl req -in '" + req + "' -outform DER -out '" + dir.File("r.der") + "'"), 0);
    Bytes der = ReadFile(dir.File("r.der"));
    der[der.size() - 7] ^= 0x10;
    std::ofstream(dir.File("bad.der"), std::ios::binary)
        .write(reinterpret_cast<const char *>(der.data()), static_cast<std::streamsize>(der.size()));
    ASSERT_EQ(RunTool(dir.path(), "req --json '" + dir.File("bad.der") + "'", &ours), 0) << ours;
    EXPECT_EQ(JsonEval(ours, "d['signature_valid']"), "False");
    ASSERT_EQ(RunTool(dir.path(), "req '" + dir.File("bad.der") + "'", &ours), 0);
    EXPECT_EQ(Field(ours, "signature verifies:").substr(0, 3), "no ");
    ASSERT_EQ(RunTool(dir.path(), "req '" + req + "'", &ours), 0);
    EXPECT_EQ(Field(ours, "signature verifies:"), "yes, under the request's key");
    krynt::test::Run("openssl req -noout -verify -inform DER -in '" + dir.File("bad.der") + "' 2>&1", &verdict);
    EXPECT_NE(verdict.find("verify failure"), std::string::npos) << verdict;
  }
}

// --json on a request the decoder refuses, and on a file that is no request:
// the error object on stdout, the readable message on stderr, exit 1.
TEST(KryntReqTool, JsonErrors) {
  if (!ToolHasReq()) GTEST_SKIP() << "krynt req is not built";
  TempDir dir;
  const struct {
    const char *what;
    std::string path;
    const char *name;
    const char *message;
  } cases[] = {
      {"a signature algorithm outside the table", DataPath("requests/rsa2048_sha224.der"),
       "KRYN_E_UNSUPPORTED_ALGORITHM",
       "-1217 KRYN_E_UNSUPPORTED_ALGORITHM"},
      {"a CRL", DataPath("crls/full.pem"), "KRYN_E_BAD_FORMAT", "no CERTIFICATE REQUEST or NEW CERTIFICATE REQUEST"},
      {"no file", dir.File("absent.der"), "KRYN_E_FILE_OPEN", "cannot open"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string out, err;
    EXPECT_EQ(RunTool(dir.path(), "req --json '" + c.path + "'", &out, &err), 1);
    EXPECT_EQ(JsonEval(out, "d['error']['name']"), c.name) << out;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

}  // namespace
// A requested extension reads as the same extension of a certificate: the
// alternative names of a request (one holding a 0 octet, one starting with
// "#") are written by `krynt req --json` as `krynt x509 --json` writes them
// in the certificate openssl issues from it with its extensions copied.
TEST(KryntReqTool, NamesReadAsInTheCertificateVerb) {
  if (!ToolHasReq()) GTEST_SKIP() << "krynt req is not built";
  TempDir dir;
  std::ofstream(dir.File("make.py"))
      << "from cryptography import x509\n"
         "from cryptography.x509.oid import NameOID\n"
         "from cryptography.hazmat.primitives import hashes, serialization\n"
         "from cryptography.hazmat.primitives.asymmetric import rsa\n"
         "k = rsa.generate_private_key(public_exponent=65537, key_size=1024)\n"
         "open('k.pem', 'wb').write(k.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, "
         "serialization.NoEncryption()))\n"
         "b = x509.CertificateSigningRequestBuilder().subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "
         "'r')]))\n"
         "b = b.add_extension(x509.SubjectAlternativeName([x509.UniformResourceIdentifier('http://a/\\x00b'), "
         "x509.DNSName('#x.example'), x509.DNSName('a.example')]), critical=False)\n"
         "open('r.der', 'wb').write(b.sign(k, hashes.SHA256()).public_bytes(serialization.Encoding.DER))\n";
  std::string out;
  ASSERT_EQ(krynt::test::Run("cd '" + dir.path() + "' && python3 make.py 2>&1", &out), 0) << out;
  ASSERT_EQ(krynt::test::Run("cd '" + dir.path() +
                                 "' && openssl x509 -req -inform DER -in r.der -key k.pem -copy_extensions copy -days 2 "
                                 "-out c.pem 2>&1",
                             &out),
            0)
      << out;
  std::string req, cert;
  ASSERT_EQ(RunTool(dir.path(), "req --json r.der", &req), 0) << req;
  ASSERT_EQ(RunTool(dir.path(), "x509 --json c.pem", &cert), 0) << cert;
  const std::string theirs = JsonEval(
      cert, "', '.join(('URI:' if k == 'uri' else 'DNS:') + v for e in d['certificates'][0]['extensions'] "
            "if e['oid'] == '2.5.29.17' for k in ('uri', 'dns') for v in e['names'].get(k, []))");
  EXPECT_EQ(theirs, "URI:#860B687474703A2F2F612F0062, DNS:\\#x.example, DNS:a.example") << cert;
  EXPECT_EQ(JsonEval(req, "[e['text'] for e in d['extensions'] if e['oid'] == '2.5.29.17'][0]"), theirs) << req;
}

}  // namespace krynt::test
