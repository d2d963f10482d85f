/*
 * Parses BER and DER octets in place, without copying content, and turns OBJECT IDENTIFIER values
 * into text. A single header reader checks every length against the octets that remain, and both
 * the flat child listing and the nested walk are built on it. The walk keeps its open elements on
 * an explicit stack, so deep nesting costs heap and not call stack, and one loop serves both full
 * walks and measuring a first element. The returned elements point into the caller's buffer, which
 * must outlive them.
 */
#include "tools/krynt/der.h"

namespace krynt::tool {

// Fills a local element and copies it out only on success, so a refused header leaves *out as it
// was. For 30 03 02 01 05 it gives class 0, constructed, number 16, header 2 and length 3.
bool ReadDer(const unsigned char *p, std::size_t n, DerElement *out, bool allow_indefinite) {
  DerElement e;
  std::size_t i = 0;
  if (n < 2) return false;
  e.identifier = p[i++];
  e.cls = e.identifier >> 6;
  e.constructed = (e.identifier & 0x20) != 0;
  e.number = e.identifier & 0x1F;
  if (e.number == 0x1F) {
    e.number = 0;
    for (;;) {
      // Tested before the shift, which would otherwise push bits out of the top. The octets 81 01
      // give 1 * 128 + 1 = 129.
      if (i >= n || e.number > (UINT32_MAX >> 7)) return false;
      const unsigned char b = p[i++];
      e.number = (e.number << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) break;
    }
  }
  if (i >= n) return false;
  const unsigned char first = p[i++];
  if (first < 0x80) {
    e.length = first;
  } else if (first == 0x80) {
    // A primitive element holds no nested elements, so nothing could mark where an indefinite one
    // ends.
    if (!allow_indefinite || !e.constructed) return false;
    e.indefinite = true;
  } else {
    const std::size_t octets = first & 0x7F;
    // The first test keeps the shifts within size_t, the second keeps the reads inside the buffer.
    // 82 01 2C reads as 300.
    if (octets > sizeof(std::size_t) || octets > n - i) return false;
    for (std::size_t k = 0; k < octets; ++k) e.length = (e.length << 8) | p[i++];
  }
  e.header = i;
  // Compared with what is left, because i + length could wrap for a huge length.
  if (!e.indefinite && e.length > n - i) return false;
  e.content = p + i;
  *out = e;
  return true;
}

bool ReadDerChildren(const unsigned char *p, std::size_t n, std::vector<DerElement> *out) {
  out->clear();
  for (std::size_t at = 0; at < n;) {
    DerElement e;
    if (!ReadDer(p + at, n - at, &e)) return false;
    out->push_back(e);
    // ReadDer has checked that this stays within n, and a header has at least two octets, so the
    // loop always advances. After a failure *out keeps the elements read so far.
    at += e.header + e.length;
  }
  return true;
}

namespace {

// A constructed element whose children are being read.
struct OpenElement {
  std::size_t end;  // where its children must end (an indefinite one: its parent's bound)
  bool indefinite;
  bool reported;  // its children are reported and Close is owed
  BerNode node;
};

// The walk of WalkBer; with `first_only` it stops after the first element.
// *out_end is where the walk stopped.
bool Walk(const unsigned char *p, std::size_t n, std::size_t max_depth, BerVisitor *visitor, bool first_only,
          std::size_t *out_end, std::size_t *error_offset) {
  std::vector<OpenElement> open;  // outermost first
  std::size_t at = 0;
  const auto fail = [&] {
    if (error_offset != nullptr) *error_offset = at;
    return false;
  };
  // Closes the innermost open element; true when the walk is over.
  const auto close = [&] {
    // Copied because pop_back destroys the entry before Close is called.
    const OpenElement done = open.back();
    open.pop_back();
    if (done.reported && visitor != nullptr) visitor->Close(done.node);
    return open.empty() && first_only;
  };
  for (;;) {
    const std::size_t bound = open.empty() ? n : open.back().end;
    const bool in_indefinite = !open.empty() && open.back().indefinite;
    // Children are read against their parent's bound, so at can meet it but not pass it. When
    // several definite elements end at the same octet, each pass closes one of them.
    if (at == bound) {
      if (in_indefinite) return fail();  // no end-of-contents before the bound
      if (open.empty()) break;
      if (close()) break;
      continue;
    }
    const std::size_t depth = open.size();
    const bool visible = depth <= max_depth;
    // In 30 80 02 01 05 00 00 the pair at offset 5 closes the sequence and the walk ends at 7.
    // Inside a definite element the same pair is reported and stepped over, and closes nothing.
    if (bound - at >= 2 && p[at] == 0 && p[at + 1] == 0) {
      BerNode eoc;
      eoc.element.header = 2;
      eoc.element.content = p + at + 2;
      eoc.offset = at;
      eoc.depth = depth;
      eoc.end_of_contents = true;
      if (visible && visitor != nullptr) visitor->Element(eoc);
      at += 2;
      if (in_indefinite ? close() : open.empty() && first_only) break;
      continue;
    }
    BerNode node;
    if (!ReadDer(p + at, bound - at, &node.element, true)) return fail();
    node.offset = at;
    node.depth = depth;
    const DerElement &e = node.element;
    const std::size_t content_at = at + e.header;
    // A definite element at or past the depth limit is passed over whole;
    // an indefinite one must be read to find its end.
    if (e.constructed && (e.indefinite || depth < max_depth)) {
      node.descends = depth < max_depth;
      if (visible && visitor != nullptr) visitor->Element(node);
      // An indefinite element takes over its parent's bound, so its children cannot run past the
      // enclosing element while its end is still unknown.
      open.push_back(OpenElement{e.indefinite ? bound : content_at + e.length, e.indefinite, node.descends, node});
      at = content_at;
      continue;
    }
    if (visible && visitor != nullptr) visitor->Element(node);
    at = content_at + e.length;
    if (open.empty() && first_only) break;
  }
  *out_end = at;
  return true;
}

}  // namespace

bool WalkBer(const unsigned char *p, std::size_t n, std::size_t max_depth, BerVisitor *visitor,
             std::size_t *error_offset) {
  std::size_t end = 0;
  return Walk(p, n, max_depth, visitor, false, &end, error_offset);
}

std::size_t BerElementSize(const unsigned char *p, std::size_t n) {
  std::size_t end = 0;
  // Depth 0 steps over a definite element by its length without checking its contents. 0 can stand
  // for failure because an element has at least two octets.
  if (n == 0 || !Walk(p, n, 0, nullptr, true, &end, nullptr)) return 0;
  return end;
}

bool ReadOidArcs(const unsigned char *c, std::size_t n, std::vector<uint64_t> *out) {
  out->clear();
  // A set top bit means that more octets follow, so on the last octet it shows a value cut short.
  if (n == 0 || (c[n - 1] & 0x80) != 0) return false;
  uint64_t v = 0;
  bool starting = true;  // at the first octet of a subidentifier
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = c[i];
    if ((starting && b == 0x80) || v > (UINT64_MAX >> 7)) return false;
    // Seven bits per octet, high part first: 86 48 gives 6 * 128 + 72 = 840.
    v = (v << 7) | (b & 0x7F);
    starting = (b & 0x80) == 0;
    if (!starting) continue;
    if (out->empty()) {
      // The first subidentifier holds 40 * first + second. 42 splits into 1 and 2, and 85 into 2
      // and 5. Only under 2 may the second arc exceed 39, so everything from 80 up belongs there.
      const uint64_t first = v < 40 ? 0 : v < 80 ? 1 : 2;
      out->push_back(first);
      out->push_back(v - 40 * first);
    } else {
      out->push_back(v);
    }
    v = 0;
  }
  return true;
}

namespace {

std::string JoinArcs(const unsigned char *c, std::size_t n, const char *open, char separator, const char *close) {
  std::vector<uint64_t> arcs;
  // Accepted octets give at least two arcs, so an empty string can only mean refusal.
  if (!ReadOidArcs(c, n, &arcs)) return "";
  std::string s = open;
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    if (i != 0) s += separator;
    s += std::to_string(arcs[i]);
  }
  return s + close;
}

}  // namespace

std::string OidDotted(const unsigned char *c, std::size_t n) { return JoinArcs(c, n, "", '.', ""); }
std::string OidBraced(const unsigned char *c, std::size_t n) { return JoinArcs(c, n, "{", ' ', "}"); }

}  // namespace krynt::tool
