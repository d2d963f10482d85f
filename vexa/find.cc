// Attribute search.
#include "vexa/state.h"
#include "vexa/storage_key.h"

using vexa::Context;
using vexa::State;

extern "C" {

VXSX_API int32_t VXSX_FindObjectsInit(VEXA_HANDLE context, const VEXA_ATTRIBUTE *tmpl, uint32_t count) {
  if (const int32_t rc = vexa::CheckTemplate(tmpl, count); rc != VXSX_OK) return rc;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    ctx.find_active = false;
    ctx.found.clear();
    ctx.found_next = 0;
    // The storage key is the one object that may exist before anything was
    // made in this opening: look for it first.
    if (const int32_t rc = vexa::EnsureStorageKey(state); rc != VXSX_OK) return rc;
    auto matches = [&](const vexa::Object &o) {
      for (uint32_t i = 0; i < count; ++i)
        if (!vexa::AttributeMatches(o, tmpl[i])) return false;
      return true;
    };
    // Permanent objects first, then the context's own in creation order.
    for (const VEXA_HANDLE h : state.PermanentObjects()) {
      const vexa::Object *o = state.FindObject(ctx, h);
      if (o != nullptr && matches(*o)) ctx.found.push_back(h);
    }
    for (const VEXA_HANDLE h : ctx.owned) {
      const vexa::Object *o = state.FindObject(ctx, h);
      if (o != nullptr && matches(*o)) ctx.found.push_back(h);
    }
    ctx.find_active = true;
    return VXSX_OK;
  });
}

VXSX_API int32_t VXSX_FindObjects(VEXA_HANDLE context, VEXA_HANDLE *handles, uint32_t *inoutCount) {
  if (inoutCount == nullptr || (*inoutCount != 0 && handles == nullptr)) return VXSX_E_BAD_ARGUMENT;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    if (!ctx.find_active) return VXSX_E_NO_OPERATION;
    uint32_t n = 0;
    while (n < *inoutCount && ctx.found_next < ctx.found.size()) {
      const VEXA_HANDLE h = ctx.found[ctx.found_next++];
      // An object destroyed since the search started is skipped.
      if (state.FindObject(ctx, h) != nullptr) handles[n++] = h;
    }
    *inoutCount = n;
    return VXSX_OK;
  });
}

}  // extern "C"
