// The iPAddress texts of alternative names: four dot-separated decimal
// numbers (IPv4) or eight colon-separated hexadecimal groups (IPv6, no "::"
// shorthand), turned into the 4 or 16 address bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace krynt::jni {

// The longest text accepted: eight groups of four digits and seven colons.
inline constexpr std::size_t kMaxIPAddressText = 39;

// Parses the non-zero bytes among the first `textLength` bytes of `text`.
// On success `*address` is a new buffer (released with free) of
// `*addressLength` bytes: 4, the numbers in order, or 16, each group high
// byte first. KRYN_E_BAD_IP_ADDRESS for a text of more than 39 characters,
// a malformed text, or a decimal number of 256 or more; KRYN_E_NO_MEMORY.
// On failure the length is 0 and the address null.
int32_t ParseIPAddress(const unsigned char *text, std::size_t textLength, uint16_t *addressLength,
                       unsigned char **address);

}  // namespace krynt::jni
