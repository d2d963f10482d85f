// Base64 (RFC 4648 alphabet, "=" padding) for PEM text. enc64 and dec64
// never fail: output stops where the caller's capacity ends, and the length
// reports what was written; dec64 reads leniently, skipping whatever is not
// a symbol. dec64Strict is the reading for PEM input, which refuses any text
// that is not exactly Base64 with line breaks and blanks.
#include <cstdint>

#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kPad = 64;

// The 6-bit value of a symbol, kPad for "=", -1 for a character that is not
// part of the text (line breaks, blanks, dashes and anything else).
constexpr int SymbolValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return kPad;
  return -1;
}

// Line breaks and blanks: the only characters besides the symbols that a
// strict text may hold.
constexpr bool IsLayout(unsigned char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; }

// Each byte's meaning for the strict reading: 0-63 a symbol's value, kPad
// for "=", kLayout for a line break or blank, kForeign for anything else.
constexpr int8_t kLayout = -1;
constexpr int8_t kForeign = -2;
struct StrictTable {
  int8_t value[256];
  constexpr StrictTable() : value() {
    for (int c = 0; c < 256; ++c) {
      const int v = SymbolValue(static_cast<unsigned char>(c));
      value[c] = static_cast<int8_t>(v >= 0 ? v : IsLayout(static_cast<unsigned char>(c)) ? kLayout : kForeign);
    }
  }
};
constexpr StrictTable kStrict;

// The strict reading: hands each decoded byte to `put`; false as soon as the
// text breaks a rule of dec64Strict. Whole groups of four plain symbols (the
// body of every line) take the short way; everything else goes symbol by
// symbol.
template <typename Put>
bool WalkStrict(const unsigned char *p, std::size_t n, Put put) {
  int symbols[4];
  int have = 0;
  bool padded = false;  // a padded group ended the text
  std::size_t i = 0;
  while (i < n) {
    if (have == 0 && !padded && n - i >= 4) {
      const int a = kStrict.value[p[i]], b = kStrict.value[p[i + 1]], c = kStrict.value[p[i + 2]],
                d = kStrict.value[p[i + 3]];
      // All four in 0-63: no padding, no layout, nothing foreign.
      if (((a | b | c | d) & ~63) == 0) {
        const uint32_t group = (static_cast<uint32_t>(a) << 18) | (static_cast<uint32_t>(b) << 12) |
                               (static_cast<uint32_t>(c) << 6) | static_cast<uint32_t>(d);
        put(static_cast<unsigned char>(group >> 16));
        put(static_cast<unsigned char>(group >> 8));
        put(static_cast<unsigned char>(group));
        i += 4;
        continue;
      }
    }
    const int v = kStrict.value[p[i++]];
    if (v == kLayout) continue;
    if (padded) return false;  // only layout may follow the padding
    if (v == kForeign) return false;
    // "=" fills only the third and fourth places, and after a "=" in the
    // third place only "=" may come.
    if (v == kPad ? have < 2 : have == 3 && symbols[2] == kPad) return false;
    symbols[have++] = v;
    if (have < 4) continue;
    have = 0;
    const int pads = (symbols[2] == kPad) + (symbols[3] == kPad);
    // The bits a shortened group does not use must be 0: a text has one
    // reading, so a changed symbol never gives the same bytes silently.
    if (pads == 2 && (symbols[1] & 0x0F) != 0) return false;
    if (pads == 1 && (symbols[2] & 0x03) != 0) return false;
    uint32_t group = 0;
    for (int k = 0; k < 4; ++k) group = (group << 6) | static_cast<uint32_t>(symbols[k] == kPad ? 0 : symbols[k]);
    put(static_cast<unsigned char>(group >> 16));
    if (pads < 2) put(static_cast<unsigned char>(group >> 8));
    if (pads < 1) put(static_cast<unsigned char>(group));
    padded = pads != 0;
  }
  return have == 0;  // no incomplete last group
}

}  // namespace

// Groups of three input bytes become four characters. A group starts only
// while more than 4 bytes of capacity are left (more than 5 with CR LF line
// breaks), which leaves room for the group and the break after it. Lines
// hold `line_length` characters (rounded up to whole groups); after each
// break inside the text come `indent` blanks, as many as the capacity holds.
// When the whole input is encoded the output ends with a line break.
void enc64(unsigned char *out, std::size_t capacity, std::size_t *out_len, const unsigned char *in,
           std::size_t in_len, int line_length, int indent, int cr) {
  if (out == nullptr) capacity = 0;
  if (in == nullptr) in_len = 0;
  const std::size_t reserve = cr ? 5 : 4;
  std::size_t pos = 0;
  std::size_t i = 0;
  int line_left = line_length;

  auto line_break = [&] {
    if (cr) out[pos++] = '\r';
    out[pos++] = '\n';
  };

  while (i < in_len && capacity - pos > reserve) {
    const std::size_t left = in_len - i;
    const uint32_t b0 = in[i];
    const uint32_t b1 = left > 1 ? in[i + 1] : 0;
    const uint32_t b2 = left > 2 ? in[i + 2] : 0;
    const uint32_t group = (b0 << 16) | (b1 << 8) | b2;
    out[pos++] = kAlphabet[(group >> 18) & 63];
    out[pos++] = kAlphabet[(group >> 12) & 63];
    out[pos++] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out[pos++] = left > 2 ? kAlphabet[group & 63] : '=';
    if (left < 3) {  // a final partial group ends the text and its line
      i = in_len;
      line_break();
      break;
    }
    i += 3;
    line_left -= 4;
    if (line_left >= 1 && i < in_len) continue;
    line_break();
    line_left = line_length;
    if (i < in_len)
      for (int k = 0; k < indent && pos < capacity; ++k) out[pos++] = ' ';
  }
  if (out_len != nullptr) *out_len = pos;
}

// Symbols are read up to the terminator; anything else is skipped. Every four
// symbols give three bytes, less one for each trailing "=" in the third and
// fourth places. A group is decoded only while the output is more than 3
// bytes short of the capacity, so a capacity of more than three bytes per
// four symbols receives all of it (more than the decoded length is enough
// when the text ends unpadded); symbols of an incomplete last group are
// ignored.
void dec64(unsigned char *out, std::size_t capacity, std::size_t *out_len, const char *in) {
  std::size_t pos = 0;
  if (out != nullptr && in != nullptr && capacity > 3) {
    int symbols[4];
    int have = 0;
    for (const auto *p = reinterpret_cast<const unsigned char *>(in); *p != 0; ++p) {
      const int v = SymbolValue(*p);
      if (v < 0) continue;
      symbols[have++] = v;
      if (have < 4) continue;
      have = 0;
      // A pad contributes no bits; it only shortens the group.
      uint32_t group = 0;
      for (int k = 0; k < 4; ++k) group = (group << 6) | (symbols[k] == kPad ? 0 : symbols[k]);
      std::size_t n = 3;
      if (symbols[3] == kPad) n = symbols[2] == kPad ? 1 : 2;
      out[pos++] = static_cast<unsigned char>(group >> 16);
      if (n > 1) out[pos++] = static_cast<unsigned char>(group >> 8);
      if (n > 2) out[pos++] = static_cast<unsigned char>(group);
      if (pos >= capacity - 3) break;
    }
  }
  if (out_len != nullptr) *out_len = pos;
}

// Validated first, then written: nothing is written unless the whole text is
// sound and fits.
int32_t dec64Strict(unsigned char *out, std::size_t capacity, std::size_t *out_len, const char *in,
                    std::size_t in_len) {
  if (out_len == nullptr || (in == nullptr && in_len != 0)) return KRYN_E_BAD_PARAMETER;
  const auto *text = reinterpret_cast<const unsigned char *>(in);
  std::size_t needed = 0;
  if (!WalkStrict(text, in_len, [&](unsigned char) { ++needed; })) return KRYN_E_DECODE;
  *out_len = needed;
  if (out == nullptr) return 0;
  if (capacity < needed) return KRYN_E_BUFFER_TOO_SMALL;
  std::size_t pos = 0;
  WalkStrict(text, in_len, [&](unsigned char b) { out[pos++] = b; });
  return 0;
}

int32_t dec64StrictInto(unsigned char *out, std::size_t capacity, std::size_t *out_len, const char *in,
                        std::size_t in_len) {
  if (out_len == nullptr || (out == nullptr && capacity != 0) || (in == nullptr && in_len != 0))
    return KRYN_E_BAD_PARAMETER;
  if (capacity < dec64StrictBound(in_len)) return KRYN_E_BUFFER_TOO_SMALL;
  std::size_t pos = 0;
  if (!WalkStrict(reinterpret_cast<const unsigned char *>(in), in_len, [&](unsigned char b) { out[pos++] = b; })) {
    volatile unsigned char *v = out;
    for (std::size_t i = 0; i < pos; ++i) v[i] = 0;
    return KRYN_E_DECODE;
  }
  *out_len = pos;
  return 0;
}
