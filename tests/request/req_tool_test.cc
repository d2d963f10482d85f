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

#include "core/decode/pkcs10_csr.h"
#include "support/test_support.h"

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
  return Run("'" + Tool() + "' req --help", &out) == 0;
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
  EXPECT_EQ(RunReq("ec_p256_sha256.der", &ec_out), 1);
  EXPECT_NE(ec_out.find("-1217 KRYN_E_UNSUPPORTED_ALGORITHM"), std::string::npos) << ec_out;
  EXPECT_NE(ec_out.find("signature algorithm: {1 2 840 10045 4 3 2}"), std::string::npos) << ec_out;
  EXPECT_EQ(krynt::test::Run("'" + Tool() + "' req 2>&1", &usage), 2);
}

}  // namespace
}  // namespace krynt::test
