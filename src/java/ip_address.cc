/*
 * Turns address text into raw network-order bytes. ParseIPAddress first squeezes the input into a
 * short 0-terminated buffer, then tries the dotted shape and after it the colon shape, both
 * through ReadGroups. The caller owns the buffer that a success returns.
 */
#include "src/java/ip_address.h"

#include <cstdlib>
#include <cstring>

#include "krynt_errors.h"

namespace krynt::jni {

namespace {

// The -1 for any other character, the terminating zero included, is what ends the digit loop in
// ReadGroups.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits `text` at `separator` into exactly `groups` numbers of 1 to
// `max_digits` digits in `base`. false when the text has another shape.
bool ReadGroups(const char *text, char separator, int groups, int base, int max_digits, uint32_t *values) {
  const char *p = text;
  for (int g = 0; g < groups; ++g) {
    if (g > 0) {
      if (*p != separator) return false;
      ++p;
    }
    uint32_t value = 0;
    int digits = 0;
    for (int d; (d = HexDigit(*p)) >= 0 && d < base; ++p) {
      // The digit limit also rules out overflow: three decimal digits reach 999 at most, four
      // hexadecimal ones 0xFFFF.
      if (++digits > max_digits) return false;
      value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    }
    // An empty group is refused, which is why "1::2" fails.
    if (digits == 0) return false;
    values[g] = value;
  }
  // Trailing text is refused, so "1.2.3.4.5" does not pass as four groups.
  return *p == '\0';
}

}  // namespace

int32_t ParseIPAddress(const unsigned char *text, std::size_t textLength, uint16_t *addressLength,
                       unsigned char **address) {
  *addressLength = 0;
  *address = nullptr;
  if (text == nullptr) return KRYN_E_BAD_IP_ADDRESS;
  char buffer[kMaxIPAddressText + 1];
  std::size_t used = 0;
  for (std::size_t i = 0; i < textLength; ++i) {
    // Skipping zero bytes lets two-byte characters through: 00 31 00 2E becomes "1.".
    if (text[i] == 0) continue;
    if (used == kMaxIPAddressText) return KRYN_E_BAD_IP_ADDRESS;  // longer than any address text
    buffer[used++] = static_cast<char>(text[i]);
  }
  buffer[used] = '\0';

  uint32_t values[8];
  // Decimal numbers of up to three digits; 256 and more are refused below.
  if (ReadGroups(buffer, '.', 4, 10, 3, values)) {
    for (int g = 0; g < 4; ++g)
      if (values[g] > 255) return KRYN_E_BAD_IP_ADDRESS;
    auto *bytes = static_cast<unsigned char *>(std::malloc(4));
    if (bytes == nullptr) return KRYN_E_NO_MEMORY;
    for (int g = 0; g < 4; ++g) bytes[g] = static_cast<unsigned char>(values[g]);
    *address = bytes;
    *addressLength = 4;
    return 0;
  }
  // The dotted attempt may have filled some of `values`; a successful call here overwrites all
  // eight.
  if (ReadGroups(buffer, ':', 8, 16, 4, values)) {
    auto *bytes = static_cast<unsigned char *>(std::malloc(16));
    if (bytes == nullptr) return KRYN_E_NO_MEMORY;
    for (int g = 0; g < 8; ++g) {
      // Group 20ab gives the bytes 0x20 and 0xAB.
      bytes[2 * g] = static_cast<unsigned char>(values[g] >> 8);
      bytes[2 * g + 1] = static_cast<unsigned char>(values[g]);
    }
    *address = bytes;
    *addressLength = 16;
    return 0;
  }
  return KRYN_E_BAD_IP_ADDRESS;
}

}  // namespace krynt::jni
