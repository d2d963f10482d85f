// Distinguished names compared as RFC 5280 7.1 asks for the string types
// certificates use: PrintableString, UTF8String and IA5String values compare
// across those types, without regard to ASCII case, with leading and
// trailing spaces dropped and inner runs of spaces as one (the insignificant
// space handling of RFC 4518); values of other types compare by type and
// octets; the attributes of a multi-valued RDN in any order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace krynt::constraints {

// The comparison keys of the RDNs of a whole Name element, in order. False
// when `name` is not a well-formed Name.
bool RdnKeys(const unsigned char *name, std::size_t len, std::vector<std::string> *out);

// The key of a whole Name (its RDN keys joined): two names are equal exactly
// when their keys are. Empty for a malformed name ("\x01" would never be a key).
std::string NameComparisonKey(const unsigned char *name, std::size_t len);

}  // namespace krynt::constraints
