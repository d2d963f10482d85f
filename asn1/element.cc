// One BER element: identifier octets, length octets, indefinite-length
// scanning, and writing one DER element. See element.h for the limits.
#include "asn1/element.h"

#include <cstring>

int DASN1_I_numberOfIdentifierOctets(const unsigned char *p, std::size_t available, std::size_t *out_count) {
  // An empty input succeeds with count 0, so a caller that needs an identifier must reject 0
  // itself, as DASN1_I_decodeSlow does.
  if (available == 0) {
    *out_count = 0;
    return 0;
  }
  if ((p[0] & 0x1F) != 0x1F) {
    *out_count = 1;
    return 0;
  }
  // High tag number form: base-128 octets, the last one with bit 8 clear.
  uint64_t number = 0;
  // Each octet adds seven bits: 1F 81 01 gives (1 << 7) | 1 = 129 and a count of 3.
  for (std::size_t i = 1; i < available; ++i) {
    number = (number << 7) | (p[i] & 0x7F);
    // Testing inside the loop keeps the number below 2^31 before the next shift, so the 64-bit
    // accumulator cannot overflow on a long run of octets.
    if (number > DASN1_MAX_TAG_NUMBER) return -1;
    if ((p[i] & 0x80) == 0) {
      *out_count = i + 1;
      return 0;
    }
  }
  return -1;  // the identifier runs past the input
}

int DASN1_I_readLength(const unsigned char *p, std::size_t available, std::size_t *out_length_octets,
                       std::size_t *out_value, bool *out_indefinite) {
  if (available == 0) return -1;
  const unsigned char first = p[0];
  *out_indefinite = false;
  if (first < 0x80) {
    *out_length_octets = 1;
    *out_value = first;
    return 0;
  }
  if (first == 0x80) {
    *out_length_octets = 1;
    *out_value = 0;
    *out_indefinite = true;
    return 0;
  }
  const std::size_t n = first & 0x7F;
  // `available` is at least 1 here, so the subtraction cannot wrap. The cap of four octets also
  // lets the value fit a 32-bit size_t. For 82 01 00, n is 2, the value 256 and the octet count 3.
  if (n > DASN1_MAX_LENGTH_OCTETS || n > available - 1) return -1;
  std::size_t value = 0;
  for (std::size_t i = 1; i <= n; ++i) value = (value << 8) | p[i];
  *out_length_octets = n + 1;
  *out_value = value;
  return 0;
}

int DASN1_I_numberOfEncodedLengthOctets(const unsigned char *p, std::size_t available, std::size_t *out_count) {
  std::size_t value;
  bool indefinite;
  return DASN1_I_readLength(p, available, out_count, &value, &indefinite);
}

int DASN1_I_numberOfContentsOctets(const unsigned char *p, std::size_t available, std::size_t *out_length) {
  std::size_t octets, value;
  bool indefinite;
  if (DASN1_I_readLength(p, available, &octets, &value, &indefinite) != 0) return -1;
  // The indefinite form has exactly one length octet, so the scan starts at p + 1; the length it
  // reports includes the closing 00 00.
  if (indefinite) return DASN1_I_getIndefiniteLength(p + 1, available - 1, out_length);
  if (value > available - octets) return -1;
  *out_length = value;
  return 0;
}

int DASN1_I_getIndefiniteLength(const unsigned char *p, std::size_t available, std::size_t *out_length) {
  std::size_t offset = 0;
  int open = 1;  // the element whose 0x80 octet precedes `p`
  for (;;) {
    const std::size_t left = available - offset;
    // This test must precede the element parsing below, which would read 00 00 as an element with
    // identifier 0 and length 0. After an outer 30 80, the bytes 30 80 00 00 00 00 raise `open` to
    // 2, then close both levels and give length 6.
    if (left >= 2 && p[offset] == 0 && p[offset + 1] == 0) {  // end-of-contents
      offset += 2;
      if (--open == 0) {
        *out_length = offset;
        return 0;
      }
      continue;
    }
    if (left < 2) return -1;  // no room for another element or the closing octets
    std::size_t id;
    if (DASN1_I_numberOfIdentifierOctets(p + offset, left, &id) != 0) return -1;
    // Taken before `offset` moves, while it still indexes the first identifier octet.
    const bool constructed = (p[offset] & 0x20) != 0;
    offset += id;
    std::size_t octets, value;
    bool indefinite;
    if (DASN1_I_readLength(p + offset, available - offset, &octets, &value, &indefinite) != 0) return -1;
    offset += octets;
    if (indefinite) {
      // `open` includes the outermost element, so the limit counts that one too.
      if (!constructed || open >= DASN1_MAX_INDEFINITE_DEPTH) return -1;
      ++open;
      continue;
    }
    // Stepping over definite contents whole keeps a 00 00 inside them from being taken for an
    // end-of-contents.
    if (value > available - offset) return -1;
    offset += value;
  }
}

int DASN1_I_decodeSlow(const unsigned char *p, std::size_t available, DASN1_element *out) {
  std::size_t id;
  if (DASN1_I_numberOfIdentifierOctets(p, available, &id) != 0 || id == 0) return -1;
  std::size_t octets, contents;
  bool indefinite;
  if (DASN1_I_readLength(p + id, available - id, &octets, &contents, &indefinite) != 0) return -1;
  std::size_t header = id + octets;
  if (indefinite) {
    if ((p[0] & 0x20) == 0) return -1;  // only constructed elements may be indefinite
    if (DASN1_I_getIndefiniteLength(p + header, available - header, &contents) != 0) return -1;
  } else if (contents > available - header) {
    return -1;
  }
  // The mask clears the constructed bit, so 0x03 and 0x23 both enter. The zero-length test must
  // come before the read of p[header], which may otherwise lie past the input.
  if ((p[0] & 0xDF) == 0x03) {  // BIT STRING (0x03 is primitive, so definite here)
    if (p[0] == 0x23 || contents == 0 || p[header] > DASN1_MAX_UNUSED_BITS) return -1;
    // Moving one octet from contents to header keeps their sum: 03 02 07 80 goes from 2 + 2 to 3 +
    // 1, still 4 in total.
    ++header;
    --contents;
  }
  // `out` is filled only after every check has passed, so a failed parse leaves it untouched.
  out->identifier = p;
  out->available = available;
  out->contents = p + header;
  out->contents_length = contents;
  out->identifier_length = id;
  out->header_length = header;
  out->indefinite = indefinite;
  return 0;
}

std::size_t DASN1_I_computeLength(const unsigned char *p) {
  DASN1_element element;
  // Null is tested here because DASN1_I_decode accepts it as an empty element.
  if (p == nullptr || DASN1_I_decode(p, DASN1_UNBOUNDED, &element) != 0) return 0;
  return DASN1_I_getLength(element);
}

int DASN1_I_encode(const unsigned char *identifier, std::size_t identifier_length, const unsigned char *contents,
                   std::size_t contents_length, unsigned char *out, std::size_t capacity, std::size_t *out_length) {
  const std::size_t length_octets = DASN1_I_numberOfLengthOctets(contents_length);
  // Checked before adding: the caller's lengths come from 32-bit slots, but
  // the sum must not wrap where size_t is 32 bits wide.
  if (contents_length > DASN1_UNBOUNDED - identifier_length - length_octets) {
    *out_length = DASN1_UNBOUNDED;
    return -1;
  }
  const std::size_t total = identifier_length + length_octets + contents_length;
  *out_length = total;
  if (out == nullptr) return 0;
  // The needed length is already stored, so a caller refused here can still learn the size.
  if (capacity < total) return -1;
  if (identifier_length != 0) std::memcpy(out, identifier, identifier_length);
  unsigned char *w = DASN1_I_putLength(out + identifier_length, contents_length);
  // memmove allows contents that already lie in `out`, at or after their final position.
  if (contents != nullptr && contents_length != 0) std::memmove(w, contents, contents_length);
  return 0;
}

void DASN1_I_getContents(const DASN1_element &element, unsigned char *dest, std::size_t capacity,
                         std::size_t *out_length) {
  if (dest != nullptr && capacity >= element.contents_length && element.contents_length != 0) {
    std::memcpy(dest, element.contents, element.contents_length);
  }
  *out_length = element.contents_length;
}

bool DASN1_I_isEqual(const DASN1_element &a, const DASN1_element &b) {
  // Equal lengths let one count serve both sides of each memcmp. 04 01 05 equals 04 81 01 05, but
  // 30 00 differs from 30 80 00 00, whose contents length of 2 includes the end-of-contents.
  if (a.identifier_length != b.identifier_length || a.contents_length != b.contents_length) return false;
  // Elements parsed from null have null pointers, which must not reach memcmp or the identifier
  // read below.
  if (a.identifier_length == 0) return true;  // two empty elements
  if (std::memcmp(a.identifier, b.identifier, a.identifier_length) != 0) return false;
  // A BIT STRING's unused-bits octet, just before its contents, is part of
  // its value.
  if (a.identifier[0] == 0x03 && a.contents[-1] != b.contents[-1]) return false;
  return a.contents_length == 0 || std::memcmp(a.contents, b.contents, a.contents_length) == 0;
}
