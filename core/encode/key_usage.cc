// The key-usage extension (2.5.29.15).
#include <bit>

#include "core/encode/extension.h"
#include "krynt_errors.h"

namespace krynt::encode {

namespace {

constexpr uint32_t kDecipherOnly = 0x0080;

}  // namespace

std::size_t KeyUsageBitString(uint32_t key_usage, unsigned char (&out)[5]) {
  const unsigned char first = static_cast<unsigned char>((key_usage >> 8) & 0xFF);
  if ((key_usage & kDecipherOnly) != 0) {
    // The ninth bit is the high bit of a second octet: 7 unused bits.
    out[0] = 0x03;
    out[1] = 0x03;
    out[2] = 0x07;
    out[3] = first;
    out[4] = 0x80;
    return 5;
  }
  if (first == 0) return 0;
  out[0] = 0x03;
  out[1] = 0x02;
  out[2] = static_cast<unsigned char>(std::countr_zero(first));
  out[3] = first;
  return 4;
}

int32_t EncodeKeyUsageExtension(uint32_t key_usage, bool critical, Encoded *out) {
  unsigned char bits[5];
  const std::size_t bits_len = KeyUsageBitString(key_usage, bits);
  // No usage at all: an empty KeyUsage is not a valid extension.
  if (bits_len == 0) return KRYN_E_BAD_ARGUMENT;
  return EncodeExtension(kKeyUsageOid, critical, std::span<const unsigned char>(bits, bits_len), out);
}

}  // namespace krynt::encode
