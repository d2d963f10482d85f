// IP address texts of peer names, parsed to the octets an iPAddress
// alternative name carries.
#pragma once

#include <string>

namespace krynt::path {

// Dotted-quad IPv4 (four decimal parts of 0 to 255, no leading zeros) gives
// 4 octets; any IPv6 text form (full, compressed with "::", with an IPv4
// tail, IPv4-mapped) gives 16. False for anything else.
bool ParseIPText(const char *text, std::string *out_octets);

}  // namespace krynt::path
