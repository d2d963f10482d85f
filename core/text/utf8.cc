// The two conversions between UTF-8 and unicode strings. A character beyond
// the Basic Multilingual Plane is one four-byte sequence on the UTF-8 side
// and a surrogate pair (a high unit D800-DBFF, then a low unit DC00-DFFF) on
// the unicode side; every other character is one unit. A surrogate is never
// a character on its own: UTF-8 that encodes one (also the CESU-8 form of a
// pair, two three-byte sequences) is refused, and so is a unit of a pair
// that lacks its other half.
#include "core/text/unicode.h"

#include "krynt_errors.h"

namespace krynt::text {
namespace {

constexpr uint32_t kLastCharacter = 0x10FFFF;

bool IsHighSurrogate(unicode u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(unicode u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The character of the sequence at `s` (`left` bytes remain), and its
// length in *out_n; false for a sequence that is not UTF-8: a byte that
// cannot lead, a missing or wrong continuation byte, an overlong form, an
// encoded surrogate, or a value above U+10FFFF.
bool ReadSequence(const unsigned char *s, std::size_t left, uint32_t *out, std::size_t *out_n) {
  const unsigned char lead = s[0];
  std::size_t n;
  uint32_t v;
  uint32_t least;  // the smallest value of this length: anything below is overlong
  if (lead < 0x80) {
    *out = lead;
    *out_n = 1;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    v = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    v = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    v = lead & 0x07;
    least = 0x10000;
  } else {
    return false;  // a continuation byte, C0/C1, or the lead of a form above U+10FFFF
  }
  if (left < n) return false;
  for (std::size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return false;
    v = (v << 6) | (s[i] & 0x3F);
  }
  if (v < least || v > kLastCharacter || (v >= 0xD800 && v <= 0xDFFF)) return false;
  *out = v;
  *out_n = n;
  return true;
}

std::size_t EncodedLength(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

void WriteSequence(uint32_t c, unsigned char *d) {
  switch (EncodedLength(c)) {
    case 1:
      d[0] = static_cast<unsigned char>(c);
      break;
    case 2:
      d[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
      d[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      break;
    case 3:
      d[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
      d[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      d[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      break;
    default:
      d[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
      d[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
      d[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      d[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      break;
  }
}

}  // namespace

int32_t Utf8ToUnits(const unsigned char *src, std::size_t len, unicode *out, std::size_t capacity,
                    std::size_t *out_units) {
  if (out_units == nullptr || (src == nullptr && len != 0)) return KRYN_E_BAD_PARAMETER;
  // First pass: validity and the count, so nothing is written for a text
  // that is refused or does not fit.
  std::size_t units = 0;
  for (std::size_t at = 0; at < len;) {
    uint32_t c;
    std::size_t n;
    if (!ReadSequence(src + at, len - at, &c, &n)) return KRYN_E_BAD_UTF8;
    units += c >= 0x10000 ? 2 : 1;
    at += n;
  }
  *out_units = units;
  if (out == nullptr) return 0;
  if (units > capacity) return KRYN_E_BUFFER_TOO_SMALL;
  std::size_t k = 0;
  for (std::size_t at = 0; at < len;) {
    uint32_t c;
    std::size_t n;
    (void)ReadSequence(src + at, len - at, &c, &n);
    if (c >= 0x10000) {
      out[k++] = static_cast<unicode>(0xD800 + ((c - 0x10000) >> 10));
      out[k++] = static_cast<unicode>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out[k++] = static_cast<unicode>(c);
    }
    at += n;
  }
  return 0;
}

int32_t UnitsToUtf8(const unicode *src, std::size_t len, unsigned char *out, std::size_t capacity,
                    std::size_t *out_len) {
  if (out_len == nullptr || (src == nullptr && len != 0)) return KRYN_E_BAD_PARAMETER;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < len; ++i) {
    if (IsHighSurrogate(src[i]) && i + 1 < len && IsLowSurrogate(src[i + 1])) {
      bytes += 4;
      ++i;
    } else if (IsHighSurrogate(src[i]) || IsLowSurrogate(src[i])) {
      return KRYN_E_UNPAIRED_SURROGATE;
    } else {
      bytes += EncodedLength(src[i]);
    }
  }
  *out_len = bytes;
  if (out == nullptr) return 0;
  if (bytes > capacity) return KRYN_E_BUFFER_TOO_SMALL;
  std::size_t at = 0;
  for (std::size_t i = 0; i < len; ++i) {
    uint32_t c = src[i];
    if (IsHighSurrogate(src[i])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (src[i + 1] - 0xDC00u);
      ++i;
    }
    WriteSequence(c, out + at);
    at += EncodedLength(c);
  }
  return 0;
}

}  // namespace krynt::text
