/*
 * Builds DER elements as byte vectors for the PKCS#12 writer: Element asks the codec for the
 * encoded length and then encodes, Integer passes its contents through Element, and the text
 * helpers give bare contents that a caller wraps.
 */
#include "core/store/pkcs12_der.h"

#include <new>

#include "asn1/dasn1.h"

namespace krynt::store::der {

Bytes Element(unsigned char tag, std::span<const unsigned char> contents) {
  if (contents.size() > UINT32_MAX - 8) throw std::bad_alloc();
  DASN1_entryBlock block{const_cast<unsigned char *>(contents.data()), static_cast<uint32_t>(contents.size())};
  uint32_t length = 0;
  if (DASN1_encodeBER(&block, &tag, nullptr, &length) != 0 || length == 0) throw std::bad_alloc();
  Bytes out(length);
  uint32_t written = length;
  if (DASN1_encodeBER(&block, &tag, out.data(), &written) != 0 || written != length) throw std::bad_alloc();
  return out;
}

Bytes Concat(std::initializer_list<std::span<const unsigned char>> parts) {
  std::size_t n = 0;
  for (const auto &p : parts) n += p.size();
  Bytes out;
  out.reserve(n);
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Integer(uint32_t value) {
  Bytes contents;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned char b = static_cast<unsigned char>(value >> shift);
    // Leading zero bytes are dropped, but zero itself keeps one byte. A first byte with its high
    // bit set gets a zero before it, so 2000 gives 02 02 07 D0 and 128 gives 02 02 00 80.
    if (contents.empty() && b == 0 && shift != 0) continue;
    if (contents.empty() && (b & 0x80) != 0) contents.push_back(0);
    contents.push_back(b);
  }
  return Element(0x02, contents);
}

Bytes Bmp(const unsigned short *text) {
  Bytes out;
  for (const unsigned short *p = text;; ++p) {
    out.push_back(static_cast<unsigned char>(*p >> 8));
    out.push_back(static_cast<unsigned char>(*p & 0xFF));
    if (*p == 0) break;
  }
  return out;
}

Bytes BmpText(const unsigned short *text) {
  Bytes out = Bmp(text);
  // Bmp ends its result with the two terminator bytes, so this cannot underflow.
  out.resize(out.size() - 2);
  return out;
}

}  // namespace krynt::store::der
