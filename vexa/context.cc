// Contexts, and the destruction of objects.
#include "vexa/state.h"

using vexa::Context;
using vexa::State;

extern "C" {

// Goes through Run rather than RunInContext, since there is no context to look up yet.
VXSX_API int32_t VXSX_CreateContext(uint32_t reserved, VEXA_HANDLE *outContext) {
  if (outContext == nullptr || reserved != 0) return VXSX_E_BAD_ARGUMENT;
  *outContext = VEXA_NO_HANDLE;
  return vexa::Run([&](State &state) -> int32_t { return state.AddContext(outContext); });
}

VXSX_API int32_t VXSX_DestroyContext(VEXA_HANDLE context) {
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    state.RemoveContext(ctx);
    return VXSX_OK;
  });
}

VXSX_API int32_t VXSX_DestroyObject(VEXA_HANDLE context, VEXA_HANDLE object) {
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    // The lookup is made for this context, and a handle it does not resolve is a bad object.
    vexa::Object *o = state.FindObject(ctx, object);
    if (o == nullptr) return VXSX_E_BAD_OBJECT;
    // Permanent objects can be found from a context too, so they need this refusal of their own.
    if (o->permanent()) return VXSX_E_PERMANENT_OBJECT;
    state.RemoveObject(object);
    return VXSX_OK;
  });
}

}  // extern "C"
