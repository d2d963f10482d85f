// A keyed 64-bit hash (SipHash-2-4) for tables indexed by outside input:
// the key is drawn once per process, so nobody can choose many inputs that
// share a bucket and turn a look-up into a scan. Fed in pieces; the result
// is that of the pieces' concatenation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace krynt::text {

class KeyedHash {
 public:
  KeyedHash();
  void Add(const unsigned char *data, std::size_t len);
  // The hash of everything added; the object is not changed.
  uint64_t Finish() const;
  // The hash of one piece.
  static uint64_t Of(const unsigned char *data, std::size_t len) {
    KeyedHash h;
    h.Add(data, len);
    return h.Finish();
  }

 private:
  void Block(uint64_t m);
  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;     // bytes not yet making a whole block, little-endian
  std::size_t total_ = 0; // bytes added
};

}  // namespace krynt::text
