// KRYNT_x509CRLDistributionPointName: every name of every distribution
// point, full names and CRL issuers, in the order `openssl x509 -text`
// shows them for a certificate openssl made.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "krynt_decode.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// Narrows each unit to one char, which keeps the text intact for ASCII names such as the ones in
// this test. A null pointer gives an empty string.
std::string Ascii(const unicode *u) {
  std::string s;
  for (; u != nullptr && *u != 0; ++u) s += static_cast<char>(*u);
  return s;
}

// The lines openssl writes for the names of a point, "URI:http://..." and
// so on, in order; "Full Name:" and "CRL Issuer:" start the fields.
std::vector<std::string> OpensslNames(const std::string &text) {
  std::vector<std::string> out;
  // If the heading is missing, find gives npos and substr throws std::out_of_range, so a
  // certificate without the extension can't pass as an empty list.
  std::istringstream in(text.substr(text.find("CRL Distribution Points")));
  std::string heading;
  std::getline(in, heading);
  // rfind at position 0 is a prefix test. The loop ends at the next extension heading, so names
  // from later extensions, such as an alternative name's DNS entry, stay out of the list.
  for (std::string l; std::getline(in, l) && l.rfind("            X509v3", 0) != 0;) {
    std::size_t at = l.find_first_not_of(' ');
    l = l.substr(at);
    // openssl runs the Reasons heading on after the last full name.
    if (const std::size_t r = l.find("    Reasons:"); r != std::string::npos) l = l.substr(0, r);
    while (!l.empty() && l.back() == ' ') l.pop_back();
    // Keeps names and the two field headings and drops the rest, such as the reasons. The headings
    // stay in so that a name listed under the wrong field makes the comparison fail.
    if (l.rfind("URI:", 0) == 0 || l.rfind("DNS:", 0) == 0 || l.rfind("email:", 0) == 0 ||
        l.rfind("DirName:", 0) == 0 || l == "Full Name:" || l == "CRL Issuer:")
      out.push_back(l);
  }
  return out;
}

TEST(DistributionPointNames, EveryNameAsOpensslShowsThem) {
  TempDir dir;
  const std::string cnf = dir.File("dp.cnf");
  {
    // The enclosing block closes the stream, which flushes the file before openssl reads it.
    std::ofstream f(cnf);
    // The first point has three full names, two issuers and a reason; the second has one full name
    // and no issuer. With headings, the expected list is 1+3, 1+2 and 1+1, nine lines in all.
    f << "[req]\ndistinguished_name = dn\n[dn]\n[ext]\ncrlDistributionPoints = dp1, dp2\n"
         "[dp1]\nfullname = URI:http://a.example/1.crl, URI:http://b.example/1.crl, DNS:crl.example\n"
         "CRLissuer = dirName:issuer_sect, email:ca@example.test\nreasons = keyCompromise\n"
         "[dp2]\nfullname = URI:ldap://c.example/cn=x\n[issuer_sect]\nCN = CRL Issuer\nO = Example\n";
  }
  std::string log;
  ASSERT_EQ(krynt::test::Run("openssl req -x509 -newkey rsa:1024 -nodes -keyout " + dir.File("k.pem") +
                                 " -subj /CN=dp -config " + cnf + " -extensions ext -outform DER -out " +
                                 dir.File("dp.der") + " 2>&1",
                             &log),
            0)
      << log;
  std::string text;
  ASSERT_EQ(krynt::test::Run("openssl x509 -inform DER -in " + dir.File("dp.der") + " -noout -text", &text), 0);
  const Bytes der = ReadFile(dir.File("dp.der"));

  uint32_t h = 0;
  uint32_t count = 0;
  ASSERT_EQ(KRYNT_x509CreateContext(&h), 0);
  ASSERT_EQ(KRYNT_x509DecodeCertificate(h, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr),
            0);
  bool found = false;
  // The walk stops at the distribution points extension, since the calls below read what visiting
  // it leaves in the context.
  for (uint32_t i = 0; i < count && !found; ++i) {
    KRYN_ExtensionInfo info{};
    info.size = sizeof info;
    ASSERT_EQ(KRYNT_x509ExtensionAt(h, i, &info), 0);
    found = info.type == KRYN_EXT_CRL_DISTRIBUTION_POINTS;
  }
  ASSERT_TRUE(found);
  uint32_t points = 0;
  ASSERT_EQ(KRYNT_x509CRLDistributionPointsInfo(h, &points), 0);
  ASSERT_EQ(points, 2u);
  std::vector<std::string> ours;
  for (uint32_t p = 0; p < points; ++p) {
    // Full names come before issuers because the result is compared in order with openssl's text,
    // which prints them that way.
    for (uint32_t field : {KRYN_DP_FULL_NAME, KRYN_DP_CRL_ISSUER}) {
      uint32_t n = 0;
      // Asks for the number of names through index 0. A field with no names leaves n at 0 and
      // refuses the index, as happens for the issuer of the second point.
      const int32_t rc = KRYNT_x509CRLDistributionPointName(h, p, field, 0, &n, nullptr, nullptr, nullptr, nullptr);
      if (n == 0) {
        EXPECT_EQ(rc, KRYN_E_BAD_PARAMETER);
        continue;
      }
      // Added after the empty case has been skipped, because openssl prints no heading for a field
      // that is absent.
      ours.push_back(field == KRYN_DP_FULL_NAME ? "Full Name:" : "CRL Issuer:");
      for (uint32_t k = 0; k < n; ++k) {
        unsigned char type = 0;
        const unsigned char *raw = nullptr;
        uint32_t length = 0;
        const unicode *name = nullptr;
        // The count pointer is null this time: the same call serves for counting and for reading
        // one name, and outputs that aren't wanted may be null.
        ASSERT_EQ(KRYNT_x509CRLDistributionPointName(h, p, field, k, nullptr, &type, &raw, &length, &name), 0);
        switch (type) {
          case KRYN_ALTNAME_URI: ours.push_back("URI:" + Ascii(name)); break;
          case KRYN_ALTNAME_DNS: ours.push_back("DNS:" + Ascii(name)); break;
          case KRYN_ALTNAME_RFC822: ours.push_back("email:" + Ascii(name)); break;
          case KRYN_ALTNAME_DIRECTORY:
            // openssl's own form of the name; the library's text is the typed name.
            EXPECT_EQ(Ascii(name), "CN=CRL Issuer.O=Example");
            // The name itself has been checked just above; this fixed text holds its place in the
            // list, so its order among the issuers is still compared.
            ours.push_back("DirName:CN = CRL Issuer, O = Example");
            break;
          // The braces turn the type into an int so that the message shows a number instead of a
          // raw character.
          default: ADD_FAILURE() << int{type};
        }
      }
      // Valid indexes run from 0 to n - 1, so n is the first one past the end.
      EXPECT_EQ(KRYNT_x509CRLDistributionPointName(h, p, field, n, nullptr, nullptr, nullptr, nullptr, nullptr),
                KRYN_E_BAD_PARAMETER);
    }
  }
  EXPECT_EQ(ours, OpensslNames(text)) << text;
  // Same edge for the point index: with two points, index 2 is refused.
  EXPECT_EQ(KRYNT_x509CRLDistributionPointName(h, points, KRYN_DP_FULL_NAME, 0, nullptr, nullptr, nullptr, nullptr,
                                               nullptr),
            KRYN_E_BAD_PARAMETER);
  // Point 0 does have reasons, but they are not a list of names, so this call refuses the field.
  EXPECT_EQ(KRYNT_x509CRLDistributionPointName(h, 0, KRYN_DP_REASONS, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            KRYN_E_BAD_PARAMETER);
  KRYNT_x509FreeContext(h);
  // A context without decoded distribution points.
  ASSERT_EQ(KRYNT_x509CreateContext(&h), 0);
  // Nothing has been decoded, and the error differs from that of a bad index, so a caller can tell
  // a missing extension from a wrong position.
  EXPECT_EQ(KRYNT_x509CRLDistributionPointName(h, 0, KRYN_DP_FULL_NAME, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            KRYN_E_NOT_PRESENT);
  KRYNT_x509FreeContext(h);
}

}  // namespace
}  // namespace krynt::test
