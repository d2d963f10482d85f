// Contexts, objects and attributes.
#include "provider/call.h"

using krynt::provider::Call;

// Comes before the other operations in use, as they take the handle it delivers.
int32_t VXS_CreateContext(uint32_t reserved, VEXA_HANDLE *out_context) {
  return Call([&] { return VXSX_CreateContext(reserved, out_context); });
}

int32_t VXS_DestroyContext(VEXA_HANDLE context) {
  return Call([&] { return VXSX_DestroyContext(context); });
}

// Takes the context as well as the object, so it has to run before VXS_DestroyContext on that
// context.
int32_t VXS_DestroyObject(VEXA_HANDLE context, VEXA_HANDLE object) {
  return Call([&] { return VXSX_DestroyObject(context, object); });
}

int32_t VXS_FindObjectsInit(VEXA_HANDLE context, const VEXA_ATTRIBUTE *tmpl, uint32_t count) {
  return Call([&] { return VXSX_FindObjectsInit(context, tmpl, count); });
}

// Takes no template: the search is the one VXS_FindObjectsInit set up on this context. Callers
// must test the count as well as the result.
int32_t VXS_FindObjects(VEXA_HANDLE context, VEXA_HANDLE *handles, uint32_t *inout_count) {
  return Call([&] { return VXSX_FindObjects(context, handles, inout_count); });
}

// Values come back through `tmpl`, hence not const, whereas VXS_SetAttributeValue only reads it.
int32_t VXS_GetAttributeValue(VEXA_HANDLE context, VEXA_HANDLE object, VEXA_ATTRIBUTE *tmpl, uint32_t count) {
  return Call([&] { return VXSX_GetAttributeValue(context, object, tmpl, count); });
}

int32_t VXS_SetAttributeValue(VEXA_HANDLE context, VEXA_HANDLE object, const VEXA_ATTRIBUTE *tmpl, uint32_t count) {
  return Call([&] { return VXSX_SetAttributeValue(context, object, tmpl, count); });
}
