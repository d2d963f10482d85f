// Writing and reading the PEM text of a DPEM as a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/keys/secret.h"
#include "core/store/dpem.h"
#include "core/store/pem_file_name.h"
#include "krynt_errors.h"

using krynt::keys::WipeAndFree;

namespace {

// The directory a file is made in: a new file is written beside its final
// name and renamed over it, so a reader (or a crash) never sees half a file.
std::string DirectoryOf(const std::string &file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return "./";
  return file.substr(0, slash + 1);
}

bool WriteAll(int fd, const unsigned char *p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

int32_t DPEM::write(uint32_t flags, const unicode *name, const char *path) {
  krynt::store::PemFilePath where;
  if (const int32_t rc = krynt::store::BuildPemFilePath(flags, name, path, KRYN_E_BAD_PARAMETER, &where); rc != 0)
    return rc;
  const bool replace = (flags & KRYN_PEM_OVERWRITE) != 0;
  struct stat st{};
  if (!replace && lstat(where.file.c_str(), &st) == 0) return 0;

  // mkstemp makes the file for the owner alone (0600) whatever the umask
  // allows more; the process's umask is never touched.
  std::string temp = DirectoryOf(where.file) + ".krynt-pem-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return KRYN_E_FILE_CREATE;
  int32_t rc = 0;
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0) rc = KRYN_E_FILE_CREATE;
  if (rc == 0 && !WriteAll(fd, mText, mTextLength)) rc = KRYN_E_FILE_WRITE;
  if (rc == 0 && fsync(fd) != 0) rc = KRYN_E_FILE_WRITE;
  if (::close(fd) != 0 && rc == 0) rc = KRYN_E_FILE_WRITE;
  if (rc == 0) {
    if (replace) {
      if (rename(temp.c_str(), where.file.c_str()) != 0) rc = KRYN_E_FILE_CREATE;
    } else if (link(temp.c_str(), where.file.c_str()) != 0) {
      // A file that appeared meanwhile is kept, as one found before.
      if (errno != EEXIST) rc = KRYN_E_FILE_CREATE;
    }
  }
  if (rc != 0 || !replace) unlink(temp.c_str());
  return rc;
}

int32_t DPEM::read(uint32_t flags, const unicode *name, const char *path, uint32_t *count) {
  if (count != nullptr) *count = 0;
  krynt::store::PemFilePath where;
  if (const int32_t rc = krynt::store::BuildPemFilePath(flags, name, path, KRYN_E_EMPTY_VALUE, &where); rc != 0)
    return rc;
  // A name of the cache directory never follows a link out of it.
  const int open_flags = O_RDONLY | O_CLOEXEC | (where.directory.empty() ? 0 : O_NOFOLLOW);
  const int fd = ::open(where.file.c_str(), open_flags);
  if (fd < 0) return KRYN_E_FILE_OPEN;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return KRYN_E_FILE_OPEN;
  // The text's sizes are 32-bit, with one zero byte after the text.
  if (static_cast<uint64_t>(st.st_size) >= UINT32_MAX) return KRYN_E_FILE_OPEN;
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  auto *fresh = static_cast<unsigned char *>(std::calloc(size + 1, 1));
  if (fresh == nullptr) return KRYN_E_NO_MEMORY;
  std::size_t got = 0;
  while (got < size) {
    const ssize_t r = ::read(fd, fresh + got, size - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      WipeAndFree(fresh, size + 1);
      return KRYN_E_FILE_OPEN;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }

  uint32_t begins = 0;
  std::size_t last_end = std::string_view::npos;
  const std::string_view text(reinterpret_cast<const char *>(fresh), got);
  for (std::size_t at = text.find("BEGIN "); at != std::string_view::npos; at = text.find("BEGIN ", at + 6)) ++begins;
  for (std::size_t at = text.find("END "); at != std::string_view::npos; at = text.find("END ", at + 4)) last_end = at;
  std::size_t length = got;
  if (last_end != std::string_view::npos) {
    const std::size_t lf = text.find('\n', last_end);
    if (lf != std::string_view::npos) {
      length = lf + 1;
      std::memset(fresh + length, 0, got - length);
    }
  }

  WipeAndFree(mText, mTextCapacity);
  mText = fresh;
  mTextCapacity = static_cast<uint32_t>(size + 1);
  mTextLength = static_cast<uint32_t>(length);
  Changed();
  if (count != nullptr) *count = begins;
  return 0;
}
