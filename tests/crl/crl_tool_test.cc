// `krynt crl FILE [--serial HEX]` against OpenSSL's reading of the same CRL:
// the printed serials, reasons, dates and CRL numbers are OpenSSL's values,
// PEM and DER input print the same, and the look-up answers with its exit
// status.
#include <gtest/gtest.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace krynt::test {
namespace {

// These tests run the built command-line tool through a shell and check its exit status and
// printed text, mostly against values OpenSSL decodes from the same file. Each test first asks
// ToolHasCrl and skips when the tool or its crl command is absent. RunCrl captures the output, and
// Lines picks values out of it by label. Those labels include indentation and column padding, so a
// change in the tool's layout fails the tests even when the values are right.
std::string Tool() { return std::string(KRYNT_BINARY_DIR) + "/tools/krynt"; }

bool ToolHasCrl() {
  if (!std::ifstream(Tool()).good()) return false;
  std::string out;
  return Run("'" + Tool() + "' crl --help", &out) == 0;
}

// Standard error is merged into the output, so error messages can be searched too. The arguments
// reach the shell as given, which is why Path puts file names in quotes.
int RunCrl(const std::string &args, std::string *out) { return Run("'" + Tool() + "' crl " + args + " 2>&1", out); }

std::string Path(const std::string &file) { return "'" + DataPath("crls/" + file) + "'"; }

// The buffer holds two digits and the terminating null, so byte 0x0A gives "0A".
std::string Upper(const Bytes &b) {
  std::string s;
  char d[3];
  for (unsigned char c : b) {
    std::snprintf(d, sizeof d, "%02X", c);
    s += d;
  }
  return s;
}

// Drops the tag byte and a single length byte, which holds for contents under 128 bytes. Serial
// 80C0FFEE is encoded as 02 05 00 80 C0 FF EE, so the result keeps the leading 00 that the tool
// prints as well.
Bytes SerialContents(const ASN1_INTEGER *v) {
  unsigned char *p = nullptr;
  const int n = i2d_ASN1_INTEGER(const_cast<ASN1_INTEGER *>(v), &p);
  Bytes der(p, p + n);
  OPENSSL_free(p);
  return Bytes(der.begin() + 2, der.end());
}

std::vector<std::string> Lines(const std::string &text, const std::string &prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

TEST(KryntCrlTool, PrintsWhatOpenSSLReads) {
  if (!ToolHasCrl()) GTEST_SKIP() << "krynt crl is not built";
  for (const char *file : {"full.der", "delta.der", "big.der", "v1_empty.der", "idp_user.der", "future.der"}) {
    SCOPED_TRACE(file);
    const Bytes der = ReadFile(DataPath(std::string("crls/") + file));
    // d2i_X509_CRL moves the pointer it is given, so it gets a copy.
    const unsigned char *p = der.data();
    std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)> crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())),
                                                            X509_CRL_free);
    ASSERT_NE(crl, nullptr);
    std::string out;
    ASSERT_EQ(RunCrl(Path(file), &out), 0) << out;
    // The stack belongs to the CRL and must not be freed; it is null when the CRL has no revoked
    // list, which counts as 0 entries.
    STACK_OF(X509_REVOKED) *revoked = X509_CRL_get_REVOKED(crl.get());
    const int n = revoked != nullptr ? sk_X509_REVOKED_num(revoked) : 0;
    // Comparing with a one-element vector also requires the line to appear exactly once.
    EXPECT_EQ(Lines(out, "revoked entries:     "), std::vector<std::string>{std::to_string(n)});
    EXPECT_EQ(Lines(out, "CRL:                 "), std::vector<std::string>{std::to_string(der.size()) + " bytes"});
    // Entries in the CRL's order, each with its serial and reason.
    const std::vector<std::string> serials = Lines(out, "  entry ");
    ASSERT_EQ(serials.size(), static_cast<std::size_t>(n));
    // Only entries with a reason print this line, so the list can be shorter than the serials and
    // needs its own index, with_reason.
    const std::vector<std::string> reasons = Lines(out, "      reason:            ");
    std::size_t with_reason = 0;
    for (int i = 0; i < n; ++i) {
      X509_REVOKED *rev = sk_X509_REVOKED_value(revoked, i);
      // The tool numbers entries downwards: with 11 entries the first in the file is 10 and the
      // last is 0.
      EXPECT_EQ(serials[static_cast<std::size_t>(i)],
                std::to_string(n - 1 - i) + ": serial " + Upper(SerialContents(X509_REVOKED_get0_serialNumber(rev))));
      int crit = 0;
      ASN1_ENUMERATED *r = static_cast<ASN1_ENUMERATED *>(X509_REVOKED_get_ext_d2i(rev, NID_crl_reason, &crit, nullptr));
      if (r != nullptr) {
        ASSERT_LT(with_reason, reasons.size());
        const std::string &line = reasons[with_reason++];
        EXPECT_NE(line.find("(" + std::to_string(ASN1_ENUMERATED_get(r)) + ")"), std::string::npos) << line;
        ASN1_ENUMERATED_free(r);
      }
    }
    // A reason printed for an entry without the extension would leave lines over here.
    EXPECT_EQ(with_reason, reasons.size());
    int crit = 0;
    ASN1_INTEGER *number = static_cast<ASN1_INTEGER *>(X509_CRL_get_ext_d2i(crl.get(), NID_crl_number, &crit, nullptr));
    if (number != nullptr) {
      const std::vector<std::string> lines = Lines(out, "        number:                ");
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].substr(0, lines[0].find(' ')), std::to_string(ASN1_INTEGER_get(number)));
      ASN1_INTEGER_free(number);
    }
    struct tm last {};
    // tm_year counts from 1900, and timegm reads the fields as UTC, so the local time zone cannot
    // shift the seconds.
    ASN1_TIME_to_tm(X509_CRL_get0_lastUpdate(crl.get()), &last);
    EXPECT_NE(out.find("thisUpdate:          " + std::to_string(last.tm_year + 1900) + "-"), std::string::npos);
    EXPECT_NE(out.find("(" + std::to_string(timegm(&last)) + " s)"), std::string::npos);
  }
}

TEST(KryntCrlTool, PemAndDerPrintTheSame) {
  if (!ToolHasCrl()) GTEST_SKIP() << "krynt crl is not built";
  std::string der, pem;
  ASSERT_EQ(RunCrl(Path("full.der"), &der), 0);
  ASSERT_EQ(RunCrl(Path("full.pem"), &pem), 0);
  // The output includes the CRL's size, so PEM input must report the size of the decoded DER, not
  // of the text file.
  EXPECT_EQ(der, pem);
  EXPECT_NE(der.find("reason:            certificateHold (6)"), std::string::npos);
  EXPECT_NE(der.find("invalidity date:   2045-06-01 08:09:10 UTC (2379917350 s)"), std::string::npos);
}

TEST(KryntCrlTool, LooksUpASerial) {
  if (!ToolHasCrl()) GTEST_SKIP() << "krynt crl is not built";
  struct Case {
    const char *serial;
    int status;
    const char *line;
  };
  // Colons, lower case, a 0x prefix and a missing leading zero byte all lead to the same entry. An
  // absent serial gives status 1.
  const Case cases[] = {
      {"80C0FFEE", 0, "serial 0080C0FFEE: revoked"},       // as OpenSSL prints it
      {"00:80:c0:ff:ee", 0, "serial 0080C0FFEE: revoked"},
      {"0x13", 0, "serial 13: revoked"},
      {"7A1B2C3D4E5F60718293A4B5C6D7E8F901122334", 0, "serial 7A1B2C3D4E5F60718293A4B5C6D7E8F901122334: revoked"},
      {"42", 1, "serial 42: not on the CRL (11 entries)"},
  };
  for (const Case &c : cases) {
    std::string out;
    EXPECT_EQ(RunCrl(Path("full.der") + " --serial " + c.serial, &out), c.status) << c.serial;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
  std::string out;
  ASSERT_EQ(RunCrl(Path("full.der") + " --serial 13", &out), 0);
  EXPECT_NE(out.find("reason:            keyCompromise (1)"), std::string::npos);
  EXPECT_NE(out.find("invalidity date:   2025-03-15 10:30:00 UTC"), std::string::npos);
}

TEST(KryntCrlTool, Errors) {
  if (!ToolHasCrl()) GTEST_SKIP() << "krynt crl is not built";
  std::string out;
  // Status 2 marks a wrong command line, 1 a file that cannot be used. A serial not on the CRL
  // also gives 1, so only the text tells those two apart.
  EXPECT_EQ(RunCrl("", &out), 2);
  EXPECT_EQ(RunCrl(Path("full.der") + " --serial xyz", &out), 2);
  EXPECT_EQ(RunCrl(Path("full.der") + " extra", &out), 2);
  EXPECT_EQ(RunCrl(Path("ca.der"), &out), 1);  // a certificate
  EXPECT_NE(out.find("KRYN_E_DECODE (-1240)"), std::string::npos) << out;
  EXPECT_EQ(RunCrl(Path("missing.der"), &out), 1);
}

}  // namespace
}  // namespace krynt::test
