// Refreshing a cached CRL before its nextUpdate with a conditional GET,
// against python's http.server answering 304 (conditional_http.py): by
// If-None-Match with the ETag it sent, or by If-Modified-Since with its
// Last-Modified. An unchanged CRL costs one small exchange and the entry
// held stays; a changed one comes whole and replaces it; between two
// questions about one CRL the held copy answers without a request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fetch/peers.h"
#include "krynt_errors.h"
#include "krynt_revocation.h"
#include "verify/chain_support.h"

namespace krynt::test {
namespace {

struct Mode {
  const char *name;
  const char *serverMode;  // conditional_http.py's third argument
  const char *validator;   // what the conditional GETs must carry
};

class ChainRefreshTest : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    ASSERT_EQ(krynt::test::Run("mkdir -p '" + dir_.path() + "/www'"), 0);
    const std::string script = std::string(KRYNT_TEST_DATA) + "/../verify/conditional_http.py";
    ASSERT_TRUE(server_.StartOnFreePort(
        [&](uint16_t port) {
          return std::vector<std::string>{"/usr/bin/python3", script, std::to_string(port), dir_.path() + "/www",
                                          GetParam().serverMode};
        },
        Log(), &port_));
    ASSERT_EQ(krynt::test::Run("sh '" + std::string(KRYNT_TEST_DATA) + "/../verify/make_live_pki.sh' '" + dir_.path() + "' " +
                  std::to_string(port_)),
              0);
    // The CRLs are valid for 30 days: every one is due for a refresh.
    KRYNT_REVOCATION_LIMITS limits{};
    limits.size = sizeof limits;
    limits.refreshAheadSeconds = 40 * 86400;
    limits.refreshRetrySeconds = 1;
    ASSERT_EQ(KRYNT_SetRevocationLimits(&limits), 0);
  }
  void TearDown() override {
    KRYNT_SetRevocationLimits(nullptr);
    server_.Stop();
  }
  std::string Log() const { return dir_.path() + "/http.log"; }
  std::string File(const std::string &name) const { return dir_.path() + "/" + name; }
  std::vector<std::string> Chain(const std::string &leaf) const {
    return {File(leaf), File("inter.der"), File("root.der")};
  }
  // The GETs logged so far whose path and status match.
  int Requests(const std::string &path, int status) const {
    std::string out;
    krynt::test::Run("grep -c '\"GET " + path + " HTTP/1.0\" " + std::to_string(status) + " ' '" + Log() + "'", &out);
    return std::atoi(out.c_str());
  }
  int AllGets() const {
    std::string out;
    krynt::test::Run("grep -c '\"GET ' '" + Log() + "'", &out);
    return std::atoi(out.c_str());
  }

  TempDir dir_;
  ChildProcess server_;
  uint16_t port_ = 0;
};

TEST_P(ChainRefreshTest, UnchangedCostsA304AndAChangeReplaces) {
  PrivateCache cache;
  const uint32_t context = static_cast<uint32_t>(cache.context());
  {
    TestChain good(Chain("good.der"));
    ASSERT_EQ(Verify(good.head(), 0, context).rc, 0);
  }
  EXPECT_EQ(Requests("/inter.crl", 200), 1);
  EXPECT_EQ(Requests("/root.crl", 200), 1);

  // Due for a refresh: each CRL is asked about, with its validator, and the
  // server says it did not change.
  {
    TestChain good(Chain("good.der"));
    EXPECT_EQ(Verify(good.head(), 0, context).rc, 0);
  }
  EXPECT_EQ(Requests("/inter.crl", 304), 1);
  EXPECT_EQ(Requests("/root.crl", 304), 1);
  EXPECT_EQ(Requests("/inter.crl", 200), 1);
  std::string log;
  krynt::test::Run("cat '" + Log() + "'", &log);
  EXPECT_TRUE(std::regex_search(log, std::regex(std::string(GetParam().validator)))) << log;

  // Asked a moment ago: the held copies answer, nothing is sent; the
  // revoked leaf is still revoked by the held CRL.
  const int gets = AllGets();
  {
    TestChain revoked(Chain("revoked.der"));
    const Verdict v = Verify(revoked.head(), 0, context);
    EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
    EXPECT_EQ(v.invalidityReason, KRYN_REASON_REVOKED);
  }
  EXPECT_EQ(AllGets(), gets);

  // The intermediate's CRL changes on the server (a later time stamp, as
  // a new issue has): it comes whole and decides.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_EQ(krynt::test::Run("touch -d '@" + std::to_string(std::time(nullptr) + 60) + "' '" + dir_.path() + "/www/inter.crl'"),
            0);
  {
    TestChain revoked(Chain("revoked.der"));
    const Verdict v = Verify(revoked.head(), 0, context);
    EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
    EXPECT_EQ(v.invalidityReason, KRYN_REASON_REVOKED);
  }
  EXPECT_EQ(Requests("/inter.crl", 200), 2);
  EXPECT_EQ(Requests("/root.crl", 304), 2);
}

// A refresh that fails leaves the held CRL, still fresh, to decide: a
// server answering garbage (the new CRL is not admitted), then no server.
TEST_P(ChainRefreshTest, AFailedRefreshKeepsTheFreshCRL) {
  PrivateCache cache;
  const uint32_t context = static_cast<uint32_t>(cache.context());
  {
    TestChain revoked(Chain("revoked.der"));
    ASSERT_EQ(Verify(revoked.head(), 0, context).invalidityReason, KRYN_REASON_REVOKED);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_EQ(krynt::test::Run("printf 'not a CRL' > '" + dir_.path() + "/www/inter.crl' && touch -d '@" +
                             std::to_string(std::time(nullptr) + 60) + "' '" + dir_.path() + "/www/inter.crl'"),
            0);
  {
    TestChain revoked(Chain("revoked.der"));
    const Verdict v = Verify(revoked.head(), 0, context);
    EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
    EXPECT_EQ(v.invalidityReason, KRYN_REASON_REVOKED);
  }
  EXPECT_EQ(Requests("/inter.crl", 200), 2);  // the garbage came whole and was refused
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  server_.Stop();
  for (const char *leaf : {"good.der", "revoked.der"}) {
    TestChain chain(Chain(leaf));
    const Verdict v = Verify(chain.head(), 0, context);
    EXPECT_EQ(v.invalidityReason, std::string(leaf) == "good.der" ? 0u : KRYN_REASON_REVOKED) << leaf;
  }
}

// Many verifications at once that all find the CRLs due: one asks the
// server about each CRL, the others decide on the held copies meanwhile.
TEST_P(ChainRefreshTest, OneQuestionPerCRLWhateverTheThreads) {
  KRYNT_REVOCATION_LIMITS limits{};
  limits.size = sizeof limits;
  limits.refreshAheadSeconds = 40 * 86400;
  limits.refreshRetrySeconds = 600;
  ASSERT_EQ(KRYNT_SetRevocationLimits(&limits), 0);
  PrivateCache cache;
  const uint32_t context = static_cast<uint32_t>(cache.context());
  {
    TestChain good(Chain("good.der"));
    ASSERT_EQ(Verify(good.head(), 0, context).rc, 0);
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        TestChain good(Chain("good.der"));
        if (Verify(good.head(), 0, context).rc != 0) ++wrong;
      }
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Requests("/inter.crl", 304), 1);
  EXPECT_EQ(Requests("/root.crl", 304), 1);
  EXPECT_EQ(AllGets(), 4);
}

INSTANTIATE_TEST_SUITE_P(Validators, ChainRefreshTest,
                         ::testing::Values(Mode{"ETag", "etag", "inm=\"[0-9a-f]+-[0-9a-f]+\""},
                                           Mode{"LastModified", "dates", "ims=[A-Z][a-z]{2}, [0-9]{2} "}),
                         [](const ::testing::TestParamInfo<Mode> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace krynt::test
