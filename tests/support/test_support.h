// Small helpers shared by the unit tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "krynt_base.h"

namespace krynt::test {

using Bytes = std::vector<unsigned char>;

// "30 0D 31 .." or "300d31.." to bytes; spaces and colons are ignored.
Bytes Hex(std::string_view hex);
std::string ToHex(const unsigned char *data, std::size_t len);
inline std::string ToHex(const Bytes &b) { return ToHex(b.data(), b.size()); }

// One DER element: identifier octet, minimal length (or the long form when
// `long_form` is set, even for short contents), contents. Independent of the
// codec under test.
Bytes Tlv(unsigned char tag, const Bytes &contents, bool long_form = false);
Bytes Cat(std::initializer_list<Bytes> parts);
inline Bytes Seq(std::initializer_list<Bytes> parts) { return Tlv(0x30, Cat(parts)); }
// The elements directly inside a well-formed definite-length DER element,
// each whole; and an element of `tag` around the parts, in order. Together
// they rebuild a structure with one field changed, added or moved.
std::vector<Bytes> Children(const Bytes &element);
Bytes Join(unsigned char tag, const std::vector<Bytes> &parts);

// A terminated unicode string from UTF-8 text (a character beyond the BMP
// as a surrogate pair). Written here, apart from the library's converter.
std::vector<unicode> Uni(std::string_view utf8);
// UTF-8 text of a terminated unicode string (a pair as one character, an
// unpaired surrogate as its own three bytes).
std::string Utf8(const unicode *s);

// Base64 of `b` in one line, padded (for LDIF values and PEM bodies made by
// the tests themselves, independent of the library's encoder).
std::string Base64(const Bytes &b);

// Whole file contents; empty when the file cannot be read.
Bytes ReadFile(const std::string &path);
// Path of a file under tests/data.
std::string DataPath(const std::string &name);

// Runs a shell command, returns its exit status and captures stdout.
int Run(const std::string &command, std::string *out_stdout = nullptr);

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
// The path is empty when the directory could not be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string File(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace krynt::test
