// Shared set-up of the PEM store tests: a working directory of the test's
// own (the cache files live under it) and the certificates of
// tests/data/certlist. Header only.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "provider/provider_fixture.h"
#include "support/test_support.h"

namespace krynt::test::store {

inline Bytes Cert(const std::string &name) { return ReadFile(DataPath("certlist/" + name)); }
inline std::string Text(const unsigned char *p, uint32_t n) { return std::string(reinterpret_cast<const char *>(p), n); }
inline Bytes AsBytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Runs the test in a fresh working directory and goes back afterwards.
class InTempDir {
 public:
  InTempDir() {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) != nullptr) old_ = buf;
    EXPECT_EQ(chdir(dir_.path().c_str()), 0);
  }
  ~InTempDir() {
    if (!old_.empty()) (void)chdir(old_.c_str());
  }
  const TempDir &dir() const { return dir_; }
  std::string CacheFile(const std::string &name) const { return dir_.path() + "/certserv/kmocache/" + name; }
  bool Exists(const std::string &path) const {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
  }
  mode_t Mode(const std::string &path) const {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

 private:
  TempDir dir_;
  std::string old_;
};

}  // namespace krynt::test::store
