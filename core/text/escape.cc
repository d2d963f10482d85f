// escapeDots: puts a backslash before every '.' that the input does not
// already escape, so a name's dots are not read as separators.
#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace {
constexpr unicode kDot = 0x2E;
constexpr unicode kBackslash = 0x5C;

// Whether the dot at `i` needs a backslash; decided on the input as it was.
bool NeedsEscape(const unicode *s, std::size_t i) {
  return s[i] == kDot && (i == 0 || s[i - 1] != kBackslash);
}
}  // namespace

// The escaped length is counted first, so nothing is written unless the whole
// result fits. The string is then rewritten in place from its end: unit i
// moves to i plus the number of escapes at or before it, so every write lands
// at or after the unit being read and no unit is overwritten before its turn.
int32_t escapeDots(unicode *s, std::size_t capacity) {
  const std::size_t len = SEC_unilen(s);
  std::size_t escapes = 0;
  for (std::size_t i = 0; i < len; ++i)
    if (NeedsEscape(s, i)) ++escapes;
  if (escapes == 0) return 0;  // nothing to write
  const std::size_t escaped_len = len + escapes;
  if (escaped_len > KRYN_ESCAPED_NAME_MAX || escaped_len >= capacity) return KRYN_E_BUFFER_TOO_SMALL;

  std::size_t out = escaped_len;
  s[out] = 0;
  for (std::size_t i = len; i-- > 0;) {
    const bool escape = NeedsEscape(s, i);
    s[--out] = s[i];
    if (escape) s[--out] = kBackslash;
  }
  return 0;
}
