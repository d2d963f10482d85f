#include "core/issue/crl_number_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "krynt_errors.h"

namespace krynt::issue {

namespace {

// The file holds one short line.
constexpr std::size_t kMaxStateFile = 128;

const char *KindsText(uint32_t kinds) {
  if (kinds == (kComplete | kDelta)) return "both";
  return kinds == kDelta ? "delta" : "complete";
}

}  // namespace

int32_t CrlNumberState::Read() {
  present_ = false;
  last_ = 0;
  kinds_ = 0;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : KRYN_E_ISSUE_STATE_FILE;
  struct stat st {};
  char text[kMaxStateFile + 1] = {};
  ssize_t got = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
      st.st_size > 0 && static_cast<std::size_t>(st.st_size) <= kMaxStateFile)
    got = ::read(fd, text, kMaxStateFile);
  ::close(fd);
  if (got <= 0) return KRYN_E_ISSUE_STATE_FILE;
  char kinds[16] = {};
  uint64_t number = 0;
  int used = 0;
  if (std::sscanf(text, "crlNumber %" SCNu64 " %15s\n%n", &number, kinds, &used) != 2 ||
      static_cast<ssize_t>(used) != got || number == 0)
    return KRYN_E_ISSUE_STATE_FILE;
  if (std::strcmp(kinds, "complete") == 0) kinds_ = kComplete;
  else if (std::strcmp(kinds, "delta") == 0) kinds_ = kDelta;
  else if (std::strcmp(kinds, "both") == 0) kinds_ = kComplete | kDelta;
  else return KRYN_E_ISSUE_STATE_FILE;
  last_ = number;
  present_ = true;
  return 0;
}

int32_t CrlNumberState::Resolve(uint64_t requested, CrlKind kind, uint64_t *out_number) const {
  if (requested == 0) {
    if (present_ && last_ == UINT64_MAX) return KRYN_E_ISSUE_CRL_NUMBER;
    *out_number = present_ ? last_ + 1 : 1;
    return 0;
  }
  if (present_ && (requested < last_ || (requested == last_ && (kinds_ & kind) != 0)))
    return KRYN_E_ISSUE_CRL_NUMBER;
  *out_number = requested;
  return 0;
}

int32_t CrlNumberState::Commit(uint64_t number, CrlKind kind) {
  // Another issuer may have used the scope since Read: under a lock of the
  // scope's own (a file beside it, never the state file, which is replaced),
  // the file is read again and the number must still be acceptable. The
  // lock covers only this check and the replacement, never the signing.
  const std::string lock_path = path_ + ".lock";
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (lock < 0) return KRYN_E_ISSUE_STATE_FILE;
  struct stat lock_st {};
  if (::fstat(lock, &lock_st) != 0 || !S_ISREG(lock_st.st_mode) || ::flock(lock, LOCK_EX) != 0) {
    ::close(lock);
    return KRYN_E_ISSUE_STATE_FILE;
  }
  int32_t rc = Read();
  uint64_t resolved = 0;
  if (rc == 0) rc = Resolve(number, kind, &resolved);
  if (rc == 0) rc = Replace(number, kind);
  ::close(lock);  // releases the lock
  return rc;
}

int32_t CrlNumberState::Replace(uint64_t number, CrlKind kind) {
  const uint32_t kinds = present_ && number == last_ ? (kinds_ | kind) : kind;
  char line[kMaxStateFile];
  const int n = std::snprintf(line, sizeof line, "crlNumber %" PRIu64 " %s\n", number, KindsText(kinds));
  // A new owner-only file of a unique name beside the state file, renamed
  // over it once written.
  std::string temp = path_ + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return KRYN_E_ISSUE_STATE_FILE;
  const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, line, static_cast<std::size_t>(n)) == n &&
                       ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path_.c_str()) != 0) {
    ::unlink(temp.c_str());
    return KRYN_E_ISSUE_STATE_FILE;
  }
  present_ = true;
  last_ = number;
  kinds_ = kinds;
  return 0;
}

}  // namespace krynt::issue
