/*
 * Turns a caller's name into a file name and, for the cache's own folder, into an open and checked
 * directory. BuildPemFilePath settles the name first through PemFileName, then walks down from the
 * working directory one folder at a time, each opened through the descriptor of the one above. An
 * explicit path skips all this and leaves folder closed, which is how the reading and writing code
 * tells the two cases apart.
 */
#include "core/store/pem_file_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/store/dpem.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace krynt::store {

namespace {

bool UnitAllowed(unicode u) {
  if (u > 0xFF) return false;           // its low byte alone could be "/"
  if (u < 0x20 || u == 0x7F) return false;
  if (u >= 0x80 && u < 0xA0) return false;
  return u != '/';
}

}  // namespace

int32_t PemFileName(uint32_t flags, const unicode *name, int32_t refused, std::string *out) {
  if (name == nullptr || name[0] == 0) return refused;
  const std::size_t units = SEC_unilen(name);
  if (units > kMaxNameUnits) return refused;
  // The Base64 form spells every unit in the alphabet: any unit is safe
  // there. The plain form writes the low bytes themselves.
  const bool plain = (flags & KRYN_PEM_PLAIN_NAME) != 0;
  for (std::size_t i = 0; plain && i < units; ++i) {
    if (!UnitAllowed(name[i])) return refused;
  }
  // uni2upr is given no buffer size, so the length limit above must be checked first.
  std::vector<unicode> escaped(KRYN_ESCAPED_NAME_MAX + 1, 0);
  uni2upr(escaped.data(), name);
  if (escapeDots(escaped.data(), escaped.size()) != 0) return refused;
  const std::size_t escaped_units = SEC_unilen(escaped.data());

  std::string file;
  if ((flags & KRYN_PEM_PLAIN_NAME) != 0) {
    file.reserve(escaped_units + 4);
    for (std::size_t i = 0; i < escaped_units; ++i) {
      // A backslash and the dot after it become two underscores, and the extra step skips the dot.
      // A backslash before anything else is written as it is.
      if (escaped[i] == '\\' && i + 1 < escaped_units && escaped[i + 1] == '.') {
        file += "__";
        ++i;
      } else {
        file += static_cast<char>(escaped[i] & 0xFF);
      }
    }
  } else {
    std::vector<unsigned char> bytes;
    bytes.reserve(escaped_units * 2);
    for (std::size_t i = 0; i < escaped_units; ++i) {
      // Both bytes go in, high one first, so 0x0141 and 0x0041 give different names.
      bytes.push_back(static_cast<unsigned char>(escaped[i] >> 8));
      bytes.push_back(static_cast<unsigned char>(escaped[i] & 0xFF));
    }
    // The encoded name must fit 1,024 bytes, line feeds included; a longer
    // one is refused rather than cut (two names would share a file).
    unsigned char encoded[1024];
    std::size_t n = 0;
    const std::size_t symbols = (bytes.size() + 2) / 3 * 4;
    // 378 units are 756 bytes, 1,008 symbols and 16 line feeds, exactly 1,024; 379 units need
    // 1,028 and are refused.
    if (symbols + (symbols + 63) / 64 > sizeof encoded) return refused;
    enc64(encoded, sizeof encoded, &n, bytes.data(), bytes.size(), 64, 0, 0);
    for (std::size_t i = 0; i < n; ++i) {
      if (encoded[i] == '\n') continue;
      // "/" would split the path; "-" is not in the Base64 alphabet, so two names cannot meet in
      // one file through this.
      file += encoded[i] == '/' ? '-' : static_cast<char>(encoded[i]);
    }
  }
  file += ".pem";
  // One entry of the directory, whatever the name held.
  if (file.find('/') != std::string::npos || file.find('\0') != std::string::npos || file == "." || file == "..")
    return refused;
  *out = std::move(file);
  return 0;
}

int32_t BuildPemFilePath(uint32_t flags, const unicode *name, const char *path, int32_t refused,
                         PemFilePath *out) {
  if (path != nullptr) {
    if ((flags & KRYN_PEM_PLAIN_NAME) == 0 || path[0] == 0) return KRYN_E_BAD_PARAMETER;
    out->directory.clear();
    out->file = path;
    return 0;
  }
  std::string file;
  if (const int32_t rc = PemFileName(flags, name, refused, &file); rc != 0) return rc;

  std::vector<char> cwd(kMaxDirectoryPath + 1);
  if (getcwd(cwd.data(), cwd.size()) == nullptr) return KRYN_E_FILE_CREATE;
  std::string dir = cwd.data();
  // The two folders add 19 characters, so a working directory of up to 492 is accepted.
  if (dir.size() + sizeof "/certserv/kmocache/" - 1 > kMaxDirectoryPath) return KRYN_E_FILE_CREATE;
  Descriptor at(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) return KRYN_E_FILE_CREATE;
  out->parent = dir;
  if (dir != "/") dir += "/";
  for (const char *folder : kCacheFolders) {
    Descriptor next;
    if (const int32_t rc = OpenOwnDirectory(at.get(), folder, &next); rc != 0) return rc;
    // Closes the folder above and continues from the one just checked.
    at = std::move(next);
    dir += folder;
    dir += "/";
  }
  out->directory = dir;
  // Must come before file is moved into entry below.
  out->file = dir + file;
  out->folder = std::move(at);
  out->entry = std::move(file);
  return 0;
}

}  // namespace krynt::store
