// Wrapping a provider key object under the storage key: the storage key's
// algorithm is read, the wrap algorithm chosen from it, and the key wrapped.
// Two callers use this sequence and trace it with their own lines.
#pragma once

#include <cstdint>

#include "core/keys/secret.h"
#include "vexa/vxsx.h"

namespace krynt::keys {

// The trace lines of one caller. Lines marked "%d" get the provider's code;
// a null line is not traced.
struct StorageWrapTrace {
  const char *algorithm_length_failed;  // "%d": first algorithm look-up failed or gave nothing
  const char *algorithm_no_memory;      // no room for the algorithm
  const char *algorithm_failed;         // "%d": second algorithm look-up failed
  const char *unknown_algorithm;        // no wrap algorithm for the storage key's algorithm
  const char *wrap_length_failed;       // "%d": the wrapped length could not be had
  const char *wrap_no_memory;           // no room for the wrapped key
  const char *wrap_failed;              // "%d": the wrap itself failed
};

// Wraps `key` under `storage` into `out` (a wiping buffer of exactly the
// wrapped length). 0, the provider's code, KRYN_E_WRAPPING_KEY_NOT_FOUND for
// an empty storage-key algorithm, the algorithm choice's code, or
// KRYN_E_NO_MEMORY; `out` is left empty by a failed wrap.
int32_t WrapUnderStorageKey(VEXA_HANDLE context, VEXA_HANDLE storage, VEXA_HANDLE key, const StorageWrapTrace &trace,
                            SecretBuffer *out);

}  // namespace krynt::keys
