// Hostile files and folders around the key cache: a FIFO under a file's
// name is refused at once (never waited on) by reading and by export; files
// past the size limit are refused; the cache's own folders are used only
// when they are the user's own directories, never links or folders others
// may write; and a writer whose folder is swapped for a link while it
// writes (in a child process) never writes elsewhere and leaves no
// temporary copies behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/store/dpem.h"
#include "core/store/file_access.h"
#include "krynt_cache.h"
#include "krynt_errors.h"
#include "store/store_fixture.h"

namespace krynt::test::store {
namespace {

// Runs `call` in a child process and gives its result, or fails the test
// when it has not returned within ten seconds (the child is then killed).
int32_t WithinTenSeconds(const std::function<int32_t()> &call) {
  int fds[2];
  if (pipe(fds) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const int32_t rc = call();
    (void)!write(fds[1], &rc, sizeof rc);
    _exit(0);
  }
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  int32_t rc = 1;
  if (poll(&p, 1, 10000) == 1 && read(fds[0], &rc, sizeof rc) == static_cast<ssize_t>(sizeof rc)) {
    waitpid(child, nullptr, 0);
  } else {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ADD_FAILURE() << "the call did not return: it waited on the file";
  }
  close(fds[0]);
  return rc;
}

std::string FindAll(const std::string &dir, const std::string &what) {
  std::string out;
  krynt::test::Run("find '" + dir + "' " + what + " 2>/dev/null", &out);
  return out;
}

TEST(FileSafety, AFifoUnderAFileNameIsRefusedAtOnce) {
  InTempDir cwd;
  DPEM pem;
  const unsigned char der[] = {0x30, 0x00};
  ASSERT_EQ(pem.encodeAndAdd(5, der, sizeof der), 0);
  ASSERT_EQ(pem.write(KRYN_PEM_PLAIN_NAME, Uni("made").data(), nullptr), 0);  // makes the folders
  ASSERT_EQ(mkfifo(cwd.CacheFile("fifo.pem").c_str(), 0600), 0);
  const std::string explicit_fifo = cwd.dir().File("other.fifo");
  ASSERT_EQ(mkfifo(explicit_fifo.c_str(), 0600), 0);
  const std::vector<unicode> name = Uni("fifo"), password = Uni("pw");
  struct Case {
    const char *what;
    std::function<int32_t()> call;
  } cases[] = {
      {"read, default folder",
       [&] {
         uint32_t cache = 0, count = 0;
         KRYNT_CacheCreateContext(&cache);
         return KRYNT_CacheRead(cache, KRYN_PEM_PLAIN_NAME, name.data(), nullptr, &count);
       }},
      {"read, explicit path",
       [&] {
         uint32_t cache = 0, count = 0;
         KRYNT_CacheCreateContext(&cache);
         return KRYNT_CacheRead(cache, KRYN_PEM_PLAIN_NAME, nullptr, explicit_fifo.c_str(), &count);
       }},
      {"export, default folder",
       [&] {
         uint32_t cache = 0;
         KRYNT_CacheCreateContext(&cache);
         return KRYNT_CacheExportToPKCS12(cache, KRYN_PEM_PLAIN_NAME, name.data(), nullptr, password.data(), nullptr,
                                          nullptr);
       }},
      {"export, explicit path",
       [&] {
         uint32_t cache = 0;
         KRYNT_CacheCreateContext(&cache);
         return KRYNT_CacheExportToPKCS12(cache, KRYN_PEM_PLAIN_NAME, nullptr, explicit_fifo.c_str(),
                                          password.data(), nullptr, nullptr);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WithinTenSeconds(c.call), KRYN_E_FILE_OPEN);
  }
}

TEST(FileSafety, FilesPastTheSizeLimitAreRefused) {
  InTempDir cwd;
  const std::string path = cwd.dir().File("big.pem");
  ASSERT_TRUE(WriteFile(path, Bytes(4096, 'A')));
  DPEM pem;
  ASSERT_EQ(KRYNT_SetMaxCacheFileSize(4095), 0);
  EXPECT_EQ(KRYNT_MaxCacheFileSize(), 4095u);
  EXPECT_EQ(pem.read(KRYN_PEM_PLAIN_NAME, nullptr, path.c_str(), nullptr), KRYN_E_FILE_OPEN);
  ASSERT_EQ(KRYNT_SetMaxCacheFileSize(4096), 0);
  EXPECT_EQ(pem.read(KRYN_PEM_PLAIN_NAME, nullptr, path.c_str(), nullptr), 0);
  ASSERT_EQ(KRYNT_SetMaxCacheFileSize(0), 0);
  EXPECT_EQ(KRYNT_MaxCacheFileSize(), KRYN_CACHE_DEFAULT_MAX_FILE_SIZE);
  EXPECT_EQ(KRYN_CACHE_DEFAULT_MAX_FILE_SIZE, krynt::store::kDefaultMaxFileSize);
}

TEST(FileSafety, TheCacheFoldersMustBeTheUsersOwn) {
  struct Case {
    const char *what;
    std::string setup;  // shell commands run in the working directory
  } cases[] = {
      {"certserv a link to a folder of ours", "mkdir -m 700 elsewhere && ln -s elsewhere certserv"},
      {"kmocache a link", "mkdir -m 700 certserv elsewhere && ln -s ../elsewhere certserv/kmocache"},
      {"certserv writable by others", "mkdir -m 777 certserv"},
      {"kmocache writable by the group", "mkdir -m 700 certserv && mkdir -m 770 certserv/kmocache"},
      {"kmocache another user's", "mkdir -m 700 certserv certserv/kmocache && chown 65534 certserv/kmocache"},
      {"kmocache another user's and world-writable",
       "mkdir -m 700 certserv && mkdir -m 777 certserv/kmocache && chown 65534 certserv/kmocache"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (geteuid() != 0 && c.setup.find("chown") != std::string::npos) continue;  // needs root
    InTempDir cwd;
    std::string out;
    ASSERT_EQ(krynt::test::Run("cd '" + cwd.dir().path() + "' && " + c.setup + " 2>&1", &out), 0) << out;
    DPEM pem;
    const unsigned char der[] = {0x30, 0x00};
    ASSERT_EQ(pem.encodeAndAdd(5, der, sizeof der), 0);
    EXPECT_EQ(pem.write(KRYN_PEM_PLAIN_NAME, Uni("x").data(), nullptr), KRYN_E_UNSAFE_DIRECTORY);
    EXPECT_EQ(pem.read(KRYN_PEM_PLAIN_NAME, Uni("x").data(), nullptr, nullptr), KRYN_E_UNSAFE_DIRECTORY);
    EXPECT_EQ(FindAll(cwd.dir().path(), "-type f"), "") << "a file was written";
  }
  // A caller's path through a link is the caller's choice.
  InTempDir cwd;
  ASSERT_EQ(mkdir(cwd.dir().File("real").c_str(), 0700), 0);
  ASSERT_EQ(symlink("real", cwd.dir().File("linked").c_str()), 0);
  DPEM pem;
  const unsigned char der[] = {0x30, 0x00};
  ASSERT_EQ(pem.encodeAndAdd(5, der, sizeof der), 0);
  EXPECT_EQ(pem.write(KRYN_PEM_PLAIN_NAME, nullptr, cwd.dir().File("linked/a.pem").c_str()), 0);
  EXPECT_EQ(pem.read(KRYN_PEM_PLAIN_NAME, nullptr, cwd.dir().File("linked/a.pem").c_str(), nullptr), 0);
  EXPECT_TRUE(cwd.Exists(cwd.dir().File("real/a.pem")));
}

TEST(FileSafety, AFolderSwappedForALinkDuringWritesIsNeverWrittenThrough) {
  InTempDir cwd;
  const std::string d = cwd.dir().path();
  const std::string elsewhere = d + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  DPEM pem;
  const Bytes blob(4096, 0x42);
  ASSERT_EQ(pem.encodeAndAdd(6, blob.data(), static_cast<uint32_t>(blob.size())), 0);
  ASSERT_EQ(pem.write(KRYN_PEM_PLAIN_NAME, Uni("swap").data(), nullptr), 0);

  // The writer: a child process rewriting the file over and over.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    // A refused write is quick and a written one waits for the disk: the
    // writer goes on until it has seen both often enough (or gives up).
    int32_t counts[3] = {0, 0, 0};  // written, refused as unsafe, other failures
    for (int i = 0; i < 20000 && (counts[0] < 25 || counts[1] < 25); ++i) {
      const int32_t rc = pem.write(KRYN_PEM_PLAIN_NAME | KRYN_PEM_OVERWRITE, Uni("swap").data(), nullptr);
      ++counts[rc == 0 ? 0 : rc == KRYN_E_UNSAFE_DIRECTORY ? 1 : 2];
    }
    (void)!write(fds[1], counts, sizeof counts);
    _exit(0);
  }
  close(fds[1]);
  // Meanwhile the folder is moved away and a link to another folder put in
  // its place, and back, over and over.
  const std::string folder = d + "/certserv/kmocache", moved = d + "/certserv/moved";
  int swaps = 0;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 0) == 1) break;
    if (rename(folder.c_str(), moved.c_str()) == 0) {
      if (symlink(elsewhere.c_str(), folder.c_str()) == 0) {
        ++swaps;
        usleep(200);
        unlink(folder.c_str());
      }
      if (rename(moved.c_str(), folder.c_str()) != 0) krynt::test::Run("rm -rf '" + moved + "'", nullptr);
    }
    usleep(2000);  // the folder in place a while, so that writes also go through
  }
  int32_t counts[3] = {0, 0, 0};
  ASSERT_EQ(read(fds[0], counts, sizeof counts), static_cast<ssize_t>(sizeof counts));
  close(fds[0]);
  waitpid(child, nullptr, 0);
  EXPECT_GT(swaps, 0);
  std::printf("%d swaps; %d written, %d refused, %d failed otherwise\n", swaps, counts[0], counts[1], counts[2]);
  EXPECT_GT(counts[0], 0) << "no write went through";
  EXPECT_EQ(FindAll(elsewhere, "-mindepth 1"), "") << "written through the link";
  EXPECT_EQ(FindAll(d, "-name '.krynt-pem-*'"), "") << "temporary copies left behind";
}

}  // namespace
}  // namespace krynt::test::store
