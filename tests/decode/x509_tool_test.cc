// `krynt x509 FILE` against `openssl x509` on the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace krynt::test {
namespace {

// Runs the built command-line tool on test certificates and checks the text it prints, mostly
// against what the openssl command prints for the same file. Both programs run through a shell, so
// file names are put in single quotes, and their exit codes are checked along with their output.
// The tests cover serial numbers over a whole directory, the wording of extensions, PEM input,
// dates beyond 32-bit time and refused input.
std::string Tool() { return std::string(KRYNT_BINARY_DIR) + "/tools/krynt"; }

// The cast to unsigned char matters because std::tolower is undefined for negative values, which a
// plain char can hold.
std::string Lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "serial=0A1B..." as "0a:1b:...".
std::string OpensslSerial(const std::string &file) {
  std::string out;
  // An empty string means that openssl could not read the file, and the caller then skips the
  // serial comparison.
  if (krynt::test::Run("openssl x509 -inform DER -noout -serial -in '" + file + "'", &out) != 0) return "";
  // Without an "=" in the output, find gives npos, and adding 1 wraps to 0, so the whole text
  // would be kept.
  std::string hex = Lower(out.substr(out.find('=') + 1));
  hex.erase(std::remove(hex.begin(), hex.end(), '\n'), hex.end());
  std::string colons;
  // Takes two digits at a time and puts a colon before every pair but the first: "0a1b" gives "0a"
  // and then ":1b".
  for (std::size_t i = 0; i < hex.size(); i += 2) colons += (i ? ":" : "") + hex.substr(i, 2);
  return colons;
}

TEST(KryntToolX509, PrintsEveryGeneratedCertificate) {
  const std::string dir = DataPath("certs/generated");
  std::vector<std::string> files;
  DIR *d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  while (dirent *e = readdir(d))
    if (std::string(e->d_name).ends_with(".der")) files.push_back(dir + "/" + e->d_name);
  closedir(d);
  // A missing or nearly empty data directory would otherwise let the loop below pass without
  // checking much.
  ASSERT_GE(files.size(), 30u);
  for (const std::string &f : files) {
    std::string out;
    ASSERT_EQ(krynt::test::Run(Tool() + " x509 '" + f + "'", &out), 0) << f;
    const std::string serial = OpensslSerial(f);
    // openssl prints a negative serial with a sign; compare the others.
    if (!serial.empty() && serial[0] != '-') {
      // The tool prints the INTEGER's octets as encoded: a positive serial
      // with its high bit set keeps its leading 00.
      const bool found = out.find("Serial Number: " + serial + "\n") != std::string::npos ||
                         out.find("Serial Number: 00:" + serial + "\n") != std::string::npos;
      EXPECT_TRUE(found) << f << "\n" << out;
    }
    // This is checked for every file, including those whose serial was not compared.
    EXPECT_NE(out.find("Signature Value:"), std::string::npos) << f;
  }
}

TEST(KryntToolX509, ExtensionsReadLikeOpenssl) {
  const std::string f = DataPath("certs/generated/all_extensions.der");
  std::string ours, theirs;
  ASSERT_EQ(krynt::test::Run(Tool() + " x509 '" + f + "'", &ours), 0);
  ASSERT_EQ(krynt::test::Run("openssl x509 -inform DER -noout -text -in '" + f + "'", &theirs), 0);
  // Values both print the same way.
  for (const char *line : {"DNS:www.example.org", "email:jane.doe@example.org", "URI:http://crl.example.org/ca.crl",
                           "OCSP - URI:http://ocsp.example.org/", "CA Issuers - URI:http://ca.example.org/ca.crt",
                           "CPS: http://www.example.org/cps", "Explicit Text: An explicit text in a VisibleString",
                           "Organization: Example Organization", "Numbers: 1, 2, 3, 300", "CA:TRUE, pathlen:3",
                           "IP Address:192.168.1.2", "Digital Signature, Non Repudiation, Key Encipherment"}) {
    // Checking openssl's own output first shows whether a mismatch comes from the expected text or
    // from the tool.
    EXPECT_NE(theirs.find(line), std::string::npos) << "openssl: " << line;
    EXPECT_NE(ours.find(line), std::string::npos) << "krynt: " << line << "\n" << ours;
  }
  // The remaining lines are looked for in the tool's output alone.
  EXPECT_NE(ours.find("IP Address:2001:db8:0:0:0:0:0:1"), std::string::npos);
  EXPECT_NE(ours.find("Relative Name: CN=CRL Partition 7"), std::string::npos);
  EXPECT_NE(ours.find("DirName:O=Example CRL Issuer.CN=Indirect CRL Signer"), std::string::npos);
  EXPECT_NE(ours.find("OCSP No Check"), std::string::npos);

  std::string vendor;
  ASSERT_EQ(krynt::test::Run(Tool() + " x509 '" + DataPath("certs/generated/vendor_critical.der") + "'", &vendor), 0);
  // The 300 comes from a two-octet rating, so this also covers values above 255 on their way to
  // the printed text.
  EXPECT_NE(vendor.find("Key quality: flag 0xff, compusec 3/300, crypto 1/2, key storage 4"), std::string::npos)
      << vendor;
}

TEST(KryntToolX509, PemInputAndTimesPast2038) {
  std::string out;
  ASSERT_EQ(krynt::test::Run(Tool() + " x509 '" + DataPath("certs/ca_bundle_sample.pem") + "'", &out), 0);
  EXPECT_NE(out.find("Issuer: CN=ACCVRAIZ1.OU=PKIACCV.O=ACCV.C=ES"), std::string::npos) << out;
  ASSERT_EQ(krynt::test::Run(Tool() + " x509 '" + DataPath("certs/generated/generalized_times.der") + "'", &out), 0);
  // 4294967296 is 2^32 seconds, one more than an unsigned 32-bit count can hold. The 32-bit figure
  // stops at 2147483647, the largest int32_t, instead of wrapping.
  EXPECT_NE(out.find("Not After : 2106-02-07 06:28:16 UTC (4294967296 s; 32-bit 2147483647)"), std::string::npos)
      << out;
}

TEST(KryntToolX509, RefusesWhatIsNotACertificate) {
  // Any exit code but 0 will do for a file that is no certificate or does not exist; a missing
  // argument must give exactly 2. The error text is discarded to keep the test log readable.
  EXPECT_NE(krynt::test::Run(Tool() + " x509 '" + DataPath("certs/SOURCE.md") + "' 2>/dev/null"), 0);
  EXPECT_NE(krynt::test::Run(Tool() + " x509 /nonexistent/file 2>/dev/null"), 0);
  EXPECT_EQ(krynt::test::Run(Tool() + " x509 2>/dev/null"), 2);  // usage
}

}  // namespace
}  // namespace krynt::test
