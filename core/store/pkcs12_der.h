// DER building blocks of the PKCS#12 writer, over the codec's element
// encoder.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace krynt::store::der {

using Bytes = std::vector<unsigned char>;

// One element of `tag` around `contents`; throws std::bad_alloc when it
// cannot be made (the callers turn it into KRYN_E_NO_MEMORY).
Bytes Element(unsigned char tag, std::span<const unsigned char> contents);
Bytes Concat(std::initializer_list<std::span<const unsigned char>> parts);
inline Bytes Sequence(std::initializer_list<std::span<const unsigned char>> parts) {
  return Element(0x30, Concat(parts));
}
// INTEGER of a non-negative value, minimal.
Bytes Integer(uint32_t value);
// BMPString contents of a unicode string, the zero terminator included
// (the form of a password).
Bytes Bmp(const unsigned short *text);
// BMPString contents of a unicode string as text: without the terminator
// (the form of a friendlyName, which readers show and match as it is).
Bytes BmpText(const unsigned short *text);

}  // namespace krynt::store::der
