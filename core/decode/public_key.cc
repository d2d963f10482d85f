#include "core/decode/public_key.h"

#include <cstring>

#include "core/decode/der.h"
#include "core/decode/oid_text.h"
#include "core/decode/sig_alg.h"
#include "krynt_errors.h"

namespace krynt::decode {

uint32_t ModulusBits(const unsigned char *modulus, std::size_t len) {
  std::size_t i = 0;
  while (i < len && modulus[i] == 0) ++i;
  if (i == len) return 0;
  uint32_t bit = 8;
  for (unsigned mask = 0x80; (modulus[i] & mask) == 0; mask >>= 1) --bit;
  const std::size_t after = len - i - 1;
  // A modulus of more than half a gigabyte cannot come from a certificate
  // this library accepts; the count saturates rather than wraps.
  if (after > (UINT32_MAX - 8) / 8) return UINT32_MAX;
  return static_cast<uint32_t>(8 * after) + bit;
}

int32_t ReadPublicKey(const unsigned char *spki, std::size_t len, PublicKey *out, unicode *oid_text,
                      std::size_t oid_units) {
  std::memset(out, 0, sizeof(*out));
  DASN1_entryBlock parts[2] = {};
  if (spki == nullptr || DASN1_decodePtrLen(spki, len, parts, DASN1_SubjectPublicKeyInfoField) != 0)
    return KRYN_E_DECODE;
  out->algorithm = parts[0];
  out->key = parts[1];
  if (ReadAlgorithmOID(parts[0].data, parts[0].length, &out->oid) != 0) return KRYN_E_DECODE;
  const int32_t rc = ReadOIDText(out->oid.data, out->oid.length, oid_text, oid_units);
  if (rc != 0) return rc;
  if (!IsRsaEncryption(out->oid.data, out->oid.length)) return 0;

  out->is_rsa = true;
  // The BIT STRING holds the RSAPublicKey and nothing else, in whole octets
  // (the codec has moved its unused-bits octet just before the contents).
  if (out->key.length == 0 || out->key.data[-1] != 0 || !IsOneElement(out->key.data, out->key.length))
    return KRYN_E_DECODE;
  DASN1_entryBlock rsa[2] = {};
  if (DASN1_decodePtrLen(out->key.data, out->key.length, rsa, DASN1_RSAPublicKeyField) != 0) return KRYN_E_DECODE;
  out->modulus = rsa[0];
  out->exponent = rsa[1];
  out->key_size = ModulusBits(rsa[0].data, rsa[0].length);
  return 0;
}

}  // namespace krynt::decode
