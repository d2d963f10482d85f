// An OBJECT IDENTIFIER element as the library's printable text: the decimal
// arcs between braces, separated by blanks, e.g. {2 5 4 3}.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

namespace {

constexpr uint32_t kLimbBase = 1000000000u;  // nine decimal digits per limb

// The decimal text of the base-128 number in the low seven bits of
// g[0..n), less `minus` (at most the number itself).
std::string ArcDecimal(const unsigned char *g, std::size_t n, uint32_t minus) {
  if (n <= 9) {  // 63 bits at most
    uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 7 | (g[i] & 0x7F);
    return std::to_string(v - minus);
  }
  // Little-endian limbs of nine digits; up to four groups (28 bits) at a time,
  // so a limb times 2^28 plus the carry stays within 64 bits.
  std::vector<uint32_t> limbs;
  limbs.reserve(n * 7 / 29 + 2);
  for (std::size_t i = 0; i < n;) {
    const std::size_t take = n - i < 4 ? n - i : 4;
    uint64_t carry = 0;
    for (std::size_t k = 0; k < take; ++k) carry = carry << 7 | (g[i + k] & 0x7F);
    const unsigned shift = static_cast<unsigned>(7 * take);
    for (uint32_t &limb : limbs) {
      const uint64_t t = (static_cast<uint64_t>(limb) << shift) + carry;
      limb = static_cast<uint32_t>(t % kLimbBase);
      carry = t / kLimbBase;
    }
    while (carry != 0) {
      limbs.push_back(static_cast<uint32_t>(carry % kLimbBase));
      carry /= kLimbBase;
    }
    i += take;
  }
  for (std::size_t i = 0; minus != 0 && i < limbs.size(); ++i) {
    if (limbs[i] >= minus) {
      limbs[i] -= minus;
      minus = 0;
    } else {
      limbs[i] = limbs[i] + kLimbBase - minus;
      minus = 1;
    }
  }
  while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
  std::string text = limbs.empty() ? "0" : std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    text.append(9 - part.size(), '0').append(part);
  }
  return text;
}

}  // namespace

int32_t DASN1_OidContentsText(const unsigned char *c, std::size_t n, bool braced, std::size_t max_arc_octets,
                              std::string *out) {
  if (max_arc_octets == 0) max_arc_octets = kDasn1OidDefaultMaxArcOctets;
  if (c == nullptr || n == 0 || (c[n - 1] & 0x80) != 0) return KRYN_E_DECODE;
  const char separator = braced ? ' ' : '.';
  std::string text = braced ? "{" : "";
  for (std::size_t start = 0; start < n;) {
    if (c[start] == 0x80) return KRYN_E_DECODE;  // a leading zero group
    std::size_t end = start;
    while (c[end] & 0x80) ++end;  // the last octet ends a group: found within n
    const std::size_t octets = end + 1 - start;
    if (octets > max_arc_octets) return KRYN_E_OID_ARC_TOO_LONG;
    if (start == 0) {
      // The first subidentifier carries two arcs, 40 * X + Y with X at most 2:
      // every value from 80 on belongs to the arc 2.
      // A value of two groups or more is at least 128 (no leading zero group).
      const unsigned char v = c[0];
      const uint32_t x = octets > 1 ? 2 : v < 40 ? 0 : v < 80 ? 1 : 2;
      text += static_cast<char>('0' + x);
      text += separator;
      text += ArcDecimal(c, octets, 40 * x);
    } else {
      text += separator;
      text += ArcDecimal(c + start, octets, 0);
    }
    start = end + 1;
  }
  if (braced) text += '}';
  *out = std::move(text);
  return 0;
}
