/*
 * Serves allocations by moving an offset through the newest block of a linked list. When that
 * block lacks room, Grow puts a new one in front, and the unused end of the old block stays unused
 * until the arena is reset or released. Records are not freed one by one: Reset or Release ends
 * the life of them all. OwnedBuffer is the simpler companion, a single block that is replaced when
 * it is too small.
 */
#include "core/decode/arena.h"


namespace krynt::decode {

// Doubles a local size until `n` fits: with next_size_ 256 and `n` 1000 the block gets 1024 bytes,
// while next_size_ itself moves on to just 512. Nothing in the arena changes when this fails.
bool Arena::Grow(std::size_t n) {
  std::size_t size = next_size_;
  while (size < n) {
    if (size > SIZE_MAX / 2) return false;
    size *= 2;
  }
  if (size > SIZE_MAX - kHeader) return false;
  void *raw = ::operator new(kHeader + size, std::nothrow);
  if (raw == nullptr) return false;
  Block *b = static_cast<Block *>(raw);
  b->next = head_;
  b->size = size;
  head_ = b;
  used_ = 0;
  last_ = 0;
  // Later blocks grow, so a large decode needs only a few of them.
  if (next_size_ <= SIZE_MAX / 2) next_size_ *= 2;
  return true;
}

void *Arena::Allocate(std::size_t n) {
  if (n == 0) n = 1;
  if (n > SIZE_MAX - kAlign) return nullptr;
  const std::size_t rounded = (n + kAlign - 1) / kAlign * kAlign;
  if (head_ == nullptr || head_->size - used_ < rounded) {
    if (!Grow(rounded)) return nullptr;
  }
  unsigned char *p = Data(head_) + used_;
  last_ = used_;
  used_ += rounded;
  // Clearing is needed on each allocation, since Reset and Shrink hand back bytes that still hold
  // old data. CopyBytes and CopyUnits also rely on it for their terminator.
  std::memset(p, 0, rounded);
  return p;
}

unsigned char *Arena::CopyBytes(const unsigned char *src, std::size_t n, bool terminate) {
  if (terminate && n == SIZE_MAX) return nullptr;
  unsigned char *p = NewBytes(n + (terminate ? 1 : 0));
  if (p != nullptr && n != 0) std::memcpy(p, src, n);
  return p;
}

unicode *Arena::CopyUnits(const unicode *src, std::size_t n) {
  if (n == SIZE_MAX) return nullptr;
  unicode *p = NewUnits(n + 1);
  if (p != nullptr && n != 0) std::memcpy(p, src, n * sizeof(unicode));
  return p;
}

void Arena::Reserve(std::size_t n) {
  if (head_ != nullptr && head_->size - used_ >= n) return;
  if (n > next_size_) next_size_ = n;
}

// `p` must be the latest allocation. With an alignment of 16, shrinking 100 bytes to 20 moves
// used_ from last_ + 112 to last_ + 32.
void Arena::Shrink(void *p, std::size_t old_n, std::size_t new_n) {
  if (head_ == nullptr || p != Data(head_) + last_ || new_n > old_n) return;
  if (new_n == 0) new_n = 1;
  const std::size_t rounded = (new_n + kAlign - 1) / kAlign * kAlign;
  if (last_ + rounded < used_) used_ = last_ + rounded;
}

void Arena::Reset() {
  if (head_ == nullptr) return;
  if (head_->next == nullptr && head_->size <= kMaxKept) {
    used_ = 0;
    last_ = 0;
    return;
  }
  // Several blocks were needed: next time one block of their total size.
  std::size_t total = 0;
  for (Block *b = head_; b != nullptr; b = b->next) total += b->size;
  Release();
  // This must follow Release, which sets next_size_ back to kMinBlock. Blocks of 256, 512 and 1024
  // bytes give one of 1792 next time.
  next_size_ = total <= kMaxKept ? total : kMinBlock;
}

void Arena::Release() {
  while (head_ != nullptr) {
    Block *next = head_->next;
    ::operator delete(head_);
    head_ = next;
  }
  used_ = 0;
  last_ = 0;
  next_size_ = kMinBlock;
}

std::size_t Arena::Capacity() const {
  std::size_t total = 0;
  for (const Block *b = head_; b != nullptr; b = b->next) total += b->size;
  return total;
}

unsigned char *OwnedBuffer::Reserve(std::size_t n) {
  if (n <= capacity_ && data_ != nullptr) return data_;
  // The old block goes first, so a failed allocation leaves the buffer empty.
  Release();
  const std::size_t size = n == 0 ? 1 : n;
  data_ = static_cast<unsigned char *>(::operator new(size, std::nothrow));
  if (data_ != nullptr) capacity_ = size;
  return data_;
}

void OwnedBuffer::Reset() {
  if (capacity_ > kMaxKept) Release();
}

void OwnedBuffer::Release() {
  ::operator delete(data_);
  data_ = nullptr;
  capacity_ = 0;
}

}  // namespace krynt::decode
