// PEM files: where they go, what names are refused, how they are replaced,
// and what reading keeps.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/store/dpem.h"
#include "core/store/pem_file_name.h"
#include "krynt_errors.h"
#include "store/store_fixture.h"

namespace krynt::test::store {
namespace {

// Adds the named certificate to pem as an element of type 1. A failure is reported but does not
// stop the calling test, because EXPECT_EQ lets it run on.
void Fill(DPEM &pem, const std::string &name = "ee.der") {
  const Bytes der = Cert(name);
  EXPECT_EQ(pem.addElement(1, der.data(), static_cast<uint32_t>(der.size())), 0);
}

// The killed-writer test takes an empty string from here to mean that the file is not there yet.
std::string Contents(const std::string &path) {
  const Bytes b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

// With the plain-name flag a dot becomes two underscores and the other units stay, one byte each.
// Without it the units are laid out as big-endian byte pairs and encoded in Base64: "ab" is 00 61
// 00 62, which gives AGEAYg==.
TEST(PemFileNames, NamesMapToFilesOfTheCacheDirectory) {
  struct Case {
    std::string name;
    uint32_t flags;
    std::string file;
  } cases[] = {
      {"my.cert", KRYN_PEM_PLAIN_NAME, "my__cert.pem"},
      {"a.b.c", KRYN_PEM_PLAIN_NAME, "a__b__c.pem"},
      {"plain", KRYN_PEM_PLAIN_NAME, "plain.pem"},
      {"ab", 0, "AGEAYg==.pem"},
      // 00 FF 00 FF in Base64 holds a "/", which becomes "-".
      {"\xC3\xBF\xC3\xBF", 0, "AP8A-w==.pem"},
      {"\xC3\xBF.x", KRYN_PEM_PLAIN_NAME, "\xFF__x.pem"},
  };
  for (const Case &c : cases) {
    std::string file;
    ASSERT_EQ(krynt::store::PemFileName(c.flags, Uni(c.name).data(), -1, &file), 0) << c.name;
    EXPECT_EQ(file, c.file) << c.name;
  }
}

TEST(PemFileNames, NamesThatCouldLeaveTheDirectoryAreRefusedBeforeAnythingIsTouched) {
  // The loop overwrites the last 'a' with the terminating zero, which leaves kMaxNameUnits + 1
  // units, one more than the limit.
  const std::vector<unicode> long_name(krynt::store::kMaxNameUnits + 2, 'a');
  // The plain form refuses them all; the Base64 form, which spells any
  // unit in its alphabet, only the empty and the too long name.
  struct Case {
    const char *what;
    std::vector<unicode> name;
    bool base64_too;
  } cases[] = {
      {"slash", {'.', '.', '/', 'x', 0}, false},
      {"unit whose low byte is a slash", {'a', 0x012F, 'b', 0}, false},
      {"unit above 0xFF", {0x4E2D, 0}, false},
      {"line feed", {'a', '\n', 0}, false},
      {"delete", {'a', 0x7F, 0}, false},
      {"C1 control", {'a', 0x85, 0}, false},
      {"empty", {0}, true},
      {"longer than 1,023 units", long_name, true},
  };
  InTempDir cwd;
  for (Case &c : cases) {
    if (c.name.back() != 0) c.name.back() = 0;
    for (uint32_t flags : {0u, KRYN_PEM_PLAIN_NAME}) {
      // The Base64 form accepts these names, so the write below would succeed and create the
      // directory.
      if (flags == 0 && !c.base64_too) continue;
      DPEM pem;
      Fill(pem);
      // A start value other than 0 shows that the failing read sets the count itself.
      uint32_t count = 7;
      // The same bad name gives different codes: KRYN_E_BAD_PARAMETER from write,
      // KRYN_E_EMPTY_VALUE from read.
      EXPECT_EQ(pem.write(flags | 0x8, c.name.data(), nullptr), KRYN_E_BAD_PARAMETER) << c.what;
      EXPECT_EQ(pem.read(flags, c.name.data(), nullptr, &count), KRYN_E_EMPTY_VALUE) << c.what;
      EXPECT_EQ(count, 0u);
      EXPECT_FALSE(cwd.Exists(cwd.dir().File("certserv"))) << c.what << ": nothing may be made";
    }
  }
  DPEM pem;
  Fill(pem);
  EXPECT_EQ(pem.write(0x8, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(pem.read(0, nullptr, nullptr, nullptr), KRYN_E_EMPTY_VALUE);
  // A path needs the plain-name flag.
  EXPECT_EQ(pem.write(0x8, Uni("x").data(), cwd.dir().File("x.pem").c_str()), KRYN_E_BAD_PARAMETER);
  // Read gives the same code as write here; its KRYN_E_EMPTY_VALUE is for a bad or absent name.
  EXPECT_EQ(pem.read(0, Uni("x").data(), cwd.dir().File("x.pem").c_str(), nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_FALSE(cwd.Exists(cwd.dir().File("certserv")));
}

TEST(PemFileNames, TheBase64FormTakesAnyUnitAndReadsBackWhatItWrote) {
  InTempDir cwd;
  struct Case {
    const char *what;
    std::vector<unicode> name;
  } cases[] = {
      {"Cyrillic", Uni("\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87")},
      {"CJK", {0x4E2D, 0x6587, 0}},
      {"a slash and a dot", Uni("../x")},
      {"a unit whose low byte is a slash", {'a', 0x012F, 'b', 0}},
      {"a line feed", {'a', '\n', 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DPEM pem;
    Fill(pem);
    // Leaving out KRYN_PEM_PLAIN_NAME selects the Base64 form. The plain form would refuse these
    // names, as each holds a slash, a control character or a unit above 0xFF.
    ASSERT_EQ(pem.write(KRYN_PEM_OVERWRITE, c.name.data(), nullptr), 0);
    std::string file;
    ASSERT_EQ(krynt::store::PemFileName(0, c.name.data(), -1, &file), 0);
    EXPECT_TRUE(cwd.Exists(cwd.CacheFile(file))) << file;
    DPEM back;
    uint32_t count = 0;
    ASSERT_EQ(back.read(0, c.name.data(), nullptr, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(Text(back.text(), back.textLength()), Text(pem.text(), pem.textLength()));
  }
  // Each name a file of its own.
  std::string listing;
  // ls -A lists hidden files too, so a leftover temporary file would raise the count above the
  // five cases, and two names sharing one file would lower it.
  ASSERT_EQ(krynt::test::Run("ls -A '" + cwd.CacheFile("") + "' | wc -l", &listing), 0);
  EXPECT_EQ(std::stoi(listing), 5) << listing;
}

TEST(PemFiles, FilesAndDirectoriesAreForTheOwnerWhateverTheUmask) {
  InTempDir cwd;
  // With a umask of 0 nothing is masked out, so the modes 0700 and 0600 checked below must come
  // from what the writer itself asks for.
  const mode_t old = umask(0);
  DPEM pem;
  Fill(pem);
  const int32_t rc = pem.write(KRYN_PEM_PLAIN_NAME, Uni("my.cert").data(), nullptr);
  // umask returns the value it replaces, so this one call restores the old mask and shows what
  // write left behind. It comes before the first ASSERT, so a failure cannot leave later tests
  // with a umask of 0.
  const mode_t now = umask(old);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(now, 0u) << "the umask is never changed";
  EXPECT_EQ(cwd.Mode(cwd.dir().File("certserv")), 0700u);
  EXPECT_EQ(cwd.Mode(cwd.dir().File("certserv/kmocache")), 0700u);
  const std::string file = cwd.CacheFile("my__cert.pem");
  EXPECT_EQ(cwd.Mode(file), 0600u);
  EXPECT_EQ(Contents(file), Text(pem.text(), pem.textLength()));
  // openssl reads the file.
  std::string out;
  EXPECT_EQ(krynt::test::Run("openssl x509 -noout -subject -in " + file + " 2>&1", &out), 0) << out;
  // An explicit path, too.
  const std::string path = cwd.dir().File("explicit.pem");
  // The name may be null when a path is given.
  ASSERT_EQ(pem.write(KRYN_PEM_PLAIN_NAME, nullptr, path.c_str()), 0);
  EXPECT_EQ(cwd.Mode(path), 0600u);
}

TEST(PemFiles, ExistingFileIsReplacedOnlyWhenAsked) {
  InTempDir cwd;
  DPEM first, second;
  Fill(first, "ee.der");
  Fill(second, "ca.der");
  const std::vector<unicode> name = Uni("keys");
  for (uint32_t plain : {0u, KRYN_PEM_PLAIN_NAME}) {
    // The two forms name different files, so the first write of the second pass again finds
    // nothing to replace.
    const std::string file = cwd.CacheFile(plain != 0 ? "keys.pem" : "AGsAZQB5AHM=.pem");
    ASSERT_EQ(first.write(plain, name.data(), nullptr), 0);
    ASSERT_TRUE(cwd.Exists(file));
    // Without a replacing bit, a write onto an existing file returns 0 and leaves the file as it
    // was. The return code therefore does not tell a caller that its text was stored.
    EXPECT_EQ(second.write(plain, name.data(), nullptr), 0);
    EXPECT_EQ(Contents(file), Text(first.text(), first.textLength())) << "kept";
    for (uint32_t bit : {0x8u, 0x20u, 0x40u, 0x80u, 0x100u, 0x200u}) {
      // The file holds first's text when the loop starts, and the bits alternate: 0x8 writes
      // second, 0x20 first, 0x40 second and so on. Each write must change the content, so a bit
      // that had no effect would show.
      DPEM &which = bit == 0x20 || bit == 0x80 || bit == 0x200 ? first : second;
      ASSERT_EQ(which.write(plain | bit, name.data(), nullptr), 0) << bit;
      EXPECT_EQ(Contents(file), Text(which.text(), which.textLength())) << bit;
    }
  }
  // No temporary file is left beside them.
  std::string out;
  krynt::test::Run("ls -A " + cwd.dir().File("certserv/kmocache"), &out);
  EXPECT_EQ(out, "AGsAZQB5AHM=.pem\nkeys.pem\n");
}

TEST(PemFiles, ReadReplacesTheContentCutsTrailingTextAndCountsBlocks) {
  InTempDir cwd;
  const Bytes ee = Cert("ee.pem"), ca = Cert("ca.pem");
  const std::string body = Text(ee.data(), static_cast<uint32_t>(ee.size())) +
                           Text(ca.data(), static_cast<uint32_t>(ca.size()));
  const std::string path = cwd.dir().File("in.pem");
  // The last line holds the word BEGIN but no block. It is counted all the same, which makes 3
  // with the two certificates, and it is cut from the text.
  ASSERT_TRUE(WriteFile(path, AsBytes(body + "trailing BEGIN text\n")));
  DPEM pem;
  // This element must be gone after the read; otherwise the text would not equal body.
  Fill(pem, "root.der");
  uint32_t count = 0;
  ASSERT_EQ(pem.read(KRYN_PEM_PLAIN_NAME, nullptr, path.c_str(), &count), 0);
  EXPECT_EQ(count, 3u) << "every BEGIN of the file counts";
  EXPECT_EQ(Text(pem.text(), pem.textLength()), body);
  uint32_t type = 0, length = 0;
  const unsigned char *data = nullptr;
  // Elements are numbered from 0, so this is the second block, and its data is the decoded DER
  // rather than the Base64 text.
  ASSERT_EQ(pem.elementInfo(1, &type, &data, &length, nullptr), 0);
  EXPECT_EQ(Bytes(data, data + length), Cert("ca.der"));

  // A failed read keeps what the object held.
  EXPECT_EQ(pem.read(KRYN_PEM_PLAIN_NAME, nullptr, cwd.dir().File("missing.pem").c_str(), &count),
            KRYN_E_FILE_OPEN);
  EXPECT_EQ(Text(pem.text(), pem.textLength()), body);
  // A directory is not a file.
  EXPECT_EQ(pem.read(KRYN_PEM_PLAIN_NAME, nullptr, cwd.dir().path().c_str(), &count), KRYN_E_FILE_OPEN);

  // A name of the cache directory does not follow a link out of it.
  ASSERT_EQ(pem.write(KRYN_PEM_PLAIN_NAME, Uni("real").data(), nullptr), 0);
  // The write of "real" has made the cache directory, which the link needs. The target is the file
  // that was read successfully above, so the refusal can only come from the link.
  ASSERT_EQ(symlink(path.c_str(), cwd.CacheFile("link.pem").c_str()), 0);
  EXPECT_EQ(pem.read(KRYN_PEM_PLAIN_NAME, Uni("link").data(), nullptr, &count), KRYN_E_FILE_OPEN);
}

TEST(PemFiles, ThreadsWriteAndReadTheDefaultLocationAtOnce) {
  InTempDir cwd;
  constexpr int kThreads = 8, kRounds = 20;
  // Each thread changes just its own element, and the main thread reads them after the joins, so
  // no lock is needed.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const std::vector<unicode> name = Uni("thread." + std::to_string(t));
      // Size and fill byte both depend on the thread, from 100 bytes of 0 to 359 bytes of 7, so
      // reading another thread's file would be noticed.
      const Bytes blob(100 + static_cast<std::size_t>(t) * 37, static_cast<unsigned char>(t));
      for (int r = 0; r < kRounds; ++r) {
        DPEM out, in;
        // Bit 0x8 makes the later rounds replace the file while other threads work in the same
        // directory; without it they would leave the first round's file in place.
        if (out.encodeAndAdd(6, blob.data(), static_cast<uint32_t>(blob.size())) != 0 ||
            out.write(KRYN_PEM_PLAIN_NAME | 0x8, name.data(), nullptr) != 0) {
          ++failures[t];
          continue;
        }
        uint32_t count = 0, length = 0;
        const unsigned char *data = nullptr;
        if (in.read(KRYN_PEM_PLAIN_NAME, name.data(), nullptr, &count) != 0 || count != 1 ||
            in.elementInfo(0, nullptr, &data, &length, nullptr) != 0 || Bytes(data, data + length) != blob)
          ++failures[t];
      }
    });
  }
  for (std::thread &t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
  EXPECT_TRUE(cwd.Exists(cwd.CacheFile("thread__7.pem")));
}

TEST(PemFiles, WorkingDirectoryTooLongForTheCachePathIsAnError) {
  InTempDir cwd;
  std::string deep = cwd.dir().path();
  // Each step adds 61 characters and makes one directory, since mkdir does not create missing
  // parents.
  while (deep.size() < krynt::store::kMaxDirectoryPath) {
    deep += "/" + std::string(60, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  ASSERT_EQ(chdir(deep.c_str()), 0);
  DPEM pem;
  Fill(pem);
  EXPECT_EQ(pem.write(KRYN_PEM_PLAIN_NAME, Uni("x").data(), nullptr), KRYN_E_FILE_CREATE);
  // Read also reports KRYN_E_FILE_CREATE here, not the KRYN_E_FILE_OPEN it gives for a missing
  // file.
  EXPECT_EQ(pem.read(KRYN_PEM_PLAIN_NAME, Uni("x").data(), nullptr, nullptr), KRYN_E_FILE_CREATE);
}

// Child of the test below: rewrites the file with two contents in turn until killed.
TEST(PemFilesChild, RewriteForever) {
  const char *path = getenv("KRYNT_PEM_CHILD_FILE");
  // In an ordinary run the variable is unset and the test must stop here, as the loop below has no
  // end of its own.
  if (path == nullptr) GTEST_SKIP() << "run by PemFiles.WriterKilledMidWriteLeavesAWholeFile";
  DPEM a, b;
  // Type, sizes and fill bytes must match those in the parent test, which compares the file with
  // its own encodings of the same two blobs.
  Bytes blob(3 << 20, 0xA5);
  ASSERT_EQ(a.encodeAndAdd(5, blob.data(), static_cast<uint32_t>(blob.size())), 0);
  blob.assign(2 << 20, 0x5A);
  ASSERT_EQ(b.encodeAndAdd(5, blob.data(), static_cast<uint32_t>(blob.size())), 0);
  for (int i = 0;; ++i) {
    ASSERT_EQ((i % 2 ? a : b).write(KRYN_PEM_PLAIN_NAME | 0x8, nullptr, path), 0);
  }
}

TEST(PemFiles, WriterKilledMidWriteLeavesAWholeFile) {
  TempDir dir;
  const std::string path = dir.File("cache.pem");
  DPEM a, b;
  Bytes blob(3 << 20, 0xA5);
  ASSERT_EQ(a.encodeAndAdd(5, blob.data(), static_cast<uint32_t>(blob.size())), 0);
  blob.assign(2 << 20, 0x5A);
  ASSERT_EQ(b.encodeAndAdd(5, blob.data(), static_cast<uint32_t>(blob.size())), 0);
  const std::string ta = Text(a.text(), a.textLength()), tb = Text(b.text(), b.textLength());
  for (int round = 0; round < 4; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Set after the fork, the variable exists in the child alone, so the parent's own run of
      // PemFilesChild still skips.
      setenv("KRYNT_PEM_CHILD_FILE", path.c_str(), 1);
      execl(SelfPath().c_str(), "krynt_tests", "--gtest_filter=PemFilesChild.RewriteForever", nullptr);
      // Reached only if execl fails. _exit ends the copy without running the parent's exit
      // handlers, and the WIFSIGNALED check then fails the test.
      _exit(127);
    }
    // The delay grows from 150 to 360 ms over the four rounds, so the kill lands at different
    // points of the writing.
    usleep(static_cast<useconds_t>(150000 + round * 70000));
    kill(child, SIGKILL);
    int status = 0;
    // kill does not wait for the child to end; waiting here ensures that no writer is still
    // running when the file is read.
    waitpid(child, &status, 0);
    // A child that skipped, or stopped on a failed write, exits normally and is caught here, since
    // the round would then prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ran " << status;
    const std::string now = Contents(path);
    if (now.empty()) continue;  // killed before the first rename
    EXPECT_TRUE(now == ta || now == tb) << "torn file of " << now.size() << " bytes in round " << round;
  }
}

}  // namespace
}  // namespace krynt::test::store
