// Exported calls of the key-cache family: thin wrappers that look the handle
// up in the process-wide handle table and forward to the cache's element
// list; nothing thrown inside leaves the call.
#include <cstring>

#include "core/store/file_access.h"
#include "core/store/key_cache.h"
#include "core/store/pem_block.h"
#include "krynt_cache.h"
#include "krynt_errors.h"
#include "provider/vxs.h"
#include "src/context.h"

namespace {

// The public header repeats two internal constants as macros, because its callers cannot include
// the store headers. Changing one side alone stops the build here instead of letting the published
// limit drift from the enforced one.
static_assert(KRYN_CACHE_DEFAULT_MAX_FILE_SIZE == krynt::store::kDefaultMaxFileSize);
static_assert(KRYN_PEM_MAX_LABEL == krynt::store::kMaxPemLabel);

using krynt::handles::Kind;

template <typename Body>
int32_t WithCache(uint32_t handle, Body &&body) noexcept {
  // A handle that is not live or is of another kind gives KRYN_E_BAD_HANDLE. std::bad_alloc from
  // the body becomes KRYN_E_NO_MEMORY and anything else thrown becomes KRYN_E_DECODE, the default
  // of WithContext.
  return krynt::api::WithContext<KeyCache>(Kind::kKeyCache, handle, body);
}

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_CacheCreateContext(uint32_t *handle) {
  return krynt::api::CreateContext<KeyCache>(Kind::kKeyCache, handle);
}

KRYNT_API void KRYNT_CacheFreeContext(uint32_t handle) { krynt::api::FreeContext(Kind::kKeyCache, handle); }

KRYNT_API int32_t KRYNT_CacheClearAllElements(uint32_t handle) {
  return WithCache(handle, [&](KeyCache &cache) {
    // The lambda supplies the 0 itself, so an error seen by the caller can only come from
    // WithContext. The handle stays registered and the emptied cache can be filled again.
    cache.pem.clearAllElements();
    return 0;
  });
}

KRYNT_API int32_t KRYNT_CacheAddElement(uint32_t handle, uint32_t type, const unsigned char *data,
                                        uint32_t length) {
  return WithCache(handle, [&](KeyCache &cache) { return cache.pem.addElement(type, data, length); });
}

KRYNT_API int32_t KRYNT_CachePemBlock(uint32_t handle, const unsigned char *text, uint32_t textLength,
                                      uint32_t index, uint32_t *type, const unsigned char **der,
                                      uint32_t *derLength) {
  // Tested before the handle, so a null output is reported as KRYN_E_BAD_PARAMETER even when the
  // handle is dead too.
  if (text == nullptr || type == nullptr || der == nullptr || derLength == nullptr) return KRYN_E_BAD_PARAMETER;
  return WithCache(handle, [&](KeyCache &cache) {
    return cache.pem.parsePEM(index, text, textLength, type, der, derLength, nullptr);
  });
}

KRYNT_API int32_t KRYNT_CachePemBlockInfo(uint32_t handle, const unsigned char *text, uint32_t textLength,
                                          uint32_t index, KRYNT_PemBlockInfo *info) {
  // The caller sets `size` before the call. A structure larger than this one is accepted and the
  // part beyond the known fields is left untouched.
  if (text == nullptr || info == nullptr || info->size < sizeof(KRYNT_PemBlockInfo)) return KRYN_E_BAD_PARAMETER;
  return WithCache(handle, [&](KeyCache &cache) {
    DPEM::PemPlace place;
    uint32_t type = 0;
    const unsigned char *der = nullptr;
    uint32_t der_length = 0;
    const int32_t rc = cache.pem.parsePEMBlock(index, text, textLength, &place, &type, &der, &der_length);
    // Offsets lie inside a text of 32-bit length.
    info->type = place.type;
    info->labelOffset = static_cast<uint32_t>(place.label);
    info->labelLength = static_cast<uint32_t>(place.label_length);
    info->blockOffset = static_cast<uint32_t>(place.begin);
    // An `end` of 0 marks a block whose end was not established. Without the test, a `begin` of
    // 100 would make the difference wrap to 4294967196 in 32 bits instead of giving 0.
    info->blockLength = place.end == 0 ? 0 : static_cast<uint32_t>(place.end - place.begin);
    // The place fields above are stored whatever `rc` is, so a caller can locate a block that
    // failed to decode. The decoded data is given only on success, otherwise as null and 0.
    info->der = rc == 0 ? der : nullptr;
    info->derLength = rc == 0 ? der_length : 0;
    return rc;
  });
}

KRYNT_API int32_t KRYNT_PemWriteBlock(const char *label, const unsigned char *der, uint32_t derLength, char *out,
                                      uint32_t *length) {
  if (length == nullptr || label == nullptr || !krynt::store::IsWritablePemLabel(label)) return KRYN_E_BAD_PARAMETER;
  if (der == nullptr && derLength != 0) return KRYN_E_NO_DATA;
  // Base64 turns 3 octets into 4 characters, so the text can outgrow the 32-bit length even though
  // `derLength` fits: 3300000000 octets need at least 4400000000 characters, above 4294967295.
  // Such a call is refused with `*length` unchanged.
  const std::size_t needed = krynt::store::PemBlockLength(std::strlen(label), derLength);
  if (needed > 0xFFFFFFFFu) return KRYN_E_BAD_PARAMETER;
  // `*length` carries the capacity in and the needed size out, so the capacity must be saved
  // before it is overwritten. A call with a null `out` is the size query: it returns
  // KRYN_E_BUFFER_TOO_SMALL with the size stored.
  const uint32_t room = *length;
  *length = static_cast<uint32_t>(needed);
  if (out == nullptr || room < needed) return KRYN_E_BUFFER_TOO_SMALL;
  // An empty block may come with a null `der`. The writer is then given the address of a static
  // octet, with length 0, so it does not receive a null pointer.
  static const unsigned char kNothing = 0;
  krynt::store::WritePemBlock(label, der != nullptr ? der : &kNothing, derLength, reinterpret_cast<unsigned char *>(out));
  return 0;
}

// The pointer stored in `data` refers to a buffer the cache reuses at its next look-up, so the
// element must be copied or consumed before another one is read.
KRYNT_API int32_t KRYNT_CacheElementInfo(uint32_t handle, uint32_t index, uint32_t *type,
                                         const unsigned char **data, uint32_t *length, const uint32_t *flags) {
  return WithCache(handle, [&](KeyCache &cache) { return cache.pem.elementInfo(index, type, data, length, flags); });
}

KRYNT_API int32_t KRYNT_CacheWrite(uint32_t handle, uint32_t flags, const unicode *name, const char *path) {
  return WithCache(handle, [&](KeyCache &cache) { return cache.pem.write(flags, name, path); });
}

KRYNT_API int32_t KRYNT_CacheRead(uint32_t handle, uint32_t flags, const unicode *name, const char *path,
                                  uint32_t *count) {
  return WithCache(handle, [&](KeyCache &cache) { return cache.pem.read(flags, name, path, count); });
}

KRYNT_API int32_t KRYNT_CacheExportToPKCS12(uint32_t handle, uint32_t flags, const unicode *name, const char *path,
                                            const unicode *password, const unsigned char **pfx,
                                            uint32_t *pfxLength) {
  // The provider is opened before the handle is looked at.
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  return WithCache(handle, [&](KeyCache &cache) {
    return cache.ExportToPKCS12(flags, name, path, password, pfx, pfxLength);
  });
}

KRYNT_API int32_t KRYNT_CacheAddPKCS12Elements(uint32_t handle, const unicode *password, const unsigned char *pfx,
                                               uint32_t length, uint32_t *count) {
  // As in the export call, a provider failure is returned first, even when the handle is bad as
  // well.
  if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
  return WithCache(handle, [&](KeyCache &cache) { return cache.AddPKCS12Elements(password, pfx, length, count); });
}

KRYNT_API int32_t KRYNT_SetMaxCacheFileSize(uint32_t bytes) {
  // No handle is involved: the limit belongs to the process, not to one cache. The value is passed
  // on unchecked and the call reports 0 for any number.
  krynt::store::SetMaxFileSize(bytes);
  return 0;
}

KRYNT_API uint32_t KRYNT_MaxCacheFileSize(void) { return krynt::store::MaxFileSize(); }

}  // extern "C"
