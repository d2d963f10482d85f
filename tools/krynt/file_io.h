// The tool's files: every input is opened without blocking and read only
// when it is a regular file (or standard input, for "-"); every output that
// a verb makes is refused when it exists unless the caller asked to replace
// it, and written beside its place and renamed there, so that a file is
// never half written or replaced in place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace krynt::tool {

// Removes every "--force" from `args`; true when there was one. A verb that
// writes a file replaces an existing one only then.
bool TakeForceFlag(std::vector<std::string> *args);

// The largest input read, 1 GiB by default; KRYNT_TOOL_MAX_INPUT (octets)
// sets another.
std::size_t MaxInputBytes();

// Reads the whole of `path` ("-": standard input). False, with a message
// that starts "cannot open PATH" (a missing or unreadable file, a
// directory, a FIFO, a device) or "cannot read PATH" (a read error, a file
// over MaxInputBytes). With `secret`, every copy made while growing is
// wiped.
bool ReadFileBytes(const std::string &path, std::vector<unsigned char> *out, std::string *out_error,
                   bool secret = false);

// True when `path` opens (without blocking) as a regular file, or is "-";
// else false with the message ReadFileBytes would give. For paths the
// library opens itself.
bool CheckInputFile(const std::string &path, std::string *out_error);

// True when a verb may write `path`: it does not exist (not even as a
// dangling link), or `force` is set. Else false with "PATH exists (give
// --force to replace it)".
bool OutputAllowed(const std::string &path, bool force, std::string *out_error);

// Writes `n` octets to a new file beside `path` (mode `mode`, whatever the
// umask), flushes it and renames it to `path`; a file left from a failure
// is removed. With `force` false the rename does not replace an existing
// file (it is refused as OutputAllowed refuses it).
bool WriteFileAtomically(const std::string &path, const unsigned char *bytes, std::size_t n, mode_t mode, bool force,
                         std::string *out_error);

}  // namespace krynt::tool
