// KeyUsage (2.5.29.15): `keyUsage` carries the first octet of the BIT STRING
// in its high byte (0x80 digitalSignature down to 0x01 encipherOnly) and
// decipherOnly as bit 0x80 of its low byte.
#include "core/encode/extension.h"
#include "core/keys/certificate.h"
#include "core/keys/extension_result.h"
#include "krynt_errors.h"

int32_t CERTIFICATE::EncodeKeyUsage(uint16_t keyUsage, uint32_t flags) {
  FreeEncodedKUExtension();
  unsigned char bits[5];
  const std::size_t len = krynt::encode::KeyUsageBitString(keyUsage, bits);
  // No usage asserted: a KeyUsage must carry at least one bit.
  if (len == 0) return KRYN_E_NOT_SUPPORTED;
  const int32_t rc = krynt::keys::StoreExtension(krynt::encode::kKeyUsageOid, flags, {bits, len}, &mKeyUsage);
  if (rc != 0) FreeEncodedKUExtension();
  return rc;
}
