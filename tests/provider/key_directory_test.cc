// Where the storage key is read from: the directory must be ours and closed
// to others' writes, the name a regular file, the place an absolute path;
// anything else is refused with VXSX_E_STORAGE_KEY, and nothing planted
// under the key file's name can make the provider wait.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <future>

#include "krynt_errors.h"
#include "provider/provider_fixture.h"
#include "provider/wrapping_key.h"

namespace krynt::test {
namespace {

class ProviderKeyDirectory : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    // The fixture's directory now holds a key; a blob wrapped under it tells
    // that key from any other.
    int32_t rc = 0;
    blob_ = Wrap(FixtureKey(), &rc);
    ASSERT_EQ(rc, 0);
    key_file_ = ReadFile(dir_.File("storage.key"));
    ASSERT_EQ(key_file_.size(), 40u);
  }

  // A directory `name` under the scratch directory holding a copy of the key
  // file, with `mode`.
  std::string KeyDirectory(const std::string &name, mode_t mode) {
    const std::string dir = scratch_.File(name);
    EXPECT_EQ(mkdir(dir.c_str(), 0700), 0) << dir;
    EXPECT_TRUE(WriteFile(dir + "/storage.key", key_file_));
    EXPECT_EQ(chmod((dir + "/storage.key").c_str(), 0600), 0);
    EXPECT_EQ(chmod(dir.c_str(), mode), 0);
    return dir;
  }

  // Reopens the provider over `keydir`, never making a key, and looks for
  // the storage key; 0 only when it is the key the blob was wrapped under.
  int32_t LookIn(const std::string &keydir) {
    const ProviderOverKeyDir provider(keydir);
    EXPECT_EQ(provider.opened(), 0);
    EXPECT_EQ(VXS_CreateContext(0, &ctx_), 0);
    VEXA_HANDLE wrapper = VEXA_NO_HANDLE;
    const int32_t rc = getWrappingKey(ctx_, &wrapper);
    if (rc != 0) {
      EXPECT_EQ(wrapper, VEXA_NO_HANDLE);
      return rc;
    }
    VEXA_HANDLE key = VEXA_NO_HANDLE;
    return VXS_UnwrapKey(ctx_, wrapper, blob_.data(), static_cast<uint32_t>(blob_.size()), &key);
  }

  TempDir scratch_;
  Bytes blob_;
  Bytes key_file_;
};

TEST_F(ProviderKeyDirectory, OnlyADirectoryOfOursThatOthersCannotWriteIsRead) {
  struct Case {
    const char *what;
    std::function<std::string()> make;
    int32_t expected;
  };
  const Case cases[] = {
      {"owner only", [&] { return KeyDirectory("private", 0700); }, 0},
      {"readable by all", [&] { return KeyDirectory("readable", 0755); }, 0},
      {"with a trailing slash", [&] { return KeyDirectory("slash", 0700) + "/"; }, 0},
      {"writable by all", [&] { return KeyDirectory("open", 0777); }, VXSX_E_STORAGE_KEY},
      {"writable by others", [&] { return KeyDirectory("others", 0703); }, VXSX_E_STORAGE_KEY},
      {"writable by the group", [&] { return KeyDirectory("group", 0770); }, VXSX_E_STORAGE_KEY},
      {"sticky and writable by all", [&] { return KeyDirectory("sticky", 01777); }, VXSX_E_STORAGE_KEY},
      {"a symbolic link to a good directory",
       [&] {
         const std::string target = KeyDirectory("target", 0700);
         EXPECT_EQ(symlink(target.c_str(), scratch_.File("link").c_str()), 0);
         return scratch_.File("link");
       },
       VXSX_E_STORAGE_KEY},
      // Refused even with no key in it: the provider does not look there.
      {"writable by all, without a key",
       [&] {
         const std::string dir = scratch_.File("open-empty");
         EXPECT_EQ(mkdir(dir.c_str(), 0700), 0);
         EXPECT_EQ(chmod(dir.c_str(), 0777), 0);
         return dir;
       },
       VXSX_E_STORAGE_KEY},
      {"a regular file", [&] {
         EXPECT_TRUE(WriteFile(scratch_.File("plain"), key_file_));
         return scratch_.File("plain");
       },
       VXSX_E_STORAGE_KEY},
  };
  for (const Case &c : cases) EXPECT_EQ(LookIn(c.make()), c.expected) << c.what;
}

// A directory of another user: whoever owns it may swap the key. As root the
// directory is handed to nobody; only a user who cannot give a directory away
// skips this.
TEST_F(ProviderKeyDirectory, DirectoryOfAnotherUserIsRefused) {
  const std::string dir = KeyDirectory("foreign", 0755);
  const uid_t other = geteuid() == 65534 ? 65533 : 65534;
  if (chown(dir.c_str(), other, static_cast<gid_t>(-1)) != 0)
    GTEST_SKIP() << "cannot give a directory to another user: " << std::strerror(errno);
  EXPECT_EQ(LookIn(dir), VXSX_E_STORAGE_KEY);
  // Given back, the same directory serves its key again.
  ASSERT_EQ(chown(dir.c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(LookIn(dir), 0);
}

// A FIFO under the key file's name is refused at once; the open does not wait
// for a writer (which would hold the provider's mutex, and so every call,
// until someone opened the FIFO).
TEST_F(ProviderKeyDirectory, FifoInPlaceOfTheKeyFileDoesNotBlock) {
  const std::string dir = scratch_.File("fifo");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string fifo = dir + "/storage.key";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto look = std::async(std::launch::async, [&] { return LookIn(dir); });
  const bool finished = look.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!finished) {
    // Let a blocked reader go: a writer opens and closes the FIFO.
    const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) close(w);
  }
  EXPECT_TRUE(finished) << "the provider waited on the FIFO";
  EXPECT_EQ(look.get(), VXSX_E_STORAGE_KEY);
}

// A relative setting would put the key wherever the process happens to be:
// refused, even where it names a good directory.
TEST_F(ProviderKeyDirectory, RelativeDirectoryIsRefused) {
  KeyDirectory("relative", 0700);
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(scratch_.path().c_str()), 0);
  const int32_t plain = LookIn("relative");
  const int32_t dotted = LookIn("./relative");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(plain, VXSX_E_STORAGE_KEY);
  EXPECT_EQ(dotted, VXSX_E_STORAGE_KEY);
  EXPECT_EQ(LookIn(scratch_.File("relative")), 0);
}

}  // namespace
}  // namespace krynt::test
