// Storage owned by a decoded object.
//
// A decoder hands out pointers to records and texts that live as long as the
// object (or until the list they belong to is rebuilt). Instead of one heap
// allocation per record, each such family of results takes its memory from
// an Arena: a bump allocator over a few large blocks. Reset() drops every
// result at once and keeps the storage for the next decode, so an object
// that decodes certificate after certificate stops allocating once its
// arenas have grown to fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "krynt_base.h"

namespace krynt::decode {

class Arena {
 public:
  Arena() = default;
  ~Arena() { Release(); }
  Arena(const Arena &) = delete;
  Arena &operator=(const Arena &) = delete;

  // `n` zeroed bytes aligned for any record; null when memory runs out.
  void *Allocate(std::size_t n);

  template <typename T>
  T *New() {
    static_assert(std::is_trivially_destructible_v<T>, "arena records are never destroyed");
    void *p = Allocate(sizeof(T));
    return p != nullptr ? new (p) T() : nullptr;
  }
  unsigned char *NewBytes(std::size_t n) { return static_cast<unsigned char *>(Allocate(n)); }
  unicode *NewUnits(std::size_t n) {
    if (n > SIZE_MAX / sizeof(unicode)) return nullptr;
    return static_cast<unicode *>(Allocate(n * sizeof(unicode)));
  }
  // A copy of `n` bytes; with `terminate`, one 0 byte follows them.
  unsigned char *CopyBytes(const unsigned char *src, std::size_t n, bool terminate);
  // A terminated copy of the first `n` units of `src`.
  unicode *CopyUnits(const unicode *src, std::size_t n);

  // Makes the next block hold at least `n` bytes when the current one has
  // less room: a caller that can tell what it is about to allocate gets
  // one block of about that size instead of a run of doubling ones.
  void Reserve(std::size_t n);

  // Gives back the end of the most recent allocation when it shrank from
  // `old_n` to `new_n` bytes; any other pointer is left alone.
  void Shrink(void *p, std::size_t old_n, std::size_t new_n);

  // Forgets every allocation and keeps storage for reuse: one block, sized to
  // what was in use when there were several.
  void Reset();
  // Frees everything.
  void Release();

  // Bytes of storage held (for tests and benchmarks).
  std::size_t Capacity() const;

 private:
  struct Block {
    Block *next;
    std::size_t size;  // usable bytes after the header
  };
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kHeader = (sizeof(Block) + kAlign - 1) / kAlign * kAlign;
  // Small first block: a decoded certificate in a long list keeps one of
  // these per list it holds, so the first block is sized for a few records
  // and later blocks double.
  static constexpr std::size_t kMinBlock = 256;
  // Storage above this is not kept by Reset(): one huge input does not pin
  // memory for the life of the object.
  static constexpr std::size_t kMaxKept = 256 * 1024;

  unsigned char *Data(Block *b) const { return reinterpret_cast<unsigned char *>(b) + kHeader; }
  bool Grow(std::size_t n);

  Block *head_ = nullptr;  // the current block; older ones follow
  std::size_t used_ = 0;   // bytes used in the current block
  std::size_t last_ = 0;   // offset of the most recent allocation in it
  std::size_t next_size_ = kMinBlock;
};

// A growable byte buffer for one object's private copy of its input. Like
// the arena, it keeps its storage across Reset().
class OwnedBuffer {
 public:
  OwnedBuffer() = default;
  ~OwnedBuffer() { Release(); }
  OwnedBuffer(const OwnedBuffer &) = delete;
  OwnedBuffer &operator=(const OwnedBuffer &) = delete;

  // Room for `n` bytes (contents not kept); null when memory runs out.
  unsigned char *Reserve(std::size_t n);
  void Reset();
  void Release();
  std::size_t Capacity() const { return capacity_; }

 private:
  static constexpr std::size_t kMaxKept = 256 * 1024;
  unsigned char *data_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace krynt::decode
