// A bounded reader of DER elements for the inputs this folder takes (OCSP
// requests, CRLs to answer from): each read takes one element of a given
// tag from the front and advances only on success; the indefinite length is
// refused.
#pragma once

#include <cstddef>
#include <span>

#include "core/decode/der.h"

namespace krynt::issue {

class DerReader {
 public:
  explicit DerReader(std::span<const unsigned char> input) : rest_(input) {}

  bool Empty() const { return rest_.empty(); }
  // The next element's identifier octet, or 0 with nothing left.
  unsigned char PeekTag() const { return rest_.empty() ? 0 : rest_[0]; }

  // Reads an element of `tag`: its contents (after the unused-bits octet
  // of a BIT STRING) and the whole element.
  bool Read(unsigned char tag, std::span<const unsigned char> *contents,
            std::span<const unsigned char> *whole = nullptr) {
    decode::Element e;
    if (!decode::ReadTagged(rest_.data(), rest_.size(), tag, &e) || rest_.size() < 2 || rest_[1] == 0x80)
      return false;
    if (contents != nullptr) *contents = {e.contents, e.length};
    if (whole != nullptr) *whole = rest_.first(e.total);
    rest_ = rest_.subspan(e.total);
    return true;
  }
  // Reads an element of `tag` when it is next; true when it was absent.
  bool ReadOptional(unsigned char tag, std::span<const unsigned char> *contents, bool *present,
                    std::span<const unsigned char> *whole = nullptr) {
    *present = PeekTag() == tag;
    return !*present || Read(tag, contents, whole);
  }

 private:
  std::span<const unsigned char> rest_;
};

}  // namespace krynt::issue
