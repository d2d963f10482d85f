/*
 * Wraps the library's 32-bit DER calls in std::size_t and C++ types. FromNode turns a library node
 * into a DerElement for both the single-header read and the full walk, and ReadDerChildren steps
 * over siblings by calling ReadDer again and again. WalkBer passes its visitor through a context
 * pointer, and OnNode turns the library's callbacks into visitor calls. No state is kept between
 * calls.
 */
#include "tools/krynt/der.h"

#include "krynt_asn1.h"
#include "krynt_errors.h"

namespace krynt::tool {

namespace {

DerElement FromNode(const KRYN_DerNode &n) {
  DerElement e;
  e.identifier = n.identifier;
  e.cls = n.tagClass;
  e.constructed = n.constructed != 0;
  e.number = n.tagNumber;
  e.indefinite = n.indefinite != 0;
  e.header = n.headerLength;
  e.length = n.contentLength;
  // Only the pointer is copied, so the octets must outlive the DerElement.
  e.content = n.content;
  return e;
}

// The library's walk handed to a BerVisitor.
struct WalkContext {
  BerVisitor *visitor;
};

int32_t OnNode(void *context, const KRYN_DerNode *n) {
  BerVisitor *visitor = static_cast<WalkContext *>(context)->visitor;
  BerNode node;
  node.element = FromNode(*n);
  node.offset = n->offset;
  node.depth = n->depth;
  node.end_of_contents = n->endOfContents != 0;
  node.descends = n->descends != 0;
  // Nothing thrown may cross the library's frames.
  try {
    if (n->event == KRYN_DER_CLOSE) {
      visitor->Close(node);
    } else {
      visitor->Element(node);
    }
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
  return 0;
}

}  // namespace

bool ReadDer(const unsigned char *p, std::size_t n, DerElement *out, bool allow_indefinite) {
  // A header needs only the first octets; a definite length past 32 bits is
  // refused as running past what the library can take.
  const uint32_t available = n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
  KRYN_DerNode node;
  if (p == nullptr || KRYNT_DerReadHeader(p, available, allow_indefinite ? 1 : 0, &node) != 0) return false;
  *out = FromNode(node);
  return true;
}

// For 02 01 05 04 00 the first element moves `at` by 2 + 1 to 3 and the second by 2 + 0 to 5,
// which ends the loop. Empty input gives true and an empty list. On false, `out` still holds the
// elements read before the bad one.
bool ReadDerChildren(const unsigned char *p, std::size_t n, std::vector<DerElement> *out) {
  out->clear();
  for (std::size_t at = 0; at < n;) {
    DerElement e;
    if (!ReadDer(p + at, n - at, &e)) return false;
    out->push_back(e);
    at += e.header + e.length;
  }
  return true;
}

bool WalkBer(const unsigned char *p, std::size_t n, std::size_t max_depth, BerVisitor *visitor,
             std::size_t *error_offset) {
  // Refused rather than clamped as in ReadDer: a walk over a clamped prefix could succeed without
  // having looked at the rest.
  if (n > UINT32_MAX) {
    if (error_offset != nullptr) *error_offset = 0;
    return false;
  }
  KRYN_DerWalkOptions options{};
  options.size = sizeof options;
  options.maxDepth = max_depth > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(max_depth);
  WalkContext context{visitor};
  uint32_t error_at = 0;
  const int32_t rc = KRYNT_DerWalk(p, static_cast<uint32_t>(n), &options, visitor != nullptr ? OnNode : nullptr,
                                   &context, nullptr, &error_at);
  // Other failures leave *error_offset as the caller set it.
  if (rc == KRYN_E_DECODE && error_offset != nullptr) *error_offset = error_at;
  return rc == 0;
}

std::size_t BerElementSize(const unsigned char *p, std::size_t n) {
  if (n == 0) return 0;
  KRYN_DerWalkOptions options{};
  options.size = sizeof options;
  options.maxDepth = 0;
  options.flags = KRYN_DER_WALK_FIRST_ONLY;
  uint32_t end = 0;
  const uint32_t available = n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
  // For 30 03 02 01 05 FF the result is 5: two header octets and three of content, with the
  // trailing FF left out.
  return KRYNT_DerWalk(p, available, &options, nullptr, nullptr, &end, nullptr) == 0 ? end : 0;
}

namespace {

std::string OidText(const unsigned char *c, std::size_t n, uint32_t flags) {
  if (n > UINT32_MAX) return "";
  KRYN_OidTextOptions options{};
  options.size = sizeof options;
  options.flags = flags;
  uint32_t needed = 0;
  const uint32_t length = static_cast<uint32_t>(n);
  // With no buffer, "too small" is the expected answer and carries the size; any other result
  // means there is no text.
  if (KRYNT_OidToText(c, length, &options, nullptr, 0, &needed) != KRYN_E_BUFFER_TOO_SMALL) return "";
  std::string text(needed, '\0');
  if (KRYNT_OidToText(c, length, &options, text.data(), needed, nullptr) != 0) return "";
  // `needed` counts the terminating NUL: "1.2.3" needs 6 and is cut to 5.
  text.resize(needed - 1);
  return text;
}

}  // namespace

std::string OidDotted(const unsigned char *c, std::size_t n) { return OidText(c, n, 0); }
std::string OidBraced(const unsigned char *c, std::size_t n) { return OidText(c, n, KRYN_OID_TEXT_BRACED); }

}  // namespace krynt::tool
