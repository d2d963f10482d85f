// Exported calls of the certificate-list family: thin wrappers that look the
// handle up in the process-wide handle table and forward to CX509List;
// nothing thrown inside leaves the call.
#include "core/decode/cx509_list.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "src/context.h"

namespace {

using krynt::handles::Kind;

template <typename Body>
int32_t WithList(uint32_t handle, Body &&body) noexcept {
  return krynt::api::WithContext<CX509List>(Kind::kCertList, handle, body);
}

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_x509CertListCreateContext(uint32_t *out_handle) {
  return krynt::api::CreateContext<CX509List>(Kind::kCertList, out_handle);
}

KRYNT_API void KRYNT_x509CertListFreeContext(uint32_t handle) {
  krynt::api::FreeContext(Kind::kCertList, handle);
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
