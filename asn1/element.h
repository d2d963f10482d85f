// Building blocks of the template codec: reading and writing one BER element.
//
// Every reader here takes a start pointer and the number of bytes available
// from it, works in offsets (never forms a pointer past what it has checked)
// and reads nothing beyond the bytes available. The hot path (one-octet
// identifier, definite length, BIT STRING rule) is inline; multi-octet
// identifiers and indefinite lengths go out of line.
//
// Limits, each refused with -1:
//  - a long-form length with more than DASN1_MAX_LENGTH_OCTETS octets after
//    the 0x8N octet (leading zero octets are accepted when the value fits);
//  - a tag number above DASN1_MAX_TAG_NUMBER (at most five subsequent
//    identifier octets);
//  - more than DASN1_MAX_INDEFINITE_DEPTH indefinite-length elements open at
//    once, which bounds how often a nest decoded level by level is rescanned;
//  - the indefinite form on a primitive element (BER allows it only for
//    constructed ones);
//  - a BIT STRING without its unused-bits octet or with a count above 7, and
//    the constructed BIT STRING form (0x23), whose first contents octet is a
//    segment's identifier and not an unused-bits count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "asn1/dasn1.h"

// Largest tag number a multi-octet identifier may carry.
inline constexpr uint32_t DASN1_MAX_TAG_NUMBER = 0x7FFFFFFF;
// The unused-bits count of a BIT STRING is 0 to 7.
inline constexpr unsigned DASN1_MAX_UNUSED_BITS = 7;
// Input bound used by the calls that trust an element's own length octets.
inline constexpr std::size_t DASN1_UNBOUNDED = static_cast<std::size_t>(-1);

// The parsed view of one element. All pointers point into the parsed input.
struct DASN1_element {
  const unsigned char *identifier;  // first identifier octet
  std::size_t available;            // input bytes from the identifier onward
  const unsigned char *contents;    // first contents octet (after the unused-bits octet of a BIT STRING)
  std::size_t contents_length;      // contents octets; an indefinite element's include its closing 00 00
  std::size_t identifier_length;    // identifier octets
  std::size_t header_length;        // identifier, length and (BIT STRING) unused-bits octets
  bool indefinite;                  // the length octet was 0x80
};

// Number of identifier octets at `p`. 0 with nothing available. 0 or -1.
int DASN1_I_numberOfIdentifierOctets(const unsigned char *p, std::size_t available, std::size_t *out_count);

// Reads the length octets at `p` (n bytes available). On success writes how
// many length octets there are, and for a definite length its value; an
// indefinite length (0x80) sets *out_indefinite and leaves the value 0.
// The value is not checked against `available` here. 0 or -1.
int DASN1_I_readLength(const unsigned char *p, std::size_t available, std::size_t *out_length_octets,
                       std::size_t *out_value, bool *out_indefinite);

// Number of length octets at `p` (1 for an indefinite length). 0 or -1.
int DASN1_I_numberOfEncodedLengthOctets(const unsigned char *p, std::size_t available, std::size_t *out_count);

// Contents length of the length octets at `p`; for an indefinite length the
// bytes after the 0x80 octet are scanned for the closing end-of-contents.
// The contents must fit in the bytes available. 0 or -1.
int DASN1_I_numberOfContentsOctets(const unsigned char *p, std::size_t available, std::size_t *out_length);

// Scans the bytes after an 0x80 length octet: writes the number of bytes up
// to and including the end-of-contents octets that close the element. Nested
// indefinite elements are followed up to DASN1_MAX_INDEFINITE_DEPTH open at
// once; definite ones are stepped over without looking inside. 0 or -1.
int DASN1_I_getIndefiniteLength(const unsigned char *p, std::size_t available, std::size_t *out_length);

// Parses the identifier and length octets of one element. Out of line for
// multi-octet identifiers and indefinite lengths.
int DASN1_I_decodeSlow(const unsigned char *p, std::size_t available, DASN1_element *out);

// Parses the element at `p` into `out`. A null `p` yields an empty element
// and success. Header plus contents must fit in `available`. 0 or -1.
inline int DASN1_I_decode(const unsigned char *p, std::size_t available, DASN1_element *out) {
  if (p == nullptr) {
    *out = DASN1_element{};
    return 0;
  }
  if (available < 2) return -1;
  const unsigned char first = p[0];
  const unsigned char length_octet = p[1];
  if ((first & 0x1F) == 0x1F || length_octet == 0x80) return DASN1_I_decodeSlow(p, available, out);
  std::size_t header = 2;
  std::size_t contents;
  if (length_octet < 0x80) {
    contents = length_octet;
  } else {
    const std::size_t n = length_octet & 0x7F;
    if (n > DASN1_MAX_LENGTH_OCTETS || n > available - 2) return -1;
    contents = 0;
    for (std::size_t i = 0; i < n; ++i) contents = (contents << 8) | p[2 + i];
    header += n;
  }
  if (contents > available - header) return -1;
  if ((first & 0xDF) == 0x03) {  // BIT STRING, primitive or constructed
    if (first == 0x23 || contents == 0 || p[header] > DASN1_MAX_UNUSED_BITS) return -1;
    ++header;
    --contents;
  }
  out->identifier = p;
  out->available = available;
  out->contents = p + header;
  out->contents_length = contents;
  out->identifier_length = 1;
  out->header_length = header;
  out->indefinite = false;
  return 0;
}

// Total length of a parsed element: identifier, length and contents octets,
// the unused-bits octet of a BIT STRING included.
inline std::size_t DASN1_I_getLength(const DASN1_element &element) {
  return element.header_length + element.contents_length;
}

// Total length of the element at `p`, trusting its own length octets (it
// still reads nothing past what they claim). Only for checked bytes. 0 when
// the element is malformed.
std::size_t DASN1_I_computeLength(const unsigned char *p);

// How many length octets DER needs for a contents length: 1 below 128, else
// 1 plus the number of significant octets.
inline std::size_t DASN1_I_numberOfLengthOctets(uint64_t length) {
  if (length < 0x80) return 1;
  std::size_t n = 1;
  while (length != 0) {
    ++n;
    length >>= 8;
  }
  return n;
}

// Writes the DER length octets of `length` (numberOfLengthOctets of them).
inline unsigned char *DASN1_I_putLength(unsigned char *out, uint64_t length) {
  if (length < 0x80) {
    *out++ = static_cast<unsigned char>(length);
    return out;
  }
  const std::size_t n = DASN1_I_numberOfLengthOctets(length) - 1;
  *out++ = static_cast<unsigned char>(0x80 | n);
  for (std::size_t i = n; i > 0; --i) *out++ = static_cast<unsigned char>(length >> (8 * (i - 1)));
  return out;
}

// Writes one element from identifier octets and contents. With a null `out`
// only *out_length is set (0); with a capacity below the element length
// *out_length is set and nothing is written (-1). A null `contents` writes
// the header only and leaves the contents bytes to the caller.
int DASN1_I_encode(const unsigned char *identifier, std::size_t identifier_length, const unsigned char *contents,
                   std::size_t contents_length, unsigned char *out, std::size_t capacity, std::size_t *out_length);

// Copies the element's contents into `dest` when it is not null and
// `capacity` holds them; *out_length always becomes the contents length.
void DASN1_I_getContents(const DASN1_element &element, unsigned char *dest, std::size_t capacity,
                         std::size_t *out_length);

// Same identifier octets and the same contents (for a BIT STRING the
// unused-bits octet counts as contents). Length octets are not compared.
bool DASN1_I_isEqual(const DASN1_element &a, const DASN1_element &b);
