// An unsigned 32-bit value as the contents of a positive DER INTEGER.
#include <cstdint>

#include "asn1/dasn1.h"

void DASN1_Integer2BER(uint32_t value, unsigned char *out, uint32_t *inout_len, int32_t drop_leading_zeros) {
  if (inout_len == nullptr) return;
  const uint32_t capacity = out != nullptr ? *inout_len : 0;

  // Nothing is ever written at or past `capacity`; the count is the length
  // the contents need, so a too-small buffer shows in the result.
  if (capacity > 0) out[0] = 0;

  uint32_t count = 0;
  bool high_bit = false;  // of the first byte taken
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned char byte = static_cast<unsigned char>(value >> shift);
    if (drop_leading_zeros != 0 && count == 0 && byte == 0) continue;
    if (count == 0) high_bit = (byte & 0x80) != 0;
    if (count < capacity) out[count] = byte;
    ++count;
  }

  if (count == 0) {
    // The value 0 with leading zeros dropped is the single byte 00.
    *inout_len = 1;
    return;
  }
  if (high_bit) {
    // A leading 00 keeps the INTEGER positive.
    if (count + 1 <= capacity) {
      for (uint32_t i = count; i > 0; --i) out[i] = out[i - 1];
      out[0] = 0;
    }
    ++count;
  }
  *inout_len = count;
}
