#include "tools/krynt/base64.h"

#include <cstdint>

#include "tools/krynt/text.h"

namespace krynt::tool {
namespace {

// The 6-bit value of an alphabet symbol, -1 for '=', -2 for a line break or
// blank, -3 for anything else.
int SymbolValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return -1;
  if (c == '\n' || c == '\r' || c == ' ' || c == '\t') return -2;
  return -3;
}

}  // namespace

bool DecodeBase64Strict(std::string_view text, std::vector<unsigned char> *out) {
  out->clear();
  out->reserve(text.size() / 4 * 3 + 3);
  uint32_t group = 0;   // the symbols of the group being read
  int in_group = 0;     // symbols read of it, padding included
  int padding = 0;      // "=" in it
  bool finished = false;  // a padded group was closed: only blanks may follow
  // The room is reserved first, so the octets never move; what was written
  // of a refused text is wiped (it may be part of a key).
  const auto refuse = [&] {
    Wipe(*out);
    out->clear();
    return false;
  };
  for (const char ch : text) {
    const int v = SymbolValue(static_cast<unsigned char>(ch));
    if (v == -2) continue;
    if (v == -3 || finished) return refuse();
    if (v == -1) {
      if (in_group < 2) return refuse();
      ++padding;
      group <<= 6;
    } else {
      if (padding != 0) return refuse();  // a symbol after "=" in its group
      group = (group << 6) | static_cast<uint32_t>(v);
    }
    if (++in_group < 4) continue;
    out->push_back(static_cast<unsigned char>(group >> 16));
    if (padding < 2) out->push_back(static_cast<unsigned char>(group >> 8));
    if (padding < 1) out->push_back(static_cast<unsigned char>(group));
    // The bits a padded group carries beyond its octets must be 0.
    if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) return refuse();
    finished = padding != 0;
    group = 0;
    in_group = 0;
    padding = 0;
  }
  if (in_group != 0) return refuse();
  return true;
}

}  // namespace krynt::tool
