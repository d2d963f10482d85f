/*
 * Checks the exported error and reason look-ups, the registration slots for the trace and
 * CRL-reader callbacks, the rewriting of trace formats, start and tear-down, and the KIR counters
 * and locks. The trace callback sits in one process-wide slot, so a test that needs it empty, or
 * wants a different callback, releases it first. The callbacks registered here write what they
 * receive into file-level globals, which the tests read after the trace call returns. Tests that
 * change process state put it back: the slot ends empty, the mutexes exist again and the startup
 * count returns to its base.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "core/frame/errors.h"
#include "core/frame/lifecycle.h"
#include "core/frame/reasons.h"
#include "core/frame/state.h"
#include "core/frame/trace.h"
#include "core/kir/kir.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "krynt_verify.h"
#include "provider/trace.h"

namespace {

// Every public constant equals its row of the error table.
#define X(name, code, meaning) static_assert(name == (code), #name);
#include "core/frame/errors.def"
#undef X

// Holds the arguments of the latest Recorder call and a running count of calls; SetUp resets it
// for each TraceTest case.
struct Seen {
  int32_t level = 0;
  int32_t flags = 0;
  std::string format;
  int calls = 0;
};
Seen g_seen;
int32_t g_result = 0;

// The format is copied into a std::string so that it can be read after the call has ended. The
// argument list is never read, so tests may pass conversions without matching arguments while this
// callback is registered. It returns g_result, which lets a test see whether the callback's value
// comes back to the tracing caller.
int32_t Recorder(int32_t level, int32_t flags, const char *format, va_list) {
  g_seen.level = level;
  g_seen.flags = flags;
  g_seen.format = format;
  ++g_seen.calls;
  return g_result;
}

// Serves as a second callback with a different address, to show which registration holds the slot.
int32_t Other(int32_t, int32_t, const char *, va_list) { return 99; }

// Formats the line the way an application's callback would.
std::string g_formatted;
int32_t Formatter(int32_t, int32_t, const char *format, va_list args) {
  char buf[1024];
  // Output is limited to 1023 characters plus the terminator, so the 600-character argument used
  // below still fits whole.
  vsnprintf(buf, sizeof buf, format, args);
  g_formatted = buf;
  return 0;
}

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The result is ignored because an already empty slot answers with an error. Without this
    // release, a callback left in the slot would make the registration below fail.
    KRYNT_ReleaseTrace();
    g_seen = {};
    g_result = 0;
    ASSERT_EQ(KRYNT_SetTrace(Recorder), 0);
  }
  // A test body may already have emptied the slot, so the result is not checked.
  void TearDown() override { KRYNT_ReleaseTrace(); }
};

TEST(ErrorTable, CodesAreUniqueNegativeAndNamed) {
  auto all = krynt::AllErrors();
  // The count is exact: adding or removing an entry in AllErrors() means changing this number too.
  ASSERT_EQ(all.size(), 61u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_LT(all[i].code, 0);
    EXPECT_EQ(std::strncmp(all[i].name, "KRYN_E_", 7), 0);
    EXPECT_GT(std::strlen(all[i].meaning), 10u);
    // Starting at i + 1 compares each pair once and never an entry with itself.
    for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i].code, all[j].code);
  }
  // This must be an ASSERT, since the next line dereferences the result.
  ASSERT_NE(krynt::FindError(-1272), nullptr);
  EXPECT_STREQ(krynt::FindError(-1272)->name, "KRYN_E_BAD_HANDLE");
  EXPECT_EQ(krynt::FindError(0), nullptr);
  EXPECT_EQ(krynt::FindError(-1), nullptr);
  // The exported look-ups give the table's texts, and null for other values.
  for (const auto &e : all) {
    EXPECT_STREQ(KRYNT_ErrorName(e.code), e.name);
    EXPECT_STREQ(KRYNT_ErrorMeaning(e.code), e.meaning);
  }
  // Provider codes that calls pass on are named too.
  EXPECT_STREQ(KRYNT_ErrorName(-1438), "VXSX_E_PFX_INTEGRITY");
  EXPECT_STREQ(KRYNT_ErrorName(-1496), "VXSX_E_NOT_INITIALIZED");
  EXPECT_NE(KRYNT_ErrorMeaning(-1429), nullptr);
  // -1400 lies between codes that are named above, such as -1272 and -1438, so a look-up by range
  // alone would fail here.
  for (int32_t other : {0, -1, 1, -1400, INT32_MIN}) {
    EXPECT_EQ(KRYNT_ErrorName(other), nullptr) << other;
    EXPECT_EQ(KRYNT_ErrorMeaning(other), nullptr) << other;
  }
}

// Every reason of krynt_verify.h has its own macro name and a meaning; 0 and
// the unused values have none.
TEST(ReasonTable, EveryReasonIsNamedByItsConstant) {
// The # operator takes its argument before macro expansion, so the text is the constant's own name
// even if the constant is itself a macro.
#define KRYNT_REASON_CASE(name) {name, #name}
  const std::pair<uint32_t, const char *> constants[] = {
      KRYNT_REASON_CASE(KRYN_REASON_GENERAL),           KRYNT_REASON_CASE(KRYN_REASON_DECODE),
      KRYNT_REASON_CASE(KRYN_REASON_NAME_MISMATCH),     KRYNT_REASON_CASE(KRYN_REASON_NOT_YET_VALID),
      KRYNT_REASON_CASE(KRYN_REASON_EXPIRED),           KRYNT_REASON_CASE(KRYN_REASON_ISSUER_NOT_CA),
      KRYNT_REASON_CASE(KRYN_REASON_PATH_LENGTH),       KRYNT_REASON_CASE(KRYN_REASON_CRITICAL_EXTENSION),
      KRYNT_REASON_CASE(KRYN_REASON_KEY_USAGE),         KRYNT_REASON_CASE(KRYN_REASON_CRL_DECODE),
      KRYNT_REASON_CASE(KRYN_REASON_REVOKED),           KRYNT_REASON_CASE(KRYN_REASON_CRL_NOT_FOUND),
      KRYNT_REASON_CASE(KRYN_REASON_CRL_READ),          KRYNT_REASON_CASE(KRYN_REASON_CRL_SIGNATURE),
      KRYNT_REASON_CASE(KRYN_REASON_CRL_EXPIRED),       KRYNT_REASON_CASE(KRYN_REASON_CRL_ISSUER),
      KRYNT_REASON_CASE(KRYN_REASON_SIGNATURE),         KRYNT_REASON_CASE(KRYN_REASON_ALGORITHM),
      KRYNT_REASON_CASE(KRYN_REASON_NO_POLICY),         KRYNT_REASON_CASE(KRYN_REASON_POLICY_NOT_CRITICAL),
      KRYNT_REASON_CASE(KRYN_REASON_POLICY_MISMATCH),   KRYNT_REASON_CASE(KRYN_REASON_OCSP_REVOKED),
      KRYNT_REASON_CASE(KRYN_REASON_OCSP_NO_STATUS),    KRYNT_REASON_CASE(KRYN_REASON_OCSP_UNKNOWN),
      KRYNT_REASON_CASE(KRYN_REASON_NO_ISSUER),
      KRYNT_REASON_CASE(KRYN_REASON_UNTRUSTED_ROOT),
      KRYNT_REASON_CASE(KRYN_REASON_WORK_LIMIT),
      KRYNT_REASON_CASE(KRYN_REASON_DEPTH_LIMIT),
      KRYNT_REASON_CASE(KRYN_REASON_PURPOSE),
      KRYNT_REASON_CASE(KRYN_REASON_PURPOSE_KEY_USAGE),
      KRYNT_REASON_CASE(KRYN_REASON_PEER_NAME),
      KRYNT_REASON_CASE(KRYN_REASON_STATUS_UNKNOWN),
      KRYNT_REASON_CASE(KRYN_REASON_CONSTRAINT_NOT_PROCESSED),
      KRYNT_REASON_CASE(KRYN_REASON_WEAK_RSA_KEY),
      KRYNT_REASON_CASE(KRYN_REASON_KEY_TYPE),
      KRYNT_REASON_CASE(KRYN_REASON_NO_SUBJECT_ALT_NAME),
      KRYNT_REASON_CASE(KRYN_REASON_ANY_EKU_END_ENTITY),
      KRYNT_REASON_CASE(KRYN_REASON_NO_AUTHORITY_KEY_ID),
      KRYNT_REASON_CASE(KRYN_REASON_NO_BASIC_CONSTRAINTS),
      KRYNT_REASON_CASE(KRYN_REASON_CA_AS_END_ENTITY),
      KRYNT_REASON_CASE(KRYN_REASON_EKU_CHAINING),
      KRYNT_REASON_CASE(KRYN_REASON_SIGNATURE_ALGORITHM_MISMATCH),
      KRYNT_REASON_CASE(KRYN_REASON_DUPLICATE_EXTENSION),
      KRYNT_REASON_CASE(KRYN_REASON_NAME_CONSTRAINTS),
      KRYNT_REASON_CASE(KRYN_REASON_NAME_CONSTRAINTS_MALFORMED),
      KRYNT_REASON_CASE(KRYN_REASON_NAME_FORM_UNCHECKABLE),
      KRYNT_REASON_CASE(KRYN_REASON_POLICY_LIMIT),
      KRYNT_REASON_CASE(KRYN_REASON_POLICY_MAPPING_ANY),
      KRYNT_REASON_CASE(KRYN_REASON_POLICY_MALFORMED),
      KRYNT_REASON_CASE(KRYN_REASON_WEAK_ALGORITHM),
      KRYNT_REASON_CASE(KRYN_REASON_SMALL_RSA_KEY),
      KRYNT_REASON_CASE(KRYN_REASON_CRL_CRITICAL_EXTENSION),
      KRYNT_REASON_CASE(KRYN_REASON_CRL_SIGNER_KEY_USAGE),
      KRYNT_REASON_CASE(KRYN_REASON_NO_STATUS),
      KRYNT_REASON_CASE(KRYN_REASON_CRL_SIGNER_PATH),
  };
#undef KRYNT_REASON_CASE
  std::set<uint32_t> named;
  for (const auto &[value, name] : constants) {
    EXPECT_STREQ(KRYNT_ReasonName(value), name);
    ASSERT_NE(KRYNT_ReasonMeaning(value), nullptr) << name;
    EXPECT_GT(std::strlen(KRYNT_ReasonMeaning(value)), 10u) << name;
    named.insert(value);
  }
  // The set drops equal values, so two constants sharing a number, or a reason in AllReasons()
  // with no row above, makes the sizes differ.
  EXPECT_EQ(krynt::AllReasons().size(), named.size());
  // Probes 0 to 255 and skips the listed values, so a look-up that answers for an unused number in
  // that range is caught.
  for (uint32_t other = 0; other < 256; ++other) {
    if (named.count(other) != 0) continue;
    EXPECT_EQ(KRYNT_ReasonName(other), nullptr) << other;
    EXPECT_EQ(KRYNT_ReasonMeaning(other), nullptr) << other;
  }
}

TEST(Registration, SlotsMoveBetweenEmptyAndRegistered) {
  // Empties the slot whatever ran before, so the next release is certain to find nothing and must
  // report the state error.
  KRYNT_ReleaseTrace();
  EXPECT_EQ(KRYNT_ReleaseTrace(), KRYN_E_CALLBACK_STATE);
  EXPECT_EQ(KRYNT_SetTrace(Recorder), 0);
  EXPECT_EQ(KRYNT_SetTrace(Other), KRYN_E_CALLBACK_STATE);
  EXPECT_EQ(krynt::CurrentTraceCallback(), &Recorder);  // the first stays in place
  EXPECT_EQ(KRYNT_ReleaseTrace(), 0);
  EXPECT_EQ(KRYNT_ReleaseTrace(), KRYN_E_CALLBACK_STATE);
  EXPECT_EQ(KRYNT_SetTrace(Other), 0);  // register again after a release
  EXPECT_EQ(KRYNT_ReleaseTrace(), 0);
  EXPECT_EQ(KRYNT_traceLock, 0);

  // A lambda without captures converts to a plain function pointer, which is what lets it be
  // registered as a callback.
  auto reader = [](const unicode *, crl_List **, KRYNT_ENHANCED_VERIFY_OPTIONS *, int32_t,
                   int32_t) -> int32_t { return 0; };
  EXPECT_EQ(KRYNT_ReleaseReadCRL(), KRYN_E_CALLBACK_STATE);
  EXPECT_EQ(KRYNT_SetReadCRL(reader), 0);
  EXPECT_EQ(KRYNT_SetReadCRL(reader), KRYN_E_CALLBACK_STATE);
  EXPECT_NE(krynt::CurrentReadCRLCallback(), nullptr);
  EXPECT_EQ(KRYNT_ReleaseReadCRL(), 0);
  EXPECT_EQ(krynt::CurrentReadCRLCallback(), nullptr);
}

TEST(Registration, RacingRegistrationsLetExactlyOneWin) {
  KRYNT_ReleaseTrace();
  std::vector<std::thread> threads;
  // Atomic because several threads would increment it at once if more than one registration
  // succeeded.
  std::atomic<int> wins{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      if (KRYNT_SetTrace(Recorder) == 0) ++wins;
    });
  for (auto &t : threads) t.join();
  // Testing for an empty slot and filling it must be one indivisible step; otherwise two of the
  // eight threads could both see it empty and both get 0.
  EXPECT_EQ(wins.load(), 1);
  EXPECT_EQ(KRYNT_ReleaseTrace(), 0);
}

TEST_F(TraceTest, UnicodeFormRewritesConversionsAndNewlines) {
  g_result = 7;
  EXPECT_EQ(RYNT_UnicodeTraceConvert(230, "a\nname %s\nend\n", nullptr), 7);
  EXPECT_EQ(g_seen.level, 230);
  // The form without a flags parameter supplies 128 itself.
  EXPECT_EQ(g_seen.flags, 128);
  // Each newline turns into one space, the last one included, and %s becomes %U.
  EXPECT_EQ(g_seen.format, "a name %U end ");
}

TEST_F(TraceTest, LeadingNewlineBecomesSpaceInAllFourForms) {
  RYNT_TraceConvert(230, "\nx");
  EXPECT_EQ(g_seen.format, " x");
  RYNT_UnicodeTraceConvert(230, "\nx");
  EXPECT_EQ(g_seen.format, " x");
  RYNT_TraceConvertEx(230, 5, "\nx");
  EXPECT_EQ(g_seen.format, " x");
  EXPECT_EQ(g_seen.flags, 5);
  RYNT_UnicodeTraceConvertEx(17, 9, "\nx");
  EXPECT_EQ(g_seen.format, " x");
  EXPECT_EQ(g_seen.flags, 9);
  EXPECT_EQ(g_seen.level, 17);
  // The format is the same after each call, so a form that never reached the callback would still
  // pass the format checks; the count of four rules that out.
  EXPECT_EQ(g_seen.calls, 4);
}

TEST_F(TraceTest, OnlyPercentSIsRewritten) {
  RYNT_UnicodeTraceConvert(230, "s %s %%s %d");
  // The match is on the two characters %s, whatever stands before them, so %%s becomes %%U while
  // %d stays.
  EXPECT_EQ(g_seen.format, "s %U %%U %d");
  RYNT_TraceConvert(230, "%s", "v");  // the plain form leaves %s alone
  EXPECT_EQ(g_seen.format, "%s");
}

TEST_F(TraceTest, LongFormatIsCutAt512Bytes) {
  const std::string long_text(600, 'x');
  RYNT_TraceConvert(230, long_text.c_str(), 0);
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.format, std::string(512, 'x'));
  // Only the format is cut: a long argument reaches the callback whole.
  RYNT_TraceConvert(230, "%s", long_text.c_str());
  EXPECT_EQ(g_seen.calls, 2);
  EXPECT_EQ(g_seen.format, "%s");
  // The slot refuses a second callback while one is registered, so Recorder must go before
  // Formatter can be set.
  KRYNT_ReleaseTrace();
  ASSERT_EQ(KRYNT_SetTrace(Formatter), 0);
  g_formatted.clear();
  RYNT_TraceConvert(230, "%s", long_text.c_str());
  EXPECT_EQ(g_formatted, long_text);
}

TEST_F(TraceTest, ArgumentsReachTheCallbackUntouched) {
  KRYNT_ReleaseTrace();
  ASSERT_EQ(KRYNT_SetTrace(Formatter), 0);
  RYNT_TraceConvert(230, "--- Exiting readCRL with ccode = %d\n", -1240);
  // The number shows that the variable arguments arrive intact; the trailing space is the
  // rewritten newline.
  EXPECT_EQ(g_formatted, "--- Exiting readCRL with ccode = -1240 ");
}

// The provider layer traces through the sink the image initialiser gave it:
// its lines arrive like the engine's (level, flags, newline, plain "%s").
TEST_F(TraceTest, ProviderLinesReachTheCallbackLikeTheEngines) {
  g_result = 3;
  EXPECT_EQ(krynt::provider::Trace("provider %s line %d\n", "x", 1), 3);
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.level, 230);
  EXPECT_EQ(g_seen.flags, 128);
  EXPECT_EQ(g_seen.format, "provider %s line %d ");
  KRYNT_ReleaseTrace();
  ASSERT_EQ(KRYNT_SetTrace(Formatter), 0);
  krynt::provider::Trace("getWrappingKey: ccode = %d\n", -1447);
  EXPECT_EQ(g_formatted, "getWrappingKey: ccode = -1447 ");
  KRYNT_ReleaseTrace();
  // g_result is still 3 here, so a 0 shows that Recorder was not called.
  EXPECT_EQ(krynt::provider::Trace("x"), 0);
}

// Uses TEST rather than the fixture, whose SetUp would register a callback.
TEST(Trace, WithoutCallbackEveryFormReturnsZero) {
  KRYNT_ReleaseTrace();
  EXPECT_EQ(RYNT_TraceConvert(230, "x"), 0);
  EXPECT_EQ(RYNT_UnicodeTraceConvert(230, "x"), 0);
  EXPECT_EQ(RYNT_TraceConvertEx(230, 1, "x"), 0);
  EXPECT_EQ(RYNT_UnicodeTraceConvertEx(230, 1, "x"), 0);
}

TEST(Lifecycle, LoadCreatedTheMutexesAndRestartWorks) {
  // The image initialiser ran before main.
  EXPECT_NE(GlobalCRLCacheLock, nullptr);
  EXPECT_NE(CRLCacheArrayLock, nullptr);
  EXPECT_GE(KIR_StartupCount(), 1);
  Finalize();
  EXPECT_EQ(GlobalCRLCacheLock, nullptr);
  EXPECT_EQ(CRLCacheArrayLock, nullptr);
  Finalize();  // a second tear-down with null handles is harmless
  // Besides being checked here, this recreates the mutexes for tests that run later in the same
  // process.
  Initialize();
  EXPECT_NE(GlobalCRLCacheLock, nullptr);
  EXPECT_NE(CRLCacheArrayLock, nullptr);
  EXPECT_EQ(KRYNT_Version(), 0x00030100u);
}

TEST(Kir, StartupIsReferenceCounted) {
  // The count is already above zero from loading, so the test compares against its starting value
  // rather than a fixed number.
  const int32_t base = KIR_StartupCount();
  EXPECT_EQ(KIR_Startup(nullptr), 0);
  EXPECT_EQ(KIR_Startup(nullptr), 0);
  EXPECT_EQ(KIR_StartupCount(), base + 2);
  EXPECT_EQ(KIR_Cleanup(), 0);
  EXPECT_EQ(KIR_Cleanup(), 0);
  EXPECT_EQ(KIR_StartupCount(), base);
}

TEST(Kir, AtomicCounterUnderContention) {
  int32_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) KIR_AtomicIncrement(&counter);
      for (int i = 0; i < 5000; ++i) KIR_AtomicDecrement(&counter);
    });
  for (auto &t : threads) t.join();
  // Four threads each add 10000 and take away 5000, so 4 * 5000 = 20000 remains; a lost update
  // would change the total.
  EXPECT_EQ(counter, 20000);
  EXPECT_NE(KIR_AtomicIncrement(nullptr), 0);
}

TEST(Kir, MutexAndReaderWriterLock) {
  KIR_LMutex m = nullptr;
  ASSERT_EQ(KIR_LMutexCreate(&m), 0);
  int shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        KIR_LMutexAcquire(m);
        // A plain int on purpose: only the mutex keeps the increments from colliding, and 4 * 1000
        // must come out exactly.
        ++shared;
        KIR_LMutexRelease(m);
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(shared, 4000);
  EXPECT_EQ(KIR_LMutexDestroy(&m), 0);
  EXPECT_EQ(m, nullptr);

  KIR_RWLock rw = nullptr;
  ASSERT_EQ(KIR_RWLockCreate(&rw), 0);
  // Two readers at once, then a writer; release finds the right kind of hold.
  ASSERT_EQ(KIR_RWLockAcquire(rw, 0), 0);
  std::thread reader([&] {
    KIR_RWLockAcquire(rw, 0);
    KIR_RWLockRelease(rw);
  });
  // The main thread still holds its read lock here, so this join would hang if readers shut each
  // other out.
  reader.join();
  KIR_RWLockRelease(rw);
  // The second argument picks the kind of hold: 0 for shared, 1 for exclusive.
  ASSERT_EQ(KIR_RWLockAcquire(rw, 1), 0);
  std::atomic<bool> got{false};
  std::thread blocked([&] {
    KIR_RWLockAcquire(rw, 0);
    got = true;
    KIR_RWLockRelease(rw);
  });
  // Gives the reader time to reach the lock. A slow start cannot fail the check below, since the
  // flag stays false until the writer releases.
  KIR_Sleep(20);
  EXPECT_FALSE(got.load());
  // Must come before the join, because the reader cannot finish while the exclusive hold lasts.
  KIR_RWLockRelease(rw);
  blocked.join();
  EXPECT_TRUE(got.load());
  EXPECT_EQ(KIR_RWLockDestroy(&rw), 0);
  EXPECT_EQ(rw, nullptr);
}

}  // namespace
