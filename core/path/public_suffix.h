// The public suffix list (Debian's publicsuffix package), read once per
// process on first use, for the wildcard rule of the webpki profile.
#pragma once

#include <string>

namespace krynt::path {

// Where the list is read from.
inline constexpr const char *kPublicSuffixFile = "/usr/share/publicsuffix/public_suffix_list.dat";

// True when `domain` (ASCII, lower case, no trailing dot) is a public suffix
// by the list's rules (plain, wildcard and exception rules); a single label
// is always one (the list's implicit "*" rule). When the list cannot be read,
// every domain of two labels or fewer counts as a public suffix.
bool IsPublicSuffix(const std::string &domain);

}  // namespace krynt::path
