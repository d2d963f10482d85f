// The cache under threads: readers beside admissions that replace the CRLs
// they read, private caches made and freed at once, and threads that find
// another thread fetching the CRL they need. Meant to run under
// ThreadSanitizer too.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "krynt_revocation.h"

#include "crlcache/crlcache_fixture.h"

namespace krynt::test {
namespace {

const std::string kDP = "http://crl.example.test/ca.crl";

class CacheThreadsTest : public CRLCacheTest {
 protected:
  Cert ca_{RevCert("ca")};
  Cert ee_{RevCert("ee")};
  Cert revoked_{RevCert("ee_revoked")};
  Bytes crl_ = RevFile("ca.crl");
};

TEST_F(CacheThreadsTest, ReadersBesideAdmissions) {
  ASSERT_EQ(Admit(kDP, {crl_}, ca_, ee_), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < 4; ++r) {
    threads.emplace_back([&] {
      const std::vector<unicode> name = Uni(kDP);
      while (!stop.load()) {
        krynt::verify::Outcome outcome;
        KRYN_CertChain node{};
        if (cache_->checkForValidCRL(name.data(), false, ca_.data(), ca_.size(), nullptr) != 0) ++wrong;
        const int32_t rc = cache_->checkCertificate(&outcome, &node, name.data(), false, ca_.data(), ca_.size(),
                                                    revoked_.x509.GetSerialNumber(),
                                                    revoked_.x509.GetSerialNumberLen(), nullptr);
        if (rc != KRYN_E_CERT_INVALID || outcome.invalidityReason != KRYN_REASON_REVOKED) ++wrong;
        ++reads;
        std::this_thread::yield();
      }
    });
  }
  std::atomic<int> admitted{0};
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < 20; ++i) {
        // Same name and issuer: the readers' CRL is replaced under them.
        // Other names: new entries are put in front of the list they walk.
        const std::string name = i % 2 == 0 ? kDP : "dp-" + std::to_string(w) + "-" + std::to_string(i);
        KRYN_ERROR *errors = nullptr;
        if (cache_->addCRL(&errors, MakeEntry(name, {crl_}), ca_.data(), ca_.size(), &ee_.x509, nullptr) == 0)
          ++admitted;
        krynt::crlcache::FreePendingErrors(&errors);
      }
    });
  }
  threads[4].join();
  threads[5].join();
  stop.store(true);
  for (int r = 0; r < 4; ++r) threads[static_cast<std::size_t>(r)].join();
  EXPECT_EQ(admitted.load(), 40);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(reads.load(), 0);
  uint32_t entries = 0, crls = 0;
  cache_->CountEntries(&entries, &crls);
  EXPECT_EQ(entries, 21u);
  EXPECT_EQ(crls, 21u);
}

// Threads that each make a private cache, use it and free it, all at once,
// beside readers of the global table.
TEST_F(CacheThreadsTest, PrivateCachesMadeAndFreedAtOnce) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        int32_t ctx = 0;
        if (KRYNT_CreateCRLCacheContext(&ctx) != 0) {
          ++failures;
          continue;
        }
        VERIFY_CRL_CACHE *cache = krynt::crlcache::CRLCacheAt(ctx);
        KRYN_ERROR *errors = nullptr;
        CX509 subject;
        const Bytes ee = RevCert("ee");
        subject.Decode(ee.data(), ee.size());
        if (cache == nullptr ||
            cache->addCRL(&errors, MakeEntry(kDP, {crl_}), ca_.data(), ca_.size(), &subject, nullptr) != 0)
          ++failures;
        krynt::crlcache::FreePendingErrors(&errors);
        const std::vector<unicode> name = Uni(kDP);
        if (cache != nullptr && cache->checkForValidCRL(name.data(), false, ca_.data(), ca_.size(), nullptr) != 0)
          ++failures;
        KRYNT_FreeCRLCacheContext(ctx);
      }
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // The shared test cache is untouched and still works after all that.
  EXPECT_EQ(Admit(kDP, {crl_}, ca_, ee_), 0);
  EXPECT_TRUE(Valid(kDP, ca_));
}

// Many verifications need the same CRL at once: exactly one registers and
// fetches, the others wait on the pending entry (no polling) and then find
// the CRL in the cache.
TEST_F(CacheThreadsTest, OneFetchesTheOthersWait) {
  const std::vector<unicode> name = Uni(kDP);
  std::atomic<int> fetches{0};
  std::atomic<int> found_after_wait{0};
  std::atomic<int> timeouts{0};
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      if (cache_->checkForValidCRL(name.data(), false, ca_.data(), ca_.size(), nullptr) == 0) {
        ++found_after_wait;
        return;
      }
      uint32_t not_pending = 0;
      krynt::crlcache::PendingTicket ticket = 0;
      cache_->checkPendingList(name.data(), true, &not_pending, &ticket);
      if (ticket != 0) {
        ++fetches;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the "network"
        KRYN_ERROR *errors = nullptr;
        CX509 subject;
        const Bytes ee = RevCert("ee");
        subject.Decode(ee.data(), ee.size());
        cache_->addCRL(&errors, MakeEntry(kDP, {crl_}), ca_.data(), ca_.size(), &subject, nullptr);
        krynt::crlcache::FreePendingErrors(&errors);
        cache_->deleteFromPendingList(name.data(), ticket);
        return;
      }
      if (!cache_->waitForPendingFetch(name.data(), 10000)) ++timeouts;
      // Only the registering thread may remove the entry; this one holds no ticket.
      cache_->deleteFromPendingList(name.data(), ticket);
      if (cache_->checkForValidCRL(name.data(), false, ca_.data(), ca_.size(), nullptr) == 0) ++found_after_wait;
    });
  }
  for (std::thread &t : threads) t.join();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(fetches.load(), 1);
  EXPECT_EQ(found_after_wait.load(), 7);
  EXPECT_EQ(timeouts.load(), 0);
  // Woken by the fetch's end, not by a poll interval.
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST_F(CacheThreadsTest, WaitEndsAtItsTimeOut) {
  const std::vector<unicode> name = Uni(kDP);
  uint32_t not_pending = 0;
  krynt::crlcache::PendingTicket ticket = 0;
  cache_->checkPendingList(name.data(), true, &not_pending, &ticket);
  ASSERT_NE(ticket, 0u);
  bool result = true;
  std::thread waiter([&] { result = cache_->waitForPendingFetch(name.data(), 30); });
  waiter.join();
  EXPECT_FALSE(result);
  cache_->deleteFromPendingList(name.data(), ticket);
}

}  // namespace
}  // namespace krynt::test

namespace krynt::test {
namespace {

// Readers beside an admitting thread whose tiny bound evicts on every
// admission: a reader that found an entry decides against it whatever is
// released meanwhile (ThreadSanitizer and AddressSanitizer see any reader
// whose CRL is freed under it).
TEST_F(CacheThreadsTest, ReadersBesideEvictions) {
  KRYNT_REVOCATION_LIMITS limits{};
  limits.size = sizeof limits;
  limits.maxCachedCRLs = 2;
  ASSERT_EQ(KRYNT_SetRevocationLimits(&limits), 0);
  constexpr int kNames = 6;
  std::vector<std::vector<unicode>> names;
  for (int i = 0; i < kNames; ++i) names.push_back(Uni("http://evict.example.test/" + std::to_string(i) + ".crl"));
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::atomic<int> decided{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&, r] {
      for (int k = r; !stop.load(); ++k) {
        const std::vector<unicode> &name = names[static_cast<std::size_t>(k % kNames)];
        krynt::crlcache::EntryRef entry;
        if (cache_->FindFresh(name.data(), false, ca_.data(), ca_.size(), nullptr, 0, &entry) != 0) continue;
        std::this_thread::yield();  // let the admitting thread evict it
        krynt::verify::Outcome outcome;
        KRYN_CertChain node{};
        const int32_t rc = VERIFY_CRL_CACHE::Decide(name.data(), entry, &outcome, &node, false,
                                                    revoked_.x509.GetSerialNumber(),
                                                    revoked_.x509.GetSerialNumberLen(), nullptr, 0,
                                                    VERIFY_CRL_CACHE::WhenStale::kRecord);
        if (rc != KRYN_E_CERT_INVALID || outcome.invalidityReason != KRYN_REASON_REVOKED) ++wrong;
        ++decided;
      }
    });
  }
  std::thread admitter([&] {
    CX509 subject;
    const Bytes ee = RevCert("ee");
    subject.Decode(ee.data(), ee.size());
    for (int i = 0; i < 300; ++i) {
      KRYN_ERROR *errors = nullptr;
      const std::vector<unicode> &name = names[static_cast<std::size_t>(i % kNames)];
      crl_List *made = MakeEntry("x", {crl_});
      krynt::crlcache::SetEntryName(made, name.data());
      if (cache_->addCRL(&errors, made, ca_.data(), ca_.size(), &subject, nullptr) != 0) ++wrong;
      krynt::crlcache::FreePendingErrors(&errors);
    }
  });
  admitter.join();
  stop.store(true);
  for (std::thread &t : readers) t.join();
  KRYNT_SetRevocationLimits(nullptr);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(decided.load(), 0);
  uint32_t crls = 0;
  cache_->CountEntries(nullptr, &crls);
  EXPECT_LE(crls, 2u);
}

}  // namespace
}  // namespace krynt::test
