#include "core/handles/handle_table.h"

#include <new>

namespace krynt::handles {

// Memory order: a slot is filled object first, then tag (release); it is
// emptied tag first, then object (release). A look-up reads tag, object and
// tag again (acquire): when both tag reads match the handle, the object read
// between them belongs to that handle's generation, since every reuse of the
// slot changes the tag and no tag value comes back.

Table::~Table() {
  for (uint32_t c = 0; c < kChunks; ++c) {
    Slot *chunk = chunks_[c].load(std::memory_order_relaxed);
    if (chunk == nullptr) continue;
    for (uint32_t i = 0; i < kChunkSlots; ++i) {
      Slot &s = chunk[i];
      if ((s.tag.load(std::memory_order_relaxed) & 1u) != 0 && s.destroy != nullptr)
        s.destroy(s.object.load(std::memory_order_relaxed));
    }
    delete[] chunk;
  }
}

Table::Slot *Table::At(uint32_t index) const {
  if (index == 0 || index > max_slots_) return nullptr;
  Slot *chunk = chunks_[(index - 1) / kChunkSlots].load(std::memory_order_acquire);
  return chunk == nullptr ? nullptr : &chunk[(index - 1) % kChunkSlots];
}

uint32_t Table::TakeSlot() {
  if (free_head_ != 0) {
    // Oldest freed slot first, so each slot's generations last as long as possible.
    const uint32_t index = free_head_;
    Slot *s = At(index);
    free_head_ = s->next_free;
    if (free_head_ == 0) free_tail_ = 0;
    s->next_free = 0;
    return index;
  }
  if (used_slots_ >= max_slots_) return 0;
  const uint32_t index = used_slots_ + 1;
  std::atomic<Slot *> &chunk = chunks_[(index - 1) / kChunkSlots];
  if (chunk.load(std::memory_order_relaxed) == nullptr) {
    Slot *fresh = new (std::nothrow) Slot[kChunkSlots];
    if (fresh == nullptr) return 0;
    chunk.store(fresh, std::memory_order_release);
  }
  used_slots_ = index;
  return index;
}

uint32_t Table::Register(Kind kind, void *object, Destroyer destroy) {
  if (object == nullptr) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  const uint32_t index = TakeSlot();
  if (index == 0) return 0;
  Slot &s = *At(index);
  s.destroy = destroy;
  s.object.store(object, std::memory_order_release);
  s.tag.store(Tag(s.generation, kind), std::memory_order_release);
  ++live_;
  return (s.generation << kIndexBits) | index;
}

void *Table::Lookup(uint32_t handle, Kind kind) const {
  const Slot *s = At(handle & kIndexMask);
  if (s == nullptr) return nullptr;
  const uint32_t want = Tag(handle >> kIndexBits, kind);
  if (s->tag.load(std::memory_order_acquire) != want) return nullptr;
  void *object = s->object.load(std::memory_order_acquire);
  if (s->tag.load(std::memory_order_acquire) != want) return nullptr;
  return object;
}

bool Table::Release(uint32_t handle, Kind kind) {
  void *object;
  Destroyer destroy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t index = handle & kIndexMask;
    Slot *s = At(index);
    if (s == nullptr || s->tag.load(std::memory_order_relaxed) != Tag(handle >> kIndexBits, kind)) return false;
    object = s->object.load(std::memory_order_relaxed);
    destroy = s->destroy;
    s->tag.store(0, std::memory_order_release);
    s->object.store(nullptr, std::memory_order_release);
    s->destroy = nullptr;
    --live_;
    if (s->generation + 1 >= generation_limit_) {
      // The next generation would wrap to a value already handed out.
      ++retired_;
    } else {
      ++s->generation;
      if (free_tail_ == 0)
        free_head_ = index;
      else
        At(free_tail_)->next_free = index;
      free_tail_ = index;
    }
  }
  // Destroy outside the lock: a destructor may release handles of its own.
  if (destroy != nullptr) destroy(object);
  return true;
}

uint32_t Table::LiveCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_;
}

uint32_t Table::SlotCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return used_slots_;
}

uint32_t Table::RetiredCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return retired_;
}

Table &ProcessTable() {
  // Built in static storage and never destroyed: no exit-time destructor can
  // run before a caller's last call. What is still registered at exit stays
  // reachable from here, so leak checkers do not report it.
  alignas(Table) static unsigned char storage[sizeof(Table)];
  static Table *const table = new (storage) Table();
  return *table;
}

uint32_t Register(Kind kind, void *object, Destroyer destroy) {
  return ProcessTable().Register(kind, object, destroy);
}

void *Lookup(uint32_t handle, Kind kind) {
  if (handle == 0 || handle == 0xFFFFFFFFu) return nullptr;
  return ProcessTable().Lookup(handle, kind);
}

bool Release(uint32_t handle, Kind kind) {
  if (handle == 0 || handle == 0xFFFFFFFFu) return false;
  return ProcessTable().Release(handle, kind);
}

uint32_t LiveCount() { return ProcessTable().LiveCount(); }

}  // namespace krynt::handles
