// Where a PEM file of the key cache lives.
//
// Without an explicit path, files live in certserv/kmocache under the
// working directory (each directory made for the owner alone when missing,
// and used only when it is a directory of the user's, not a link, that the
// group and others cannot write) and are named from the caller's name: with KRYN_PEM_PLAIN_NAME the name
// itself, each dot doubled into two underscores (my.cert is my__cert.pem);
// otherwise the Base64 of the name's units, "/" turned into "-", which
// takes any unit. A plain name that could leave the directory or name
// something else (a unit above 0xFF, a "/", a control character) is refused
// before anything is touched, and the final path is checked to be one entry
// of the directory.
#pragma once

#include <cstdint>
#include <string>

#include "core/store/file_access.h"
#include "krynt_base.h"

namespace krynt::store {

// The longest name taken, in units.
inline constexpr std::size_t kMaxNameUnits = 1023;
// The longest directory path, with its closing "/".
inline constexpr std::size_t kMaxDirectoryPath = 511;

// The own folders of the cache, in order under the working directory.
inline constexpr const char *kCacheFolders[] = {"certserv", "kmocache"};

struct PemFilePath {
  std::string directory;  // with the closing "/"; empty for an explicit path
  std::string file;       // the whole path
  // For the cache's own folder: the working directory it was reached
  // from, the checked folder itself, and the file's name in it.
  std::string parent;
  Descriptor folder;
  std::string entry;
};

// `refused` is the code for a missing or unusable name (KRYN_E_BAD_PARAMETER
// for writing, KRYN_E_EMPTY_VALUE for reading). KRYN_E_FILE_CREATE when the
// working directory cannot be read, is too long, or a directory cannot be
// made; KRYN_E_UNSAFE_DIRECTORY when a folder of the cache is not safe.
int32_t BuildPemFilePath(uint32_t flags, const unicode *name, const char *path, int32_t refused,
                         PemFilePath *out);

// Only the name rules, without touching the file system: the file name
// (without directory) a name maps to.
int32_t PemFileName(uint32_t flags, const unicode *name, int32_t refused, std::string *out);

}  // namespace krynt::store
