// Choosing how a key is wrapped under the provider's storage key, from the
// storage key's own algorithm.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexa/vxsx.h"

namespace krynt::keys {

// Largest storage-key algorithm identifier that rynt_WrapVexaKey reads.
inline constexpr std::size_t kStorageAlgorithmCapacity = 128;

// The search for the storage key: active (12 = 1) and of the storage role
// (10 = 6).
struct StorageKeyTemplate {
  VEXA_ATTRIBUTE entries[2] = {
      {VEXA_ATTR_ACTIVE, nullptr, 0, 1},
      {VEXA_ATTR_KEY_ROLE, nullptr, 0, VEXA_ROLE_KEY_STORAGE},
  };
};

// One wrap descriptor: the wrap algorithm identifier with the fixed
// eight-byte initialisation vector as its one parameter, and the wrap mode.
// The provider puts a fresh random vector into every wrapped blob, so
// nothing rests on this constant's value. Not copyable: the algorithm points
// into the object.
class WrapDescriptor {
 public:
  WrapDescriptor(const unsigned char *wrap_oid, uint32_t mode);
  WrapDescriptor(const WrapDescriptor &) = delete;
  WrapDescriptor &operator=(const WrapDescriptor &) = delete;

  const VEXA_ALGORITHM *algorithm() const { return &algorithm_; }
  uint32_t mode() const { return mode_; }

 private:
  VEXA_PARAMETER_DATA parameters_{};
  VEXA_ALGORITHM algorithm_{};
  uint32_t mode_;
};

struct WrapChoice {
  const unsigned char *wrap_oid = nullptr;  // complete DER OID
  uint32_t mode = 0;
};

// The wrap algorithm for a storage key whose algorithm attribute is the
// `length` bytes at `storage_algorithm`: triple-DES CBC gives its padded
// form and mode 3, DES CBC its padded form and mode 2 (the comparison covers
// the length given). 0; KRYN_E_WRAPPING_KEY_NOT_FOUND (-1447) when the
// attribute is empty; KRYN_E_WRAP_ALGORITHM (-1247) for any other algorithm.
int32_t ChooseWrapAlgorithm(const unsigned char *storage_algorithm, std::size_t length, WrapChoice *out);

}  // namespace krynt::keys
