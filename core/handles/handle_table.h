// One process-wide table of context handles.
//
// Every context the library hands to a caller (certificate, CRL, certificate
// list, certificate builder, key cache, PKCS#12) is a 32-bit handle into this
// table, so the same value works from C and from Java on any platform. A
// handle names a slot and that slot's generation: a freed, stale or forged
// handle, or one of another kind, is simply not found. 0 and all ones are
// never issued.
#pragma once

#include <cstdint>

namespace krynt::handles {

enum class Kind : uint8_t {
  kX509 = 1,
  kCRL = 2,
  kCertList = 3,
  kCertificate = 4,
  kKeyCache = 5,
  kPKCS12 = 6,
  kTest = 255,
};

using Destroyer = void (*)(void *object);

// Registers `object` under a new handle. The table owns it from then on and
// calls `destroy` when the handle is released (or at unload). Returns 0 when
// the table is full or memory runs out; `object` is then not taken.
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

// Bits of a handle: the slot index (1-based) in the low bits, the generation above.
inline constexpr uint32_t kIndexBits = 24;
inline constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
// Slot indexes run 1 .. kIndexMask - 1, so neither 0 nor all ones is a handle.
inline constexpr uint32_t kMaxSlots = kIndexMask - 1;

}  // namespace krynt::handles
