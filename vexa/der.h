// Walking DER elements, for the few places where the provider must see the
// exact bytes that were signed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

struct DerElement {
  const unsigned char *start = nullptr;  // identifier octet
  std::size_t length = 0;                // whole element
  const unsigned char *contents = nullptr;
  std::size_t contents_length = 0;
  int tag = 0;           // tag number
  int tag_class = 0;     // V_ASN1_UNIVERSAL etc.
  bool constructed = false;
};

// Reads the element at `*p`, which must end by `end`, and moves `*p` past it.
// Definite lengths only.
bool ReadDer(const unsigned char **p, const unsigned char *end, DerElement *out);

}  // namespace vexa
