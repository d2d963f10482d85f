// Exported UTF-8 conversions: thin wrappers over the library's own two.
#include <cstring>

#include "core/text/unicode.h"
#include "krynt_errors.h"
#include "krynt_text.h"

extern "C" {

KRYNT_API int32_t KRYNT_Utf8ToUnicode(const char *utf8, uint32_t length, unicode *out, uint32_t capacity,
                                      uint32_t *out_units) {
  if (out_units == nullptr || (utf8 == nullptr && length != 0) || (out == nullptr && capacity != 0))
    return KRYN_E_BAD_PARAMETER;
  // A 0 byte would end the string early: the text would read as a shorter one.
  if (length != 0 && std::memchr(utf8, 0, length) != nullptr) return KRYN_E_BAD_UTF8;
  const auto *src = reinterpret_cast<const unsigned char *>(utf8);
  std::size_t units = 0;
  int32_t rc = krynt::text::Utf8ToUnits(src, length, nullptr, 0, &units);
  if (rc != 0) return rc;
  // No more units than bytes, so the count fits.
  *out_units = static_cast<uint32_t>(units);
  if (out == nullptr) return 0;
  if (units + 1 > capacity) return KRYN_E_BUFFER_TOO_SMALL;
  rc = krynt::text::Utf8ToUnits(src, length, out, capacity - 1, &units);
  if (rc != 0) return rc;
  out[units] = 0;
  return 0;
}

KRYNT_API int32_t KRYNT_UnicodeToUtf8(const unicode *text, char *out, uint32_t capacity, uint32_t *out_length) {
  if (text == nullptr || out_length == nullptr || (out == nullptr && capacity != 0)) return KRYN_E_BAD_PARAMETER;
  const std::size_t len = SEC_unilen(text);
  std::size_t bytes = 0;
  int32_t rc = krynt::text::UnitsToUtf8(text, len, nullptr, 0, &bytes);
  if (rc != 0) return rc;
  if (bytes >= UINT32_MAX) return KRYN_E_BUFFER_TOO_SMALL;
  *out_length = static_cast<uint32_t>(bytes);
  if (out == nullptr) return 0;
  if (bytes + 1 > capacity) return KRYN_E_BUFFER_TOO_SMALL;
  rc = krynt::text::UnitsToUtf8(text, len, reinterpret_cast<unsigned char *>(out), capacity - 1, &bytes);
  if (rc != 0) return rc;
  out[bytes] = 0;
  return 0;
}

}  // extern "C"
