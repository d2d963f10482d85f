/*
 * Converts between UTF-8 text and the library's 0-terminated 16-bit strings, and clears buffers.
 * Utf8 replaces a unit it cannot pair, while ToUnicode refuses bad input outright. The two are not
 * exact inverses: a surrogate pair becomes a four-octet form on the way out, and ToUnicode rejects
 * such a form on the way in.
 */
#include "tools/krynt/text.h"

#include <cstring>

namespace krynt::tool {
namespace {

void AppendUtf8(std::string *out, uint32_t c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsHigh(unicode u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(unicode u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string Utf8(const unicode *s) {
  std::string out;
  if (s == nullptr) return out;
  for (; *s != 0; ++s) {
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Reading s[1] stays in bounds
    // because s[0] is not the terminator.
    if (IsHigh(s[0]) && IsLow(s[1])) {
      AppendUtf8(&out, 0x10000 + ((static_cast<uint32_t>(s[0]) - 0xD800) << 10) + (s[1] - 0xDC00));
      ++s;
    } else if (IsHigh(*s) || IsLow(*s)) {
      AppendUtf8(&out, 0xFFFD);
    } else {
      AppendUtf8(&out, *s);
    }
  }
  return out;
}

bool ToUnicode(const std::string &text, std::vector<unicode> *out) {
  // On failure `out` keeps the characters read so far without a terminator, so it must not be used
  // as a string.
  out->clear();
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    uint32_t c;
    std::size_t len;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      // C0 and C1 could only start overlong forms, so the range begins at C2.
      c = b & 0x1F;
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      c = b & 0x0F;
      len = 3;
    } else {
      return false;  // a lead octet of a four-octet form or no lead octet at all
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    if (len == 3 && c < 0x800) return false;        // overlong
    if (c >= 0xD800 && c <= 0xDFFF) return false;   // a surrogate
    if (c == 0) return false;                        // would end the string
    out->push_back(static_cast<unicode>(c));
    i += len;
  }
  out->push_back(0);
  return true;
}

void Wipe(void *p, std::size_t n) {
  if (p != nullptr && n != 0) explicit_bzero(p, n);
}

}  // namespace krynt::tool
