#include "tools/krynt/der.h"

namespace krynt::tool {

bool ReadDer(const unsigned char *p, std::size_t n, DerElement *out, bool allow_indefinite) {
  DerElement e;
  std::size_t i = 0;
  if (n < 2) return false;
  e.identifier = p[i++];
  e.cls = e.identifier >> 6;
  e.constructed = (e.identifier & 0x20) != 0;
  e.number = e.identifier & 0x1F;
  if (e.number == 0x1F) {
    e.number = 0;
    for (;;) {
      if (i >= n || e.number > (UINT32_MAX >> 7)) return false;
      const unsigned char b = p[i++];
      e.number = (e.number << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) break;
    }
  }
  if (i >= n) return false;
  const unsigned char first = p[i++];
  if (first < 0x80) {
    e.length = first;
  } else if (first == 0x80) {
    if (!allow_indefinite || !e.constructed) return false;
    e.indefinite = true;
  } else {
    const std::size_t octets = first & 0x7F;
    if (octets > sizeof(std::size_t) || octets > n - i) return false;
    for (std::size_t k = 0; k < octets; ++k) e.length = (e.length << 8) | p[i++];
  }
  e.header = i;
  if (!e.indefinite && e.length > n - i) return false;
  e.content = p + i;
  *out = e;
  return true;
}

bool ReadDerChildren(const unsigned char *p, std::size_t n, std::vector<DerElement> *out) {
  out->clear();
  for (std::size_t at = 0; at < n;) {
    DerElement e;
    if (!ReadDer(p + at, n - at, &e)) return false;
    out->push_back(e);
    at += e.header + e.length;
  }
  return true;
}

}  // namespace krynt::tool
