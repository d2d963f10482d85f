// The system abstraction layer: the few process services the library needs
// (reference-counted start-up, atomic counters, mutexes, reader-writer locks,
// sleeping), written over the standard threads library.
//
// Every operation returns 0 on success or one of the KIR_E_ codes below.
#pragma once

#include <cstdint>

namespace krynt::kir {
struct LMutex;
struct RWLock;
}  // namespace krynt::kir

using KIR_LMutex = krynt::kir::LMutex *;
using KIR_RWLock = krynt::kir::RWLock *;

inline constexpr int32_t KIR_E_BAD_ARGUMENT = -9001;  // null handle or pointer
inline constexpr int32_t KIR_E_NO_MEMORY = -9002;     // a lock could not be created
inline constexpr int32_t KIR_E_NOT_STARTED = -9003;   // cleanup without start-up
inline constexpr int32_t KIR_E_NOT_HELD = -9004;      // release of a lock the thread does not hold

// Start-up is reference counted: only the first call does the work, and the
// last matching KIR_Cleanup releases the layer. The module handle is unused.
int32_t KIR_Startup(void *module);
int32_t KIR_Cleanup();
// The number of start-up references currently held (for tests and asserts).
int32_t KIR_StartupCount();

int32_t KIR_AtomicIncrement(int32_t *counter);
int32_t KIR_AtomicDecrement(int32_t *counter);

// A non-recursive, unlocked mutex. Destroy sets the handle to null.
int32_t KIR_LMutexCreate(KIR_LMutex *out_handle);
int32_t KIR_LMutexDestroy(KIR_LMutex *handle);
int32_t KIR_LMutexAcquire(KIR_LMutex handle);
int32_t KIR_LMutexRelease(KIR_LMutex handle);

// A reader-writer lock. Acquire with a nonzero `exclusive` takes it for
// writing, with zero for reading. Release drops whichever hold the calling
// thread has.
int32_t KIR_RWLockCreate(KIR_RWLock *out_handle);
int32_t KIR_RWLockDestroy(KIR_RWLock *handle);
int32_t KIR_RWLockAcquire(KIR_RWLock handle, int32_t exclusive);
int32_t KIR_RWLockRelease(KIR_RWLock handle);

int32_t KIR_Sleep(uint32_t milliseconds);
