// IP address text parsing (dotted-quad IPv4, RFC 4291 IPv6 forms).
#include "core/path/ip_text.h"

#include <cstdint>
#include <cstring>

namespace krynt::path {
namespace {

// Dotted-quad IPv4 over `len` characters.
bool ParseIPv4(const char *p, std::size_t len, unsigned char out[4]) {
  // Scans left to right with one cursor `i`. It fills `out` part by part, so a false return can
  // leave `out` partly written and callers must use it only on true.
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= len || p[i] != '.') return false;
      ++i;
    }
    const std::size_t start = i;
    unsigned value = 0;
    while (i < len && p[i] >= '0' && p[i] <= '9' && i - start < 3) value = value * 10 + (p[i++] - '0');
    const std::size_t digits = i - start;
    // The digit loop stops after three digits, so "1234" leaves the "4" to fail as a missing dot
    // or as leftover text. Here "256" fails on its value and "01" on its leading zero, while a
    // lone "0" passes.
    if (digits == 0 || value > 255 || (digits > 1 && p[start] == '0')) return false;
    out[part] = static_cast<unsigned char>(value);
  }
  // Text left over after the fourth part, as in "1.2.3.4.5", is a failure.
  return i == len;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// IPv6 text (RFC 4291 2.2): groups of 1 to 4 hex digits, at most one "::",
// optionally ending in a dotted-quad IPv4 address that fills two groups.
bool ParseIPv6(const char *p, std::size_t len, unsigned char out[16]) {
  // Groups before "::" collect in `head`, those after it in `tail`, because the length of the gap
  // is known only once the whole text is read.
  uint16_t head[8], tail[8];
  int heads = 0, tails = 0;
  bool compressed = false;
  std::size_t i = 0;
  if (len >= 2 && p[0] == ':' && p[1] == ':') {
    compressed = true;
    i = 2;
  } else if (len >= 1 && p[0] == ':') {
    return false;
  }
  unsigned char v4[4];
  bool have_v4 = false;
  while (i < len) {
    // An IPv4 tail: the rest holds a dot.
    const char *rest = p + i;
    // Requiring that no colon follows means a dotted quad is accepted only as the last element.
    if (std::memchr(rest, '.', len - i) != nullptr && std::memchr(rest, ':', len - i) == nullptr) {
      if (!ParseIPv4(rest, len - i, v4)) return false;
      have_v4 = true;
      i = len;
      break;
    }
    std::size_t start = i;
    unsigned value = 0;
    while (i < len && HexValue(p[i]) >= 0 && i - start < 4) value = value * 16 + HexValue(p[i++]);
    if (i == start) return false;
    if (i < len && HexValue(p[i]) >= 0) return false;  // more than four digits
    uint16_t *groups = compressed ? tail : head;
    int &count = compressed ? tails : heads;
    // Keeps the write below inside the eight slots of either array.
    if (heads + tails >= 8) return false;
    groups[count++] = static_cast<uint16_t>(value);
    if (i == len) break;
    if (p[i] != ':') return false;
    ++i;
    if (i < len && p[i] == ':') {
      if (compressed) return false;
      compressed = true;
      ++i;
    } else if (i == len) {
      return false;  // a single trailing colon
    }
  }
  const int groups = heads + tails + (have_v4 ? 2 : 0);
  // "::" has to stand for at least one zero group, so a compressed text may spell out seven at
  // most; without it exactly eight are needed.
  if (compressed ? groups > 7 : groups != 8) return false;
  uint16_t all[8] = {};
  for (int k = 0; k < heads; ++k) all[k] = head[k];
  const int tail_start = 8 - tails - (have_v4 ? 2 : 0);
  for (int k = 0; k < tails; ++k) all[tail_start + k] = tail[k];
  for (int k = 0; k < 8; ++k) {
    out[2 * k] = static_cast<unsigned char>(all[k] >> 8);
    out[2 * k + 1] = static_cast<unsigned char>(all[k] & 0xFF);
  }
  if (have_v4) std::memcpy(out + 12, v4, 4);
  return true;
}

}  // namespace

// A colon anywhere selects the IPv6 parser, otherwise the text must be IPv4. `out_octets` is
// written only on success, and its length of 4 or 16 tells the family.
bool ParseIPText(const char *text, std::string *out_octets) {
  if (text == nullptr) return false;
  const std::size_t len = std::strlen(text);
  if (len == 0 || len > 64) return false;
  unsigned char bytes[16];
  if (std::memchr(text, ':', len) == nullptr) {
    if (!ParseIPv4(text, len, bytes)) return false;
    out_octets->assign(reinterpret_cast<const char *>(bytes), 4);
    return true;
  }
  if (!ParseIPv6(text, len, bytes)) return false;
  out_octets->assign(reinterpret_cast<const char *>(bytes), 16);
  return true;
}

}  // namespace krynt::path
