#include "provider/mmh.h"

const uint32_t PKIHaskKey[8] = {0x5238E67D, 0x41CDE447, 0x32F139C4, 0x42914520,
                                0x1D9E5512, 0x3E9FF510, 0x8B53BF75, 0x10EC13D9};

uint32_t basic_mmh(const uint32_t *key, const uint32_t *message) {
  // The sum of the full 64-bit products, modulo 2^64.
  uint64_t s = 0;
  for (int i = 0; i < 8; ++i) s += static_cast<uint64_t>(key[i]) * message[i];
  // Two folding steps in signed 64-bit arithmetic; the high part of s is
  // below 2^32, so neither step can overflow.
  const int64_t t = static_cast<int64_t>(s & 0xFFFFFFFFu) - 15 * static_cast<int64_t>(s >> 32);
  const int64_t u = static_cast<int64_t>(static_cast<uint64_t>(t) & 0xFFFFFFFFu) - 15 * (t >> 32);
  uint32_t r = static_cast<uint32_t>(static_cast<uint64_t>(u) & 0xFFFFFFFFu);
  // The final correction compares with 0x1000000F, as the tables in use were
  // built with; the bucket of every serial depends on it.
  if (static_cast<uint64_t>(u) > 0x1000000Fu) r -= 15;
  return r;
}

namespace krynt::provider {

void MmhWordsFromBytes(const unsigned char *bytes, uint32_t *words) {
  for (int i = 0; i < 8; ++i) {
    const unsigned char *b = bytes + 4 * i;
    words[i] = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  }
}

}  // namespace krynt::provider
