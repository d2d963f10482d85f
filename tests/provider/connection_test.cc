// The connection: counting users, -1422 and -1496, and serialised calls from
// many threads.
#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "provider/provider_fixture.h"

namespace krynt::test {
namespace {

class ProviderConnection : public ::testing::Test {
 protected:
  void SetUp() override { VXS_ShutdownAll(); }
  void TearDown() override { VXS_ShutdownAll(); }
};

TEST_F(ProviderConnection, NullProcessIdIsRefused) {
  EXPECT_EQ(VXS_Init(nullptr), -1422);
  EXPECT_FALSE(VXS_IsOpen());
}

TEST_F(ProviderConnection, UsersAreCountedAndTheLastClosesIt) {
  const int32_t pid = static_cast<int32_t>(getpid());
  EXPECT_EQ(VXS_Shutdown(), -1496);
  ASSERT_EQ(VXS_Init(&pid), 0);
  ASSERT_EQ(VXS_Init(&pid), 0);
  VEXA_HANDLE ctx = VEXA_NO_HANDLE;
  EXPECT_EQ(VXS_CreateContext(0, &ctx), 0);
  EXPECT_EQ(VXS_Shutdown(), 0);
  EXPECT_TRUE(VXS_IsOpen());
  // Still open for the second user: the context lives on.
  EXPECT_EQ(VXS_DestroyContext(ctx), 0);
  EXPECT_EQ(VXS_Shutdown(), 0);
  EXPECT_FALSE(VXS_IsOpen());
  EXPECT_EQ(VXS_CreateContext(0, &ctx), -1496);
}

TEST_F(ProviderConnection, ShutdownAllClosesEveryUseAndDropsContexts) {
  const int32_t pid = static_cast<int32_t>(getpid());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(VXS_Init(&pid), 0);
  VEXA_HANDLE ctx = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_CreateContext(0, &ctx), 0);
  EXPECT_EQ(VXS_ShutdownAll(), 0);
  EXPECT_FALSE(VXS_IsOpen());
  EXPECT_EQ(VXS_ShutdownAll(), 0);
  ASSERT_EQ(VXS_InitIfClosed(), 0);
  ASSERT_EQ(VXS_InitIfClosed(), 0);  // no second user
  // A reopened provider knows nothing of the old context.
  EXPECT_EQ(VXS_DestroyContext(ctx), VXSX_E_BAD_CONTEXT);
  EXPECT_EQ(VXS_Shutdown(), 0);
  EXPECT_FALSE(VXS_IsOpen());
}

TEST_F(ProviderConnection, EveryOperationReportsClosed) {
  unsigned char buf[64] = {};
  uint32_t len = sizeof buf;
  VEXA_HANDLE h = VEXA_NO_HANDLE, h2 = VEXA_NO_HANDLE;
  VEXA_ATTRIBUTE a{VEXA_ATTR_CLASS, nullptr, 0, 0};
  const VEXA_ALGORITHM alg{nullptr, nullptr, 0};
  const std::vector<std::function<int32_t()>> ops = {
      [&] { return VXS_CreateContext(0, &h); },
      [&] { return VXS_DestroyContext(1); },
      [&] { return VXS_DestroyObject(1, 2); },
      [&] { return VXS_FindObjectsInit(1, &a, 1); },
      [&] { return VXS_FindObjects(1, &h, &len); },
      [&] { return VXS_GetAttributeValue(1, 2, &a, 1); },
      [&] { return VXS_SetAttributeValue(1, 2, &a, 1); },
      [&] { return VXS_GetRandom(1, buf, 8); },
      [&] { return VXS_DigestInit(1, &alg); },
      [&] { return VXS_Digest(1, buf, 8, buf, &len); },
      [&] { return VXS_SignInit(1, &alg, 2); },
      [&] { return VXS_Sign(1, buf, 8, buf, &len); },
      [&] { return VXS_VerifyInit(1, &alg, 2); },
      [&] { return VXS_Verify(1, buf, 8, buf, 8); },
      [&] { return VXS_GenerateKeyPair(1, &alg, &a, 1, buf, &h, &h2, 0); },
      [&] { return VXS_WrapKey(1, &alg, 3, 0, 2, 3, buf, &len); },
      [&] { return VXS_UnwrapKey(1, 2, buf, 8, &h); },
      [&] { return VXS_InjectKey(1, &a, 1, &h); },
      [&] { return VXS_ExtractKey(1, 2, &a, 1); },
      [&] { return VXS_LoadUnverifiedCertificate(1, buf, 8, 0, 0, &h, &h2); },
      [&] { return VXS_GenerateCertificate(1, &alg, 2, 3, 4, &a, 1, buf, &len); },
      [&] { return VXS_GenerateCertificateFromRequest(1, &alg, 2, 3, buf, 8, &a, 1, buf, &len); },
  };
  for (std::size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(ops[i](), -1496) << "operation " << i;
}

// Closing and reopening never hands a number out again: a context or key
// kept from an earlier opening is nobody's in the new one, so it can neither
// sign with nor extract the new user's key.
TEST_F(ProviderConnection, HandlesFromAnEarlierOpeningAreNeverReissued) {
  TempDir dir;
  ScopedEnv keydir("KRYNT_VXS_KEYDIR", dir.path().c_str());
  const int32_t pid = static_cast<int32_t>(getpid());
  const Bytes p8 = ProviderFixture("rsa2048.p8.der");
  const Bytes data = ProviderFixture("data.bin");
  std::set<VEXA_HANDLE> seen;
  VEXA_HANDLE stale_ctx = VEXA_NO_HANDLE, stale_key = VEXA_NO_HANDLE;
  for (int opening = 0; opening < 4; ++opening) {
    ASSERT_EQ(VXS_Init(&pid), 0);
    VEXA_HANDLE ctx = VEXA_NO_HANDLE, key = VEXA_NO_HANDLE;
    ASSERT_EQ(VXS_CreateContext(0, &ctx), 0);
    VEXA_ATTRIBUTE value = BytesAttr(VEXA_ATTR_VALUE, p8);
    ASSERT_EQ(VXS_InjectKey(ctx, &value, 1, &key), 0);
    EXPECT_TRUE(seen.insert(ctx).second) << "opening " << opening << ": context " << ctx;
    EXPECT_TRUE(seen.insert(key).second) << "opening " << opening << ": key " << key;
    ASSERT_EQ(VXS_SignInit(ctx, nullptr, key), 0);
    if (opening > 0) {
      unsigned char sig[512];
      uint32_t len = sizeof sig;
      EXPECT_EQ(VXS_Sign(stale_ctx, data.data(), static_cast<uint32_t>(data.size()), sig, &len),
                VXSX_E_BAD_CONTEXT);
      Bytes out(4096);
      VEXA_ATTRIBUTE extracted{VEXA_ATTR_VALUE, out.data(), static_cast<uint32_t>(out.size()), 0};
      EXPECT_EQ(VXS_ExtractKey(stale_ctx, stale_key, &extracted, 1), VXSX_E_BAD_CONTEXT);
      EXPECT_EQ(VXS_ExtractKey(ctx, stale_key, &extracted, 1), VXSX_E_BAD_OBJECT);
      EXPECT_EQ(VXS_DestroyContext(stale_ctx), VXSX_E_BAD_CONTEXT);
    }
    stale_ctx = ctx;
    stale_key = key;
    ASSERT_EQ(VXS_ShutdownAll(), 0);
  }
}

// Many threads share the connection; each call holds the one mutex, so every
// digest and verification comes out right while users come and go.
TEST_F(ProviderConnection, CallsFromManyThreadsAreSerialised) {
  TempDir dir;
  ScopedEnv keydir("KRYNT_VXS_KEYDIR", dir.path().c_str());
  const int32_t pid = static_cast<int32_t>(getpid());
  ASSERT_EQ(VXS_Init(&pid), 0);
  const Bytes cert = ProviderFixture("rsa2048.cert.der");
  const Bytes data = ProviderFixture("data.bin");
  const Bytes sig = ProviderFixture("data.sig.sha256");
  static const unsigned char kSha256Rsa[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
  static const unsigned char kSha256[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
  std::atomic<int> failures{0};
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    while (!stop.load()) {
      if (VXS_Init(&pid) != 0 || VXS_Shutdown() != 0) ++failures;
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < 6; ++t) {
    workers.emplace_back([&] {
      VEXA_HANDLE ctx = VEXA_NO_HANDLE, c = VEXA_NO_HANDLE, pub = VEXA_NO_HANDLE;
      if (VXS_CreateContext(0, &ctx) != 0 ||
          VXS_LoadUnverifiedCertificate(ctx, cert.data(), static_cast<uint32_t>(cert.size()), 0, 0, &c, &pub) != 0) {
        ++failures;
        return;
      }
      for (int i = 0; i < 60; ++i) {
        const VEXA_ALGORITHM v{kSha256Rsa, nullptr, 0};
        if (VXS_VerifyInit(ctx, &v, pub) != 0 ||
            VXS_Verify(ctx, data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                       static_cast<uint32_t>(sig.size())) != 0)
          ++failures;
        const VEXA_ALGORITHM d{kSha256, nullptr, 0};
        unsigned char out[32];
        uint32_t len = sizeof out;
        if (VXS_DigestInit(ctx, &d) != 0 || VXS_Digest(ctx, data.data(), 8, out, &len) != 0 || len != 32)
          ++failures;
      }
      if (VXS_DestroyContext(ctx) != 0) ++failures;
    });
  }
  for (auto &w : workers) w.join();
  stop = true;
  churn.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(VXS_IsOpen());
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One long call (a 3,072-bit key generation) holds the provider's mutex.
// Threads that meanwhile make sure the connection is open, or count
// themselves as users, and then wait for calls of their own sleep: the
// process uses about one processor (the generating thread's), not one per
// waiting thread. The bound is loose, a spinning waiter alone exceeds it.
TEST_F(ProviderConnection, ThreadsWaitingBehindALongCallSleep) {
  TempDir dir;
  ScopedEnv keydir("KRYNT_VXS_KEYDIR", dir.path().c_str());
  ASSERT_EQ(VXS_InitIfClosed(), 0);
  constexpr int kWaiters = 6;
  VEXA_HANDLE gen_ctx = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_CreateContext(0, &gen_ctx), 0);
  std::vector<VEXA_HANDLE> ctxs(kWaiters, VEXA_NO_HANDLE);
  for (VEXA_HANDLE &c : ctxs) ASSERT_EQ(VXS_CreateContext(0, &c), 0);

  std::atomic<bool> started{false};
  int32_t gen_rc = 1;
  VEXA_HANDLE pub = VEXA_NO_HANDLE, priv = VEXA_NO_HANDLE;
  std::thread generator([&] {
    VEXA_ATTRIBUTE bits = NumberAttr(VEXA_ATTR_KEY_BITS, 3072);
    started = true;
    gen_rc = VXS_GenerateKeyPair(gen_ctx, nullptr, &bits, 1, nullptr, &pub, &priv, 0);
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // well inside the generation

  const double cpu0 = ProcessCpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  std::vector<int32_t> open_rc(kWaiters, 1), call_rc(kWaiters, 1), close_rc(kWaiters, 0);
  std::vector<std::array<unsigned char, 32>> random(kWaiters);
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&, i] {
      const int32_t pid = static_cast<int32_t>(getpid());
      // Half only make sure it is open; half add a user and drop it after.
      open_rc[i] = i % 2 == 0 ? VXS_InitIfClosed() : VXS_Init(&pid);
      call_rc[i] = VXS_GetRandom(ctxs[i], random[i].data(), static_cast<uint32_t>(random[i].size()));
      if (i % 2 != 0) close_rc[i] = VXS_Shutdown();
    });
  }
  for (auto &w : waiters) w.join();
  generator.join();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double cpu = ProcessCpuSeconds() - cpu0;
  EXPECT_LT(cpu, 1.5 * wall + 0.05) << "cpu " << cpu << " s over " << wall << " s";

  ASSERT_EQ(gen_rc, 0);
  std::set<std::array<unsigned char, 32>> distinct;
  for (int i = 0; i < kWaiters; ++i) {
    EXPECT_EQ(open_rc[i], 0) << i;
    EXPECT_EQ(call_rc[i], 0) << i;
    EXPECT_EQ(close_rc[i], 0) << i;
    EXPECT_NE(random[i], (std::array<unsigned char, 32>{})) << i;
    distinct.insert(random[i]);
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kWaiters));
  // The generated pair belongs together: what the private key signs, the
  // public one verifies.
  const unsigned char data[] = "signed after a long wait";
  unsigned char sig[384];
  uint32_t len = sizeof sig;
  ASSERT_EQ(VXS_SignInit(gen_ctx, nullptr, priv), 0);
  ASSERT_EQ(VXS_Sign(gen_ctx, data, sizeof data, sig, &len), 0);
  ASSERT_EQ(VXS_VerifyInit(gen_ctx, nullptr, pub), 0);
  EXPECT_EQ(VXS_Verify(gen_ctx, data, sizeof data, sig, len), 0);
  EXPECT_EQ(ReadNumberAttr(gen_ctx, pub, VEXA_ATTR_KEY_BITS), 3072u);
  // Only the first opening's user is left.
  EXPECT_EQ(VXS_Shutdown(), 0);
  EXPECT_FALSE(VXS_IsOpen());
}

// Threads that find the connection closed all at once open it once: one user,
// whom one close takes away.
TEST_F(ProviderConnection, ManyThreadsOpeningAtOnceOpenItOnce) {
  TempDir dir;
  ScopedEnv keydir("KRYNT_VXS_KEYDIR", dir.path().c_str());
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        VEXA_HANDLE ctx = VEXA_NO_HANDLE;
        if (VXS_InitIfClosed() != 0 || VXS_CreateContext(0, &ctx) != 0 || VXS_DestroyContext(ctx) != 0) ++failures;
      });
    }
    go = true;
    for (auto &t : threads) t.join();
    EXPECT_EQ(failures.load(), 0) << round;
    EXPECT_EQ(VXS_Shutdown(), 0) << round;
    EXPECT_FALSE(VXS_IsOpen()) << round;
  }
}

// A process may end with the connection open and keys in it: the provider
// closes itself while libcrypto is still there.
TEST_F(ProviderConnection, ExitingWithTheConnectionOpenIsClean) {
  TempDir dir;
  std::string out;
  EXPECT_EQ(RunChildTest("ProviderExitChild.LeavesEverythingOpen", dir.path(), &out), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
}

TEST(ProviderExitChild, LeavesEverythingOpen) {
  if (getenv("KRYNT_VXS_TEST_CHILD") == nullptr) GTEST_SKIP() << "runs only as the child of ExitingWithTheConnectionOpenIsClean";
  ASSERT_EQ(VXS_InitIfClosed(), 0);
  VEXA_HANDLE ctx = VEXA_NO_HANDLE, key = VEXA_NO_HANDLE, cert = VEXA_NO_HANDLE, pub = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_CreateContext(0, &ctx), 0);
  const Bytes p8 = ProviderFixture("rsa2048.p8.der");
  VEXA_ATTRIBUTE t = BytesAttr(VEXA_ATTR_VALUE, p8);
  ASSERT_EQ(VXS_InjectKey(ctx, &t, 1, &key), 0);
  const Bytes der = ProviderFixture("rsa2048.cert.der");
  ASSERT_EQ(VXS_LoadUnverifiedCertificate(ctx, der.data(), static_cast<uint32_t>(der.size()), 0, 0, &cert, &pub), 0);
  VEXA_ATTRIBUTE role = NumberAttr(VEXA_ATTR_KEY_ROLE, VEXA_ROLE_KEY_STORAGE);
  ASSERT_EQ(VXS_FindObjectsInit(ctx, &role, 1), 0);
  // Nothing is closed or destroyed: the process just ends.
}

}  // namespace
}  // namespace krynt::test
