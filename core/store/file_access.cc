/*
 * Opens, checks and reads files and folders through descriptors, so a check looks at the object
 * already open and not at a name that may since point elsewhere. A Descriptor owns the fd during
 * each step and is moved to the caller only once the checks have passed, so an early return closes
 * it. OpenOwnDirectory and SameOwnDirectory share the test in Checked: the first takes a folder
 * into use, the second walks to it again later and compares. The size limit is one atomic shared
 * by the whole process.
 */
#include "core/store/file_access.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "krynt_errors.h"

namespace krynt::store {

namespace {
std::atomic<uint32_t> g_max_file_size{kDefaultMaxFileSize};

bool Checked(int fd, struct stat *st) {
  // The mask 022 holds the write bits of the group and others: mode 0755 passes, 0775 does not.
  return fstat(fd, st) == 0 && S_ISDIR(st->st_mode) && st->st_uid == geteuid() && (st->st_mode & 022) == 0;
}
}  // namespace

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept {
  if (this != &other) {
    // The descriptor held so far would leak without this; the test above keeps a self-assignment
    // from closing it.
    Reset();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void Descriptor::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

uint32_t MaxFileSize() { return g_max_file_size.load(std::memory_order_relaxed); }
void SetMaxFileSize(uint32_t bytes) {
  g_max_file_size.store(bytes == 0 ? kDefaultMaxFileSize : bytes, std::memory_order_relaxed);
}

int32_t OpenRegularFile(int dir, const char *name, bool own_name, Descriptor *out, std::size_t *out_size) {
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (own_name ? O_NOFOLLOW : 0);
  Descriptor fd(::openat(dir, name, flags));
  if (fd.get() < 0) return KRYN_E_FILE_OPEN;
  struct stat st{};
  // A size equal to the limit still passes. On refusal neither output has been written.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > MaxFileSize())
    return KRYN_E_FILE_OPEN;
  *out_size = static_cast<std::size_t>(st.st_size);
  *out = std::move(fd);
  return 0;
}

int32_t ReadAll(int fd, unsigned char *p, std::size_t size, std::size_t *out_got) {
  std::size_t got = 0;
  // One read may return less than asked, so the loop continues at p + got. A file that ends early
  // is no error: the caller sees it as *out_got below size.
  while (got < size) {
    const ssize_t r = ::read(fd, p + got, size - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return KRYN_E_FILE_OPEN;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  *out_got = got;
  return 0;
}

int32_t OpenOwnDirectory(int parent, const char *name, Descriptor *out) {
  // An existing entry of whatever kind is accepted here; the open and Checked below decide whether
  // it can be used.
  if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return KRYN_E_FILE_CREATE;
  Descriptor fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    // A link, or something that is not a directory, under our folder's name.
    return errno == ELOOP || errno == ENOTDIR ? KRYN_E_UNSAFE_DIRECTORY : KRYN_E_FILE_CREATE;
  }
  struct stat st{};
  if (!Checked(fd.get(), &st)) return KRYN_E_UNSAFE_DIRECTORY;
  *out = std::move(fd);
  return 0;
}

bool SameOwnDirectory(const std::string &parent_path, const char *const *names, std::size_t count, int dir) {
  Descriptor at(::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) return false;
  for (std::size_t i = 0; i < count; ++i) {
    Descriptor next(::openat(at.get(), names[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (next.get() < 0 || !Checked(next.get(), &st)) return false;
    at = std::move(next);
  }
  // Device and inode together identify a folder, so one replaced under the same name is told apart
  // from the one open as dir.
  struct stat found{}, open{};
  return fstat(at.get(), &found) == 0 && fstat(dir, &open) == 0 && found.st_dev == open.st_dev &&
         found.st_ino == open.st_ino;
}

std::string TemporaryName(const char *prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[12] = {};
  static std::atomic<uint32_t> counter{0};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the kernel's randomness the name is still unique in the
    // process; O_EXCL settles the rest.
    const uint32_t n = counter.fetch_add(1) ^ static_cast<uint32_t>(getpid());
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(n >> (i % 4 * 8));
  }
  std::string name = prefix;
  for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

}  // namespace krynt::store
