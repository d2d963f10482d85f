// The trace lines operators read: one admission, one look-up and one
// certificate check, each with the lines of its decisions.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/verify/cverifycert.h"
#include "crlcache/crlcache_fixture.h"
#include "krynt_frame.h"

namespace krynt::test {
namespace {

// Captures the library's trace in a list of strings and searches it for expected fragments after
// real cache and verifier calls. The fixture installs Collect as the trace callback once the cache
// exists and removes it before the cache goes. Collect appends each line to the shared list, which
// Traced then searches.
std::mutex g_lines_mutex;
std::vector<std::string> g_lines;

// Lines with a unicode argument ("%U") are kept as their format.
int32_t Collect(int32_t, int32_t, const char *format, va_list args) {
  char line[1024];
  // The standard formatter has no such conversion for the library's wide strings, so the arguments
  // are left untouched. That is why a test expects the literal text "--- Entering checkCertificate
  // -- %U".
  if (std::strstr(format, "%U") != nullptr) {
    std::snprintf(line, sizeof line, "%s", format);
  } else {
    // A line longer than 1023 characters is cut to fit, with its terminator kept.
    std::vsnprintf(line, sizeof line, format, args);
  }
  std::lock_guard<std::mutex> lock(g_lines_mutex);
  g_lines.emplace_back(line);
  return 0;
}

// Matches a fragment within one line and says nothing about order or count.
bool Traced(const std::string &text) {
  for (const std::string &l : g_lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

class RevocationTraceTest : public CRLCacheTest {
 protected:
  void SetUp() override {
    // The base set-up runs before the callback is installed, so creating the cache context adds no
    // lines.
    CRLCacheTest::SetUp();
    g_lines.clear();
    ASSERT_EQ(KRYNT_SetTrace(Collect), 0);
  }
  void TearDown() override {
    // Released first, so that freeing the context is not traced into the list.
    KRYNT_ReleaseTrace();
    CRLCacheTest::TearDown();
  }
};

TEST_F(RevocationTraceTest, AdmissionAndLookUp) {
  Cert ca(RevCert("ca")), revoked(RevCert("ee_revoked"));
  ASSERT_EQ(Admit("dp", {RevFile("ca.crl")}, ca, revoked), 0);
  Check c;
  Decide(&c, "dp", ca, revoked);
  // Lines reach the callback with their newlines turned into blanks.
  for (const char *line : {"--- Entering addCRL", "  Setting CRL type to KRYNx509CRL_crlType", "--- Entering verifyCRL",
                           "  Algorithm is RSA SHA 256", "--- Exiting verifyCRL   ccode = 0",
                           "Total CRL processing Time was 0 seconds.", "Collisions 0 MaxCollisions 0.",
                           "--- Exiting addCRL   ccode = 0", "--- Entering checkCertificate -- %U",
                           "   node type KRYNx509CRL_crlType", "   Current time:", "   nextUpdateTime:",
                           "ERROR: The certificate is on the CRL.", " cRLResason 1.", " cRLInvalidityDateTime:",
                           "Jun  1 00:00:00 2024", "--- Exiting checkCertificate with ccode = -1258"}) {
    EXPECT_TRUE(Traced(line)) << line;
  }
  // Emptied so that the expiry message can come only from the second admission.
  g_lines.clear();
  EXPECT_NE(Admit("dp", {RevFile("ca_expired.crl")}, ca, revoked), 0);
  EXPECT_TRUE(Traced("ERROR: CRL has expired."));
}

TEST_F(RevocationTraceTest, CertificateCheck) {
  const Bytes issuer = RevCert("ca_kunoncrit"), subject = RevCert("ee_kunoncrit");
  CVERIFYCERT verifier;
  uint32_t reason = 0;
  // The return code is not examined here; the last expected line carries it as text, -1258.
  verifier.verifyCertificate(issuer.data(), static_cast<uint32_t>(issuer.size()), subject.data(),
                             static_cast<uint32_t>(subject.size()), nullptr, 0, &reason, nullptr);
  for (const char *line : {"--- Entering verifyCertificate", "  Current time:", "  Checking Subject Cert time agreement",
                           "   validFrom:", "  Basic Constraints: Issuer is a CA", "  Key Usages on Issuer are not Critical -- ",
                           "ERROR: Key Usages on Issuer does not includes Certificate Signing",
                           "--- Exiting verifyCertificate with ccode = -1258"}) {
    EXPECT_TRUE(Traced(line)) << line;
  }
}

}  // namespace
}  // namespace krynt::test
