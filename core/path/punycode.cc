// Punycode encoding of domain labels (RFC 3492 6.3).
#include "core/path/punycode.h"

#include <cstdint>
#include <vector>

namespace krynt::path {
namespace {

constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr uint32_t kInitialBias = 72, kInitialN = 128;

// RFC 3492 6.1: bias adaptation.
uint32_t Adapt(uint32_t delta, uint32_t points, bool first) {
  // The first delta spans the jump from 128 up to the first code point outside ASCII, so it is cut
  // far more than later ones.
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// Digits 0 to 25 are "a" to "z", 26 to 35 are "0" to "9".
char Digit(uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// UTF-8 to code points; false for a malformed sequence.
bool Decode(const std::string &s, std::vector<uint32_t> *out) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0;
    std::size_t n = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 3;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;  // the sequence runs past the end
    for (std::size_t k = 1; k <= n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp > 0x10FFFF) return false;
    out->push_back(cp);
    i += n + 1;
  }
  return true;
}

// RFC 3492 6.3: one label's code points as Punycode.
bool Encode(const std::vector<uint32_t> &input, std::string *out) {
  // `out` must come in empty, because its size after the ASCII pass is taken as the number of
  // ASCII code points. Example: "bücher" first gives "bcher-"; then delta is (252 - 128) * 6 =
  // 744, plus 1 for the "b" before the "ü", and 745 is written as "kva", giving "bcher-kva".
  uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  for (uint32_t c : input) {
    if (c < 0x80) out->push_back(static_cast<char>(c));
  }
  const auto b = static_cast<uint32_t>(out->size());
  uint32_t h = b;
  if (b > 0) out->push_back('-');
  const auto total = static_cast<uint32_t>(input.size());
  while (h < total) {
    // m becomes the smallest code point not yet written. One exists while h < total, since
    // everything below n has been written.
    uint32_t m = UINT32_MAX;
    for (uint32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    // Tested by division before the multiplication, so the sum on the next line cannot wrap
    // around.
    if ((m - n) > (UINT32_MAX - delta) / (h + 1)) return false;  // overflow
    delta += (m - n) * (h + 1);
    n = m;
    for (uint32_t c : input) {
      // Each smaller code point passed is one more insertion position the decoder has to step
      // over.
      if (c < n && ++delta == 0) return false;
      if (c != n) continue;
      uint32_t q = delta;
      for (uint32_t k = kBase;; k += kBase) {
        // The threshold k - bias, held between 1 and 26. A digit below its threshold ends the
        // number, so no separator is needed between deltas.
        const uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
        if (q < t) break;
        out->push_back(Digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      out->push_back(Digit(q));
      bias = Adapt(delta, h + 1, h == b);
      delta = 0;
      ++h;
    }
    ++delta;
    ++n;
  }
  return true;
}

}  // namespace

// On false, `out` may hold the labels converted so far, so callers should use it only on true.
bool ToALabels(const std::string &utf8_name, std::string *out) {
  out->clear();
  std::size_t start = 0;
  // With <=, the empty label after a trailing dot gets its turn, so "a." comes out as "a." again.
  while (start <= utf8_name.size()) {
    std::size_t dot = utf8_name.find('.', start);
    if (dot == std::string::npos) dot = utf8_name.size();
    const std::string label = utf8_name.substr(start, dot - start);
    // The test on start covers a leading dot, where `out` is still empty when the second label
    // begins.
    if (!out->empty() || start > 0) out->push_back('.');
    bool ascii = true;
    for (char c : label) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      *out += label;
    } else {
      std::vector<uint32_t> points;
      std::string encoded;
      if (!Decode(label, &points) || !Encode(points, &encoded)) return false;
      *out += "xn--" + encoded;
    }
    start = dot + 1;
  }
  return true;
}

}  // namespace krynt::path
