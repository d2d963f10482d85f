/*
 * Moves whole files between disk and memory for the tool. A read opens and checks the path in
 * ReadFileBytes, then ReadAll fills a stack buffer again and again and Append adds each piece to
 * the caller's vector, up to the limit MaxInputBytes takes from the environment. A write fills a
 * temporary file beside the target and gives it the final name as the last step. Failures come
 * back as false with a message in out_error, and a failed ReadAll leaves the vector empty.
 */
#include "tools/krynt/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tools/krynt/text.h"

namespace krynt::tool {

namespace {

constexpr std::size_t kDefaultMaxInputBytes = std::size_t{1} << 30;

const char *KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISSOCK(mode)) return "it is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  return "it is not a regular file";
}

// Appends `n` octets, growing by hand when `secret` so that no copy is left
// behind unwiped.
void Append(std::vector<unsigned char> *data, const unsigned char *p, std::size_t n, bool secret) {
  // A plain insert would reallocate and free the old buffer with the secret still in it, so the
  // move is done here. With 32768 octets in a full buffer and 16384 more to add, the new one has
  // room for 98304, which keeps such moves few.
  if (secret && data->size() + n > data->capacity()) {
    std::vector<unsigned char> bigger;
    bigger.reserve((data->size() + n) * 2);
    bigger.assign(data->begin(), data->end());
    Wipe(*data);
    data->swap(bigger);
  }
  data->insert(data->end(), p, p + n);
}

bool ReadAll(int fd, const std::string &name, std::vector<unsigned char> *out, std::string *out_error, bool secret) {
  const std::size_t cap = MaxInputBytes();
  unsigned char buf[16384];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *out_error = "cannot read " + name + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) {
      Wipe(buf, sizeof buf);
      return true;
    }
    // Tested before the append, so the vector never holds more than the limit; an input of exactly
    // that size still passes.
    if (out->size() + static_cast<std::size_t>(n) > cap) {
      *out_error = "cannot read " + name + ": it is over " + std::to_string(cap) +
                   " octets (KRYNT_TOOL_MAX_INPUT sets the limit)";
      break;
    }
    Append(out, buf, static_cast<std::size_t>(n), secret);
  }
  Wipe(buf, sizeof buf);
  // The wipe has to come first: clear() only resets the size and leaves the octets in the buffer.
  if (secret) Wipe(*out);
  out->clear();
  return false;
}

}  // namespace

bool TakeForceFlag(std::vector<std::string> *args) {
  bool found = false;
  for (auto it = args->begin(); it != args->end();) {
    if (*it == "--force") {
      found = true;
      it = args->erase(it);
    } else {
      ++it;
    }
  }
  return found;
}

std::size_t MaxInputBytes() {
  const char *text = std::getenv("KRYNT_TOOL_MAX_INPUT");
  if (text == nullptr || *text == 0) return kDefaultMaxInputBytes;
  char *end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // The whole text must be a number above zero: "4096" is taken, while "4096k" and "0" fall back
  // to the default.
  return (end != nullptr && *end == 0 && v > 0) ? static_cast<std::size_t>(v) : kDefaultMaxInputBytes;
}

bool ReadFileBytes(const std::string &path, std::vector<unsigned char> *out, std::string *out_error, bool secret) {
  out->clear();
  if (path == "-") return ReadAll(STDIN_FILENO, "standard input", out, out_error, secret);
  // Without blocking: a FIFO nobody writes to must not hang the open.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *out_error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Asks the open descriptor rather than the path, so the file checked is the very file read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *out_error = "cannot open " + path + ": " + (S_ISREG(st.st_mode) ? std::strerror(errno) : KindOf(st.st_mode));
    close(fd);
    return false;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // Room for the whole file at once: growing by doubling would hold an old
  // and a new buffer together, up to three times a large file.
  if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) <= MaxInputBytes()) {
    try {
      out->reserve(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc &) {
      // Read as it comes; the read fails in the same way if memory is short.
    }
  }
  const bool ok = ReadAll(fd, path, out, out_error, secret);
  close(fd);
  return ok;
}

bool CheckInputFile(const std::string &path, std::string *out_error) {
  if (path == "-") return true;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *out_error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!regular) *out_error = "cannot open " + path + ": " + KindOf(st.st_mode);
  close(fd);
  return regular;
}

bool OutputAllowed(const std::string &path, bool force, std::string *out_error) {
  struct stat st {};
  if (force || lstat(path.c_str(), &st) != 0) return true;
  *out_error = path + " exists (give --force to replace it)";
  return false;
}

bool WriteFileAtomically(const std::string &path, const unsigned char *bytes, std::size_t n, mode_t mode, bool force,
                         std::string *out_error) {
  if (!OutputAllowed(path, force, out_error)) return false;
  // The same directory keeps both names on one file system, which link() and rename() need.
  std::string temp = path + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    *out_error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  const auto fail = [&](const char *what) {
    // Saved first because close() and unlink() may change errno.
    const int saved = errno;
    close(fd);
    unlink(temp.c_str());
    *out_error = std::string("cannot ") + what + " " + path + ": " + std::strerror(saved);
    return false;
  };
  // fchmod() is not subject to the umask, and it runs before any contents are written.
  if (fchmod(fd, mode) != 0) return fail("restrict");
  while (n > 0) {
    const ssize_t w = write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return fail("write");
    // write() may take only part: after 4096 of 10000 octets the loop goes on with the remaining
    // 5904.
    bytes += w;
    n -= static_cast<std::size_t>(w);
  }
  // Flushed before the file gets its final name, so that the name does not come to stand for data
  // still unwritten.
  if (fsync(fd) != 0) return fail("write");
  // Not through fail(), which would close the descriptor a second time.
  if (close(fd) != 0) {
    const int saved = errno;
    unlink(temp.c_str());
    *out_error = "cannot write " + path + ": " + std::strerror(saved);
    return false;
  }
  // Without --force an existing file is never replaced, even one made since
  // the check above: link() refuses an existing name where rename() would not.
  if (!force) {
    if (link(temp.c_str(), path.c_str()) != 0) {
      const int saved = errno;
      unlink(temp.c_str());
      *out_error = saved == EEXIST ? path + " exists (give --force to replace it)"
                                   : "cannot create " + path + ": " + std::strerror(saved);
      return false;
    }
    // link() gave the file a second name; the temporary one is now surplus.
    unlink(temp.c_str());
    return true;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    unlink(temp.c_str());
    *out_error = "cannot create " + path + ": " + std::strerror(saved);
    return false;
  }
  return true;
}

}  // namespace krynt::tool
