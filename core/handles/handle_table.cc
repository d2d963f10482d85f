#include "core/handles/handle_table.h"

#include <mutex>
#include <new>
#include <vector>

namespace krynt::handles {
namespace {

struct Slot {
  void *object = nullptr;
  Destroyer destroy = nullptr;
  Kind kind{};
  uint8_t generation = 0;
  bool live = false;
};

class Table {
 public:
  ~Table() {
    // Objects still registered at unload are released here.
    for (Slot &s : slots_)
      if (s.live && s.destroy != nullptr) s.destroy(s.object);
  }

  uint32_t Register(Kind kind, void *object, Destroyer destroy) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t index;
    if (!free_.empty()) {
      // Oldest freed slot first, so one slot's generation wraps as late as possible.
      index = free_[free_head_++];
      if (free_head_ == free_.size()) {
        free_.clear();
        free_head_ = 0;
      }
    } else {
      if (slots_.size() >= kMaxSlots) return 0;
      try {
        slots_.emplace_back();
      } catch (const std::bad_alloc &) {
        return 0;
      }
      index = static_cast<uint32_t>(slots_.size());
    }
    Slot &s = slots_[index - 1];
    s.object = object;
    s.destroy = destroy;
    s.kind = kind;
    s.live = true;
    ++live_;
    return (static_cast<uint32_t>(s.generation) << kIndexBits) | index;
  }

  void *Lookup(uint32_t handle, Kind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot *s = Find(handle, kind);
    return s != nullptr ? s->object : nullptr;
  }

  bool Release(uint32_t handle, Kind kind) {
    void *object;
    Destroyer destroy;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Slot *s = Find(handle, kind);
      if (s == nullptr) return false;
      object = s->object;
      destroy = s->destroy;
      *s = Slot{.generation = static_cast<uint8_t>(s->generation + 1)};
      --live_;
      try {
        free_.push_back(handle & kIndexMask);
      } catch (const std::bad_alloc &) {
        // The slot is lost for reuse; the handle is still dead.
      }
    }
    // Destroy outside the lock: a destructor may release handles of its own.
    if (destroy != nullptr) destroy(object);
    return true;
  }

  uint32_t LiveCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_;
  }

 private:
  Slot *Find(uint32_t handle, Kind kind) {
    const uint32_t index = handle & kIndexMask;
    if (index == 0 || index > slots_.size()) return nullptr;
    Slot &s = slots_[index - 1];
    if (!s.live || s.kind != kind || s.generation != (handle >> kIndexBits)) return nullptr;
    return &s;
  }

  std::mutex mutex_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  std::size_t free_head_ = 0;
  uint32_t live_ = 0;
};

Table &TheTable() {
  static Table table;
  return table;
}

}  // namespace

uint32_t Register(Kind kind, void *object, Destroyer destroy) {
  if (object == nullptr) return 0;
  return TheTable().Register(kind, object, destroy);
}

void *Lookup(uint32_t handle, Kind kind) {
  if (handle == 0 || handle == 0xFFFFFFFFu) return nullptr;
  return TheTable().Lookup(handle, kind);
}

bool Release(uint32_t handle, Kind kind) {
  if (handle == 0 || handle == 0xFFFFFFFFu) return false;
  return TheTable().Release(handle, kind);
}

uint32_t LiveCount() { return TheTable().LiveCount(); }

}  // namespace krynt::handles
