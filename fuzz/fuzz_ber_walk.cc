// Fuzz target for the library's BER walk (KRYNT_DerWalk, asn1/ber_walk),
// driven through the forms the krynt tool uses for its `asn1` dump and its
// DER-or-PEM detection (tools/krynt/der.cc, compiled in here as the engine
// library does not hold it). The tool reads PEM through the library's
// reader, whose Base64 has a target of its own.
//
// Properties checked on every input (a failed check aborts):
//  - every element reported lies inside the input, after the one before it,
//    at a depth within the limit, its contents right after its header;
//  - every element that descends is closed once, innermost first, and a
//    walk that succeeds leaves none open;
//  - the depth limit only hides elements: a walk that succeeds without it
//    succeeds with it, and one that fails with it fails without it, no later;
//  - the measured size of the first element is inside the input and walks;
//  - the exported walk without a callback or options (the default depth
//    limit) gives the verdict of the walk that reports at that limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "krynt_asn1.h"
#include "krynt_errors.h"
#include "tools/krynt/der.cc"
#include "tools/krynt/text.cc"

namespace {

using krynt::tool::BerNode;

void Check(bool ok) {
  if (!ok) std::abort();
}

class Checker : public krynt::tool::BerVisitor {
 public:
  Checker(const uint8_t *data, std::size_t size, std::size_t max_depth)
      : data_(data), size_(size), max_depth_(max_depth) {}

  void Element(const BerNode &node) override {
    const auto &e = node.element;
    Check(node.depth <= max_depth_);
    Check(elements_ == 0 || node.offset > last_offset_);
    last_offset_ = node.offset;
    ++elements_;
    Check(node.offset + e.header <= size_);
    Check(e.content == data_ + node.offset + e.header);
    if (!e.indefinite) Check(e.length <= size_ - node.offset - e.header);
    Check(node.depth == open_.size());
    if (node.descends) {
      Check(e.constructed && node.depth < max_depth_);
      open_.push_back(node.offset);
    }
  }
  void Close(const BerNode &node) override {
    Check(!open_.empty() && open_.back() == node.offset);
    open_.pop_back();
  }
  bool AllClosed() const { return open_.empty(); }

 private:
  const uint8_t *data_;
  std::size_t size_;
  std::size_t max_depth_;
  std::size_t elements_ = 0;
  std::size_t last_offset_ = 0;
  std::vector<std::size_t> open_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  std::size_t full_error = 0, limited_error = 0;
  Checker full(data, size, SIZE_MAX - 1);
  const bool full_ok = krynt::tool::WalkBer(data, size, SIZE_MAX - 1, &full, &full_error);
  if (full_ok) Check(full.AllClosed());
  Checker limited(data, size, 3);
  const bool limited_ok = krynt::tool::WalkBer(data, size, 3, &limited, &limited_error);
  if (limited_ok) Check(limited.AllClosed());
  if (full_ok) Check(limited_ok);
  if (!limited_ok) Check(!full_ok && full_error <= limited_error);

  std::size_t default_error = 0;
  const bool default_ok =
      krynt::tool::WalkBer(data, size, KRYN_DER_WALK_DEFAULT_MAX_DEPTH, nullptr, &default_error);
  uint32_t exported_error = 0;
  const int32_t exported = KRYNT_DerWalk(data, static_cast<uint32_t>(size), nullptr, nullptr, nullptr, nullptr,
                                         &exported_error);
  Check((exported == 0) == default_ok);
  if (!default_ok) Check(exported == KRYN_E_DECODE && exported_error == default_error);

  const std::size_t first = krynt::tool::BerElementSize(data, size);
  Check(first <= size);
  if (first != 0) Check(krynt::tool::WalkBer(data, first, 0, nullptr, nullptr));
  if (full_ok && size > 0) Check(first != 0);

  // The dotted and braced texts of one identifier agree, arc for arc.
  const std::string dotted = krynt::tool::OidDotted(data, size);
  std::string braced = krynt::tool::OidBraced(data, size);
  Check(dotted.empty() == braced.empty());
  if (!braced.empty()) {
    for (char &ch : braced) ch = ch == ' ' ? '.' : ch;
    Check(braced == "{" + dotted + "}" && dotted.find('.') != std::string::npos);
  }

  return 0;
}
