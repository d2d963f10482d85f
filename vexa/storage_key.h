// The storage key: one triple-DES key object under which every private key
// the library keeps is wrapped. It must outlive the process, so it lives in a
// key file of its own.
#pragma once

#include <cstdint>
#include <string>

#include "vexa/state.h"

namespace vexa {

// Looks for the storage key once per opening: reads the key file, or makes
// it on first use. Success also when there is no key and none may be made
// (state.storage.handle stays none). VXSX_E_STORAGE_KEY when the file or its
// directory is unusable.
int32_t EnsureStorageKey(State &state);

// The directory that holds the key file, from the settings; empty when no
// home directory can be found.
std::string StorageKeyDirectory();

inline constexpr const char *kStorageKeyFileName = "storage.key";

}  // namespace vexa
