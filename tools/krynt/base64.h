// Strict Base64 for the bodies of PEM blocks, where a corrupted symbol must
// not silently give other bytes.
#pragma once

#include <string_view>
#include <vector>

namespace krynt::tool {

// Decodes `text` into *out. Only the alphabet, line breaks (LF, CR) and
// blanks (space, tab) may appear; symbols come in whole groups of four; "="
// pads only the last group, in its third and fourth or its fourth place,
// and only line breaks and blanks may follow it; the bits of a padded group
// that carry no octet must be 0. False (with *out emptied) for a text that
// breaks a rule; an empty text gives no octets. The octets are written in
// place (no copy is left behind) and wiped when the text is refused, so the
// text of a key can be decoded too.
bool DecodeBase64Strict(std::string_view text, std::vector<unsigned char> *out);

}  // namespace krynt::tool
