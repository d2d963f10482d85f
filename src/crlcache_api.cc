// The exported CRL-cache context calls.
#include "core/crlcache/cache_table.h"
#include "krynt_crlcache.h"
#include "krynt_errors.h"

KRYNT_API int32_t KRYNT_CreateCRLCacheContext(int32_t *context) {
  try {
    return krynt::crlcache::CreateCRLCacheContext(context);
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
}

KRYNT_API void KRYNT_FreeCRLCacheContext(int32_t context) {
  try {
    krynt::crlcache::FreeCRLCacheContext(context);
  } catch (...) {
  }
}
