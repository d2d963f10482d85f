// The tool's own reader of DER element headers, for the verbs that look at
// encodings the library hands out whole (dumps, extension values, files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace krynt::tool {

struct DerElement {
  unsigned char identifier = 0;  // the first identifier octet
  unsigned cls = 0;              // 0 universal, 1 application, 2 context, 3 private
  bool constructed = false;
  uint32_t number = 0;           // the tag number (the high-number form read)
  bool indefinite = false;       // BER: the length octet was 0x80
  std::size_t header = 0;        // identifier and length octets
  std::size_t length = 0;        // content octets (0 when indefinite)
  const unsigned char *content = nullptr;
};

// Reads the header of the element at p[0..n). False when the header is cut
// short or malformed (a length of more than eight octets, a tag number past
// 32 bits), or when a definite length runs past `n`. An indefinite length is
// accepted only with `allow_indefinite` and only on a constructed element;
// finding its end is the caller's walk.
bool ReadDer(const unsigned char *p, std::size_t n, DerElement *out, bool allow_indefinite = false);

// The definite-length elements that fill p[0..n) exactly, in order; false
// when they do not.
bool ReadDerChildren(const unsigned char *p, std::size_t n, std::vector<DerElement> *out);

}  // namespace krynt::tool
