// Writing and reading the PEM text of a DPEM as a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "core/keys/secret.h"
#include "core/store/dpem.h"
#include "core/store/file_access.h"
#include "core/store/pem_file_name.h"
#include "krynt_errors.h"

using krynt::keys::WipeAndFree;

namespace {

using krynt::store::Descriptor;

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

// Where a file is written: its folder, open, and its name there. A caller's
// path names its folder itself (a link there is the caller's choice).
int32_t OpenFolderOf(krynt::store::PemFilePath &where) {
  if (where.folder.get() >= 0) return 0;
  const std::size_t slash = where.file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : where.file.substr(0, slash);
  where.entry = slash == std::string::npos ? where.file : where.file.substr(slash + 1);
  if (where.entry.empty()) return KRYN_E_FILE_CREATE;
  where.folder = Descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return where.folder.get() < 0 ? KRYN_E_FILE_CREATE : 0;
}

}  // namespace

int32_t DPEM::write(uint32_t flags, const unicode *name, const char *path) {
  krynt::store::PemFilePath where;
  if (const int32_t rc = krynt::store::BuildPemFilePath(flags, name, path, KRYN_E_BAD_PARAMETER, &where); rc != 0)
    return rc;
  if (const int32_t rc = OpenFolderOf(where); rc != 0) return rc;
  const int dir = where.folder.get();
  const bool replace = (flags & KRYN_PEM_OVERWRITE) != 0;
  struct stat st{};
  if (!replace && fstatat(dir, where.entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return 0;

  // The file is written beside its final name, created for the owner alone
  // (0600) whatever the umask allows, and renamed over it, so a reader (or
  // a crash) never sees half a file; the process's umask is never touched.
  // Every step goes through the folder's descriptor.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = krynt::store::TemporaryName(".krynt-pem-");
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return KRYN_E_FILE_CREATE;
  int32_t rc = 0;
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0) rc = KRYN_E_FILE_CREATE;
  if (rc == 0 && !WriteAll(fd, mText, mTextLength)) rc = KRYN_E_FILE_WRITE;
  if (rc == 0 && fsync(fd) != 0) rc = KRYN_E_FILE_WRITE;
  if (::close(fd) != 0 && rc == 0) rc = KRYN_E_FILE_WRITE;
  // The cache's own folder must still be the one checked: one moved away
  // and replaced (by a link elsewhere, say) fails the write, and the file
  // never appears anywhere.
  if (rc == 0 && !where.parent.empty() &&
      !krynt::store::SameOwnDirectory(where.parent, krynt::store::kCacheFolders,
                                      std::size(krynt::store::kCacheFolders), dir))
    rc = KRYN_E_UNSAFE_DIRECTORY;
  if (rc == 0) {
    if (replace) {
      if (renameat(dir, temp.c_str(), dir, where.entry.c_str()) != 0) rc = KRYN_E_FILE_CREATE;
    } else if (linkat(dir, temp.c_str(), dir, where.entry.c_str(), 0) != 0) {
      // A file that appeared meanwhile is kept, as one found before.
      if (errno != EEXIST) rc = KRYN_E_FILE_CREATE;
    }
  }
  if (rc != 0 || !replace) unlinkat(dir, temp.c_str(), 0);
  return rc;
}

int32_t DPEM::read(uint32_t flags, const unicode *name, const char *path, uint32_t *count) {
  if (count != nullptr) *count = 0;
  krynt::store::PemFilePath where;
  if (const int32_t rc = krynt::store::BuildPemFilePath(flags, name, path, KRYN_E_EMPTY_VALUE, &where); rc != 0)
    return rc;
  // A name of the cache folder never follows a link out of it; a caller's
  // path may be one.
  const bool own = where.folder.get() >= 0;
  Descriptor fd;
  std::size_t size = 0;
  if (const int32_t rc = krynt::store::OpenRegularFile(own ? where.folder.get() : AT_FDCWD,
                                                        own ? where.entry.c_str() : where.file.c_str(), own, &fd,
                                                        &size);
      rc != 0)
    return rc;
  // The text's sizes are 32-bit, with one zero byte after the text.
  if (static_cast<uint64_t>(size) >= UINT32_MAX) return KRYN_E_FILE_OPEN;
  auto *fresh = static_cast<unsigned char *>(std::calloc(size + 1, 1));
  if (fresh == nullptr) return KRYN_E_NO_MEMORY;
  std::size_t got = 0;
  if (krynt::store::ReadAll(fd.get(), fresh, size, &got) != 0) {
    WipeAndFree(fresh, size + 1);
    return KRYN_E_FILE_OPEN;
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

  WipeAndFree(mText, mTextLength);  // nothing past the length is nonzero
  mText = fresh;
  mTextCapacity = static_cast<uint32_t>(size + 1);
  mTextLength = static_cast<uint32_t>(length);
  Changed();
  if (count != nullptr) *count = begins;
  return 0;
}
