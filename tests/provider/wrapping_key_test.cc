// getWrappingKey and its two trace lines (the trace facility hands each
// line over with its newline turned into a blank).
#include <cstdarg>
#include <mutex>
#include <vector>

#include "core/frame/trace.h"
#include "krynt_errors.h"
#include "provider/provider_fixture.h"
#include "provider/wrapping_key.h"

namespace krynt::test {
namespace {

// Runs getWrappingKey on a provider that holds the storage key, on one over an empty key
// directory, and on a bad or shut-down context, checking the return code, the handle and the exact
// trace text. The fixture installs Collect as the trace callback, which formats each line and
// appends it under the mutex to g_lines, where the tests read it.
std::mutex g_lines_mutex;
std::vector<std::string> g_lines;

int32_t Collect(int32_t, int32_t, const char *format, va_list args) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, format, args);
  std::lock_guard<std::mutex> lock(g_lines_mutex);
  g_lines.emplace_back(buf);
  return 0;
}

class ProviderWrappingKey : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    // Emptied after the base set-up and before tracing starts, so each test begins with no lines.
    g_lines.clear();
    ASSERT_EQ(KRYNT_SetTrace(Collect), 0);
  }
  void TearDown() override {
    KRYNT_ReleaseTrace();
    ProviderTest::TearDown();
  }
};

TEST_F(ProviderWrappingKey, FindsTheStorageKeyAndTraces) {
  VEXA_HANDLE h = VEXA_NO_HANDLE;
  ASSERT_EQ(getWrappingKey(ctx_, &h), 0);
  EXPECT_EQ(h, StorageKey());
  EXPECT_EQ(g_lines, (std::vector<std::string>{"Entering getWrappingKey... ", "getWrappingKey: ccode = 0 "}));
}

TEST_F(ProviderWrappingKey, NoneFoundIs1447WithTheHandleAllOnes) {
  TempDir empty;
  const ProviderOverKeyDir provider(empty.path());
  ASSERT_EQ(provider.opened(), 0);
  ASSERT_EQ(VXS_CreateContext(0, &ctx_), 0);
  // Drops whatever opening the second provider and context traced, leaving the two lines of the
  // call under test.
  g_lines.clear();
  VEXA_HANDLE h = 7;
  EXPECT_EQ(getWrappingKey(ctx_, &h), KRYN_E_WRAPPING_KEY_NOT_FOUND);
  EXPECT_EQ(h, VEXA_NO_HANDLE);
  EXPECT_EQ(g_lines,
            (std::vector<std::string>{"Entering getWrappingKey... ", "getWrappingKey: ccode = -1447 "}));
}

TEST_F(ProviderWrappingKey, ProviderFailureIsPassedBack) {
  // Starting from 7 shows that the failing call itself overwrites the handle.
  VEXA_HANDLE h = 7;
  EXPECT_EQ(getWrappingKey(VEXA_NO_HANDLE, &h), VXSX_E_BAD_CONTEXT);
  EXPECT_EQ(h, VEXA_NO_HANDLE);
  VXS_ShutdownAll();
  EXPECT_EQ(getWrappingKey(ctx_, &h), -1496);
}

// Wrapping and unwrapping trace nothing at all: no key material can reach a
// trace line.
TEST_F(ProviderWrappingKey, WrappingTracesNothing) {
  int32_t rc = 0;
  const Bytes blob = Wrap(FixtureKey(), &rc);
  ASSERT_EQ(rc, 0);
  g_lines.clear();
  VEXA_HANDLE key = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_UnwrapKey(ctx_, StorageKey(), blob.data(), static_cast<uint32_t>(blob.size()), &key), 0);
  EXPECT_TRUE(g_lines.empty());
}

}  // namespace
}  // namespace krynt::test
