// Exported calls of the path-validation family: trust stores behind handles
// and the path-validation call; argument and handle checks, nothing thrown
// inside leaves a call.
#include <cstddef>
#include <vector>

#include "core/path/path_call.h"
#include "core/path/trust_store.h"
#include "core/store/key_cache.h"
#include "krynt_errors.h"
#include "krynt_path.h"
#include "provider/vxs.h"
#include "src/context.h"

namespace {

using krynt::handles::Kind;
using krynt::path::TrustStore;

template <typename Body>
int32_t WithStore(uint32_t handle, Body &&body) noexcept {
  // Fixes the handle kind, so the calls below cannot differ in it. As the function is noexcept, an
  // exception that got out of WithContext would end the process instead of reaching a C caller.
  return krynt::api::WithContext<TrustStore>(Kind::kTrustStore, handle, body, KRYN_E_NO_MEMORY);
}

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_TrustStoreCreate(uint32_t *handle) {
  return krynt::api::CreateContext<TrustStore>(Kind::kTrustStore, handle);
}

KRYNT_API void KRYNT_TrustStoreFree(uint32_t handle) { krynt::api::FreeContext(Kind::kTrustStore, handle); }

KRYNT_API int32_t KRYNT_TrustStoreAddAnchors(uint32_t handle, const unsigned char *data, uint32_t length,
                                             uint32_t *added) {
  // Cleared before the checks, so a refused call reports 0 and not a stale count.
  if (added != nullptr) *added = 0;
  if (data == nullptr || length == 0) return KRYN_E_BAD_PARAMETER;
  return WithStore(handle, [&](TrustStore &store) { return store.AddData(data, length, added); });
}

KRYNT_API int32_t KRYNT_TrustStoreAddPath(uint32_t handle, const char *path, uint32_t *added) {
  if (added != nullptr) *added = 0;
  if (path == nullptr || *path == 0) return KRYN_E_BAD_PARAMETER;
  return WithStore(handle, [&](TrustStore &store) { return store.AddPath(path, added); });
}

KRYNT_API int32_t KRYNT_TrustStoreAddSystem(uint32_t handle, uint32_t *added) {
  // The system bundle is loaded as an ordinary path, so it shares that call's checks, results and
  // handling of `added`.
  return KRYNT_TrustStoreAddPath(handle, KRYNT_SYSTEM_TRUST_BUNDLE, added);
}

KRYNT_API int32_t KRYNT_TrustStoreAddKeyCache(uint32_t handle, uint32_t keyCache, uint32_t *added) {
  if (added != nullptr) *added = 0;
  return WithStore(handle, [&](TrustStore &store) {
    KeyCache *cache = krynt::handles::Get<KeyCache>(keyCache, Kind::kKeyCache);
    if (cache == nullptr) return KRYN_E_BAD_HANDLE;
    // Certificates are copied out and collected first. An error at a later element then returns
    // before the store has been given anything.
    std::vector<std::vector<unsigned char>> ders;
    // The loop has no count to go by: it ends at the first index reported as not found. With
    // trusted certificates at 0 and 2 and another element at 1, indexes 0 to 3 are asked for and
    // two certificates are collected.
    for (uint32_t i = 0;; ++i) {
      uint32_t type = 0;
      const unsigned char *der = nullptr;
      uint32_t len = 0;
      const int32_t rc = cache->pem.elementInfo(i, &type, &der, &len, nullptr);
      if (rc == KRYN_E_NOT_FOUND) break;
      if (rc != 0) return rc;
      if (type == KRYN_PEM_TRUSTED_CERTIFICATE) ders.emplace_back(der, der + len);
    }
    // A cache without trusted certificates is reported as having no data, and the store is not
    // called.
    if (ders.empty()) return static_cast<int32_t>(KRYN_E_NO_DATA);
    return store.AddDERs(ders, added);
  });
}

KRYNT_API int32_t KRYNT_TrustStoreCount(uint32_t handle, uint32_t *count) {
  if (count == nullptr) return KRYN_E_BAD_PARAMETER;
  *count = 0;
  // `count` is already 0 here, so it stays 0 if the handle is refused. The number is that of the
  // snapshot taken now; later additions need a new call.
  return WithStore(handle, [&](TrustStore &store) {
    *count = static_cast<uint32_t>(store.Snapshot()->anchors.size());
    return 0;
  });
}

KRYNT_API int32_t KRYNT_ValidatePath(const KRYNT_PATH_REQUEST *request, KRYNT_PATH_RESULT *result) {
  // The caller sets result->size before the call; anything under 8 bytes, two 32-bit fields, is
  // refused.
  if (request == nullptr || result == nullptr || result->size < sizeof(uint32_t) * 2) return KRYN_E_BAD_PARAMETER;
  try {
    if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
    // A record too small to hold the store handle is refused by the engine.
    const bool has_store = request->size >= offsetof(KRYNT_PATH_REQUEST, trustStore) + sizeof(uint32_t);
    // trustStore is read only when the record's stated size reaches past it, as reading it from a
    // shorter record would run beyond the caller's memory. If the field began at offset 8, the
    // size would have to be at least 12. A short record looks up handle 0 instead, and the next
    // line refuses it whatever the lookup gave.
    TrustStore *store = krynt::handles::Get<TrustStore>(has_store ? request->trustStore : 0, Kind::kTrustStore);
    if (!has_store) return KRYN_E_BAD_PARAMETER;
    if (store == nullptr) return KRYN_E_BAD_HANDLE;
    return krynt::path::ValidatePath(*request, *store, result);
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
}

KRYNT_API void KRYNT_FreePathResult(KRYNT_PATH_RESULT *result) {
  if (result == nullptr) return;
  krynt::path::FreeResult(result);
}

}  // extern "C"
