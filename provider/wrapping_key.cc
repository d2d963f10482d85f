/*
 * Looks up the storage key by a two-attribute template search in the caller's context, tracing
 * entry and result.
 */
#include "provider/wrapping_key.h"

#include "krynt_errors.h"
#include "provider/trace.h"
#include "provider/vxs.h"

int32_t getWrappingKey(VEXA_HANDLE context, VEXA_HANDLE *handle) {
  krynt::provider::Trace("Entering getWrappingKey...\n");
  if (handle == nullptr) {
    krynt::provider::Trace("getWrappingKey: ccode = %d\n", KRYN_E_BAD_ARGUMENT);
    return KRYN_E_BAD_ARGUMENT;
  }
  *handle = VEXA_NO_HANDLE;
  VEXA_ATTRIBUTE tmpl[2] = {
      {VEXA_ATTR_ACTIVE, nullptr, 0, 1},
      {VEXA_ATTR_KEY_ROLE, nullptr, 0, VEXA_ROLE_KEY_STORAGE},
  };
  int32_t rc = VXS_FindObjectsInit(context, tmpl, 2);
  if (rc == 0) {
    // Room for one handle, as *handle is a single slot; further matches would go unnoticed.
    uint32_t count = 1;
    rc = VXS_FindObjects(context, handle, &count);
    // The search reports no match as success, so it is turned into an error here.
    if (rc == 0 && count == 0) {
      *handle = VEXA_NO_HANDLE;
      rc = KRYN_E_WRAPPING_KEY_NOT_FOUND;
    }
  }
  krynt::provider::Trace("getWrappingKey: ccode = %d\n", rc);
  return rc;
}
