// The revocation sources of the path call beside supplied CRLs, against real
// peers: python's http.server serving the CRLs of the openssl-made PKI of
// tests/verify/make_live_pki.sh (its distribution points and OCSP locations
// name that server), the tests' OCSP responder (answers of `openssl ocsp`),
// stapled answers signed offline by `openssl ocsp`, and a port that refuses.
// Fetched verdicts are compared with `openssl verify -crl_check_all
// -crl_download` on the same files, stapled ones with `openssl ocsp -respin`;
// a real slapd serves a directory-name distribution point, and a server that
// trickles shows the call's one deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "fetch/peers.h"
#include "krynt_crlcache.h"
#include "krynt_errors.h"
#include "krynt_path.h"
#include "krynt_revocation.h"
#include "krynt_verify.h"
#include "path/path_support.h"
#include "support/test_support.h"
#include "verify/chain_support.h"

namespace krynt::test {
namespace {

KRYNT_ENHANCED_VERIFY_OPTIONS Unsigned(uint32_t flags = 0) {
  KRYNT_ENHANCED_VERIFY_OPTIONS o{};
  o.flags = flags;
  o.signContext = 0xFFFFFFFFu;
  o.signKey = 0xFFFFFFFFu;
  return o;
}

// Stands for fetching options that configure sibling.der as a responder (no
// network: OCSP requests off, and the leaves' CRL points unused under a
// decided status).
const KRYNT_ENHANCED_VERIFY_OPTIONS kConfiguredSibling{};

class PathSourcesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = new LivePki;
    ASSERT_TRUE(pki_->Start());
    // Stapled answers, signed offline by `openssl ocsp`.
    ASSERT_EQ(krynt::test::Run("sh '" + std::string(KRYNT_TEST_DATA) + "/../verify/make_stapled_answers.sh' '" +
                               pki_->path() + "'"),
              0);
  }
  static void TearDownTestSuite() {
    delete pki_;
    pki_ = nullptr;
  }

  static Bytes Der(const std::string &name) { return ReadFile(pki_->File(name)); }

  // One path validation of `leaf` under the live root with the
  // intermediate in the pool.
  static PathVerdict Check(const std::string &leaf, KRYNT_PATH_REQUEST r, const std::vector<std::string> &stapled = {},
                           const std::vector<std::string> &crls = {}) {
    // Offline, the configured responders of the options still count.
    Bytes configured = Der("sibling.der");
    KRYN_CertChain node{};
    node.cert = configured.data();
    node.certLen = static_cast<uint32_t>(configured.size());
    KRYNT_ENHANCED_VERIFY_OPTIONS with_sibling = Unsigned(KRYN_OPT_NO_OCSP);
    with_sibling.ocspCerts = &node;
    if (r.fetchOptions == &kConfiguredSibling) r.fetchOptions = &with_sibling;
    Store store;
    EXPECT_EQ(store.Add(Der("root.der")), 0);
    PathInputs in;
    in.leaf = Der(leaf);
    in.pool = {Der("inter.der")};
    for (const std::string &c : crls) in.crls.push_back(Der(c));
    std::vector<Bytes> answers;
    for (const std::string &s : stapled) answers.push_back(Der(s));
    std::vector<KRYNT_DER_ITEM> items;
    for (const Bytes &b : answers) items.push_back({b.data(), static_cast<uint32_t>(b.size())});
    r.ocspResponses = items.data();
    r.ocspResponseCount = static_cast<uint32_t>(items.size());
    return Validate(store.handle(), in, r);
  }

  // openssl's errors on the same chain with the CRLs of the distribution
  // points, one "error N at D" each. One disagreement is justified and left
  // out: openssl asks a CRL for the root too ("error 3 at 2"), while an
  // anchor is trusted by presence and has no revocation status here (RFC 5280
  // 6.1 checks the certificates below it).
  static std::vector<std::string> OpensslErrors(const std::string &leaf_pem) {
    std::string out;
    krynt::test::Run("cd '" + pki_->path() + "' && openssl verify -crl_check_all -crl_download -CAfile root.pem "
                     "-untrusted inter.pem " + leaf_pem + " 2>&1", &out);
    std::vector<std::string> errors;
    for (std::size_t at = out.find("error "); at != std::string::npos; at = out.find("error ", at + 1)) {
      const std::size_t end = out.find(" depth", at);
      if (end == std::string::npos) break;
      const std::string e = out.substr(at, end - at);
      if (e != "error 3 at 2") errors.push_back(e);
    }
    return errors;
  }

  // openssl's reading of a stapled answer for `cert`: "good", "revoked",
  // "Response Verify Failure", or what it says instead.
  static std::string OpensslStatus(const std::string &resp, const std::string &cert) {
    std::string out;
    krynt::test::Run("cd '" + pki_->path() + "' && openssl ocsp -respin " + resp + " -issuer inter.pem -cert " + cert +
            " -CAfile chain.pem -no_nonce 2>&1",
        &out);
    // openssl prints the status even of an answer whose signer it refuses.
    if (out.find("Response Verify Failure") != std::string::npos) return "Response Verify Failure";
    if (out.find(cert + ": good") != std::string::npos) return "good";
    if (out.find(cert + ": revoked") != std::string::npos) return "revoked";
    return out;
  }

  static int CrlFetches() { return pki_->Fetches("/.*\\.crl"); }

  static LivePki *pki_;
};

LivePki *PathSourcesTest::pki_ = nullptr;

KRYNT_PATH_REQUEST Mode(uint32_t mode, uint32_t flags = 0) {
  KRYNT_PATH_REQUEST r{};
  r.revocationMode = mode;
  r.revocationFlags = flags;
  return r;
}

// CRLs of the distribution points fetched over HTTP into a cache: the
// verdicts agree with openssl's, which downloads the same CRLs.
TEST_F(PathSourcesTest, FetchedCrlsDecideAsOpensslDoes) {
  ASSERT_NE(pki_, nullptr);
  struct Case {
    const char *leaf;
    int32_t rc;
    uint32_t leaf_reason;
    std::vector<std::string> openssl;
  } cases[] = {
      {"good", 0, 0, {}},
      {"revoked", KRYN_E_CERT_INVALID, KRYN_REASON_REVOKED, {"error 23 at 0"}},  // certificate revoked
  };
  for (const Case &c : cases) {
    PrivateCache cache;
    // No OCSP: python's server does not answer the OCSP location.
    const KRYNT_ENHANCED_VERIFY_OPTIONS fetch = Unsigned(KRYN_OPT_NO_OCSP);
    KRYNT_PATH_REQUEST r = Mode(KRYNT_REVOCATION_CHAIN);
    r.useCrlCache = 1;
    r.cacheContext = static_cast<uint32_t>(cache.context());
    r.fetchOptions = &fetch;
    const PathVerdict v = Check(std::string(c.leaf) + ".der", r);
    EXPECT_EQ(v.rc, c.rc) << c.leaf << ": " << v.Describe();
    ASSERT_EQ(v.reasons.size(), 3u) << c.leaf;
    EXPECT_EQ(v.reasons[0], c.leaf_reason ? std::vector<uint32_t>{c.leaf_reason} : std::vector<uint32_t>{}) << c.leaf;
    EXPECT_TRUE(v.reasons[1].empty()) << "the intermediate is not on the root's CRL: " << v.Describe();
    EXPECT_EQ(v.unknown_status, 0u) << c.leaf;
    EXPECT_EQ(OpensslErrors(std::string(c.leaf) + ".pem"), c.openssl) << c.leaf;
  }
}

// The cache is asked before the network: once a fetch has filled it, the
// cache alone answers, with no new fetch; an empty cache alone gives no
// status; the end entity mode fetches no CRL for the intermediate.
TEST_F(PathSourcesTest, CacheBeforeNetworkAndModes) {
  ASSERT_NE(pki_, nullptr);
  PrivateCache cache;
  const KRYNT_ENHANCED_VERIFY_OPTIONS fetch = Unsigned(KRYN_OPT_NO_OCSP);
  KRYNT_PATH_REQUEST cached = Mode(KRYNT_REVOCATION_CHAIN);
  cached.useCrlCache = 1;
  cached.cacheContext = static_cast<uint32_t>(cache.context());

  PathVerdict v = Check("good.der", cached);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID) << "an empty cache gives no status: " << v.Describe();
  EXPECT_EQ(v.reasons[0], std::vector<uint32_t>{KRYN_REASON_STATUS_UNKNOWN}) << v.Describe();

  const int before_leaf = CrlFetches();
  KRYNT_PATH_REQUEST leaf_only = cached;
  leaf_only.revocationMode = KRYNT_REVOCATION_LEAF;
  leaf_only.fetchOptions = &fetch;
  v = Check("good.der", leaf_only);
  EXPECT_EQ(v.rc, 0) << v.Describe();
  EXPECT_EQ(CrlFetches(), before_leaf + 1) << "the end entity mode fetches the leaf's CRL only";

  KRYNT_PATH_REQUEST fetching = cached;
  fetching.fetchOptions = &fetch;
  v = Check("good.der", fetching);
  EXPECT_EQ(v.rc, 0) << v.Describe();
  const int after = CrlFetches();
  EXPECT_EQ(after, before_leaf + 2) << "the leaf's CRL came from the cache, the root's was fetched";

  v = Check("revoked.der", cached);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID) << v.Describe();
  EXPECT_EQ(v.reasons[0], std::vector<uint32_t>{KRYN_REASON_REVOKED}) << v.Describe();
  v = Check("good.der", cached);
  EXPECT_EQ(v.rc, 0) << "the cache alone answers now: " << v.Describe();
  EXPECT_EQ(CrlFetches(), after) << "no fetch without fetching options";
}

// OCSP at the configured responder, as the chain call asks it; a responder
// that refuses connections leaves no status, which fails the path under
// hard-fail and is counted under soft-fail.
TEST_F(PathSourcesTest, FetchedOcspAndSoftFail) {
  ASSERT_NE(pki_, nullptr);
  Responder responder(pki_->path(), "path_ocsp", {});
  ASSERT_NE(responder.port(), 0);
  RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  const std::string live = responder.Url();
  const std::string closed = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
  struct Case {
    const char *name;
    const std::string *url;
    const char *leaf;
    uint32_t revocation_flags;
    int32_t rc;
    std::vector<uint32_t> leaf_reasons;
    uint32_t unknown;
  } cases[] = {
      {"a good answer", &live, "good.der", 0, 0, {}, 0},
      {"a revoked answer", &live, "revoked.der", 0, KRYN_E_CERT_INVALID, {KRYN_REASON_OCSP_REVOKED}, 0},
      {"unknown to the responder, OCSP only", &live, "unknown.der", 0, KRYN_E_CERT_INVALID,
       {KRYN_REASON_OCSP_UNKNOWN}, 1},
      {"a closed port, hard-fail", &closed, "good.der", 0, KRYN_E_CERT_INVALID, {KRYN_REASON_OCSP_NO_STATUS}, 1},
      // Not failing the path, but reported on the certificate.
      {"a closed port, soft-fail", &closed, "good.der", KRYNT_REVOCATION_SOFT_FAIL, 0, {KRYN_REASON_OCSP_NO_STATUS}, 1},
  };
  for (const Case &c : cases) {
    KRYNT_ENHANCED_VERIFY_OPTIONS fetch = Unsigned(KRYN_OPT_USE_OCSP_URL | KRYN_OPT_OCSP_ONLY);
    fetch.ocspURL = c.url->c_str();
    PrivateCache cache;
    KRYNT_PATH_REQUEST r = Mode(KRYNT_REVOCATION_LEAF, c.revocation_flags);
    r.useCrlCache = 1;
    r.cacheContext = static_cast<uint32_t>(cache.context());
    r.fetchOptions = &fetch;
    const PathVerdict v = Check(c.leaf, r);
    EXPECT_EQ(v.rc, c.rc) << c.name << ": " << v.Describe();
    ASSERT_FALSE(v.reasons.empty()) << c.name;
    EXPECT_EQ(v.reasons[0], c.leaf_reasons) << c.name << ": " << v.Describe();
    EXPECT_EQ(v.unknown_status, c.unknown) << c.name;
  }
}

// Stapled answers are judged as fetched ones, offline; openssl reads each
// the same way (or refuses it) on the same files.
TEST_F(PathSourcesTest, StapledAnswersJudgedLikeFetchedOnes) {
  ASSERT_NE(pki_, nullptr);
  const int64_t now = static_cast<int64_t>(time(nullptr));
  struct Case {
    const char *name;
    const char *leaf;
    std::vector<std::string> stapled;
    int64_t at;  // 0: now
    bool configured_sibling;  // sibling.der configured as a responder
    int32_t rc;
    std::vector<uint32_t> leaf_reasons;
    const char *openssl;  // openssl's reading of the first answer for the leaf, or null
  } cases[] = {
      {"a good answer", "good", {"good.resp"}, 0, false, 0, {}, "good"},
      {"a revoked answer", "revoked", {"revoked.resp"}, 0, false, KRYN_E_CERT_INVALID, {KRYN_REASON_OCSP_REVOKED},
       "revoked"},
      {"an answer about another certificate", "unknown", {"good.resp"}, 0, false, KRYN_E_CERT_INVALID,
       {KRYN_REASON_OCSP_NO_STATUS}, nullptr},
      {"the right answer after one about another certificate", "good", {"revoked.resp", "good.resp"}, 0, false, 0,
       {}, nullptr},
      {"unknown to the responder", "unknown", {"unknown.resp"}, 0, false, KRYN_E_CERT_INVALID,
       {KRYN_REASON_OCSP_UNKNOWN}, nullptr},
      {"past its nextUpdate", "revoked", {"revoked.resp"}, now + 3 * 86400, false, KRYN_E_CERT_INVALID,
       {KRYN_REASON_OCSP_NO_STATUS}, nullptr},
      // openssl accepts it (-no_nonce skips the check); an echoed nonce
      // answered another request, so here it is not used.
      {"an answer echoing a nonce", "good", {"good_nonce.resp"}, 0, false, KRYN_E_CERT_INVALID,
       {KRYN_REASON_OCSP_NO_STATUS}, "good"},
      {"signed by a responder of another CA", "revoked", {"revoked_by_sibling.resp"}, 0, false, KRYN_E_CERT_INVALID,
       {KRYN_REASON_OCSP_NO_STATUS}, "Response Verify Failure"},
      {"signed by the issuer's delegate", "revoked", {"revoked_by_delegate.resp"}, 0, false, KRYN_E_CERT_INVALID,
       {KRYN_REASON_OCSP_REVOKED}, "revoked"},
      // A responder the caller trusts by configuration (openssl ocsp -VAfile).
      {"signed by a configured responder", "revoked", {"revoked_by_sibling.resp"}, 0, true, KRYN_E_CERT_INVALID,
       {KRYN_REASON_OCSP_REVOKED}, nullptr},
  };
  for (const Case &c : cases) {
    KRYNT_PATH_REQUEST r = Mode(KRYNT_REVOCATION_CHAIN);
    r.validationTime = c.at;
    if (c.configured_sibling) r.fetchOptions = &kConfiguredSibling;
    // The root's CRL speaks for the intermediate; no network.
    const PathVerdict v = Check(std::string(c.leaf) + ".der", r, c.stapled, {"www/root.crl"});
    EXPECT_EQ(v.rc, c.rc) << c.name << ": " << v.Describe();
    ASSERT_EQ(v.reasons.size(), 3u) << c.name;
    EXPECT_EQ(v.reasons[0], c.leaf_reasons) << c.name << ": " << v.Describe();
    EXPECT_TRUE(v.reasons[1].empty()) << c.name << ": " << v.Describe();
    if (c.openssl != nullptr) {
      EXPECT_NE(OpensslStatus(c.stapled[0], std::string(c.leaf) + ".pem").find(c.openssl), std::string::npos)
          << c.name;
    }
  }
}

// A directory-name distribution point fetched from a real slapd through the
// options' LDAP host; without that host nothing can fetch it.
TEST(PathSourcesLdap, DirectoryNameDistributionPoint) {
  setenv("LDAPNOINIT", "1", 1);
  TempDir dir;
  ASSERT_EQ(krynt::test::Run("mkdir -p '" + dir.path() + "/www'"), 0);
  // Port 1: the intermediate's own HTTP point is never reached (end entity mode).
  ASSERT_EQ(krynt::test::Run("sh '" + std::string(KRYNT_TEST_DATA) + "/../verify/make_live_pki.sh' '" + dir.path() +
                             "' 1 && sh '" + std::string(KRYNT_TEST_DATA) + "/../verify/make_ldap_leaves.sh' '" +
                             dir.path() + "'"),
            0);
  SlapdServer slapd;
  ASSERT_TRUE(slapd.Start(dir.path() + "/slapd",
                          "dn: o=test\nobjectClass: organization\no: test\n\n"
                          "dn: cn=Live LDAP CRL,o=test\nobjectClass: cRLDistributionPoint\ncn: Live LDAP CRL\n"
                          "certificateRevocationList;binary:: " + Base64(ReadFile(dir.path() + "/ldap.crl")) + "\n"));
  const std::string host = "127.0.0.1:" + std::to_string(slapd.port());
  struct Case {
    const char *leaf;
    bool with_host;
    int32_t rc;
    std::vector<uint32_t> reasons;
  } cases[] = {
      {"ldap_good.der", true, 0, {}},
      {"ldap_revoked.der", true, KRYN_E_CERT_INVALID, {KRYN_REASON_REVOKED}},
      {"ldap_good.der", false, KRYN_E_CERT_INVALID, {KRYN_REASON_CRL_NOT_FOUND}},
  };
  for (const Case &c : cases) {
    Store store;
    ASSERT_EQ(store.AddFile(dir.path() + "/root.der"), 0);
    PathInputs in;
    in.leaf = ReadFile(dir.path() + "/" + c.leaf);
    in.pool = {ReadFile(dir.path() + "/inter.der")};
    KRYNT_ENHANCED_VERIFY_OPTIONS fetch = Unsigned(KRYN_OPT_NO_OCSP);
    if (c.with_host) fetch.ldapServer = host.c_str();
    PrivateCache cache;
    KRYNT_PATH_REQUEST r = Mode(KRYNT_REVOCATION_LEAF);
    r.useCrlCache = 1;
    r.cacheContext = static_cast<uint32_t>(cache.context());
    r.fetchOptions = &fetch;
    const PathVerdict v = Validate(store.handle(), in, r);
    EXPECT_EQ(v.rc, c.rc) << c.leaf << ": " << v.Describe();
    ASSERT_FALSE(v.reasons.empty());
    EXPECT_EQ(v.reasons[0], c.reasons) << c.leaf << ": " << v.Describe();
  }
}

// Distribution points that trickle a byte now and then never trip a fetch's
// own limits (30 s of silence, 300 s in all): the verification deadline ends
// every fetch of the path call, for every certificate it asks about.
TEST(PathSourcesDeadline, OneDeadlineForTheWholeCall) {
  TestHttpServer server;
  server.Set(Behaviour::kTrickle, {}, 1, 50);
  TempDir dir;
  ASSERT_EQ(krynt::test::Run("mkdir -p '" + dir.path() + "/www' && sh '" + std::string(KRYNT_TEST_DATA) +
                             "/../verify/make_live_pki.sh' '" + dir.path() + "' " + std::to_string(server.port())),
            0);
  KRYNT_REVOCATION_LIMITS limits{};
  limits.size = sizeof limits;
  limits.verificationDeadlineMs = 600;
  ASSERT_EQ(KRYNT_SetRevocationLimits(&limits), 0);
  Store store;
  ASSERT_EQ(store.AddFile(dir.path() + "/root.der"), 0);
  PathInputs in;
  in.leaf = ReadFile(dir.path() + "/good.der");
  in.pool = {ReadFile(dir.path() + "/inter.der")};
  const KRYNT_ENHANCED_VERIFY_OPTIONS fetch = Unsigned(KRYN_OPT_NO_OCSP);
  PrivateCache cache;
  KRYNT_PATH_REQUEST r = Mode(KRYNT_REVOCATION_CHAIN);
  r.useCrlCache = 1;
  r.cacheContext = static_cast<uint32_t>(cache.context());
  r.fetchOptions = &fetch;
  const auto start = std::chrono::steady_clock::now();
  const PathVerdict v = Validate(store.handle(), in, r);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_EQ(KRYNT_SetRevocationLimits(nullptr), 0);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID) << v.Describe();
  ASSERT_EQ(v.reasons.size(), 3u);
  EXPECT_EQ(v.reasons[0], std::vector<uint32_t>{KRYN_REASON_CRL_READ}) << v.Describe();
  EXPECT_EQ(v.reasons[1], std::vector<uint32_t>{KRYN_REASON_CRL_READ}) << v.Describe();
  // Without the call's deadline the first fetch alone would take 300 s.
  EXPECT_LT(took.count(), 5000);
}

}  // namespace
}  // namespace krynt::test
