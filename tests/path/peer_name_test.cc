// Peer names beside OpenSSL: certificates made by the openssl CLI with the
// subject alternative names of each row, each reference name checked by the
// path code's matcher and by X509_check_host / X509_check_ip_asc /
// X509_check_email on the same DER. Rows where the two must differ say why;
// the webpki column adds the public-suffix rule, which OpenSSL does not have.
#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/path/ip_text.h"
#include "core/path/path_cert.h"
#include "core/path/peer_name.h"
#include "core/path/public_suffix.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

using krynt::path::PeerKind;

// RFC 9525 6.3: the common name is never a source of presented identifiers.
const char *const kNoCommonName = "OpenSSL falls back to the subject CN when no DNS name is present";
// RFC 9525 6.3: a wildcard is only the whole leftmost label.
const char *const kNoPartialWildcard = "OpenSSL lets a wildcard stand for part of a label";
// An IPv4 address is dotted-quad decimal; "01" is not a decimal byte here.
const char *const kDottedQuad = "OpenSSL reads parts with leading zeros as decimal";

struct Row {
  const char *san;        // the -addext subjectAltName value; "" for none (CN only)
  PeerKind kind;
  const char *reference;
  bool rfc5280;           // our answer under rfc5280
  bool webpki;            // our answer under webpki
  const char *openssl_differs = nullptr;
};

class PeerNameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    key_ok_ = krynt::test::Run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + dir_->File("k.pem") +
                  "' 2>/dev/null") == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // A self-signed DER certificate with subject CN=example.com and `san`.
  static Bytes Make(const std::string &san) {
    static std::map<std::string, Bytes> made;
    const auto found = made.find(san);
    if (found != made.end()) return found->second;
    const std::string out = dir_->File("c" + std::to_string(made.size()) + ".der");
    std::string cmd = "openssl req -x509 -new -key '" + dir_->File("k.pem") +
                      "' -subj /CN=example.com -days 30 -outform DER -out '" + out + "'";
    if (!san.empty()) cmd += " -addext 'subjectAltName=" + san + "'";
    EXPECT_EQ(krynt::test::Run(cmd + " 2>/dev/null"), 0) << san;
    return made[san] = ReadFile(out);
  }
  static TempDir *dir_;
  static bool key_ok_;
};
TempDir *PeerNameTest::dir_ = nullptr;
bool PeerNameTest::key_ok_ = false;

bool OpensslMatches(const Bytes &der, PeerKind kind, const char *reference) {
  const unsigned char *p = der.data();
  std::unique_ptr<X509, decltype(&X509_free)> x(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
  if (x == nullptr) return false;
  switch (kind) {
    case PeerKind::kDNS: return X509_check_host(x.get(), reference, 0, 0, nullptr) == 1;
    case PeerKind::kIP: return X509_check_ip_asc(x.get(), reference, 0) == 1;
    case PeerKind::kEmail: return X509_check_email(x.get(), reference, 0, 0) == 1;
    case PeerKind::kNone: break;
  }
  return false;
}

bool OursMatches(const Bytes &der, PeerKind kind, const char *reference, bool webpki) {
  krynt::path::PathCert cert;
  if (krynt::path::PrepareCert(der.data(), der.size(), &cert) != 0) return false;
  krynt::path::PeerName peer;
  if (!krynt::path::ParsePeerName(kind, reference, &peer)) return false;
  return krynt::path::MatchPeerName(peer, cert.san, webpki);
}

TEST_F(PeerNameTest, MatchesAsOpensslDoesSaveTheListedRules) {
  ASSERT_TRUE(key_ok_);
  const Row rows[] = {
      // Exact names, case.
      {"DNS:www.example.com", PeerKind::kDNS, "www.example.com", true, true},
      {"DNS:www.example.com", PeerKind::kDNS, "WWW.Example.COM", true, true},
      {"DNS:WWW.EXAMPLE.COM", PeerKind::kDNS, "www.example.com", true, true},
      {"DNS:www.example.com", PeerKind::kDNS, "example.com", false, false},
      {"DNS:www.example.com", PeerKind::kDNS, "evil.test", false, false},
      {"DNS:www.example.com, DNS:api.example.com", PeerKind::kDNS, "api.example.com", true, true},
      // Wildcards.
      {"DNS:*.example.com", PeerKind::kDNS, "www.example.com", true, true},
      {"DNS:*.example.com", PeerKind::kDNS, "example.com", false, false},
      {"DNS:*.example.com", PeerKind::kDNS, "a.b.example.com", false, false},
      {"DNS:*.com", PeerKind::kDNS, "example.com", false, false},
      {"DNS:w*.example.com", PeerKind::kDNS, "www.example.com", false, false, kNoPartialWildcard},
      {"DNS:*w.example.com", PeerKind::kDNS, "www.example.com", false, false, kNoPartialWildcard},
      {"DNS:www.*.example.com", PeerKind::kDNS, "www.a.example.com", false, false},
      {"DNS:*.*.example.com", PeerKind::kDNS, "a.b.example.com", false, false},
      // Public suffixes: OpenSSL has no list, so only webpki differs from it.
      {"DNS:*.co.uk", PeerKind::kDNS, "example.co.uk", true, false},
      {"DNS:*.example.co.uk", PeerKind::kDNS, "www.example.co.uk", true, true},
      {"DNS:*.github.io", PeerKind::kDNS, "someone.github.io", true, false},
      {"DNS:*.www.ck", PeerKind::kDNS, "a.www.ck", true, true},
      // IDNA: A-labels compare as ASCII; a wildcard never sits inside one.
      {"DNS:xn--bcher-kva.example", PeerKind::kDNS, "xn--bcher-kva.example", true, true},
      {"DNS:xn--bcher-kva.example", PeerKind::kDNS, "XN--BCHER-KVA.EXAMPLE", true, true},
      {"DNS:*.xn--bcher-kva.example", PeerKind::kDNS, "www.xn--bcher-kva.example", true, true},
      {"DNS:*.example.com", PeerKind::kDNS, "xn--bcher-kva.example.com", true, true},
      {"DNS:xn--*.example.com", PeerKind::kDNS, "xn--bcher-kva.example.com", false, false},
      {"DNS:xn--bcher-kva.example", PeerKind::kDNS, "b\xc3\xbc" "cher.example", false, false},
      // The common name is never used.
      {"", PeerKind::kDNS, "example.com", false, false, kNoCommonName},
      {"email:ops@example.com", PeerKind::kDNS, "example.com", false, false, kNoCommonName},
      // IPv4 and IPv6 forms, compared as bytes.
      {"IP:192.0.2.1", PeerKind::kIP, "192.0.2.1", true, true},
      {"IP:192.0.2.1", PeerKind::kIP, "192.0.2.2", false, false},
      {"IP:192.0.2.1", PeerKind::kIP, "192.0.2.01", false, false, kDottedQuad},
      {"IP:192.0.2.1", PeerKind::kIP, "192.0.2", false, false},
      {"IP:192.0.2.1", PeerKind::kIP, "::ffff:192.0.2.1", false, false},
      {"IP:2001:db8::1", PeerKind::kIP, "2001:db8::1", true, true},
      {"IP:2001:db8::1", PeerKind::kIP, "2001:DB8:0:0:0:0:0:1", true, true},
      {"IP:2001:db8::1", PeerKind::kIP, "2001:0db8:0000::0001", true, true},
      {"IP:2001:db8::1", PeerKind::kIP, "2001:db8::0:1", true, true},
      {"IP:2001:db8::1", PeerKind::kIP, "2001:db8::1::", false, false},
      {"IP:2001:db8::1", PeerKind::kIP, "2001:db8:::1", false, false},
      {"IP:2001:db8::1", PeerKind::kIP, "2001:db8::10000", false, false},
      {"IP:::ffff:192.0.2.1", PeerKind::kIP, "::ffff:192.0.2.1", true, true},
      {"IP:::ffff:192.0.2.1", PeerKind::kIP, "::FFFF:c000:201", true, true},
      {"IP:::ffff:192.0.2.1", PeerKind::kIP, "0:0:0:0:0:ffff:192.0.2.1", true, true},
      {"IP:::ffff:192.0.2.1", PeerKind::kIP, "192.0.2.1", false, false},
      {"IP:::", PeerKind::kIP, "::", true, true},
      {"IP:::1", PeerKind::kIP, "0:0:0:0:0:0:0:1", true, true},
      {"DNS:192.0.2.1", PeerKind::kIP, "192.0.2.1", false, false},
      // E-mail: the local part exactly, the domain without regard to case.
      {"email:ops@example.com", PeerKind::kEmail, "ops@example.com", true, true},
      {"email:ops@example.com", PeerKind::kEmail, "ops@EXAMPLE.com", true, true},
      {"email:ops@example.com", PeerKind::kEmail, "Ops@example.com", false, false},
      {"email:ops@example.com", PeerKind::kEmail, "ops@www.example.com", false, false},
      {"DNS:example.com", PeerKind::kEmail, "ops@example.com", false, false},
  };
  for (const Row &r : rows) {
    const Bytes der = Make(r.san);
    ASSERT_FALSE(der.empty()) << r.san;
    const bool ours = OursMatches(der, r.kind, r.reference, false);
    const bool web = OursMatches(der, r.kind, r.reference, true);
    const bool openssl = OpensslMatches(der, r.kind, r.reference);
    const std::string what = std::string(r.san) + " / " + r.reference;
    EXPECT_EQ(ours, r.rfc5280) << what;
    EXPECT_EQ(web, r.webpki) << what << " (webpki)";
    if (r.openssl_differs == nullptr) {
      EXPECT_EQ(ours, openssl) << what;
    } else {
      EXPECT_NE(ours, openssl) << what << ": listed as a disagreement (" << r.openssl_differs
                               << ") but OpenSSL agrees";
    }
  }
}

// Malformed presented names never match, whatever they hold.
TEST(PeerNameMatch, MalformedPresentedNamesNeverMatch) {
  struct Case {
    std::string presented;
    const char *reference;
  };
  const Case cases[] = {
      {std::string("www.example.com\0.evil.test", 26), "www.example.com"},
      {std::string("*\0.example.com", 14), "www.example.com"},
      {"www..example.com", "www.example.com"},
      {"www.example.com ", "www.example.com"},
      {"-www.example.com", "-www.example.com"},
      {"", "example.com"},
      {"*.", "a."},
      {"*", "example"},
  };
  for (const Case &c : cases) {
    EXPECT_FALSE(krynt::path::MatchDNSName(c.presented, c.reference, false)) << c.reference;
  }
}

// The caller's texts: what is refused before any certificate is looked at.
TEST(PeerNameMatch, CallerTextsOfTheWrongFormAreRefused) {
  krynt::path::PeerName peer;
  for (const char *bad : {"", "exa mple.com", "b\xc3\xbc" "cher.example", "a..b", "-a.example", "a_b.example"}) {
    EXPECT_FALSE(krynt::path::ParsePeerName(PeerKind::kDNS, bad, &peer)) << bad;
  }
  for (const char *bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.04", "::1::", "1:2:3:4:5:6:7:8:9", ":1::",
                          "1::2::3", "fffff::", "::1.2.3"}) {
    EXPECT_FALSE(krynt::path::ParsePeerName(PeerKind::kIP, bad, &peer)) << bad;
  }
  for (const char *bad : {"", "@example.com", "ops@", "a@b@example.com", "ops@exa mple.com"}) {
    EXPECT_FALSE(krynt::path::ParsePeerName(PeerKind::kEmail, bad, &peer)) << bad;
  }
  ASSERT_TRUE(krynt::path::ParsePeerName(PeerKind::kDNS, "WWW.Example.COM.", &peer));
  EXPECT_EQ(peer.value, "www.example.com");
}

// The public suffix list is Debian's, read once.
TEST(PublicSuffix, ListRulesWildcardsAndExceptions) {
  EXPECT_TRUE(krynt::path::IsPublicSuffix("com"));
  EXPECT_TRUE(krynt::path::IsPublicSuffix("co.uk"));
  EXPECT_FALSE(krynt::path::IsPublicSuffix("example.co.uk"));
  EXPECT_FALSE(krynt::path::IsPublicSuffix("example.com"));
  EXPECT_TRUE(krynt::path::IsPublicSuffix("anything.ck"));  // *.ck
  EXPECT_FALSE(krynt::path::IsPublicSuffix("www.ck"));      // !www.ck
  EXPECT_TRUE(krynt::path::IsPublicSuffix("github.io"));    // the list's private section
}

}  // namespace
}  // namespace krynt::test
