// What every exported context family shares: creating a context behind a
// 32-bit handle, freeing it, and running a call on the object of a handle
// with nothing thrown inside leaving the call.
#pragma once

#include <cstdint>
#include <new>

#include "core/handles/handle_table.h"
#include "krynt_errors.h"

namespace krynt::api {

// Stored in the caller's variable before a create call does anything, so a
// failed create leaves a value every other call rejects.
inline constexpr uint32_t kNoHandle = 0xFFFFFFFFu;

// Constructs a T and registers it under a new handle of `kind`.
template <typename T>
int32_t CreateContext(handles::Kind kind, uint32_t *out_handle) noexcept {
  if (out_handle == nullptr) return KRYN_E_BAD_PARAMETER;
  *out_handle = kNoHandle;
  T *object = nullptr;
  try {
    object = new T;
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
  const uint32_t handle = handles::Register(kind, object, [](void *p) { delete static_cast<T *>(p); });
  if (handle == 0) {
    delete object;
    return KRYN_E_NO_MEMORY;
  }
  *out_handle = handle;
  return 0;
}

// Releases a context; 0, all ones and handles of another kind are ignored.
inline void FreeContext(handles::Kind kind, uint32_t handle) noexcept { handles::Release(handle, kind); }

// Runs `body(object)` on the T of `handle`: KRYN_E_BAD_HANDLE when the handle
// is not a live one of `kind`, KRYN_E_NO_MEMORY when memory runs out,
// `on_other_exception` for anything else thrown.
template <typename T, typename Body>
int32_t WithContext(handles::Kind kind, uint32_t handle, Body &&body,
                    int32_t on_other_exception = KRYN_E_DECODE) noexcept {
  try {
    T *object = handles::Get<T>(handle, kind);
    if (object == nullptr) return KRYN_E_BAD_HANDLE;
    return body(*object);
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  } catch (...) {
    return on_other_exception;
  }
}

}  // namespace krynt::api
