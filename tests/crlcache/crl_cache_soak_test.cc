// A cache fed CRLs of 5,000 distinct issuers, each under its own
// distribution-point name, stays within its bounds: the bytes it counts
// never pass the byte bound, the entries never pass the CRL bound, and the
// process's resident memory grows by no more than the bound and some room
// for the allocator. Unbounded, the same run holds every CRL (5,000 decoded
// copies of a 2,000-entry CRL with their indexes, some 500 MB). The inputs
// are made by make_soak_issuers.py (pyca/cryptography); the benchmark
// bench_crlcache runs the same feed longer.
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "crlcache/crlcache_fixture.h"
#include "krynt_revocation.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

constexpr int kIssuers = 5000;

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

class CacheSoakTest : public CRLCacheTest {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    ASSERT_EQ(krynt::test::Run("python3 '" + std::string(KRYNT_TEST_DATA) + "/../crlcache/make_soak_issuers.py' '" +
                  dir_->path() + "' " + std::to_string(kIssuers) + " 2000"),
              0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void TearDown() override {
    KRYNT_SetRevocationLimits(nullptr);
    CRLCacheTest::TearDown();
  }
  static Bytes File(const std::string &name) { return ReadFile(dir_->path() + "/" + name); }
  static std::string Name(int i) { return "http://soak.example.test/" + std::to_string(i) + ".crl"; }

  void SetBounds(uint32_t maxCRLs, uint64_t maxBytes) {
    KRYNT_REVOCATION_LIMITS limits{};
    limits.size = sizeof limits;
    limits.maxCachedCRLs = maxCRLs;
    limits.maxCacheBytes = maxBytes;
    ASSERT_EQ(KRYNT_SetRevocationLimits(&limits), 0);
  }

  static TempDir *dir_;
};

TempDir *CacheSoakTest::dir_ = nullptr;

TEST_F(CacheSoakTest, FiveThousandIssuersStayWithinTheBounds) {
  constexpr uint64_t kBound = 24ull << 20;
  SetBounds(0, kBound);
  const Bytes crl = File("soak.crl");
  Cert ee(File("ee.der"));
  // The first admission makes the lasting allocations (provider, decoder
  // tables); the growth is measured from after it.
  {
    Cert issuer(File("issuer_0.der"));
    ASSERT_EQ(Admit(Name(0), {crl}, issuer, ee), 0);
  }
  const std::size_t baseline = ResidentBytes();
  std::size_t peak = baseline;
  std::size_t most_held = 0;
  for (int i = 1; i < kIssuers; ++i) {
    Cert issuer(File("issuer_" + std::to_string(i) + ".der"));
    ASSERT_EQ(Admit(Name(i), {crl}, issuer, ee), 0) << i;
    // The newest always decides; the leaf is on the CRL.
    Check c;
    Decide(&c, Name(i), issuer, ee);
    ASSERT_EQ(c.outcome.invalidityReason, KRYN_REASON_REVOKED) << i;
    const std::size_t held = cache_->HeldBytes();
    ASSERT_LE(held, kBound) << i;
    most_held = std::max(most_held, held);
    if (i % 250 == 0) peak = std::max(peak, ResidentBytes());
  }
  uint32_t entries = 0;
  cache_->CountEntries(&entries, nullptr);
  EXPECT_GT(entries, 10u);
  EXPECT_LT(entries, static_cast<uint32_t>(kIssuers / 10));
  EXPECT_GT(most_held, kBound / 2);
  // The oldest went first, the newest are there.
  EXPECT_FALSE(Valid(Name(1), Cert(File("issuer_1.der"))));
  EXPECT_TRUE(Valid(Name(kIssuers - 1), Cert(File("issuer_" + std::to_string(kIssuers - 1) + ".der"))));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers keep freed memory in quarantine: resident size says
  // nothing about the cache there.
  (void)peak;
#else
  // Room for the allocator's free lists and the test's own files.
  EXPECT_LT(peak - baseline, kBound + (16u << 20)) << "grew by " << (peak - baseline);
#endif
}

TEST_F(CacheSoakTest, TheCountBoundHoldsOverFiveThousandIssuers) {
  SetBounds(100, 0);
  const Bytes crl = File("soak.crl");
  Cert ee(File("ee.der"));
  for (int i = 0; i < kIssuers; i += 5) {
    Cert issuer(File("issuer_" + std::to_string(i) + ".der"));
    ASSERT_EQ(Admit(Name(i), {crl}, issuer, ee), 0) << i;
    uint32_t crls = 0;
    cache_->CountEntries(nullptr, &crls);
    ASSERT_LE(crls, 100u);
  }
  uint32_t entries = 0;
  cache_->CountEntries(&entries, nullptr);
  EXPECT_EQ(entries, 100u);
}

}  // namespace
}  // namespace krynt::test
