// CRLs a caller hands KRYNT_VerifyCertChain in a node's crlList: they answer
// before the cache and the distribution points (python's http.server serving
// the openssl-made live PKI counts the fetches), a CRL of another issuer is
// set aside, and a certificate without distribution points whose supplied
// CRLs are all unusable is invalid, never "not revoked". The verdicts agree
// with `openssl verify -crl_check -CRLfile` on the same files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krynt_errors.h"
#include "krynt_verify.h"
#include "support/test_support.h"
#include "verify/chain_support.h"

namespace krynt::test {
namespace {

// openssl's verdict on the leaf's certificate alone with one CRL: 0, or the
// number of its first error.
int OpensslWithCrl(const LivePki &pki, const std::string &leaf_pem, const std::string &crl) {
  std::string out;
  if (krynt::test::Run("cd '" + pki.path() + "' && openssl verify -crl_check -CRLfile " + crl +
                           " -CAfile root.pem -untrusted inter.pem " + leaf_pem + " 2>&1",
                       &out) == 0) {
    return 0;
  }
  const std::size_t at = out.find("error ");
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

TEST(SuppliedCrls, AnswerBeforeTheCacheAndTheDistributionPoints) {
  LivePki pki;
  ASSERT_TRUE(pki.Start());
  ASSERT_EQ(krynt::test::Run("cd '" + pki.path() +
                             "' && openssl crl -inform DER -in www/inter.crl -out inter_crl.pem && "
                             "openssl crl -inform DER -in www/root.crl -out root_crl.pem"),
            0);
  struct Case {
    const char *name;
    const char *leaf;
    const char *crl;  // of www/, handed in the leaf's node
    int32_t rc;
    uint32_t reason;
    int fetches;         // CRL fetches of the leaf's distribution point
    int openssl;         // openssl's verdict with that CRL (0 or its error number)
  } cases[] = {
      {"the issuer's CRL lists the leaf", "revoked", "inter.crl", KRYN_E_CERT_INVALID, KRYN_REASON_REVOKED, 0, 23},
      {"the issuer's CRL does not list it", "good", "inter.crl", 0, 0, 0, 0},
      // openssl finds no CRL of the leaf's issuer among the files it is given.
      {"a CRL of another issuer is set aside: the distribution point decides", "good", "root.crl", 0, 0, 1, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PrivateCache cache;
    TestChain chain({pki.File(std::string(c.leaf) + ".der"), pki.File("inter.der"), pki.File("root.der")});
    Bytes crl = ReadFile(pki.File(std::string("www/") + c.crl));
    KRYN_crl supplied{crl.data(), static_cast<uint32_t>(crl.size()), 0, nullptr};
    chain.head()->crlList = &supplied;
    KRYNT_ENHANCED_VERIFY_OPTIONS options{};
    options.flags = KRYN_OPT_NO_OCSP;
    const int before = pki.Fetches("/inter\\.crl");
    const Verdict v = Verify(chain.head(), KRYN_DONT_CHECK_ROOT_VALIDITY, static_cast<uint32_t>(cache.context()), &options);
    EXPECT_EQ(v.rc, c.rc);
    EXPECT_EQ(v.invalidityReason, c.reason);
    if (c.reason != 0) EXPECT_EQ(v.crlReason, 1u) << "keyCompromise";
    EXPECT_EQ(pki.Fetches("/inter\\.crl") - before, c.fetches);
    EXPECT_EQ(chain.head()->reserved & KRYN_NODE_NO_STATUS, 0u);
    const std::string crl_pem = std::string(c.crl) == "inter.crl" ? "inter_crl.pem" : "root_crl.pem";
    EXPECT_EQ(OpensslWithCrl(pki, std::string(c.leaf) + ".pem", crl_pem), c.openssl);
  }
}

// A CA certificate without distribution points: without a supplied CRL it
// has no status source (not revoked, said in the node); with only a CRL
// that cannot answer for it (another issuer's), it is invalid.
TEST(SuppliedCrls, UnusableWithoutAnyOtherSourceIsInvalid) {
  PrivateCache cache;
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.flags = KRYN_OPT_NO_OCSP;
  TestChain plain({DataPath("revocation/ca.der"), DataPath("revocation/root.der")});
  Verdict v = Verify(plain.head(), KRYN_DONT_CHECK_ROOT_VALIDITY, static_cast<uint32_t>(cache.context()), &options);
  EXPECT_EQ(v.rc, 0);
  EXPECT_EQ(plain.head()->reserved & KRYN_NODE_NO_STATUS, KRYN_NODE_NO_STATUS);

  TestChain chain({DataPath("revocation/ca.der"), DataPath("revocation/root.der")});
  Bytes crl = ReadFile(DataPath("revocation/ca.crl"));  // issued by ca, not by root
  KRYN_crl supplied{crl.data(), static_cast<uint32_t>(crl.size()), 0, nullptr};
  chain.head()->crlList = &supplied;
  v = Verify(chain.head(), KRYN_DONT_CHECK_ROOT_VALIDITY, static_cast<uint32_t>(cache.context()), &options);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(v.invalidCert, chain.head());
  EXPECT_FALSE(chain.Reasons(0).empty());
  EXPECT_EQ(chain.head()->reserved & KRYN_NODE_NO_STATUS, 0u);
  uint32_t entries = 0, crls = 0;
  crlcache::CRLCacheAt(cache.context())->CountEntries(&entries, &crls);
  EXPECT_EQ(crls, 0u) << "supplied CRLs are never kept in a cache";
}

}  // namespace
}  // namespace krynt::test
