/*
 * Wraps and unwraps provider keys under the provider's storage key. Both directions first search
 * for that key by its active flag and role. Wrapping then reads the key's algorithm, picks the
 * matching wrap algorithm and hands a descriptor to the provider; unwrapping passes the blob
 * straight on, with no algorithm look-up here.
 */
#include <cstddef>

#include "core/frame/trace.h"
#include "core/keys/keys.h"
#include "core/keys/wrap_algorithm.h"
#include "krynt_errors.h"
#include "provider/vxs.h"

using krynt::keys::StorageKeyTemplate;

namespace {

// The storage key with a capacity of one handle; KRYN_E_KEY_NOT_FOUND when
// the provider holds none.
int32_t FindStorageKey(VEXA_HANDLE context, VEXA_HANDLE *out) {
  StorageKeyTemplate search;
  if (const int32_t rc = VXS_FindObjectsInit(context, search.entries, 2); rc != 0) return rc;
  // Goes in as the room in out and comes back as the number found, so an empty search shows in the
  // count and not in rc.
  uint32_t count = 1;
  if (const int32_t rc = VXS_FindObjects(context, out, &count); rc != 0) return rc;
  return count == 0 ? KRYN_E_KEY_NOT_FOUND : 0;
}

}  // namespace

int32_t rynt_WrapVexaKey(VEXA_HANDLE context, VEXA_HANDLE key, uint32_t *length, unsigned char *output) {
  if (length == nullptr) return KRYN_E_BAD_ARGUMENT;
  VEXA_HANDLE storage = VEXA_NO_HANDLE;
  if (const int32_t rc = FindStorageKey(context, &storage); rc != 0) return rc;

  unsigned char algorithm[krynt::keys::kStorageAlgorithmCapacity];
  // The length goes in as the 128 bytes of room, and what it holds after the call is taken as the
  // algorithm's length.
  VEXA_ATTRIBUTE attr{VEXA_ATTR_ALGORITHM, algorithm, sizeof algorithm, 0};
  if (const int32_t rc = VXS_GetAttributeValue(context, storage, &attr, 1); rc != 0) return rc;
  krynt::keys::WrapChoice choice;
  if (const int32_t rc = krynt::keys::ChooseWrapAlgorithm(algorithm, attr.length, &choice); rc != 0) return rc;
  const krynt::keys::WrapDescriptor descriptor(choice.wrap_oid, choice.mode);
  // A null output asks for the wrapped length alone, as in the first of WrapUnderStorageKey's two
  // calls.
  return VXS_WrapKey(context, descriptor.algorithm(), descriptor.mode(), 0, storage, key, output, length);
}

int32_t rynt_UnwrapVexaKey(VEXA_HANDLE context, uint32_t length, const unsigned char *wrapped, VEXA_HANDLE *handle) {
  StorageKeyTemplate search;
  int32_t rc = VXS_FindObjectsInit(context, search.entries, 2);
  if (rc != 0) {
    KTRACE("rynt_UnwrapVexaKey:VXS_FindObjectInit Failed!!  %d \n", rc);
    return rc;
  }
  KTRACE("rynt_UnwrapVexaKey: passed VXS_FindObjectInit \n");
  VEXA_HANDLE storage = VEXA_NO_HANDLE;
  uint32_t count = 1;
  rc = VXS_FindObjects(context, &storage, &count);
  if (rc != 0) {
    KTRACE("rynt_UnwrapVexaKey:VXS_FindObjects Failed!!  %d\n", rc);
    return rc;
  }
  KTRACE("rynt_UnwrapVexaKey: passed VXS_FindObjects \n");
  // Tested before storage is used, because a search without a match leaves it at VEXA_NO_HANDLE.
  if (count == 0) return KRYN_E_KEY_NOT_FOUND;
  rc = VXS_UnwrapKey(context, storage, wrapped, length, handle);
  if (rc != 0) {
    KTRACE("rynt_UnwrapVexaKey:VXS_UnwrapKey Failed!!  %d\n", rc);
    return rc;
  }
  KTRACE("rynt_UnwrapVexaKey: returning success\n");
  return 0;
}
