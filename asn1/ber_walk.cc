#include "asn1/ber_walk.h"

#include <vector>

#include "krynt_errors.h"

namespace krynt::asn1 {

bool ReadBerHeader(const unsigned char *p, std::size_t n, BerHeader *out, bool allow_indefinite) {
  BerHeader e;
  std::size_t i = 0;
  if (p == nullptr || n < 2) return false;
  e.identifier = p[i++];
  e.cls = e.identifier >> 6;
  e.constructed = (e.identifier & 0x20) != 0;
  e.number = e.identifier & 0x1F;
  if (e.number == 0x1F) {
    e.number = 0;
    for (;;) {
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
    if (!allow_indefinite || !e.constructed) return false;
    e.indefinite = true;
  } else {
    const std::size_t octets = first & 0x7F;
    if (octets > sizeof(std::size_t) || octets > n - i) return false;
    for (std::size_t k = 0; k < octets; ++k) e.length = (e.length << 8) | p[i++];
  }
  e.header = i;
  if (!e.indefinite && e.length > n - i) return false;
  e.content = p + i;
  *out = e;
  return true;
}

KRYN_DerNode DerNodeOf(const BerHeader &e, std::size_t offset, std::size_t depth) {
  KRYN_DerNode out{};
  out.size = sizeof out;
  out.event = KRYN_DER_ELEMENT;
  out.depth = static_cast<uint32_t>(depth);
  out.offset = static_cast<uint32_t>(offset);
  out.headerLength = static_cast<uint32_t>(e.header);
  out.contentLength = static_cast<uint32_t>(e.length);
  out.content = e.content;
  out.tagNumber = e.number;
  out.identifier = e.identifier;
  out.tagClass = static_cast<unsigned char>(e.cls);
  out.constructed = e.constructed ? 1 : 0;
  out.indefinite = e.indefinite ? 1 : 0;
  return out;
}

namespace {

// A reported constructed element whose children are being read.
struct OpenElement {
  std::size_t end;  // where its children must end (an indefinite one: its parent's bound)
  bool indefinite;
  KRYN_DerNode node;
};

}  // namespace

int32_t WalkBer(const unsigned char *p, std::size_t n, std::size_t max_depth, bool first_only,
                KRYNT_DerWalkCallback callback, void *context, std::size_t *out_end, std::size_t *error_offset) {
  if (n > UINT32_MAX) return KRYN_E_BAD_PARAMETER;
  if (p == nullptr && n != 0) return KRYN_E_BAD_PARAMETER;
  // Reported open elements, outermost first: at most max_depth of them.
  std::vector<OpenElement> open;
  // Indefinite elements open below the reported ones. They all end within
  // the bound of the innermost reported one and report nothing, so a count
  // stands for them.
  std::size_t hidden = 0;
  std::size_t at = 0;
  int32_t stop = 0;  // the callback's value that stops the walk
  const auto fail = [&] {
    if (error_offset != nullptr) *error_offset = at;
    return KRYN_E_DECODE;
  };
  const auto report = [&](const KRYN_DerNode &node) {
    if (callback != nullptr) stop = callback(context, &node);
    return stop == 0;
  };
  const auto nothing_open = [&] { return open.empty() && hidden == 0; };
  // Closes the innermost open element: kStop when the callback stops the
  // walk, kOver when the walk of the first element is over.
  enum class Next { kGoOn, kOver, kStop };
  const auto close = [&] {
    if (hidden != 0) {
      --hidden;
    } else {
      KRYN_DerNode done = open.back().node;
      open.pop_back();
      done.event = KRYN_DER_CLOSE;
      if (!report(done)) return Next::kStop;
    }
    return nothing_open() && first_only ? Next::kOver : Next::kGoOn;
  };
  for (;;) {
    const std::size_t bound = open.empty() ? n : open.back().end;
    const bool in_indefinite = hidden != 0 || (!open.empty() && open.back().indefinite);
    const std::size_t depth = open.size() + hidden;
    if (at == bound) {
      if (in_indefinite) return fail();  // no end-of-contents before the bound
      if (open.empty()) break;
      const Next next = close();
      if (next == Next::kStop) return stop;
      if (next == Next::kOver) break;
      continue;
    }
    const bool visible = depth <= max_depth;
    if (bound - at >= 2 && p[at] == 0 && p[at + 1] == 0) {
      BerHeader eoc;
      eoc.header = 2;
      eoc.content = p + at + 2;
      KRYN_DerNode node = DerNodeOf(eoc, at, depth);
      node.endOfContents = 1;
      if (visible && !report(node)) return stop;
      at += 2;
      if (in_indefinite) {
        const Next next = close();
        if (next == Next::kStop) return stop;
        if (next == Next::kOver) break;
      } else if (nothing_open() && first_only) {
        break;
      }
      continue;
    }
    BerHeader e;
    if (!ReadBerHeader(p + at, bound - at, &e, true)) return fail();
    KRYN_DerNode node = DerNodeOf(e, at, depth);
    const std::size_t content_at = at + e.header;
    // A definite element at or past the depth limit is passed over whole;
    // an indefinite one must be read to find its end.
    if (e.constructed && (e.indefinite || depth < max_depth)) {
      const bool descends = depth < max_depth;
      node.descends = descends ? 1 : 0;
      if (visible && !report(node)) return stop;
      if (descends) {
        open.push_back(OpenElement{e.indefinite ? bound : content_at + e.length, e.indefinite, node});
      } else {
        ++hidden;
      }
      at = content_at;
      continue;
    }
    if (visible && !report(node)) return stop;
    at = content_at + e.length;
    if (nothing_open() && first_only) break;
  }
  if (out_end != nullptr) *out_end = at;
  return 0;
}

}  // namespace krynt::asn1
