/*
 * Encodes one certificate extension and moves its buffer into a result, which is written only once
 * nothing can fail any more.
 */
#include "core/keys/extension_result.h"

#include "krynt_certificate.h"
#include "krynt_errors.h"

namespace krynt::keys {

int32_t StoreExtension(std::span<const unsigned char> oid_element, uint32_t flags,
                       std::span<const unsigned char> value, CERTIFICATE::Result *out) {
  krynt::encode::Encoded encoded;
  const bool critical = (flags & KRYN_EXT_FLAG_CRITICAL) != 0;
  if (const int32_t rc = krynt::encode::EncodeExtension(oid_element, critical, value, &encoded); rc != 0) return rc;
  // The result holds a 32-bit length. A longer encoding is refused while `encoded` still owns the
  // buffer.
  if (encoded.length > UINT32_MAX) return KRYN_E_ENCODE;
  out->length = static_cast<uint32_t>(encoded.length);
  out->data = encoded.data.release();
  return 0;
}

}  // namespace krynt::keys
