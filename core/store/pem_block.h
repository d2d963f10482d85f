// Writing one PEM block: the BEGIN line naming its label, the Base64 of its
// bytes in lines of 64 characters and the END line, every line ended by a
// line feed (the form the key cache keeps its elements in). An empty body
// has no Base64 line at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace krynt::store {

// Base64 characters per line of a block.
inline constexpr int kPemLineLength = 64;
// The longest label a block is written with.
inline constexpr std::size_t kMaxPemLabel = 64;

// Bytes of the Base64 lines of `n` bytes, each line with its line feed.
std::size_t PemBodyLength(std::size_t n);
// Bytes of the whole block of a `label_length` label around `n` bytes.
std::size_t PemBlockLength(std::size_t label_length, std::size_t n);

// A label a block may be written with: 1 to kMaxPemLabel printable ASCII
// characters other than '-', single blanks between words.
bool IsWritablePemLabel(std::string_view label);

// Writes the block of `label` around data[0..n) at `out`, which holds
// PemBlockLength(label.size(), n) bytes; `out` must not overlap `data`.
void WritePemBlock(std::string_view label, const unsigned char *data, std::size_t n, unsigned char *out);

}  // namespace krynt::store
