/*
 * Converts between the library's 16-bit strings and UTF-8, and wipes buffers. Each conversion
 * calls the library first without a buffer to learn the length, then again to fill one of that
 * size; failure gives an empty string or false.
 */
#include "tools/krynt/text.h"

#include <cstring>

#include "krynt_errors.h"
#include "krynt_text.h"

namespace krynt::tool {
namespace {

bool IsHigh(unicode u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(unicode u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string Utf8(const unicode *s) {
  std::string out;
  if (s == nullptr) return out;
  std::vector<unicode> replaced;
  uint32_t len = 0;
  int32_t rc = KRYNT_UnicodeToUtf8(s, nullptr, 0, &len);
  if (rc == KRYN_E_UNPAIRED_SURROGATE) {
    // Shown, not stored: each unpaired surrogate as U+FFFD.
    for (const unicode *p = s; *p != 0; ++p) {
      // Reading p[1] is in bounds, since it is at worst the terminator. D83D DE00 D83D 0 keeps the
      // first two units as a pair and turns the last D83D into FFFD.
      if (IsHigh(p[0]) && IsLow(p[1])) {
        replaced.push_back(*p++);
        replaced.push_back(*p);
      } else {
        replaced.push_back(IsHigh(*p) || IsLow(*p) ? 0xFFFD : *p);
      }
    }
    replaced.push_back(0);
    s = replaced.data();
    rc = KRYNT_UnicodeToUtf8(s, nullptr, 0, &len);
  }
  if (rc != 0) return out;
  out.assign(static_cast<std::size_t>(len) + 1, '\0');
  if (KRYNT_UnicodeToUtf8(s, out.data(), len + 1, &len) != 0) return std::string();
  out.resize(len);
  return out;
}

bool ToUnicode(const std::string &text, std::vector<unicode> *out) {
  out->clear();
  if (text.size() >= UINT32_MAX) return false;
  const auto n = static_cast<uint32_t>(text.size());
  uint32_t units = 0;
  if (KRYNT_Utf8ToUnicode(text.data(), n, nullptr, 0, &units) != 0) return false;
  // One unit beyond the measured count leaves room for the terminator.
  out->assign(static_cast<std::size_t>(units) + 1, 0);
  return KRYNT_Utf8ToUnicode(text.data(), n, out->data(), units + 1, &units) == 0;
}

void Wipe(void *p, std::size_t n) {
  if (p != nullptr && n != 0) explicit_bzero(p, n);
}

}  // namespace krynt::tool
