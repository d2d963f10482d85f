// The key-usage extension (2.5.29.15).
#include <bit>

#include "core/encode/extension.h"
#include "krynt_errors.h"

namespace krynt::encode {

namespace {

constexpr unsigned char kKeyUsageOid[] = {0x06, 0x03, 0x55, 0x1D, 0x0F};
constexpr uint32_t kDecipherOnly = 0x0080;

}  // namespace

int32_t EncodeKeyUsageExtension(uint32_t key_usage, bool critical, Encoded *out) {
  const unsigned char first = static_cast<unsigned char>((key_usage >> 8) & 0xFF);

  // KeyUsage ::= BIT STRING, written with its trailing zero bits removed.
  unsigned char bits[5];
  std::size_t bits_len = 0;
  if ((key_usage & kDecipherOnly) != 0) {
    // The ninth bit is the high bit of a second octet: 7 unused bits.
    bits[0] = 0x03;
    bits[1] = 0x03;
    bits[2] = 0x07;
    bits[3] = first;
    bits[4] = 0x80;
    bits_len = 5;
  } else if (first != 0) {
    bits[0] = 0x03;
    bits[1] = 0x02;
    bits[2] = static_cast<unsigned char>(std::countr_zero(first));
    bits[3] = first;
    bits_len = 4;
  } else {
    // No usage at all: an empty KeyUsage is not a valid extension.
    return KRYN_E_BAD_ARGUMENT;
  }
  return EncodeExtension(kKeyUsageOid, critical, std::span<const unsigned char>(bits, bits_len), out);
}

}  // namespace krynt::encode
