// The tool's PEM input: the right label per verb, other blocks and text
// skipped, every block of a bundle read, and a corrupt body refused rather
// than read as other bytes. The inputs are the openssl CLI's files of
// tests/data and variants of them written by each test.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "certlist/listed_subjects.h"
#include "core/decode/cx509.h"
#include "core/text/unicode.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// A scratch folder for the variants, removed at the end.
class PemInput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(scratch_.path().empty()); }

  std::string Write(const std::string &name, const std::string &text) {
    const std::string path = scratch_.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Runs the tool; stdout in `out`, stderr in `err`.
  int Tool(const std::string &args, std::string *out = nullptr, std::string *err = nullptr) {
    const std::string err_file = scratch_.File("stderr");
    const std::string tool = std::string(KRYNT_BINARY_DIR) + "/tools/krynt";
    const int rc = krynt::test::Run(tool + " " + args + " 2>'" + err_file + "'", out);
    if (err != nullptr) {
      const Bytes e = ReadFile(err_file);
      err->assign(e.begin(), e.end());
    }
    return rc;
  }

  TempDir scratch_;
};

std::string Text(const std::string &data_path) {
  const Bytes b = ReadFile(DataPath(data_path));
  return std::string(b.begin(), b.end());
}

std::size_t Count(const std::string &s, const std::string &what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST_F(PemInput, BundlesAreReadBlockByBlock) {
  for (const char *file : {"tools/bundle.pem", "tools/bundle_crlf.pem"}) {
    SCOPED_TRACE(file);
    const std::string path = "'" + DataPath(file) + "'";
    std::string out, err;
    // list: the three certificates, the CRL and the key skipped.
    ASSERT_EQ(Tool("list " + path, &out, &err), 0) << err;
    EXPECT_EQ(Subjects(out), (std::vector<std::string>{kEE, kCA, kRoot}));
    // x509: each certificate in the file's order, as the DER files print.
    ASSERT_EQ(Tool("x509 " + path, &out, &err), 0) << err;
    EXPECT_EQ(Count(out, "Certificate:\n"), 3u);
    std::string expected;
    for (const char *der : {"certlist/ee.der", "certlist/ca.der", "certlist/root.der"}) {
      std::string one;
      ASSERT_EQ(Tool("x509 '" + DataPath(der) + "'", &one), 0);
      expected += one;
    }
    EXPECT_EQ(out, expected);
    // crl: the one X509 CRL block, as its own PEM file prints.
    std::string crl;
    ASSERT_EQ(Tool("crl '" + DataPath("crls/full.pem") + "'", &crl), 0);
    ASSERT_EQ(Tool("crl " + path, &out, &err), 0) << err;
    EXPECT_EQ(out, crl);
  }
  // A bundle of many certificates: every one printed, as OpenSSL reads them.
  std::string out, theirs;
  const std::string sample = "'" + DataPath("certs/ca_bundle_sample.pem") + "'";
  ASSERT_EQ(Tool("x509 " + sample, &out), 0);
  EXPECT_EQ(Count(out, "Certificate:\n"), 20u);
  ASSERT_EQ(krynt::test::Run("openssl storeutl -noout -text -certs " + sample + " 2>/dev/null", &theirs), 0);
  EXPECT_EQ(Count(theirs, "Certificate:\n"), 20u);
  // The chain's blocks from several files and a PKCS7 block.
  ASSERT_EQ(Tool("list '" + DataPath("certlist/chain.p7b.pem") + "'", &out), 0);
  EXPECT_EQ(Subjects(out), (std::vector<std::string>{kEE, kCA, kRoot}));
}

TEST_F(PemInput, LabelsAndBlockStructure) {
  const std::string ee = Text("certlist/ee.pem");
  const std::string crl = Text("crls/full.pem");
  const std::size_t body = ee.find('\n') + 1;
  const std::size_t end = ee.find("-----END");
  struct Case {
    const char *what;
    const char *verb;
    std::string text;
    int rc;
    const char *message;  // on stderr, when it fails
  } cases[] = {
      {"a certificate for crl", "crl", ee, 1, "no X509 CRL block"},
      {"a CRL for x509", "x509", crl, 1, "no CERTIFICATE or X509 CERTIFICATE block"},
      {"a CRL for list", "list", crl, 1, "no CERTIFICATE or X509 CERTIFICATE or PKCS7 block"},
      {"two CRLs for crl", "crl", Text("tools/two_crls.pem"), 1, "holds 2 X509 CRL blocks"},
      {"the legacy certificate label", "x509",
       "-----BEGIN X509 CERTIFICATE-----\n" + ee.substr(body, end - body) + "-----END X509 CERTIFICATE-----\n", 0,
       nullptr},
      {"no END line", "x509", ee.substr(0, end), 1, "has no END line of its own"},
      {"END of another label", "x509", ee.substr(0, end) + "-----END X509 CRL-----\n", 1,
       "has no END line of its own"},
      {"a BEGIN inside a block", "x509", ee.substr(0, end) + crl + "-----END CERTIFICATE-----\n", 1,
       "has no END line of its own"},
      {"an unterminated block of another label", "x509", ee + "-----BEGIN PUBLIC KEY-----\nAAAA\n", 1,
       "PUBLIC KEY block at line"},
      {"an empty body", "x509", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n", 1, "is empty"},
      {"text only", "x509", "nothing here\n", 1, "neither DER nor PEM"},
      {"the body on one line", "x509",
       [&] {
         std::string t = ee;
         for (std::size_t at = t.find('\n', body); at < t.find("-----END") - 1; at = t.find('\n', at))
           t.erase(at, 1);
         return t;
       }(),
       0, nullptr},
      {"boundary lines with blanks around", "x509", "  " + ee.substr(0, body - 1) + " \n" + ee.substr(body), 0,
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("case.pem", c.text);
    std::string out, err;
    EXPECT_EQ(Tool(std::string(c.verb) + " '" + path + "'", &out, &err), c.rc) << err;
    if (c.message != nullptr) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}

// One corrupted symbol: the lenient reading skips a character outside the
// alphabet and takes a "=" anywhere as zero bits, so a changed symbol in
// the serial's group gives a certificate with another serial that decodes.
// The tool refuses every such body.
TEST_F(PemInput, CorruptBodiesAreRefused) {
  std::string pem;
  ASSERT_EQ(krynt::test::Run("openssl x509 -inform DER -in '" + DataPath("certs/generated/serial_big.der") + "'",
                             &pem),
            0);
  const std::size_t body = pem.find('\n') + 1;
  const std::size_t end = pem.find("-----END");
  ASSERT_EQ(Tool("x509 '" + Write("good.pem", pem) + "'"), 0);

  // Find a "=" in the first place of a group of the first line that the
  // lenient reading turns into another serial.
  CX509 good;
  const Bytes der = ReadFile(DataPath("certs/generated/serial_big.der"));
  ASSERT_EQ(good.Decode(der.data(), der.size()), 0);
  const Bytes serial(good.GetSerialNumber(), good.GetSerialNumber() + good.GetSerialNumberLen());
  std::string other_serial;
  for (std::size_t group = 0; group < 16 && other_serial.empty(); ++group) {
    std::string t = pem;
    t[body + 4 * group] = '=';
    std::vector<unsigned char> lenient(t.size());
    std::size_t n = 0;
    dec64(lenient.data(), lenient.size(), &n, t.substr(body, end - body).c_str());
    CX509 x;
    if (x.Decode(lenient.data(), n) != 0) continue;
    if (Bytes(x.GetSerialNumber(), x.GetSerialNumber() + x.GetSerialNumberLen()) == serial) continue;
    other_serial = t;
  }
  ASSERT_FALSE(other_serial.empty()) << "the lenient reading gave no other serial";

  auto with = [&](std::size_t at, const std::string &insert, std::size_t drop = 0) {
    std::string t = pem;
    t.replace(at, drop, insert);
    return t;
  };
  const struct {
    const char *what;
    std::string text;
  } cases[] = {
      {"= in place of a serial symbol", other_serial},
      {"a character outside the alphabet", with(body + 10, "*")},
      {"a dash", with(body + 70, "-")},
      {"a 0 byte", with(body + 5, std::string(1, '\0'))},
      {"a padded group inside the body", with(body + 64, "AA==")},
      {"one symbol missing", with(end - 2, "", 1)},
      {"a symbol after the padding", with(end - 1, "A")},
      {"a header line", with(body, "Proc-Type: 4,ENCRYPTED\n\n")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string out, err;
    EXPECT_EQ(Tool("x509 '" + Write("bad.pem", c.text) + "'", &out, &err), 1);
    EXPECT_NE(err.find("is not sound Base64"), std::string::npos) << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(Tool("list '" + Write("bad.pem", c.text) + "'", &out, &err), 1);
    EXPECT_NE(err.find("is not sound Base64"), std::string::npos) << err;
  }
  // A corrupt block that is not read does not matter.
  const std::string key_block = "-----BEGIN PUBLIC KEY-----\n*not base64*\n-----END PUBLIC KEY-----\n";
  EXPECT_EQ(Tool("x509 '" + Write("other.pem", key_block + pem) + "'"), 0);
}

// `x509` and `cache list` read PEM text through the one library reader: a
// block either verb refuses the other does not read as a certificate
// (before, `cache list` took a block ended by the END line of another label
// for a certificate that `x509` refused).
TEST_F(PemInput, X509AndCacheListReadBlocksAlike) {
  const std::string ee = Text("certlist/ee.pem");
  const std::string crl = Text("crls/full.pem");
  const std::size_t body = ee.find('\n') + 1;
  const std::size_t end = ee.find("-----END");
  const struct {
    const char *what;
    std::string text;
    bool read;  // as a certificate, by both verbs
  } cases[] = {
      {"a plain block", ee, true},
      {"CR line ends and blanks", "  " + ee.substr(0, body - 1) + " \r\n" + ee.substr(body), true},
      {"END of another label", ee.substr(0, end) + "-----END X509 CRL-----\n", false},
      {"a BEGIN inside a block", ee.substr(0, end) + crl + "-----END CERTIFICATE-----\n", false},
      {"a symbol outside the alphabet", ee.substr(0, body + 3) + "*" + ee.substr(body + 4), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = "'" + Write("alike.pem", c.text) + "'";
    std::string out, err;
    EXPECT_EQ(Tool("x509 " + path, &out, &err), c.read ? 0 : 1) << err;
    // An element it cannot read makes `cache list` fail after listing.
    EXPECT_EQ(Tool("cache list " + path, &out, &err), c.read ? 0 : 1) << err;
    EXPECT_EQ(out.find("0: certificate,") != std::string::npos, c.read) << out;
  }
}

// A DER file is read as it is, even when PEM text sits inside one of its
// values: only a file that does not start with a DER element is PEM.
TEST_F(PemInput, DerIsNotSearchedForPemText) {
  const Bytes der = ReadFile(DataPath("certs/generated/serial_big.der"));
  const std::string ee = Text("certlist/ee.pem");
  std::string both(der.begin(), der.end());
  both += ee;  // bytes after the certificate are ignored by the decoder
  std::string out, expected;
  ASSERT_EQ(Tool("x509 '" + Write("der_then_pem.der", both) + "'", &out), 0);
  ASSERT_EQ(Tool("x509 '" + DataPath("certs/generated/serial_big.der") + "'", &expected), 0);
  EXPECT_EQ(out, expected);
  // A bare element that is not a SEQUENCE is DER too when its first octet
  // is not a text character.
  ASSERT_EQ(Tool("asn1 '" + Write("integer.der", std::string("\x02\x01\x05", 3)) + "'", &out), 0);
  EXPECT_NE(out.find("INTEGER"), std::string::npos) << out;
}

}  // namespace
}  // namespace krynt::test
