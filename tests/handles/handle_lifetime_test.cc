// The process-wide handle table at the edges of a process's life and under
// load, through the exported calls: calls made while the process exits,
// stale handles after many reuses of their slot, memory over many
// create/free cycles, and threads that each work on their own contexts.
#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/handles/handle_table.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

namespace h = krynt::handles;

// What one decode of a certificate hands out, copied.
struct Reading {
  int32_t rc = -1;
  std::string subject, issuer, serial;
  uint32_t key_size = 0, extensions = 0;
  uint16_t key_usage = 0;
  int32_t key_usage_rc = -1;

  bool operator==(const Reading &) const = default;
};

Reading Decode(uint32_t handle, const Bytes &der) {
  Reading r;
  const unsigned char *serial = nullptr;
  uint32_t serial_len = 0;
  const unicode *subject = nullptr, *issuer = nullptr;
  r.rc = KRYNT_x509DecodeCertificate(handle, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr,
                                     nullptr, nullptr, &serial, &serial_len, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, &subject, &issuer, nullptr, nullptr, nullptr, nullptr,
                                     &r.extensions, nullptr, &r.key_size);
  if (r.rc != 0) return r;
  r.subject = Utf8(subject);
  r.issuer = Utf8(issuer);
  r.serial = ToHex(serial, serial_len);
  r.key_usage_rc = KRYNT_x509KeyUsageInfo(handle, &r.key_usage);
  return r;
}

Bytes Certificate(const char *name) { return ReadFile(DataPath(std::string("certs/generated/") + name)); }

// ---- calls while the process exits -----------------------------------------
//
// Each case runs in a fresh process (the death-test child re-runs this
// binary), so its exit hook is registered before the table is first used:
// anything the table tears down at exit is gone by the time the hook runs.

uint32_t g_kept = 0;
Reading g_kept_reading;

// Uses a context created before exit, makes and frees a new one, frees the
// old one, and says on stderr whether every call answered as before exit.
void UseContextsDuringExit() {
  const Bytes der = Certificate("leaf_sha256.der");
  bool ok = KRYNT_x509KeyUsageInfo(g_kept, &g_kept_reading.key_usage) == g_kept_reading.key_usage_rc;
  uint32_t fresh = 0;
  ok = ok && KRYNT_x509CreateContext(&fresh) == 0 && Decode(fresh, der) == g_kept_reading;
  KRYNT_x509FreeContext(fresh);
  KRYNT_x509FreeContext(g_kept);
  ok = ok && KRYNT_x509KeyUsageInfo(g_kept, nullptr) == KRYN_E_BAD_HANDLE &&
       KRYNT_x509KeyUsageInfo(fresh, nullptr) == KRYN_E_BAD_HANDLE;
  std::fprintf(stderr, ok ? "exit calls ok\n" : "exit calls answered wrongly\n");
}

void CreateAndKeepOne() {
  ASSERT_EQ(KRYNT_x509CreateContext(&g_kept), 0);
  g_kept_reading = Decode(g_kept, Certificate("leaf_sha256.der"));
  ASSERT_EQ(g_kept_reading.rc, 0);
}

struct UsesContextsWhenDestroyed {
  ~UsesContextsWhenDestroyed() { UseContextsDuringExit(); }
};

TEST(HandleLifetime, CallsFromExitHooksRegisteredBeforeTheFirstCreate) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(UseContextsDuringExit);
        CreateAndKeepOne();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "exit calls ok");
  EXPECT_EXIT(
      {
        static UsesContextsWhenDestroyed user;  // destroyed after anything first used below
        CreateAndKeepOne();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "exit calls ok");
}

// ---- stale handles ----------------------------------------------------------

// A freed handle stays dead however often its slot is reused: no handle value
// is ever issued twice, and the stale one keeps answering -1272.
TEST(HandleLifetime, StaleHandleStaysDeadOverManyReusesOfItsSlot) {
  const Bytes der = Certificate("leaf_sha256.der");
  uint32_t stale = 0;
  ASSERT_EQ(KRYNT_x509CreateContext(&stale), 0);
  ASSERT_EQ(Decode(stale, der).rc, 0);
  KRYNT_x509FreeContext(stale);

  std::unordered_set<uint32_t> issued{stale};
  int stale_answers = 0, repeats = 0;
  for (int i = 0; i < 70000; ++i) {
    uint32_t fresh = 0;
    ASSERT_EQ(KRYNT_x509CreateContext(&fresh), 0);
    if (!issued.insert(fresh).second) ++repeats;
    if (KRYNT_x509KeyUsageInfo(stale, nullptr) != KRYN_E_BAD_HANDLE) ++stale_answers;
    KRYNT_x509FreeContext(fresh);
  }
  EXPECT_EQ(repeats, 0);
  EXPECT_EQ(stale_answers, 0);
}

// ---- memory -----------------------------------------------------------------

std::size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// With freed slots queued, create/free cycles reuse them: what the table holds
// does not grow with the number of cycles.
TEST(HandleLifetime, MemoryStaysBoundedOverManyCycles) {
  static int object;
  std::array<uint32_t, 3> queued{};
  for (uint32_t &q : queued) q = h::Register(h::Kind::kTest, &object, nullptr);
  for (uint32_t q : queued) ASSERT_TRUE(h::Release(q, h::Kind::kTest));

  const std::size_t before = HeapInUse();
  for (int i = 0; i < 1000000; ++i) {
    const uint32_t x = h::Register(h::Kind::kTest, &object, nullptr);
    ASSERT_NE(x, 0u);
    ASSERT_TRUE(h::Release(x, h::Kind::kTest));
  }
  const std::size_t after = HeapInUse();
  EXPECT_LT(after, before + 64 * 1024) << "grew by " << (after - before) << " bytes";
}

// ---- capacity ---------------------------------------------------------------

// With every slot of the process table taken, a create call fails cleanly:
// the code for exhausted memory, the all-ones value in the caller's variable,
// and the object it made is not leaked. One freed slot makes room again.
TEST(HandleLifetime, CreateFailsCleanlyWhenEverySlotIsTaken) {
  static int object;
  std::vector<uint32_t> held;
  for (;;) {
    const uint32_t x = h::Register(h::Kind::kTest, &object, nullptr);
    if (x == 0) break;
    held.push_back(x);
    ASSERT_LE(held.size(), h::kMaxSlots);
  }
  EXPECT_EQ(h::ProcessTable().SlotCount(), h::kMaxSlots);
  uint32_t handle = 0;
  EXPECT_EQ(KRYNT_x509CreateContext(&handle), KRYN_E_NO_MEMORY);
  EXPECT_EQ(handle, 0xFFFFFFFFu);
  EXPECT_EQ(KRYNT_x509KeyUsageInfo(handle, nullptr), KRYN_E_BAD_HANDLE);

  ASSERT_TRUE(h::Release(held.back(), h::Kind::kTest));
  held.pop_back();
  EXPECT_EQ(KRYNT_x509CreateContext(&handle), 0);
  EXPECT_NE(KRYNT_x509KeyUsageInfo(handle, nullptr), KRYN_E_BAD_HANDLE);
  KRYNT_x509FreeContext(handle);
  for (uint32_t x : held) ASSERT_TRUE(h::Release(x, h::Kind::kTest));
}

// ---- threads ----------------------------------------------------------------

// Eight threads, each decoding its own certificate through its own contexts
// (one kept for the whole run, one made and freed per round), while the table
// is busy with the others: every thread reads exactly its certificate.
TEST(HandleLifetime, ThreadsOnTheirOwnContextsReadTheirOwnCertificates) {
  const char *names[] = {"leaf_sha256.der", "rsa_4096.der",  "ec_p256.der",       "ed25519.der",
                         "dsa.der",         "utf8_names.der", "serial_big.der", "multi_value_rdn.der"};
  constexpr int kThreads = 8, kRounds = 1000;
  std::vector<Bytes> ders;
  std::vector<Reading> expected;
  for (const char *name : names) {
    ders.push_back(Certificate(name));
    uint32_t ctx = 0;
    ASSERT_EQ(KRYNT_x509CreateContext(&ctx), 0);
    expected.push_back(Decode(ctx, ders.back()));
    KRYNT_x509FreeContext(ctx);
    ASSERT_EQ(expected.back().rc, 0) << name;
  }
  // Any mix-up between threads shows: no two certificates read alike.
  for (int i = 0; i < kThreads; ++i)
    for (int j = i + 1; j < kThreads; ++j) ASSERT_FALSE(expected[i] == expected[j]) << names[i] << names[j];

  const uint32_t live = h::LiveCount();
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      uint32_t kept = 0;
      if (KRYNT_x509CreateContext(&kept) != 0 || Decode(kept, ders[t]) != expected[t]) ++wrong[t];
      for (int round = 0; round < kRounds; ++round) {
        uint32_t fresh = 0;
        if (KRYNT_x509CreateContext(&fresh) != 0) {
          ++wrong[t];
          continue;
        }
        if (Decode(fresh, ders[t]) != expected[t]) ++wrong[t];
        uint16_t usage = 0;
        if (KRYNT_x509KeyUsageInfo(kept, &usage) != expected[t].key_usage_rc || usage != expected[t].key_usage)
          ++wrong[t];
        KRYNT_x509FreeContext(fresh);
        if (KRYNT_x509KeyUsageInfo(fresh, nullptr) != KRYN_E_BAD_HANDLE) ++wrong[t];
      }
      KRYNT_x509FreeContext(kept);
    });
  for (auto &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << names[t];
  EXPECT_EQ(h::LiveCount(), live);
}

}  // namespace
}  // namespace krynt::test
