// The provider library itself, through its own VXSX_ calls: opening and
// closing, its exported names, and where it keeps its storage key.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "provider/provider_fixture.h"
#include "provider/vxs.h"
#include "vexa/vxsx.h"

namespace krynt::test {
namespace {

// Fixture that leaves the library closed around each test, so an opening left over from one test
// cannot change the counts the next one expects.
class VexaLibrary : public ::testing::Test {
 protected:
  void SetUp() override { VXS_ShutdownAll(); }
  void TearDown() override {
    // One call would not do, since openings are counted: a test stopped by a failed ASSERT after
    // two openings needs two closings, and the third call, refused, ends the loop.
    while (VXSX_Finalize() == VXSX_OK) {
    }
  }
  const int32_t pid_ = static_cast<int32_t>(getpid());
};

TEST_F(VexaLibrary, OpeningsAreCounted) {
  // The refused opening must not count either, which the Finalize after it shows by finding
  // nothing to close.
  EXPECT_EQ(VXSX_Initialize(nullptr), VXSX_E_NULL_PROCESS_ID);
  EXPECT_EQ(VXSX_Finalize(), VXSX_E_NOT_INITIALIZED);
  VEXA_HANDLE ctx = VEXA_NO_HANDLE;
  EXPECT_EQ(VXSX_CreateContext(0, &ctx), VXSX_E_NOT_INITIALIZED);
  ASSERT_EQ(VXSX_Initialize(&pid_), 0);
  ASSERT_EQ(VXSX_Initialize(&pid_), 0);
  ASSERT_EQ(VXSX_CreateContext(0, &ctx), 0);
  // Takes the count from 2 to 1, so the context lives on: the next call gets as far as rejecting
  // the object handle. Only the second closing makes the same context fail as not initialized.
  EXPECT_EQ(VXSX_Finalize(), 0);
  EXPECT_EQ(VXSX_DestroyObject(ctx, VEXA_NO_HANDLE), VXSX_E_BAD_OBJECT);
  EXPECT_EQ(VXSX_Finalize(), 0);
  EXPECT_EQ(VXSX_DestroyContext(ctx), VXSX_E_NOT_INITIALIZED);
}

TEST_F(VexaLibrary, EveryCodeHasItsOwnText) {
  std::set<std::string> texts;
  for (int32_t code = -1437; code <= -1410; ++code) {
    const std::string t = VXSX_ErrorText(code);
    EXPECT_NE(t, "unknown result code") << code;
    // insert gives false in second when an earlier code already had this text.
    EXPECT_TRUE(texts.insert(t).second) << code;
  }
  EXPECT_STREQ(VXSX_ErrorText(-1496), "provider not open");
  EXPECT_STREQ(VXSX_ErrorText(-1), "unknown result code");
}

std::string LibraryPath() {
  Dl_info info{};
  // dladdr maps the address of a library function back to the file it was loaded from. On failure
  // the empty path makes the caller's first ASSERT stop the test before any command is run.
  if (dladdr(reinterpret_cast<void *>(&VXSX_Initialize), &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

TEST_F(VexaLibrary, ExportsOnlyItsOwnCallsUnderItsSoname) {
  const std::string lib = LibraryPath();
  ASSERT_NE(lib.find("libvxs2.so"), std::string::npos) << lib;
  std::string names;
  // The pipeline's status is that of awk, so a failing nm would show up as an empty list, not as
  // an error here.
  ASSERT_EQ(krynt::test::Run("nm -D --defined-only '" + lib + "' | awk '{print $3}'", &names), 0);
  std::size_t count = 0, start = 0;
  while (start < names.size()) {
    const std::size_t end = names.find('\n', start);
    // Without a final newline end is npos; the count is then too large and substr cuts it at the
    // end of the text.
    const std::string name = names.substr(start, end - start);
    start = end == std::string::npos ? names.size() : end + 1;
    if (name.empty()) continue;
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(name.rfind("VXSX_", 0), 0u) << name;
    ++count;
  }
  // An empty list would pass the loop unchecked; this lower bound makes it fail.
  EXPECT_GE(count, 25u);
  std::string soname;
  ASSERT_EQ(krynt::test::Run("objdump -p '" + lib + "' | awk '/SONAME/ {print $2}'", &soname), 0);
  EXPECT_EQ(soname, "libvxs2.so\n");
}

bool IsPrivateKeyFile(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0600;
}

// Without the setting, the key goes under the user's data directory.
TEST_F(VexaLibrary, StorageKeyDefaultsToThePerUserDataDirectory) {
  TempDir home;
  ScopedEnv keydir("KRYNT_VXS_KEYDIR", nullptr);
  ScopedEnv create("KRYNT_VXS_KEY_CREATE", nullptr);
  // The first case keeps a pointer into this string, so it must outlive the table.
  const std::string xdg = home.File("xdg");
  const struct {
    const char *xdg;
    std::string expected;
  } cases[] = {
      {xdg.c_str(), xdg + "/krynt/vxs/storage.key"},
      {nullptr, home.path() + "/.local/share/krynt/vxs/storage.key"},
      {"relative/ignored", home.path() + "/.local/share/krynt/vxs/storage.key"},
  };
  ScopedEnv home_env("HOME", home.path().c_str());
  for (const auto &c : cases) {
    ScopedEnv xdg_env("XDG_DATA_HOME", c.xdg);
    // Opened afresh in each round, after the environment is set, and closed at its end, so that no
    // round runs on the state of the one before.
    ASSERT_EQ(VXSX_Initialize(&pid_), 0);
    VEXA_HANDLE ctx = VEXA_NO_HANDLE, found = VEXA_NO_HANDLE;
    ASSERT_EQ(VXSX_CreateContext(0, &ctx), 0);
    VEXA_ATTRIBUTE role{VEXA_ATTR_KEY_ROLE, nullptr, 0, VEXA_ROLE_KEY_STORAGE};
    ASSERT_EQ(VXSX_FindObjectsInit(ctx, &role, 1), 0);
    // In: the room in found, one handle. Out: the number of handles found.
    uint32_t n = 1;
    ASSERT_EQ(VXSX_FindObjects(ctx, &found, &n), 0);
    EXPECT_EQ(n, 1u);
    EXPECT_TRUE(IsPrivateKeyFile(c.expected)) << c.expected;
    ASSERT_EQ(VXSX_Finalize(), 0);
  }
}

TEST_F(VexaLibrary, ParameterBlocksAreReadWithinTheirLength) {
  TempDir dir;
  ScopedEnv keydir("KRYNT_VXS_KEYDIR", dir.path().c_str());
  ASSERT_EQ(VXSX_Initialize(&pid_), 0);
  VEXA_HANDLE ctx = VEXA_NO_HANDLE;
  ASSERT_EQ(VXSX_CreateContext(0, &ctx), 0);
  static const unsigned char kSha1[] = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};
  VEXA_PARAMETER_DATA params{};
  params.count = 0;
  // alg points at params, so later changes to count and entries are seen without setting it again;
  // only the length has to be kept in step by hand.
  VEXA_ALGORITHM alg{kSha1, &params, VEXA_PARAMETER_DATA_SIZE(0)};
  EXPECT_EQ(VXSX_DigestInit(ctx, &alg), 0);
  alg.parametersLength = 2;  // shorter than the count itself
  EXPECT_EQ(VXSX_DigestInit(ctx, &alg), VXSX_E_BAD_ARGUMENT);
  params.count = VEXA_MAX_PARAMETERS + 1;
  // The length covers the whole struct, so that the count is what gets refused, not a short block.
  alg.parametersLength = sizeof params;
  EXPECT_EQ(VXSX_DigestInit(ctx, &alg), VXSX_E_BAD_ARGUMENT);
  // A digest takes no parameters at all.
  params.count = 1;
  params.entries[0] = {VEXA_PARAM_ITERATIONS, 2000, nullptr};
  // Count and length agree this time, so the refusal is due to the parameter itself.
  alg.parametersLength = VEXA_PARAMETER_DATA_SIZE(1);
  EXPECT_EQ(VXSX_DigestInit(ctx, &alg), VXSX_E_BAD_ARGUMENT);
  EXPECT_EQ(VXSX_Finalize(), 0);
}

}  // namespace
}  // namespace krynt::test
