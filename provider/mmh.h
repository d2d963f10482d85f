// The serial-number hash of the CRL cache: multilinear modular hashing (MMH)
// over eight 32-bit words with a fixed key. It only spreads serial numbers
// over buckets; it is no cryptographic hash.
#pragma once

#include <cstdint>

// The fixed key.
extern const uint32_t PKIHaskKey[8];

// `key` and `message` are eight words each; the message is 32 bytes read as
// big-endian words (MmhWordsFromBytes). Building a table and searching it
// must use this same function: its exact constants decide the bucket.
uint32_t basic_mmh(const uint32_t *key, const uint32_t *message);

namespace krynt::provider {
// Reads 32 bytes as eight big-endian words.
void MmhWordsFromBytes(const unsigned char *bytes, uint32_t *words);
}  // namespace krynt::provider
