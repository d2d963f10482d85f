// Keeps the whole test binary away from the user's real storage key: unless
// a parent test already chose a directory for a child run, the provider's key
// directory is a fresh temporary one for the binary's lifetime.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "provider/vxs.h"
#include "support/test_support.h"

namespace {

class KeyDirEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (getenv("KRYNT_VXS_TEST_CHILD") != nullptr) return;
    char tmpl[] = "/tmp/krynt-vxs-binary-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    dir_ = tmpl;
    setenv("KRYNT_VXS_KEYDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // A child run may be testing what happens when the provider stays open.
    if (getenv("KRYNT_VXS_TEST_CHILD") != nullptr) return;
    VXS_ShutdownAll();
    if (!dir_.empty()) krynt::test::Run("rm -rf '" + dir_ + "'");
  }

 private:
  std::string dir_;
};

[[maybe_unused]] ::testing::Environment *const g_keydir = ::testing::AddGlobalTestEnvironment(new KeyDirEnvironment);

TEST(ProviderKeyDirEnvironment, TestsNeverUseTheRealHome) {
  const char *dir = getenv("KRYNT_VXS_KEYDIR");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(std::string(dir).rfind("/tmp/", 0), 0u) << dir;
}

}  // namespace
