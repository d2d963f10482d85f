// KRYNT_Fingerprint against OpenSSL's digests of the same DER, and the
// tool's `x509 --fingerprint` against `openssl x509 -fingerprint`.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <filesystem>
#include <string>

#include "krynt_decode.h"
#include "krynt_errors.h"
#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

Bytes Digest(const EVP_MD *md, const Bytes &der) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(der.data(), der.size(), out, &n, md, nullptr);
  return Bytes(out, out + n);
}

TEST(Fingerprint, AgreesWithOpenSSLOnEveryCertificate) {
  int files = 0;
  for (const auto &e : std::filesystem::directory_iterator(DataPath("certs/generated"))) {
    if (e.path().extension() != ".der") continue;
    SCOPED_TRACE(e.path().string());
    Bytes der = ReadFile(e.path());
    const Bytes whole = der;
    der.push_back(0x00);  // octets after the element are not digested
    for (const auto &[algorithm, md] : {std::pair{KRYN_FINGERPRINT_SHA1, EVP_sha1()},
                                        std::pair{KRYN_FINGERPRINT_SHA256, EVP_sha256()}}) {
      unsigned char out[32];
      uint32_t length = sizeof out;
      ASSERT_EQ(KRYNT_Fingerprint(algorithm, der.data(), static_cast<uint32_t>(der.size()), out, &length), 0);
      EXPECT_EQ(Bytes(out, out + length), Digest(md, whole));
    }
    ++files;
  }
  EXPECT_GT(files, 20);
}

TEST(Fingerprint, SizesAndRefusals) {
  const Bytes der = ReadFile(DataPath("revocation/ee.der"));
  const auto n = static_cast<uint32_t>(der.size());
  uint32_t length = 0;
  EXPECT_EQ(KRYNT_Fingerprint(KRYN_FINGERPRINT_SHA256, der.data(), n, nullptr, &length), KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 32u);
  unsigned char out[32] = {};
  length = 19;
  EXPECT_EQ(KRYNT_Fingerprint(KRYN_FINGERPRINT_SHA1, der.data(), n, out, &length), KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 20u);
  EXPECT_EQ(Bytes(out, out + 32), Bytes(32, 0));
  length = sizeof out;
  EXPECT_EQ(KRYNT_Fingerprint(3, der.data(), n, out, &length), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_Fingerprint(KRYN_FINGERPRINT_SHA1, der.data(), n, out, nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_Fingerprint(KRYN_FINGERPRINT_SHA1, nullptr, 0, out, &length), KRYN_E_NO_DATA);
  // A truncated element is not digested.
  EXPECT_EQ(KRYNT_Fingerprint(KRYN_FINGERPRINT_SHA1, der.data(), n - 1, out, &length), KRYN_E_DECODE);
}

TEST(Fingerprint, ToolPrintsWhatOpenSSLPrints) {
  TempDir dir;
  const std::string pem = dir.File("bundle.pem");
  // Two certificates in one PEM file: one line each.
  ASSERT_EQ(krynt::test::Run("openssl x509 -inform DER -in '" + DataPath("revocation/ee.der") + "' > '" + pem +
                "' && openssl x509 -inform DER -in '" + DataPath("revocation/root.der") + "' >> '" + pem + "'"),
            0);
  for (const char *algorithm : {"sha1", "sha256"}) {
    SCOPED_TRACE(algorithm);
    std::string theirs, ours;
    ASSERT_EQ(krynt::test::Run("for f in ee root; do openssl x509 -inform DER -in '" + DataPath("revocation") +
                      "'/$f.der -noout -fingerprint -" + algorithm + "; done",
                  &theirs),
              0);
    ASSERT_EQ(RunTool(dir.path(), std::string("x509 --fingerprint ") + algorithm + " bundle.pem", &ours), 0) << ours;
    EXPECT_EQ(ours, theirs);
  }
  std::string out;
  ASSERT_EQ(RunTool(dir.path(), "x509 --fingerprint bundle.pem --json", &out), 0) << out;
  EXPECT_EQ(JsonEval(out, "[c['algorithm'] for c in d['certificates']]"), "['sha256', 'sha256']");
  EXPECT_EQ(JsonEval(out, "len(d['certificates'][1]['fingerprint'])"), "64");
}

}  // namespace
}  // namespace krynt::test
