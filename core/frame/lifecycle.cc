#include "core/frame/lifecycle.h"

#include "core/frame/state.h"
#include "core/frame/trace.h"
#include "core/kir/kir.h"
#include "provider/trace.h"

// Weak defaults: the layers that own these replace them with their own.
__attribute__((weak)) void FinalizeSSL() {}
__attribute__((weak)) int32_t VXS_ShutdownAll() { return 0; }

void Initialize() {
  if (KIR_LMutexCreate(&GlobalCRLCacheLock) != 0) GlobalCRLCacheLock = nullptr;
  if (KIR_LMutexCreate(&CRLCacheArrayLock) != 0) CRLCacheArrayLock = nullptr;
}

void Finalize() {
  FinalizeSSL();
  if (GlobalCRLCacheLock != nullptr) KIR_LMutexDestroy(&GlobalCRLCacheLock);
  if (CRLCacheArrayLock != nullptr) KIR_LMutexDestroy(&CRLCacheArrayLock);
  GlobalCRLCacheLock = nullptr;
  CRLCacheArrayLock = nullptr;
}

void init_code() {
  // The provider includes nothing of the engine; its lines come here.
  krynt::provider::SetTraceSink(&krynt::ProviderTraceSink);
  KIR_Startup(nullptr);
  Initialize();
}

void fini_code() {
  Finalize();
  KIR_Cleanup();
  VXS_ShutdownAll();
}

namespace {
// Unprioritised hooks sit in the image's init and fini arrays with the static
// constructors of this file's link position. The frame's state is constant-
// initialised, so set-up depends on no other static object having run.
__attribute__((constructor)) void krynt_image_init() { init_code(); }
__attribute__((destructor)) void krynt_image_fini() { fini_code(); }
}  // namespace
