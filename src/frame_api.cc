// Exported calls of the library frame: callback registration and version.
#include <atomic>

#include "core/frame/errors.h"
#include "core/frame/reasons.h"
#include "core/frame/state.h"
#include "core/kir/kir.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "provider/vxs.h"

unsigned char VeRsIoN_3_1_0_0_1_Release_20050815_1222 = 0;

namespace {

// Moves a slot from empty to `cb`, or from registered to empty when `cb` is
// null. Any other request leaves the slot alone and gives -1263.
template <typename Callback>
int32_t SwapSlot(std::atomic<Callback> &slot, Callback cb) {
  // The counter stays raised for the whole swap and is lowered on success and failure alike. An
  // early return added between the two calls would leave it raised.
  KIR_AtomicIncrement(&KRYNT_traceLock);
  // Registering expects an empty slot, so with A registered a request for B fails and A stays.
  // Releasing expects whatever is there now: with A registered the slot goes from A to null, while
  // an empty slot fails the `expected` test below. If another thread changes the slot after this
  // load, the exchange fails and the caller gets the error code.
  Callback expected = cb != nullptr ? nullptr : slot.load(std::memory_order_acquire);
  const bool ok = (cb != nullptr || expected != nullptr) &&
                  slot.compare_exchange_strong(expected, cb, std::memory_order_acq_rel);
  KIR_AtomicDecrement(&KRYNT_traceLock);
  return ok ? 0 : KRYN_E_CALLBACK_STATE;
}

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_SetTrace(KRYNT_TraceCallback callback) {
  // Null has to be stopped here because SwapSlot reads it as a release: without this test, setting
  // null would remove a registered callback and return 0.
  if (callback == nullptr) return KRYN_E_CALLBACK_STATE;
  return SwapSlot(krynt::frame::g_trace_slot, callback);
}

KRYNT_API int32_t KRYNT_ReleaseTrace(void) {
  // The template argument is spelled out because a bare nullptr has its own type, which conflicts
  // with the slot's during deduction.
  return SwapSlot<KRYNT_TraceCallback>(krynt::frame::g_trace_slot, nullptr);
}

KRYNT_API int32_t KRYNT_SetReadCRL(KRYNT_ReadCRLCallback callback) {
  if (callback == nullptr) return KRYN_E_CALLBACK_STATE;
  // This slot is separate from the trace slot, so either callback can be set or released without
  // the other.
  return SwapSlot(krynt::frame::g_read_crl_slot, callback);
}

KRYNT_API int32_t KRYNT_ReleaseReadCRL(void) {
  return SwapSlot<KRYNT_ReadCRLCallback>(krynt::frame::g_read_crl_slot, nullptr);
}

KRYNT_API const char *KRYNT_ErrorName(int32_t code) {
  const krynt::ErrorInfo *info = krynt::FindError(code);
  // The provider's table is asked only after the library's own, so a code found in both takes the
  // library's entry. A code in neither gives null, which callers must expect.
  if (info == nullptr) info = krynt::FindProviderError(code);
  return info != nullptr ? info->name : nullptr;
}

KRYNT_API const char *KRYNT_ErrorMeaning(int32_t code) {
  const krynt::ErrorInfo *info = krynt::FindError(code);
  if (info == nullptr) info = krynt::FindProviderError(code);
  return info != nullptr ? info->meaning : nullptr;
}

KRYNT_API const char *KRYNT_ReasonName(uint32_t reason) {
  // Reasons have a single table with no provider fallback; an unknown reason gives null.
  const krynt::ReasonInfo *info = krynt::FindReason(reason);
  return info != nullptr ? info->name : nullptr;
}

KRYNT_API const char *KRYNT_ReasonMeaning(uint32_t reason) {
  const krynt::ReasonInfo *info = krynt::FindReason(reason);
  return info != nullptr ? info->meaning : nullptr;
}

KRYNT_API uint32_t KRYNT_Version(void) { return 0x00030100u; }

KRYNT_API int32_t KRYNT_SetProviderKeyCacheLimits(uint32_t publicKeys, uint32_t unwrappedKeys) {
  VXS_SetKeyCacheLimits(publicKeys, unwrappedKeys);
  return 0;
}

}  // extern "C"
