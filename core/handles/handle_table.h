// One process-wide table of context handles.
//
// Every context the library hands to a caller (certificate, CRL, certificate
// list, certificate builder, key cache, PKCS#12) is a 32-bit handle into this
// table, so the same value works from C and from Java on any platform. A
// handle names a slot and that slot's generation: a freed, stale or forged
// handle, or one of another kind, is simply not found. 0 and all ones are
// never issued.
//
// Lifetime: the process table is never torn down. Calls made while the
// process exits (from an atexit handler, a static's destructor, a VM's
// shutdown hook) find the table and its contexts as they were; objects still
// registered then are left to the end of the process, not destroyed under a
// caller that may still use them.
//
// Reuse: a freed slot is issued again under the next generation, oldest freed
// slot first. A slot whose generation would wrap is retired for good, so no
// handle value is ever issued twice in a process. The price is a bound on the
// number of handles a process can ever create (slots times generations,
// about 2^32); past it, creating fails as when memory runs out.
//
// Threads: look-ups take no lock (an atomic read of the slot checked against
// the handle's generation), so threads working on contexts of their own do
// not queue on each other. Registering and releasing take the table's mutex.
// A handle must not be released while another thread still uses its object.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace krynt::handles {

enum class Kind : uint8_t {
  kX509 = 1,
  kCRL = 2,
  kCertList = 3,
  kCertificate = 4,
  kKeyCache = 5,
  kPKCS12 = 6,
  kTrustStore = 7,
  kTest = 255,
};

using Destroyer = void (*)(void *object);

// Bits of a handle: the slot index (1-based) in the low bits, the generation above.
inline constexpr uint32_t kIndexBits = 18;
inline constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
inline constexpr uint32_t kGenerationBits = 32 - kIndexBits;
// Slot indexes run 1 .. kIndexMask - 1, so neither 0 nor all ones is a handle.
inline constexpr uint32_t kMaxSlots = kIndexMask - 1;
static_assert(kGenerationBits <= 23, "a slot's tag keeps the generation above 9 bits of kind and live flag");

class Table {
 public:
  // `generation_bits` (1 .. kGenerationBits) and `max_slots` (1 .. kMaxSlots)
  // are smaller only in tests, to reach retirement and exhaustion quickly;
  // the handle layout stays the same.
  constexpr explicit Table(uint32_t generation_bits = kGenerationBits, uint32_t max_slots = kMaxSlots)
      : generation_limit_(generation_bits >= kGenerationBits ? (1u << kGenerationBits) : (1u << generation_bits)),
        max_slots_(max_slots == 0 || max_slots > kMaxSlots ? kMaxSlots : max_slots) {}
  // Destroys the objects still registered and the table's storage (tables
  // made by tests; the process table is never destroyed).
  ~Table();
  Table(const Table &) = delete;
  Table &operator=(const Table &) = delete;

  // Registers `object` under a new handle; 0 when no slot is left or memory
  // runs out (`object` is then not taken).
  uint32_t Register(Kind kind, void *object, Destroyer destroy);
  // The object of a live handle of `kind`, or null. Takes no lock.
  void *Lookup(uint32_t handle, Kind kind) const;
  // Frees the handle, then destroys its object; false when the handle is
  // not a live handle of `kind`.
  bool Release(uint32_t handle, Kind kind);

  uint32_t LiveCount() const;
  // Slots ever put to use, retired ones included.
  uint32_t SlotCount() const;
  // Slots retired because their generation ran out.
  uint32_t RetiredCount() const;

 private:
  static constexpr uint32_t kChunkSlots = 1024;
  static constexpr uint32_t kChunks = (kMaxSlots + kChunkSlots - 1) / kChunkSlots;

  struct Slot {
    // What a look-up compares: generation, kind and a live bit (0 when the
    // slot is free or retired). Written under the mutex, read without it.
    std::atomic<uint32_t> tag{0};
    std::atomic<void *> object{nullptr};
    // Under the mutex only.
    Destroyer destroy = nullptr;
    uint32_t generation = 0;
    uint32_t next_free = 0;
  };

  static constexpr uint32_t Tag(uint32_t generation, Kind kind) {
    return (generation << 9) | (static_cast<uint32_t>(kind) << 1) | 1u;
  }
  Slot *At(uint32_t index) const;  // null when the slot was never made
  uint32_t TakeSlot();             // under the mutex; 0 when none is left

  const uint32_t generation_limit_;
  const uint32_t max_slots_;
  mutable std::mutex mutex_;
  // Chunks of slots, made on demand and kept until the table is destroyed,
  // so a look-up never reads moved or freed storage.
  std::atomic<Slot *> chunks_[kChunks] = {};
  uint32_t used_slots_ = 0;
  uint32_t retired_ = 0;
  uint32_t live_ = 0;
  // Freed slots in the order they were freed, linked through `next_free`:
  // the queue never holds more entries than there are slots.
  uint32_t free_head_ = 0;
  uint32_t free_tail_ = 0;
};

// The process table (never destroyed).
Table &ProcessTable();

// The calls below work on the process table.

// Registers `object` under a new handle. The table owns it from then on and
// calls `destroy` when the handle is released. Returns 0 when the table is
// full or memory runs out; `object` is then not taken.
uint32_t Register(Kind kind, void *object, Destroyer destroy);

// The object of a live handle of `kind`, or null.
void *Lookup(uint32_t handle, Kind kind);

template <typename T>
T *Get(uint32_t handle, Kind kind) {
  return static_cast<T *>(Lookup(handle, kind));
}

// Destroys the object and frees the handle. False when the handle is not a
// live handle of `kind`.
bool Release(uint32_t handle, Kind kind);

// Number of live handles (for tests and leak checks).
uint32_t LiveCount();

}  // namespace krynt::handles
