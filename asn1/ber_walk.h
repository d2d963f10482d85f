// A walk over BER elements: each element's header in order, before its
// children, with its depth and offsets, for dumps and for finding where an
// element ends.
//
// The walk never recurses and keeps one record per reported open element,
// so its memory is bounded by the depth limit, not by the input's nesting:
// below the limit, definite elements are passed over by their length, and
// open indefinite ones (which must be read to find their ends) are only
// counted. It reads each octet of the input at most once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "krynt_asn1.h"

namespace krynt::asn1 {

// Depth below which a walk reports nothing unless told otherwise: deeper
// than any structure the library decodes.
inline constexpr std::size_t kBerWalkDefaultMaxDepth = 64;

// One element header.
struct BerHeader {
  unsigned char identifier = 0;  // the first identifier octet
  unsigned cls = 0;              // 0 universal, 1 application, 2 context, 3 private
  bool constructed = false;
  uint32_t number = 0;           // the tag number (the high-number form read)
  bool indefinite = false;       // the length octet was 0x80
  std::size_t header = 0;        // identifier and length octets
  std::size_t length = 0;        // contents octets (0 when indefinite)
  const unsigned char *content = nullptr;
};

// Reads the header of the element at p[0..n). False when the header is cut
// short or malformed (a length of more than eight octets, a tag number past
// 32 bits), or when a definite length runs past `n`. An indefinite length is
// accepted only with `allow_indefinite` and only on a constructed element.
bool ReadBerHeader(const unsigned char *p, std::size_t n, BerHeader *out, bool allow_indefinite);

// The report of element header `e` at `offset` and `depth` (event
// KRYN_DER_ELEMENT), for inputs of 32-bit length.
KRYN_DerNode DerNodeOf(const BerHeader &e, std::size_t offset, std::size_t depth);

// Walks the elements that fill p[0..n) (with `first_only`, the first
// element only), reporting each to `callback` (KRYN_DER_ELEMENT) before its
// children and, for one that descends, once more after them
// (KRYN_DER_CLOSE). Elements deeper than `max_depth` are not reported: a
// definite one is passed over by its length, an indefinite one is still read
// to find its end. Returns 0 when the elements fill p[0..n) exactly, or the
// first one was read whole (its size in *out_end); KRYN_E_DECODE at the
// first malformed element (a header that does not read, a child running past
// its parent, an indefinite element without its end-of-contents), with its
// offset in *error_offset; KRYN_E_BAD_PARAMETER for an input longer than 32
// bits can count (the reports' offsets are 32-bit); or the callback's value
// other than 0, which stops the walk. A null callback only checks; null
// outputs are not written. The one allocation (the reported open elements)
// may throw std::bad_alloc.
int32_t WalkBer(const unsigned char *p, std::size_t n, std::size_t max_depth, bool first_only,
                KRYNT_DerWalkCallback callback, void *context, std::size_t *out_end, std::size_t *error_offset);

}  // namespace krynt::asn1
