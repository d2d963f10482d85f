// An OBJECT IDENTIFIER element as the library's printable text: the decimal
// arcs between braces, separated by blanks, e.g. {2 5 4 3}.
#include <cstdint>
#include <cstring>

#include "asn1/dasn1.h"
#include "krynt_errors.h"

namespace {

constexpr unsigned char kOidIdentifier = 0x06;
// Contents octets accepted: short-form lengths up to 15. Such an identifier
// prints as at most 62 units, so the 256-byte minimum always holds it.
constexpr std::size_t kMaxOidContents = 15;
constexpr std::size_t kMinCapacityBytes = 256;

// Appends `arc` in decimal and a blank when that and a terminator fit in
// `max_units`; false otherwise, with nothing appended.
bool AppendArc(uint64_t arc, unicode *out, std::size_t *pos, std::size_t max_units) {
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + arc % 10);
    arc /= 10;
  } while (arc != 0);
  if (*pos + n + 2 > max_units) return false;  // digits, blank, terminator
  while (n > 0) out[(*pos)++] = static_cast<unicode>(digits[--n]);
  out[(*pos)++] = ' ';
  return true;
}

}  // namespace

int32_t DASN1_decode_OID_Unicode(const unsigned char *oid, unicode *out, std::size_t capacity) {
  if (out == nullptr || capacity < kMinCapacityBytes) return KRYN_E_BUFFER_TOO_SMALL;
  std::memset(out, 0, capacity);
  if (oid == nullptr || oid[0] != kOidIdentifier || oid[1] > kMaxOidContents) return KRYN_E_DECODE;
  const std::size_t len = oid[1];
  const unsigned char *contents = oid + 2;
  if (len == 0) return KRYN_E_DECODE;  // no arcs at all

  const std::size_t max_units = capacity / sizeof(unicode);
  auto refuse = [&] {
    std::memset(out, 0, capacity);
    return KRYN_E_DECODE;
  };
  std::size_t pos = 0;
  out[pos++] = '{';

  bool first = true;
  uint64_t value = 0;
  for (std::size_t i = 0; i < len; ++i) {
    value = (value << 7) | (contents[i] & 0x7F);
    // An arc is at most 32 bits wide; a larger one is refused, never wrapped.
    // The first subidentifier also carries the 80 of the arc 2.
    if (value > (first ? UINT32_MAX + 80ull : UINT32_MAX)) return refuse();
    if (contents[i] & 0x80) continue;  // the subidentifier goes on

    bool fits = true;
    if (first) {
      // The first subidentifier carries two arcs: 40 * X + Y with X at most 2,
      // so every value from 80 on belongs to the arc 2 (2.40 is 0x78).
      const uint64_t x = value < 40 ? 0 : value < 80 ? 1 : 2;
      fits = AppendArc(x, out, &pos, max_units) && AppendArc(value - 40 * x, out, &pos, max_units);
      first = false;
    } else {
      fits = AppendArc(value, out, &pos, max_units);
    }
    // An arc that does not fit cuts the text after the arcs written so far.
    if (!fits) return KRYN_E_BUFFER_TOO_SMALL;
    value = 0;
  }
  // The last octet must end its subidentifier.
  if (contents[len - 1] & 0x80) return refuse();
  out[pos - 1] = '}';
  out[pos] = 0;
  return 0;
}
