// Whole chains whose OCSP answers are unusable or refused, against the
// tests' responder (answers of `openssl ocsp`, or built from its index with
// moved times) and python's http.server serving the CRLs: every answer that
// is stale, from the future, replayed, refused by the responder, signed by a
// certificate without OCSPSigning, or never given leaves the decision to the
// CRLs, or to reason 33 when only OCSP may decide. A revoked leaf shows
// which one decided: KRYN_REASON_OCSP_REVOKED for OCSP, KRYN_REASON_REVOKED
// for the CRL.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fetch/peers.h"
#include "krynt_crlcache.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "krynt_revocation.h"
#include "krynt_verify.h"
#include "provider/tls.h"
#include "verify/chain_support.h"

namespace krynt::test {
namespace {

// The trace lines of the library while a Tracing object lives; a line whose
// format holds a unicode conversion is kept as its format.
std::mutex g_trace_lock;
std::string g_trace;

int32_t Collect(int32_t, int32_t, const char *format, va_list args) {
  char line[2048];
  if (std::string(format).find("%U") != std::string::npos) {
    std::snprintf(line, sizeof line, "%s", format);
  } else {
    std::vsnprintf(line, sizeof line, format, args);
  }
  std::lock_guard<std::mutex> hold(g_trace_lock);
  g_trace += line;
  g_trace += '\n';
  return 0;
}

class Tracing {
 public:
  Tracing() {
    g_trace.clear();
    EXPECT_EQ(KRYNT_SetTrace(Collect), 0);
  }
  ~Tracing() { KRYNT_ReleaseTrace(); }
  bool Has(const std::string &text) const {
    std::lock_guard<std::mutex> hold(g_trace_lock);
    return g_trace.find(text) != std::string::npos;
  }
};

class ChainOcspTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = new LivePki;
    ASSERT_TRUE(pki_->Start());
    // A signer under the intermediate without OCSPSigning, and TLS server
    // certificates under the root for 127.0.0.1 and for another host.
    ASSERT_EQ(krynt::test::Run("cd '" + pki_->path() + R"(' && cat > more.cnf <<'X'
[plain]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
[server_ip]
subjectAltName=IP:127.0.0.1
extendedKeyUsage=serverAuth
[server_name]
subjectAltName=DNS:elsewhere.example
extendedKeyUsage=serverAuth
X
issue() { # name subject extensions issuer
  openssl req -new -newkey rsa:2048 -nodes -keyout $1.key -out $1.csr -subj "$2" 2>/dev/null &&
  openssl x509 -req -in $1.csr -CA $4.pem -CAkey $4.key -CAcreateserial -days 30 -sha256 -extfile more.cnf \
    -extensions $3 -out $1.pem 2>/dev/null
}
issue plain_signer "/CN=Live Test Plain Signer" plain inter &&
issue server_ip /CN=127.0.0.1 server_ip root &&
issue server_name /CN=elsewhere.example server_name root)"),
              0);
  }
  static void TearDownTestSuite() {
    delete pki_;
    pki_ = nullptr;
  }
  static std::string File(const std::string &name) { return pki_->File(name); }
  static std::vector<std::string> Chain(const std::string &leaf) { return pki_->Chain(leaf); }

  // One verification of `leaf`'s chain asking `url` about every certificate
  // (the root is taken as trusted), with a fresh cache.
  static Verdict VerifyWith(const std::string &url, const std::string &leaf, uint32_t option_flags = 0,
                            TestChain **out_chain = nullptr) {
    PrivateCache cache;
    KRYNT_ENHANCED_VERIFY_OPTIONS options{};
    options.flags = KRYN_OPT_USE_OCSP_URL | option_flags;
    options.ocspURL = url.c_str();
    options.signContext = 0xFFFFFFFFu;
    options.signKey = 0xFFFFFFFFu;
    static TestChain *last = nullptr;
    delete last;
    last = new TestChain(Chain(leaf));
    if (out_chain != nullptr) *out_chain = last;
    return Verify(last->head(), KRYN_DONT_CHECK_ROOT_VALIDITY, static_cast<uint32_t>(cache.context()), &options);
  }

  // The number of CRLs python's server has handed out.
  static int Fetches() { return pki_->Fetches("/.*\\.crl"); }

  static LivePki *pki_;
};

LivePki *ChainOcspTest::pki_ = nullptr;

TEST_F(ChainOcspTest, UnusableAnswersLeaveTheDecisionToTheCrls) {
  struct Case {
    const char *name;
    std::vector<std::string> responder;
    const char *leaf;
    uint32_t option_flags;
    int32_t rc;
    uint32_t reason;
    const char *trace;  // a line the decision leaves, or empty
  } cases[] = {
      {"the CA signs, no certificates in the answer, named by name", {"--no-certs"}, "revoked.der", 0,
       KRYN_E_CERT_INVALID, KRYN_REASON_OCSP_REVOKED, "Initial response certificate is the CA cert -- name method"},
      {"the CA signs, named by its key hash", {"--no-certs", "--key-id"}, "revoked.der", 0, KRYN_E_CERT_INVALID,
       KRYN_REASON_OCSP_REVOKED, "Initial response certificate is the CA cert -- Hash method"},
      {"the CA signs a good answer", {"--no-certs"}, "good.der", 0, 0, 0, "Certificate is valid."},
      {"a delegate of the CA without OCSPSigning", {"--signer", "plain_signer"}, "revoked.der", 0,
       KRYN_E_CERT_INVALID, KRYN_REASON_REVOKED, "ERROR: the responder certificate does not carry OCSPSigning."},
      {"the same delegate, OCSP only", {"--signer", "plain_signer"}, "revoked.der", KRYN_OPT_OCSP_ONLY,
       KRYN_E_CERT_INVALID, KRYN_REASON_OCSP_NO_STATUS, "ERROR: Cert num 1  OCSP only mode so invalid"},
      {"a stale answer", {"--mode", "stale"}, "revoked.der", 0, KRYN_E_CERT_INVALID, KRYN_REASON_REVOKED,
       "ERROR: the response's nextUpdate has passed."},
      {"a stale good answer, OCSP only", {"--mode", "stale"}, "good.der", KRYN_OPT_OCSP_ONLY, KRYN_E_CERT_INVALID,
       KRYN_REASON_OCSP_NO_STATUS, "ERROR: the response's nextUpdate has passed."},
      {"thisUpdate an hour ahead", {"--mode", "future"}, "revoked.der", 0, KRYN_E_CERT_INVALID, KRYN_REASON_REVOKED,
       "ERROR: the response's thisUpdate lies in the future."},
      {"the same responder's answer with current times is used", {"--mode", "fresh"}, "revoked.der", 0,
       KRYN_E_CERT_INVALID, KRYN_REASON_OCSP_REVOKED, "Certificate is revoked."},
      {"no nextUpdate, thisUpdate eight days back: past the 7-day default", {"--mode", "old-no-next"},
       "revoked.der", 0, KRYN_E_CERT_INVALID, KRYN_REASON_REVOKED,
       "ERROR: the response has no nextUpdate and its thisUpdate is more than 604800 s old."},
      {"no nextUpdate, eight days back, OCSP only", {"--mode", "old-no-next"}, "good.der", KRYN_OPT_OCSP_ONLY,
       KRYN_E_CERT_INVALID, KRYN_REASON_OCSP_NO_STATUS, "ERROR: the response has no nextUpdate"},
      {"no nextUpdate, six days back: within the default", {"--mode", "recent-no-next"}, "revoked.der", 0,
       KRYN_E_CERT_INVALID, KRYN_REASON_OCSP_REVOKED, "Certificate is revoked."},
      {"a well-signed answer malformed in its second part is used in no part", {"--mode", "second-malformed"},
       "good.der", KRYN_OPT_OCSP_ONLY, KRYN_E_CERT_INVALID, KRYN_REASON_OCSP_NO_STATUS,
       "ERROR: Cert num 1  Error -1240 from HandleOCSPResponce"},
      {"tryLater", {"--mode", "trylater"}, "revoked.der", 0, KRYN_E_CERT_INVALID, KRYN_REASON_REVOKED,
       "OCSPResponse failed! Error 3."},
      {"tryLater, OCSP only: the status stays 33", {"--mode", "trylater"}, "good.der", KRYN_OPT_OCSP_ONLY,
       KRYN_E_CERT_INVALID, KRYN_REASON_OCSP_NO_STATUS, "ERROR: Cert num 1  Error 3 from HandleOCSPResponce"},
  };
  int n = 0;
  for (const Case &c : cases) {
    Responder responder(pki_->path(), "case" + std::to_string(n++), c.responder);
    ASSERT_NE(responder.port(), 0) << c.name;
    Tracing trace;
    TestChain *chain = nullptr;
    const Verdict v = VerifyWith(responder.Url(), c.leaf, c.option_flags, &chain);
    EXPECT_EQ(v.rc, c.rc) << c.name;
    EXPECT_EQ(v.invalidityReason, c.reason) << c.name;
    if (c.reason != 0) {
      EXPECT_EQ(v.invalidCert, chain->head()) << c.name;
      EXPECT_EQ(chain->Reasons(0).front(), c.reason) << c.name;
    }
    EXPECT_TRUE(trace.Has(c.trace)) << c.name << ": no trace line " << c.trace;
  }
}

// The age allowed to an answer without nextUpdate is set with the revocation
// limits, and measured at the validation time.
TEST_F(ChainOcspTest, MaximumAgeOfAnAnswerWithoutNextUpdateIsSettable) {
  Responder responder(pki_->path(), "recent_no_next", {"--mode", "recent-no-next"});
  ASSERT_NE(responder.port(), 0);
  KRYNT_REVOCATION_LIMITS limits{};
  limits.size = sizeof limits;
  limits.ocspMaxAgeSeconds = 5 * 86400;
  ASSERT_EQ(KRYNT_SetRevocationLimits(&limits), 0);
  Verdict v = VerifyWith(responder.Url(), "revoked.der");
  EXPECT_EQ(v.invalidityReason, KRYN_REASON_REVOKED) << "six days is past five: the CRL decides";
  limits.ocspMaxAgeSeconds = 0;  // the default, seven days
  ASSERT_EQ(KRYNT_SetRevocationLimits(&limits), 0);
  ASSERT_EQ(KRYNT_GetRevocationLimits(&limits), 0);
  EXPECT_EQ(limits.ocspMaxAgeSeconds, KRYN_REVOCATION_OCSP_MAX_AGE);
  v = VerifyWith(responder.Url(), "revoked.der");
  EXPECT_EQ(v.invalidityReason, KRYN_REASON_OCSP_REVOKED);
  ASSERT_EQ(KRYNT_SetRevocationLimits(nullptr), 0);
  limits.size = 4;
  EXPECT_EQ(KRYNT_SetRevocationLimits(&limits), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_GetRevocationLimits(&limits), KRYN_E_BAD_PARAMETER);
}

TEST_F(ChainOcspTest, ReplayedAnswerWithAnotherNonceIsNotUsed) {
  // The responder answers the first request properly and every later one
  // with that first answer: right certificate and signer, old nonce.
  Responder responder(pki_->path(), "replay", {"--mode", "replay"});
  ASSERT_NE(responder.port(), 0);
  Verdict v = VerifyWith(responder.Url(), "revoked.der");
  EXPECT_EQ(v.invalidityReason, KRYN_REASON_OCSP_REVOKED) << "the first answer is the request's own";
  Tracing trace;
  v = VerifyWith(responder.Url(), "revoked.der");
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(v.invalidityReason, KRYN_REASON_REVOKED) << "the replay is refused and the CRL decides";
  EXPECT_TRUE(trace.Has("ERROR: the response's nonce is not the request's."));
}

TEST_F(ChainOcspTest, DeadResponderWithAndWithoutCrlFallback) {
  // A responder address where nothing answers, for the whole test.
  RefusingPort gone;
  ASSERT_NE(gone.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(gone.port()) + "/";
  Verdict v = VerifyWith(url, "revoked.der");
  EXPECT_EQ(v.invalidityReason, KRYN_REASON_REVOKED);
  v = VerifyWith(url, "good.der");
  EXPECT_EQ(v.rc, 0);
  TestChain *chain = nullptr;
  v = VerifyWith(url, "good.der", KRYN_OPT_OCSP_ONLY, &chain);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(v.invalidityReason, KRYN_REASON_OCSP_NO_STATUS);
  EXPECT_EQ(chain->Reasons(0), std::vector<uint32_t>{KRYN_REASON_OCSP_NO_STATUS});
  EXPECT_EQ(chain->Reasons(1), std::vector<uint32_t>{KRYN_REASON_OCSP_NO_STATUS}) << "the intermediate too";
}

TEST_F(ChainOcspTest, OcspOnlyWithNothingToAskIsSoftFailAndSaysSo) {
  // Neither the intermediate nor the root names an OCSP responder and no URL
  // is configured: no request is made, so nothing is checked.
  PrivateCache cache;
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.flags = KRYN_OPT_OCSP_ONLY;
  TestChain chain({File("inter.der"), File("root.der")});
  const int before = Fetches();
  Tracing trace;
  const Verdict v = Verify(chain.head(), 0, static_cast<uint32_t>(cache.context()), &options);
  EXPECT_EQ(v.rc, 0);
  EXPECT_TRUE(trace.Has(" Cert num 1 OCSP only mode and no OCSP answer -- revocation not checked"));
  EXPECT_TRUE(trace.Has(" Cert num 2 OCSP only mode and no OCSP answer -- revocation not checked"));
  EXPECT_EQ(Fetches(), before) << "no CRL is fetched in OCSP-only mode";
}

TEST_F(ChainOcspTest, HttpsResponderMustMatchTheHost) {
  // The root is the TLS client's only trust anchor.
  setenv("SSL_CERT_FILE", File("root.pem").c_str(), 1);
  setenv("SSL_CERT_DIR", pki_->path().c_str(), 1);
  FinalizeSSL();
  {
    Responder right(pki_->path(), "tls_right", {"--tls", File("server_ip.pem"), File("server_ip.key")});
    Responder wrong(pki_->path(), "tls_wrong", {"--tls", File("server_name.pem"), File("server_name.key")});
    ASSERT_NE(right.port(), 0);
    ASSERT_NE(wrong.port(), 0);
    EXPECT_EQ(VerifyWith(right.Url("https"), "revoked.der").invalidityReason, KRYN_REASON_OCSP_REVOKED);
    Tracing trace;
    const Verdict v = VerifyWith(wrong.Url("https"), "revoked.der");
    EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
    EXPECT_EQ(v.invalidityReason, KRYN_REASON_REVOKED) << "no answer over a connection to the wrong host";
    EXPECT_TRUE(trace.Has("sendOCSPRequest: SSL_connect failed"));
  }
  FinalizeSSL();
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
}

}  // namespace
}  // namespace krynt::test
