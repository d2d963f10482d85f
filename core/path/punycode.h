// Punycode (RFC 3492): the ASCII form of an international domain label, for
// comparing the public suffix list's U-labels with the A-labels of names in
// certificates and requests.
#pragma once

#include <string>

namespace krynt::path {

// The A-label form of a UTF-8 domain name: every label holding a character
// outside ASCII becomes "xn--" and its Punycode; ASCII labels stay as they
// are. The name is taken as already mapped (lower case, normalised), as the
// list's entries are. False for text that is not UTF-8.
bool ToALabels(const std::string &utf8_name, std::string *out);

}  // namespace krynt::path
