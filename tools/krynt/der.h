// Element headers and the BER walk for the verbs that look at encodings the
// library hands out whole (dumps, extension values, files): the library's
// walk (krynt_asn1.h) in the forms the verbs use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// The octets of the first element of p[0..n), header included, or 0 when it
// is malformed or runs past `n`. BER is read: an indefinite element runs to
// the end-of-contents octets (00 00) that close it, found in one pass over
// what it holds however deep indefinite elements nest.
std::size_t BerElementSize(const unsigned char *p, std::size_t n);

// One element met by WalkBer.
struct BerNode {
  DerElement element;
  std::size_t offset = 0;  // of its first octet, from the start of the walk
  std::size_t depth = 0;   // 0 for the elements of the walked octets themselves
  // The 00 00 octets that close an indefinite element (or stand alone where
  // a definite length holds them): reported as an element of universal tag 0.
  bool end_of_contents = false;
  // A constructed element whose children are reported (Close follows them);
  // false for one at the depth limit.
  bool descends = false;
};

class BerVisitor {
 public:
  virtual ~BerVisitor() = default;
  // An element, before any of its children.
  virtual void Element(const BerNode &node) = 0;
  // After the last child of an element that descends (the end-of-contents of
  // an indefinite one included).
  virtual void Close(const BerNode &node) = 0;
};

// Walks the elements that fill p[0..n), each before its children, without
// recursion and in time linear in `n`. Elements deeper than `max_depth` are
// not reported: a definite one is passed over by its length, an indefinite
// one is still read to find its end. True when the elements fill p[0..n)
// exactly; false at the first malformed element (a header that does not
// read, a child running past its parent, an indefinite element without its
// end-of-contents), with its offset in *error_offset. A null visitor only
// checks; a null error_offset is not written.
bool WalkBer(const unsigned char *p, std::size_t n, std::size_t max_depth, BerVisitor *visitor,
             std::size_t *error_offset);

// "1.2.840.113549" (dotted) or "{1 2 840 113549}" (the library's OID text)
// of an OBJECT IDENTIFIER's contents octets, as KRYNT_OidToText prints them;
// empty when it refuses the octets.
std::string OidDotted(const unsigned char *c, std::size_t n);
std::string OidBraced(const unsigned char *c, std::size_t n);

}  // namespace krynt::tool
