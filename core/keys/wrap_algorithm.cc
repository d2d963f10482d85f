/*
 * Maps the storage key's algorithm to a padded wrap algorithm and mode, and packs such a choice
 * with the fixed vector into the structure VXS_WrapKey takes.
 */
#include "core/keys/wrap_algorithm.h"

#include <cstring>

#include "krynt_errors.h"
#include "provider/vexa_oids.h"

namespace krynt::keys {

namespace {

// The fixed initialisation vector of every wrap descriptor.
constexpr unsigned char kWrapIv[8] = {0x4B, 0x72, 0x79, 0x6E, 0x74, 0x49, 0x56, 0x38};

bool Equal(const unsigned char *a, std::size_t a_len, const unsigned char *b, std::size_t b_len) {
  // Lengths are compared first, so memcmp does not read past the shorter array.
  return a_len == b_len && std::memcmp(a, b, a_len) == 0;
}

}  // namespace

WrapDescriptor::WrapDescriptor(const unsigned char *wrap_oid, uint32_t mode) : mode_(mode) {
  parameters_.count = 1;
  parameters_.entries[0] = {VEXA_PARAM_IV, sizeof kWrapIv, kWrapIv};
  // Holds pointers to parameters_ and to the caller's wrap_oid, neither copied, so the identifier
  // must outlive the descriptor.
  algorithm_ = {wrap_oid, &parameters_, VEXA_PARAMETER_DATA_SIZE(1)};
}

int32_t ChooseWrapAlgorithm(const unsigned char *storage_algorithm, std::size_t length, WrapChoice *out) {
  if (storage_algorithm == nullptr || length == 0) return KRYN_E_WRAPPING_KEY_NOT_FOUND;
  if (Equal(storage_algorithm, length, VEXA_OID_DES_EDE3_CBC_IV8, sizeof VEXA_OID_DES_EDE3_CBC_IV8)) {
    *out = {VEXA_OID_DES_EDE3_CBC_PAD_IV8, VEXA_WRAP_MODE_DES3};
    return 0;
  }
  if (Equal(storage_algorithm, length, VEXA_OID_DES_CBC_IV8, sizeof VEXA_OID_DES_CBC_IV8)) {
    *out = {VEXA_OID_DES_CBC_PAD_IV8, VEXA_WRAP_MODE_DES};
    return 0;
  }
  // The caller's choice is left unwritten here and for an empty algorithm.
  return KRYN_E_WRAP_ALGORITHM;
}

}  // namespace krynt::keys
