// Exported typed-name encoder and decoder.
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "asn1/dasn1.h"
#include "core/names/names.h"
#include "core/names/cencode_dn.h"
#include "krynt_encode.h"
#include "krynt_errors.h"

extern "C" {

KRYNT_API int32_t KRYNT_EncodeDN(const unicode *name, unsigned char *out, int32_t capacity, int32_t *out_len) {
  if (name == nullptr || capacity < 0 || (out == nullptr && capacity != 0)) return KRYN_E_BAD_PARAMETER;
  try {
    CEncodeDN encoder;
    std::size_t len = 0;
    const int32_t rc = encoder.EncodeDN(name, out, static_cast<std::size_t>(capacity), &len);
    // The length never exceeds the capacity, itself a 32-bit value.
    if (rc == 0 && out_len != nullptr) *out_len = static_cast<int32_t>(len);
    return rc;
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  } catch (...) {
    return KRYN_E_ENCODE;
  }
}

KRYNT_API int32_t KRYNT_DecodeDN(const unsigned char *der, uint32_t length, unicode *out, uint32_t capacity,
                                 uint32_t *out_units) {
  if (der == nullptr || out_units == nullptr || (out == nullptr && capacity != 0)) return KRYN_E_BAD_PARAMETER;
  if (DASN1_lengthBER(der, length) != length) return KRYN_E_DECODE;
  try {
    // No octet of a name gives more than four units of text: a value written
    // in hexadecimal takes two per octet, an unknown attribute type at most
    // four ("127 ") per octet of its identifier.
    std::vector<unicode> text(4 * static_cast<std::size_t>(length) + 256, 0);
    const int32_t rc = PKI_DecodeCertNames(der, length, text.data(), text.size(), nullptr);
    // A too-small result here would be this bound's fault, never the
    // caller's buffer: it is not reported as one.
    if (rc == KRYN_E_BUFFER_TOO_SMALL) return KRYN_E_DECODE;
    if (rc != 0) return rc;
    std::size_t units = 0;
    while (units < text.size() && text[units] != 0) ++units;
    if (units == text.size()) return KRYN_E_DECODE;
    *out_units = static_cast<uint32_t>(units);
    if (units + 1 > capacity) return KRYN_E_BUFFER_TOO_SMALL;
    std::memcpy(out, text.data(), (units + 1) * sizeof(unicode));
    return 0;
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  } catch (...) {
    return KRYN_E_DECODE;
  }
}

}  // extern "C"
