/*
 * Encodes a validity period on the stack, then gives the caller a malloc'd copy of exactly the
 * encoded length, to be released with free.
 */
#include <cstdlib>
#include <cstring>

#include "core/encode/extension.h"
#include "core/keys/certificate.h"
#include "krynt_errors.h"

int32_t PKI_EncodeValidityUTC(int64_t notBefore, int64_t notAfter, unsigned char **buffer, uint32_t *length) {
  if (buffer == nullptr || length == nullptr) return KRYN_E_BAD_ARGUMENT;
  *buffer = nullptr;
  *length = 0;
  // Two 15-byte UTCTimes in a SEQUENCE: 32 bytes.
  unsigned char der[64];
  std::size_t len = sizeof der;
  // Failures from here on leave the caller with the null and zero set above.
  if (const int32_t rc = krynt::encode::EncodeValidityUTC(notBefore, notAfter, der, &len); rc != 0) return rc;
  // Keeps the copy below from reading past der.
  if (len > sizeof der) return KRYN_E_ENCODE;
  unsigned char *out = static_cast<unsigned char *>(std::malloc(len));
  if (out == nullptr) return KRYN_E_NO_MEMORY;
  std::memcpy(out, der, len);
  *buffer = out;
  *length = static_cast<uint32_t>(len);
  return 0;
}
