// Exported calls of the certificate-list family: thin wrappers that look the
// handle up in the process-wide handle table and forward to CX509List;
// nothing thrown inside leaves the call.
#include <new>

#include "core/decode/cx509_list.h"
#include "core/handles/handle_table.h"
#include "krynt_decode.h"
#include "krynt_errors.h"

namespace {

using krynt::handles::Kind;

constexpr uint32_t kNoHandle = 0xFFFFFFFFu;

void DestroyList(void *object) { delete static_cast<CX509List *>(object); }

template <typename Body>
int32_t WithList(uint32_t handle, Body &&body) noexcept {
  try {
    CX509List *list = krynt::handles::Get<CX509List>(handle, Kind::kCertList);
    if (list == nullptr) return KRYN_E_BAD_HANDLE;
    return body(*list);
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  } catch (...) {
    return KRYN_E_DECODE;
  }
}

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_x509CertListCreateContext(uint32_t *out_handle) {
  if (out_handle == nullptr) return KRYN_E_BAD_PARAMETER;
  *out_handle = kNoHandle;
  try {
    CX509List *list = new CX509List;
    const uint32_t handle = krynt::handles::Register(Kind::kCertList, list, DestroyList);
    if (handle == 0) {
      delete list;
      return KRYN_E_NO_MEMORY;
    }
    *out_handle = handle;
    return 0;
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
}

KRYNT_API void KRYNT_x509CertListFreeContext(uint32_t handle) {
  try {
    krynt::handles::Release(handle, Kind::kCertList);
  } catch (...) {
    // A free call has no result.
  }
}

KRYNT_API int32_t KRYNT_x509CertListGetListInfo(uint32_t handle, uint32_t *count) {
  return WithList(handle, [&](CX509List &list) { return list.GetListInfo(count); });
}

KRYNT_API int32_t KRYNT_x509CertListGetCertInfo(uint32_t handle, uint32_t index, const unsigned char **data,
                                                uint32_t *length) {
  return WithList(handle, [&](CX509List &list) { return list.GetCertInfo(index, data, length); });
}

KRYNT_API int32_t KRYNT_x509CertListModify(uint32_t handle, const unsigned char *data, uint32_t length,
                                           uint32_t flags, uint32_t *count) {
  return WithList(handle, [&](CX509List &list) { return list.Modify(data, length, flags, count); });
}

}  // extern "C"
