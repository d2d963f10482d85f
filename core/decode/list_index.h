// Positions of the records of one decoder list.
//
// The decoders keep their results as singly linked lists, and the queries
// ask for them by position. Reaching position i by walking from the head
// makes reading a whole list quadratic, and lists come from outside input
// (a certificate can carry 100,000 alternative names). A ListIndex is an
// array of the list's records, made once when the list is complete, in the
// arena that holds the list, so it lives and goes with the list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/decode/arena.h"

namespace krynt::decode {

template <typename T>
class ListIndex {
 public:
  // Indexes every record from `head` along `next`. False when the array
  // cannot be allocated; the index is then empty and callers walk instead.
  bool Build(T *head, Arena &arena) {
    Clear();
    std::size_t n = 0;
    for (const T *r = head; r != nullptr; r = r->next) ++n;
    if (n == 0) {
      built_ = true;
      return true;
    }
    if (n > UINT32_MAX || n > SIZE_MAX / sizeof(T *)) return false;
    T **items = static_cast<T **>(arena.Allocate(n * sizeof(T *)));
    if (items == nullptr) return false;
    std::size_t i = 0;
    for (T *r = head; r != nullptr; r = r->next) items[i++] = r;
    items_ = items;
    size_ = static_cast<uint32_t>(n);
    built_ = true;
    return true;
  }

  // Forgets the array (its memory belongs to the arena).
  void Clear() {
    items_ = nullptr;
    size_ = 0;
    built_ = false;
  }

  // True when the index covers its list: made, or made over an empty list.
  bool Built() const { return built_; }
  uint32_t Size() const { return size_; }
  // Record `i` (below Size()).
  T *At(uint32_t i) const { return items_[i]; }

  // Record `i` of the list at `head`, null past its end: through the index
  // when it is built (over that list), else by a walk.
  T *Find(T *head, uint32_t i) const {
    if (built_) return i < size_ ? items_[i] : nullptr;
    T *r = head;
    for (uint32_t k = 0; r != nullptr && k < i; ++k) r = r->next;
    return r;
  }

 private:
  T **items_ = nullptr;
  uint32_t size_ = 0;
  bool built_ = false;
};

}  // namespace krynt::decode
