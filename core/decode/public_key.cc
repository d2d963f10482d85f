#include "core/decode/public_key.h"

#include <cstring>

#include "core/decode/der.h"
#include "core/decode/oid_text.h"
#include "core/decode/sig_alg.h"
#include "krynt_errors.h"
#include "krynt_x509.h"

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

namespace {

struct Curve {
  unsigned char der[10];
  std::size_t len;
  uint32_t curve;
  uint32_t bits;
};
constexpr Curve kCurves[] = {
    {{0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}, 10, KRYN_CURVE_P256, 256},  // prime256v1
    {{0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x22}, 7, KRYN_CURVE_P384, 384},                     // secp384r1
    {{0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x23}, 7, KRYN_CURVE_P521, 521},                     // secp521r1
};
constexpr unsigned char kEcPublicKey[] = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
constexpr unsigned char kEd25519[] = {0x06, 0x03, 0x2B, 0x65, 0x70};
constexpr unsigned char kEd448[] = {0x06, 0x03, 0x2B, 0x65, 0x71};
constexpr unsigned char kDsa[] = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01};

// The key octets of the BIT STRING: whole octets only.
bool WholeOctets(const DASN1_entryBlock &key) { return key.length != 0 && key.data[-1] == 0; }

// The readers of the other kinds fill in what is well formed and leave the
// rest empty: a key the library cannot use still decodes, as it always did,
// and fails where it would be used.
void ReadEcKey(PublicKey *out) {
  out->kind = KRYN_KEY_ALG_EC;
  Element params;
  if (out->parameters.length == 0 || !ReadSlot(out->parameters, &params)) return;
  if (params.tag == 0x30) {
    out->curve = KRYN_CURVE_EXPLICIT;
  } else if (params.tag == 0x06) {
    out->curve = KRYN_CURVE_OTHER;
    for (const Curve &c : kCurves) {
      if (SameElement(out->parameters.data, out->parameters.length, c.der, c.len)) {
        out->curve = c.curve;
        out->key_size = c.bits;
      }
    }
  } else {
    return;
  }
  if (!WholeOctets(out->key)) return;
  if (out->key_size == 0) {
    // A curve of unknown size: the point's form alone.
    const unsigned char form = out->key.data[0];
    if (form == 0x02 || form == 0x03 || form == 0x04) out->point = out->key;
    return;
  }
  // A point of a known curve has the curve's length: uncompressed or compressed.
  const std::size_t field = (out->key_size + 7) / 8;
  const unsigned char form = out->key.data[0];
  if ((form == 0x04 && out->key.length == 1 + 2 * field) ||
      ((form == 0x02 || form == 0x03) && out->key.length == 1 + field))
    out->point = out->key;
}

void ReadEdKey(PublicKey *out, uint32_t kind, std::size_t octets, uint32_t bits) {
  out->kind = kind;
  out->key_size = bits;
  if (out->parameters.length == 0 && WholeOctets(out->key) && out->key.length == octets) out->point = out->key;
}

void ReadDsaKey(PublicKey *out) {
  out->kind = KRYN_KEY_ALG_DSA;
  if (out->parameters.length == 0) return;  // inherited from the issuer
  // Dss-Parms ::= SEQUENCE { p INTEGER, q INTEGER, g INTEGER }
  Element seq, p;
  if (ReadSlot(out->parameters, &seq) && seq.tag == 0x30 && ReadElement(seq.contents, seq.length, &p) &&
      p.tag == 0x02)
    out->key_size = ModulusBits(p.contents, p.length);
}

}  // namespace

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
  if (ReadAlgorithmParameters(parts[0].data, parts[0].length, &out->parameters) != 0) return KRYN_E_DECODE;
  const auto is = [&](const unsigned char *der, std::size_t n) {
    return SameElement(out->oid.data, out->oid.length, der, n);
  };
  if (is(kEcPublicKey, sizeof kEcPublicKey)) {
    ReadEcKey(out);
    return 0;
  }
  if (is(kEd25519, sizeof kEd25519)) {
    ReadEdKey(out, KRYN_KEY_ALG_ED25519, 32, 256);
    return 0;
  }
  if (is(kEd448, sizeof kEd448)) {
    ReadEdKey(out, KRYN_KEY_ALG_ED448, 57, 456);
    return 0;
  }
  if (is(kDsa, sizeof kDsa)) {
    ReadDsaKey(out);
    return 0;
  }
  if (!IsRsaEncryption(out->oid.data, out->oid.length)) return 0;

  out->is_rsa = true;
  out->kind = KRYN_KEY_ALG_RSA;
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
