// The serial numbers of the benchmarks' generated CRLs: sixteen positive
// octets per entry, spread evenly by a fixed mixer so that every run lists
// the same serials.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench_serials {

// SplitMix64: the next value of the sequence `*state` walks.
inline uint64_t SplitMix(uint64_t *state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The INTEGER contents of entry `i`'s serial.
inline std::vector<unsigned char> Serial(uint64_t i) {
  uint64_t state = i * 2654435761u + 7;
  std::vector<unsigned char> s(16);
  for (int half = 0; half < 2; ++half) {
    const uint64_t v = SplitMix(&state);
    for (int b = 0; b < 8; ++b) s[static_cast<std::size_t>(half * 8 + b)] = static_cast<unsigned char>(v >> (56 - 8 * b));
  }
  s[0] = static_cast<unsigned char>((s[0] & 0x7F) | 0x10);  // positive, sixteen octets
  return s;
}

}  // namespace bench_serials
