// Reading single elements inside a decoded object's buffer.
//
// A thin layer over the codec's element parser: every read is bounded by
// the bytes available, and the contents of an indefinite-length element are
// given without the end-of-contents octets that close it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "asn1/dasn1.h"
#include "asn1/element.h"

namespace krynt::decode {

struct Element {
  const unsigned char *start;     // first identifier octet
  std::size_t total;              // identifier, length and contents octets
  unsigned char tag;              // first identifier octet
  const unsigned char *contents;  // for a BIT STRING: after the unused-bits octet
  std::size_t length;             // contents octets, end-of-contents excluded
};

// Parses the element at `p` (`available` bytes). False when it is malformed
// or does not fit.
inline bool ReadElement(const unsigned char *p, std::size_t available, Element *out) {
  if (p == nullptr || available == 0) return false;
  DASN1_element e;
  if (DASN1_I_decode(p, available, &e) != 0) return false;
  out->start = p;
  out->total = DASN1_I_getLength(e);
  out->tag = p[0];
  out->contents = e.contents;
  out->length = e.contents_length;
  if (e.indefinite) {
    if (out->length < 2) return false;
    out->length -= 2;
  }
  return true;
}

// As ReadElement, and the element must carry the identifier octet `tag`.
inline bool ReadTagged(const unsigned char *p, std::size_t available, unsigned char tag, Element *out) {
  return ReadElement(p, available, out) && out->tag == tag;
}

// The slot of a template component, as an Element view of a whole (raw)
// component. False for an absent or malformed component.
inline bool ReadSlot(const DASN1_entryBlock &slot, Element *out) {
  return slot.length != 0 && ReadElement(slot.data, slot.length, out);
}

// The contents of a tagged template component of an indefinite-length
// element end with its end-of-contents octets; a walk over the elements of
// such contents stops there.
inline bool AtEndOfContents(const unsigned char *p, std::size_t remaining) {
  return remaining == 2 && p[0] == 0 && p[1] == 0;
}

// The element at `p` is the whole of the `len` bytes: one well-formed
// element and nothing after it. For fields whose contents are exactly one
// element (an EXPLICIT tag, an OCTET STRING holding a value).
inline bool IsOneElement(const unsigned char *p, std::size_t len) {
  Element e;
  return ReadElement(p, len, &e) && e.total == len;
}

// INTEGER contents in their one DER form: at least one octet, and no leading
// 00 before an octet below 0x80 nor leading FF before one with its high bit
// set. Negative values are valid INTEGERs.
inline bool IsMinimalInteger(const unsigned char *contents, std::size_t n) {
  if (n == 0) return false;
  if (n == 1) return true;
  return !(contents[0] == 0x00 && contents[1] < 0x80) && !(contents[0] == 0xFF && contents[1] >= 0x80);
}

// Equal complete elements (same octets, same length).
inline bool SameElement(const unsigned char *a, std::size_t a_len, const unsigned char *b, std::size_t b_len) {
  if (a_len != b_len) return false;
  for (std::size_t i = 0; i < a_len; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace krynt::decode
