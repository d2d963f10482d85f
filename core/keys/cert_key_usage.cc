// KeyUsage (2.5.29.15): `keyUsage` carries the first octet of the BIT STRING
// in its high byte (0x80 digitalSignature down to 0x01 encipherOnly) and
// decipherOnly as bit 0x80 of its low byte.
#include <bit>

#include "core/keys/certificate.h"
#include "core/keys/extension_result.h"
#include "krynt_errors.h"

namespace {

constexpr unsigned char kKeyUsageOid[] = {0x06, 0x03, 0x55, 0x1D, 0x0F};
constexpr uint16_t kDecipherOnly = 0x0080;

}  // namespace

int32_t CERTIFICATE::EncodeKeyUsage(uint16_t keyUsage, uint32_t flags) {
  FreeEncodedKUExtension();
  const unsigned char first = static_cast<unsigned char>(keyUsage >> 8);
  unsigned char bits[5];
  std::size_t len = 0;
  if ((keyUsage & kDecipherOnly) != 0) {
    // The ninth bit is the last one set: seven unused bits in a second octet.
    bits[0] = 0x03;
    bits[1] = 0x03;
    bits[2] = 0x07;
    bits[3] = first;
    bits[4] = 0x80;
    len = 5;
  } else if (first != 0) {
    bits[0] = 0x03;
    bits[1] = 0x02;
    bits[2] = static_cast<unsigned char>(std::countr_zero(first));
    bits[3] = first;
    len = 4;
  } else {
    // No usage asserted: a KeyUsage must carry at least one bit.
    return KRYN_E_NOT_SUPPORTED;
  }
  const int32_t rc = krynt::keys::StoreExtension(kKeyUsageOid, flags, {bits, len}, &mKeyUsage);
  if (rc != 0) FreeEncodedKUExtension();
  return rc;
}
