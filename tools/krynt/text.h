// The tool's own text and buffer helpers over the library's `unicode`
// strings (16-bit units, 0-terminated).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "krynt_base.h"

namespace krynt::tool {

// UTF-8 text of a unicode string (empty for null). A surrogate pair is one
// character; an unpaired surrogate is written as U+FFFD.
std::string Utf8(const unicode *s);

// The 0-terminated unicode string of UTF-8 `text` (a character beyond the
// BMP as a surrogate pair); false when the text is not UTF-8 (overlong
// forms, surrogates, CESU-8, values above U+10FFFF) or holds a 0 byte.
bool ToUnicode(const std::string &text, std::vector<unicode> *out);

// Overwrites `n` octets with zeros in a way the compiler keeps.
void Wipe(void *p, std::size_t n);
inline void Wipe(std::string &s) { Wipe(s.data(), s.size()); }
inline void Wipe(std::vector<unsigned char> &v) { Wipe(v.data(), v.size()); }

}  // namespace krynt::tool
