// Whole chains verified against real peers on loopback: python's http.server
// serving the CRLs, the tests' OCSP responder answering through `openssl
// ocsp`, and the tests' own counting HTTP server. The PKI is made for the
// ports in use by make_live_pki.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fetch/peers.h"
#include "krynt_crlcache.h"
#include "krynt_errors.h"
#include "krynt_fetch.h"
#include "krynt_revocation.h"
#include "krynt_verify.h"
#include "fetch/fetch_support.h"
#include "verify/chain_support.h"

namespace krynt::test {
namespace {

class ChainLiveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = new LivePki;
    ASSERT_TRUE(pki_->Start());
  }
  static void TearDownTestSuite() {
    delete pki_;
    pki_ = nullptr;
  }
  static std::string File(const std::string &name) { return pki_->File(name); }
  static std::vector<std::string> Chain(const char *leaf) { return pki_->Chain(leaf); }
  static int Fetches(const std::string &path) { return pki_->Fetches(path); }

  static LivePki *pki_;
};

LivePki *ChainLiveTest::pki_ = nullptr;

TEST_F(ChainLiveTest, CrlsFetchedOverHttpDecide) {
  PrivateCache cache;
  const uint32_t context = static_cast<uint32_t>(cache.context());
  // The leaves' OCSP location is the CRL server, which answers a POST with
  // 501: OCSP fails and the CRLs decide.
  TestChain good(Chain("good.der"));
  Verdict v = Verify(good.head(), 0, context);
  EXPECT_EQ(v.rc, 0);
  EXPECT_EQ(v.invalidCert, nullptr);
  TestChain revoked(Chain("revoked.der"));
  v = Verify(revoked.head(), 0, context);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(v.invalidCert, revoked.head());
  EXPECT_EQ(v.invalidityReason, KRYN_REASON_REVOKED);
  EXPECT_EQ(v.crlReason, 1u);

  // Both CRLs are cached now: another verification fetches nothing.
  const int before = Fetches("/inter.crl") + Fetches("/root.crl");
  TestChain again(Chain("good.der"));
  EXPECT_EQ(Verify(again.head(), 0, context).rc, 0);
  EXPECT_EQ(Fetches("/inter.crl") + Fetches("/root.crl"), before);
}

TEST_F(ChainLiveTest, UnreachableDistributionPointIsReason13) {
  // A fresh cache and a CRL server that has gone: nothing can be fetched.
  PrivateCache cache;
  RefusingPort gone;
  const uint16_t port = gone.port();
  ASSERT_NE(port, 0);
  TempDir other;
  ASSERT_EQ(krynt::test::Run("sh '" + std::string(KRYNT_TEST_DATA) + "/../verify/make_live_pki.sh' '" + other.path() + "' " +
                std::to_string(port)),
            0);
  TestChain chain({other.path() + "/good.der", other.path() + "/inter.der", other.path() + "/root.der"});
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.flags = KRYN_OPT_NO_OCSP;
  const Verdict v = Verify(chain.head(), 0, static_cast<uint32_t>(cache.context()), &options);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(v.invalidityReason, KRYN_REASON_CRL_READ);
  EXPECT_EQ(chain.Reasons(0).front(), KRYN_REASON_CRL_READ);
}

TEST_F(ChainLiveTest, OcspAnswersDecideAndBadSignersFallBackToCrls) {
  struct Case {
    const char *name;
    const char *signer;  // the responder's key: the CA, its delegate, or another CA's responder
    const char *leaf;
    int32_t rc;
    uint32_t reason;
  } cases[] = {
      {"CA-signed good", "ca", "good.der", 0, 0},
      {"CA-signed revoked", "ca", "revoked.der", KRYN_E_CERT_INVALID, KRYN_REASON_OCSP_REVOKED},
      {"delegated responder, revoked", "responder", "revoked.der", KRYN_E_CERT_INVALID, KRYN_REASON_OCSP_REVOKED},
      // Not issued by the leaf's CA: its answer is not used, the CRL decides.
      {"sibling CA's responder", "sibling", "revoked.der", KRYN_E_CERT_INVALID, KRYN_REASON_REVOKED},
  };
  for (const Case &c : cases) {
    PrivateCache cache;
    // The responder script runs in the PKI directory with its index.
    ChildProcess responder;
    const std::string port_file = File(std::string("ocsp_") + c.signer + ".port");
    std::remove(port_file.c_str());
    ASSERT_TRUE(responder.Start({"/usr/bin/python3", std::string(KRYNT_TEST_DATA) + "/../ocsp/ocsp_responder.py",
                                 "--dir", pki_->path(), "--port-file", port_file, "--signer", c.signer},
                                File("ocsp.log")));
    int ocsp_port = 0;
    for (int i = 0; i < 1000 && ocsp_port == 0; ++i) {
      std::string out;
      if (krynt::test::Run("cat '" + port_file + "' 2>/dev/null", &out) == 0) ocsp_port = std::atoi(out.c_str());
      if (ocsp_port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(ocsp_port, 0) << c.name;
    const std::string url = "http://127.0.0.1:" + std::to_string(ocsp_port) + "/";
    KRYNT_ENHANCED_VERIFY_OPTIONS options{};
    options.flags = KRYN_OPT_USE_OCSP_URL;
    options.ocspURL = url.c_str();
    options.signContext = 0xFFFFFFFFu;
    options.signKey = 0xFFFFFFFFu;
    TestChain chain(Chain(c.leaf));
    // The responder knows only the intermediate's certificates: the root is
    // taken as trusted (without it, a root that no responder knows and that
    // names no CRL would count as unanswered).
    const Verdict v =
        Verify(chain.head(), KRYN_DONT_CHECK_ROOT_VALIDITY, static_cast<uint32_t>(cache.context()), &options);
    EXPECT_EQ(v.rc, c.rc) << c.name;
    EXPECT_EQ(v.invalidityReason, c.reason) << c.name;
    if (c.reason == KRYN_REASON_OCSP_REVOKED) {
      EXPECT_EQ(v.crlReason, 1u) << c.name;
      EXPECT_GT(v.revocationTime, 1700000000) << c.name;
    }
    EXPECT_EQ(options.flags, static_cast<uint32_t>(KRYN_OPT_USE_OCSP_URL)) << "the caller's options are not written";
  }
}

TEST_F(ChainLiveTest, ManyThreadsSharingADistributionPointFetchItOnce) {
  // The tests' own server counts requests; it serves the intermediate's CRL.
  TestHttpServer server;
  server.Set(Behaviour::kServe, ReadFile(File("www/inter.crl")), 512, 5);
  TempDir other;
  ASSERT_EQ(krynt::test::Run("sh '" + std::string(KRYNT_TEST_DATA) + "/../verify/make_live_pki.sh' '" + other.path() + "' " +
                std::to_string(server.port())),
            0);
  server.Set(Behaviour::kServe, ReadFile(other.path() + "/www/inter.crl"), 512, 5);
  PrivateCache cache;
  const uint32_t context = static_cast<uint32_t>(cache.context());
  constexpr int kThreads = 12;
  std::vector<int32_t> results(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Revocation of the root and intermediate off: only the leaf's CRL is fetched.
      TestChain chain({other.path() + "/good.der", other.path() + "/inter.der"});
      KRYNT_ENHANCED_VERIFY_OPTIONS options{};
      options.flags = KRYN_OPT_NO_OCSP;
      results[static_cast<std::size_t>(t)] =
          Verify(chain.head(), KRYN_DONT_CHECK_ROOT_VALIDITY, context, &options).rc;
    });
  }
  for (std::thread &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[static_cast<std::size_t>(t)], 0) << t;
  EXPECT_EQ(server.requests(), 1);
}

// The distribution point does not answer: the thread that fetches fails,
// and every thread that waited for it takes that failure instead of
// fetching again; once the hold has passed, the point is asked again.
TEST_F(ChainLiveTest, WaitersOfAFailedFetchShareItsFailure) {
  TestHttpServer server;
  server.Set(Behaviour::kSilent);
  TempDir other;
  ASSERT_EQ(krynt::test::Run("sh '" + std::string(KRYNT_TEST_DATA) + "/../verify/make_live_pki.sh' '" + other.path() + "' " +
                std::to_string(server.port())),
            0);
  LimitsScope limits(0, 400, 0, 0);
  PrivateCache cache;
  const uint32_t context = static_cast<uint32_t>(cache.context());
  auto verify = [&] {
    TestChain chain({other.path() + "/good.der", other.path() + "/inter.der"});
    KRYNT_ENHANCED_VERIFY_OPTIONS options{};
    options.flags = KRYN_OPT_NO_OCSP;
    return Verify(chain.head(), KRYN_DONT_CHECK_ROOT_VALIDITY, context, &options);
  };
  constexpr int kThreads = 8;
  std::vector<Verdict> verdicts(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { verdicts[static_cast<std::size_t>(t)] = verify(); });
  for (std::thread &th : threads) th.join();
  for (const Verdict &v : verdicts) {
    EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
    EXPECT_EQ(v.invalidityReason, KRYN_REASON_CRL_READ);
  }
  EXPECT_EQ(server.requests(), 1);

  KRYNT_REVOCATION_LIMITS hold{};
  hold.size = sizeof hold;
  hold.failedFetchHoldMs = 1;
  ASSERT_EQ(KRYNT_SetRevocationLimits(&hold), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(verify().invalidityReason, KRYN_REASON_CRL_READ);
  EXPECT_EQ(server.requests(), 2) << "past the hold the point is fetched again";
  ASSERT_EQ(KRYNT_SetRevocationLimits(nullptr), 0);
}

// Distribution points that trickle one byte now and then never trip the
// silence limit, and the total limit per exchange is long: the
// verification's own deadline ends all its fetches together.
TEST_F(ChainLiveTest, OneDeadlineForEveryFetchOfAVerification) {
  TestHttpServer server;
  server.Set(Behaviour::kTrickle, {}, 1, 50);
  TempDir other;
  ASSERT_EQ(krynt::test::Run("sh '" + std::string(KRYNT_TEST_DATA) + "/../verify/make_live_pki.sh' '" + other.path() + "' " +
                std::to_string(server.port())),
            0);
  KRYNT_REVOCATION_LIMITS limits{};
  limits.size = sizeof limits;
  limits.verificationDeadlineMs = 600;
  ASSERT_EQ(KRYNT_SetRevocationLimits(&limits), 0);
  PrivateCache cache;
  TestChain chain({other.path() + "/good.der", other.path() + "/inter.der", other.path() + "/root.der"});
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.flags = KRYN_OPT_NO_OCSP;
  const auto start = std::chrono::steady_clock::now();
  const Verdict v = Verify(chain.head(), 0, static_cast<uint32_t>(cache.context()), &options);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_EQ(KRYNT_SetRevocationLimits(nullptr), 0);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(v.invalidityReason, KRYN_REASON_CRL_READ);
  EXPECT_LT(took.count(), 3000);
}

// Freeing a cache context while verifications use it (a private one, and
// the process-wide one as a flush): the running verifications finish on the
// cache they hold, later ones with that number find none. Meant for the
// sanitizer trees, where a freed cache in use is a use-after-free.
TEST_F(ChainLiveTest, FreeingACacheInUseIsSafe) {
  int32_t context = 0;
  ASSERT_EQ(KRYNT_CreateCRLCacheContext(&context), 0);
  std::atomic<bool> freed{false};
  std::atomic<int> wrong{0};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        TestChain chain(Chain("good.der"));
        KRYNT_ENHANCED_VERIFY_OPTIONS options{};
        options.flags = KRYN_OPT_NO_OCSP;
        const uint32_t use = t % 2 == 0 ? static_cast<uint32_t>(context) : 0u;
        const int32_t rc = Verify(chain.head(), 0, use, &options).rc;
        if (rc != 0 && !(rc == KRYN_E_BAD_HANDLE && use != 0 && freed.load())) ++wrong;
        ++done;
      }
    });
  }
  while (done.load() < 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  freed.store(true);
  KRYNT_FreeCRLCacheContext(context);
  KRYNT_FreeCRLCacheContext(0);
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// exit() while asynchronous verifications run and wait: the pool's workers
// are joined before the crypto library's clean-up, so the process ends
// normally every time (it crashed now and then with a detached thread per
// request).
void StartManyAndExit(const std::vector<std::string> &chain, LivePki *&pki) {
  static std::vector<std::unique_ptr<TestChain>> chains;
  static std::vector<KRYN_VerifyCallBackStruct> calls(40);
  for (KRYN_VerifyCallBackStruct &call : calls) {
    chains.push_back(std::make_unique<TestChain>(chain));
    call.chain = chains.back()->head();
    call.callback = [](KRYN_VerifyCallBackStruct *) {};
    if (KRYNT_VerifyCertChainWithCallback(&call) != 0) std::_Exit(3);
  }
  // This process's own servers stop first (exit would leave them running);
  // the verifications still run, their fetches now refused.
  delete pki;
  pki = nullptr;
  std::exit(0);
}

TEST_F(ChainLiveTest, ExitWhileAsynchronousVerificationsRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int run = 0; run < 3; ++run) {
    EXPECT_EXIT(StartManyAndExit(Chain("good.der"), pki_), ::testing::ExitedWithCode(0), "") << run;
  }
}

// One asynchronous request with what its callback saw.
struct AsyncRequest {
  KRYN_VerifyCallBackStruct call{};  // first: the callback's pointer is the request's
  std::unique_ptr<TestChain> chain;
  bool revoked = false;
  std::atomic<int> callbacks{0};
  int32_t seen_result = 1;
  uint32_t seen_reason = 0;
};

std::mutex g_async_lock;
std::condition_variable g_async_done;
int g_async_pending = 0;

void OnVerified(KRYN_VerifyCallBackStruct *call) {
  auto *request = reinterpret_cast<AsyncRequest *>(call);
  request->seen_result = call->result;
  request->seen_reason = call->invalidityReason;
  request->callbacks.fetch_add(1);
  std::lock_guard<std::mutex> hold(g_async_lock);
  --g_async_pending;
  g_async_done.notify_all();
}

TEST_F(ChainLiveTest, AsynchronousRequestsEachCallBackOnce) {
  PrivateCache cache;
  uint32_t context = static_cast<uint32_t>(cache.context());
  constexpr int kRequests = 16;
  std::vector<std::unique_ptr<AsyncRequest>> requests;
  {
    std::lock_guard<std::mutex> hold(g_async_lock);
    g_async_pending = kRequests;
  }
  for (int i = 0; i < kRequests; ++i) {
    auto r = std::make_unique<AsyncRequest>();
    r->revoked = i % 2 == 1;
    r->chain = std::make_unique<TestChain>(Chain(r->revoked ? "revoked.der" : "good.der"));
    r->call.chain = r->chain->head();
    r->call.cacheContext = &context;
    r->call.callback = OnVerified;
    ASSERT_EQ(KRYNT_VerifyCertChainWithCallback(&r->call), 0);
    requests.push_back(std::move(r));
  }
  {
    std::unique_lock<std::mutex> hold(g_async_lock);
    ASSERT_TRUE(g_async_done.wait_for(hold, std::chrono::seconds(60), [] { return g_async_pending == 0; }));
  }
  for (const auto &r : requests) {
    EXPECT_EQ(r->callbacks.load(), 1);
    EXPECT_EQ(r->seen_result, r->revoked ? KRYN_E_CERT_INVALID : 0);
    EXPECT_EQ(r->seen_reason, r->revoked ? KRYN_REASON_REVOKED : 0u);
    EXPECT_EQ(r->call.verifier, nullptr);
  }
  // The context word is read before the call returns: the caller may reuse
  // it at once (here with a number that names no cache).
  {
    std::lock_guard<std::mutex> hold(g_async_lock);
    g_async_pending = 1;
  }
  AsyncRequest reused;
  reused.chain = std::make_unique<TestChain>(Chain("good.der"));
  reused.call.chain = reused.chain->head();
  uint32_t word = context;
  reused.call.cacheContext = &word;
  reused.call.callback = OnVerified;
  ASSERT_EQ(KRYNT_VerifyCertChainWithCallback(&reused.call), 0);
  word = 999;
  {
    std::unique_lock<std::mutex> hold(g_async_lock);
    ASSERT_TRUE(g_async_done.wait_for(hold, std::chrono::seconds(60), [] { return g_async_pending == 0; }));
  }
  EXPECT_EQ(reused.seen_result, 0) << "not KRYN_E_BAD_HANDLE: the word was read before the return";
  // The workers delete their verifiers after the callbacks; give them a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  KRYN_VerifyCallBackStruct no_callback{};
  EXPECT_EQ(KRYNT_VerifyCertChainWithCallback(&no_callback), KRYN_E_BAD_PARAMETER);
}

}  // namespace
}  // namespace krynt::test
