/*
 * Implements the keyed hash as a running state of four words. The constructor mixes the process
 * key into it, Add feeds whole 8-byte blocks to Block and keeps the remainder in `tail_`, and
 * Finish completes a copy. The split into pieces does not matter, because `total_` carries the
 * position inside a block from one Add to the next.
 */
#include "core/text/keyed_hash.h"

#include <bit>
#include <cstring>
#include <random>

namespace krynt::text {
namespace {

struct ProcessKey {
  uint64_t k0 = 0x0706050403020100ull;
  uint64_t k1 = 0x0F0E0D0C0B0A0908ull;
};

// Drawn on first use and then shared by all objects. Results therefore compare only within one
// process and must not be stored.
const ProcessKey &Key() {
  static const ProcessKey key = [] {
    ProcessKey k;
    try {
      std::random_device device;
      k.k0 ^= (static_cast<uint64_t>(device()) << 32) | device();
      k.k1 ^= (static_cast<uint64_t>(device()) << 32) | device();
    } catch (...) {
      // No entropy source: the fixed key still spreads ordinary input.
    }
    return k;
  }();
  return key;
}

inline uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void Round(uint64_t &v0, uint64_t &v1, uint64_t &v2, uint64_t &v3) {
  v0 += v1;
  v1 = Rotl(v1, 13);
  v1 ^= v0;
  v0 = Rotl(v0, 32);
  v2 += v3;
  v3 = Rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = Rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = Rotl(v1, 17);
  v1 ^= v2;
  v2 = Rotl(v2, 32);
}

}  // namespace

KeyedHash::KeyedHash() {
  const ProcessKey &k = Key();
  v0_ = k.k0 ^ 0x736F6D6570736575ull;
  v1_ = k.k1 ^ 0x646F72616E646F6Dull;
  v2_ = k.k0 ^ 0x6C7967656E657261ull;
  v3_ = k.k1 ^ 0x7465646279746573ull;
}

void KeyedHash::Block(uint64_t m) {
  v3_ ^= m;
  Round(v0_, v1_, v2_, v3_);
  Round(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void KeyedHash::Add(const unsigned char *data, std::size_t len) {
  std::size_t i = 0;
  // Complete a block begun by an earlier piece, then whole words.
  for (; i < len && total_ % 8 != 0; ++i, ++total_) tail_ |= static_cast<uint64_t>(data[i]) << (8 * (total_ % 8));
  // With `i` still 0 no pending block was completed by this call. Adding 3 and then 10 bytes takes
  // 5 to reach 8, runs Block, and leaves 5 in `tail_`.
  if (total_ % 8 == 0 && total_ != 0 && i != 0) {
    Block(tail_);
    tail_ = 0;
  }
  for (; i + 8 <= len; i += 8, total_ += 8) {
    uint64_t m = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&m, data + i, 8);
    } else {
      for (int b = 0; b < 8; ++b) m |= static_cast<uint64_t>(data[i + b]) << (8 * b);
    }
    Block(m);
  }
  for (; i < len; ++i, ++total_) tail_ |= static_cast<uint64_t>(data[i]) << (8 * (total_ % 8));
}

uint64_t KeyedHash::Finish() const {
  uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // At most 7 tail bytes are pending, so the top byte is free for the length modulo 256: 0x0D
  // after 13 bytes.
  const uint64_t last = tail_ | (static_cast<uint64_t>(total_) << 56);
  v3 ^= last;
  Round(v0, v1, v2, v3);
  Round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xFF;
  for (int r = 0; r < 4; ++r) Round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace krynt::text
