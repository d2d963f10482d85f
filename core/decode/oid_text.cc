#include "core/decode/oid_text.h"

#include "asn1/dasn1.h"
#include "krynt_errors.h"

namespace krynt::decode {

int32_t ReadOIDText(const unsigned char *element, std::size_t len, unicode *out, std::size_t capacity_units) {
  if (out == nullptr || capacity_units * sizeof(unicode) < 256) return KRYN_E_BUFFER_TOO_SMALL;
  out[0] = 0;
  // The printer reads the identifier, the length octet and as many contents
  // octets as that octet says: all of them must be inside the element.
  if (element == nullptr || len < 2) return KRYN_E_DECODE;
  if (element[1] < 0x80 && 2u + element[1] > len) return KRYN_E_DECODE;
  return DASN1_decode_OID_Unicode(element, out, capacity_units * sizeof(unicode));
}

}  // namespace krynt::decode
