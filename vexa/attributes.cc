// Reading and changing attributes.
#include "vexa/state.h"

using vexa::Context;
using vexa::State;

extern "C" {

// A failing entry does not stop the loop. Every entry is tried, and the first error is the one
// returned, so a caller may find usable results beside an error code.
VXSX_API int32_t VXSX_GetAttributeValue(VEXA_HANDLE context, VEXA_HANDLE object, VEXA_ATTRIBUTE *tmpl,
                                        uint32_t count) {
  if (tmpl == nullptr || count == 0) return VXSX_E_BAD_ARGUMENT;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    const vexa::Object *o = state.FindObject(ctx, object);
    if (o == nullptr) return VXSX_E_BAD_OBJECT;
    int32_t first = VXSX_OK;
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t rc = vexa::ReadAttribute(*o, tmpl[i]);
      if (rc != VXSX_OK && first == VXSX_OK) first = rc;
    }
    return first;
  });
}

VXSX_API int32_t VXSX_SetAttributeValue(VEXA_HANDLE context, VEXA_HANDLE object, const VEXA_ATTRIBUTE *tmpl,
                                        uint32_t count) {
  if (tmpl == nullptr || count == 0) return VXSX_E_BAD_ARGUMENT;
  if (const int32_t rc = vexa::CheckTemplate(tmpl, count); rc != VXSX_OK) return rc;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    vexa::Object *o = state.FindObject(ctx, object);
    if (o == nullptr) return VXSX_E_BAD_OBJECT;
    // All entries are checked before any is written, so a refused entry leaves the object
    // unchanged. Each check therefore sees the object as it was before this call, without the
    // effects of earlier entries in the same template.
    for (uint32_t i = 0; i < count; ++i)
      if (const int32_t rc = vexa::CheckAttributeWrite(*o, tmpl[i]); rc != VXSX_OK) return rc;
    for (uint32_t i = 0; i < count; ++i) vexa::WriteAttribute(*o, tmpl[i]);
    return VXSX_OK;
  });
}

}  // extern "C"
