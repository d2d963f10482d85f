// Conversions between unicode strings and UTF-8. Only sequences of one to
// three bytes exist on the unicode side: a unit is one 16-bit value, so
// four-byte sequences (characters beyond the Basic Multilingual Plane) are
// refused, and surrogate units travel as three-byte sequences of their own.
#include "core/text/unicode.h"

namespace {

// Length of the sequence a lead byte opens, 0 for a byte that cannot lead.
// Lengths of four to six are recognised only to be refused.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;  // continuation bytes and overlong two-byte leads
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  if (lead < 0xFC) return 5;
  if (lead < 0xFE) return 6;
  return 0;
}

// Decodes the sequence at *p into *out and advances *p; false when it is
// invalid. Reads no byte past a terminator, since 0 is never a continuation.
bool ReadSequence(const unsigned char **p, unicode *out) {
  const unsigned char *s = *p;
  const int n = SequenceLength(s[0]);
  if (n == 0 || n >= 4) return false;
  if (s[0] == 0xE0 && (s[1] & 0x20) == 0) return false;  // overlong three-byte form
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F};
  uint32_t v = s[0] & kLeadMask[n];
  for (int i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return false;
    v = (v << 6) | (s[i] & 0x3F);
  }
  *out = static_cast<unicode>(v);
  *p = s + n;
  return true;
}

std::size_t EncodedLength(unicode u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : 3; }

}  // namespace

int32_t utf8s_to_unicodeStr(unicode *dst, const char *src, int32_t capacity) {
  if (dst != nullptr && capacity <= 0) return 0;
  const auto *p = reinterpret_cast<const unsigned char *>(src != nullptr ? src : "");
  int32_t count = 0;
  for (;;) {
    if (*p == 0) {
      if (dst != nullptr && count < capacity) dst[count] = 0;
      return count;
    }
    if (dst != nullptr && count == capacity) return count;  // full: no terminator
    unicode u;
    if (!ReadSequence(&p, &u)) return -1;
    if (dst != nullptr) dst[count] = u;
    ++count;
  }
}

std::size_t unicode_to_utf8(char *dst, unicode u, std::size_t capacity) {
  const std::size_t n = EncodedLength(u);
  if (dst == nullptr) return n;
  if (n > capacity) return 0;
  auto *d = reinterpret_cast<unsigned char *>(dst);
  switch (n) {
    case 1:
      d[0] = static_cast<unsigned char>(u);
      break;
    case 2:
      d[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
      d[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      break;
    default:
      d[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
      d[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      d[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      break;
  }
  return n;
}

// With a destination: the units that fit, in order; a unit that does not fit
// ends the text and the rest of the destination is zeroed, otherwise a
// terminator follows when a byte of room is left.
std::size_t unicodeStr_to_utf8s(char *dst, const unicode *src, std::size_t capacity) {
  static constexpr unicode kEmpty[] = {0};
  if (src == nullptr) src = kEmpty;
  std::size_t written = 0;
  if (dst == nullptr) {
    for (; *src != 0; ++src) written += EncodedLength(*src);
    return written;
  }
  for (; *src != 0; ++src) {
    const std::size_t n = unicode_to_utf8(dst + written, *src, capacity - written);
    if (n == 0) {
      for (std::size_t i = written; i < capacity; ++i) dst[i] = 0;
      return written;
    }
    written += n;
  }
  if (written < capacity) dst[written] = 0;
  return written;
}
