/*
 * Writes an encoded element as # and two upper-case digits per octet, so 0C 01 41 becomes #0C0141.
 */
#include "core/names/value_text.h"

namespace krynt::names {

void WriteHexValue(const unsigned char *element, std::size_t len, unicode *out) {
  static const char kDigits[] = "0123456789ABCDEF";
  *out++ = '#';
  for (std::size_t i = 0; i < len; ++i) {
    *out++ = static_cast<unicode>(kDigits[element[i] >> 4]);
    *out++ = static_cast<unicode>(kDigits[element[i] & 0x0F]);
  }
}

}  // namespace krynt::names
