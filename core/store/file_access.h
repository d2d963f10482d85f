// How the store opens files and folders. Every file it reads is opened
// without blocking (a FIFO or device planted under the name is opened and
// then refused, never waited on), checked with fstat as a regular file
// before any byte is read, and bounded in size. Names the library makes
// itself in its own folders are never followed through a symbolic link; a
// path the caller gives may be one (system folders often are). The
// library's own folders are directories of the user's that the group and
// others cannot write, never links; everything inside one goes through the
// descriptor of the checked folder.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace krynt::store {

// A file descriptor that closes itself.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  Descriptor(Descriptor &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor &operator=(Descriptor &&other) noexcept;
  int get() const { return fd_; }
  void Reset();

 private:
  int fd_ = -1;
};

// The largest file the store reads: a cache or PEM file holds keys and
// certificates, and a file past this is refused rather than read into
// memory. Process-wide; 0 restores the default.
inline constexpr uint32_t kDefaultMaxFileSize = 64u << 20;
uint32_t MaxFileSize();
void SetMaxFileSize(uint32_t bytes);

// Opens `name` (relative to `dir`, or AT_FDCWD) for reading as described
// above; O_NOFOLLOW when `own_name`. KRYN_E_FILE_OPEN when it cannot be
// opened, is not a regular file or is larger than MaxFileSize().
int32_t OpenRegularFile(int dir, const char *name, bool own_name, Descriptor *out, std::size_t *out_size);

// Reads up to `size` bytes (fewer at the end of the file) into `p`.
int32_t ReadAll(int fd, unsigned char *p, std::size_t size, std::size_t *out_got);

// Opens the folder `name` under `parent`, made (0700) when missing.
// KRYN_E_UNSAFE_DIRECTORY when it is a symbolic link, not a directory, not
// the user's, or writable by the group or others; KRYN_E_FILE_CREATE when
// it cannot be made or opened.
int32_t OpenOwnDirectory(int parent, const char *name, Descriptor *out);

// Whether the folder reached from `parent_path` through the own folders
// `names` (each checked as OpenOwnDirectory does, none made) is still the
// one open as `dir`.
bool SameOwnDirectory(const std::string &parent_path, const char *const *names, std::size_t count, int dir);

// A name for a temporary file in a folder: `prefix` and random letters.
std::string TemporaryName(const char *prefix);

}  // namespace krynt::store
