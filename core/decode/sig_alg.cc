/*
 * Takes the OID element out of an AlgorithmIdentifier and identifies it by comparison with
 * constant encodings. A caller runs ReadAlgorithmOID first, then passes the block it yields to
 * SignatureAlgorithmType or IsRsaEncryption. The block points into the caller's buffer, which must
 * outlive it. The tables are constant, so calls share no changing state.
 */
#include "core/decode/sig_alg.h"

#include "core/decode/der.h"
#include "krynt_errors.h"
#include "krynt_x509.h"

namespace krynt::decode {
namespace {

struct SignatureAlgorithm {
  // Sized for the longest row, 2 header octets plus 11 of contents; an 11-octet row is padded with
  // zeros, so `len` says where the element ends.
  unsigned char der[13];
  std::size_t len;
  uint32_t type;
};

// Complete OID elements, compared whole.
constexpr SignatureAlgorithm kSignatureAlgorithms[] = {
    // 1.2.840.113549.1.1.2 md2WithRSAEncryption
    {{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x02}, 11, KRYN_SIG_ALG_MD2_RSA},
    // 1.2.840.113549.1.1.4 md5WithRSAEncryption
    {{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04}, 11, KRYN_SIG_ALG_MD5_RSA},
    // 1.2.840.113549.1.1.5 sha1WithRSAEncryption
    {{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05}, 11, KRYN_SIG_ALG_SHA1_RSA},
    // 2.16.840.1.246813.1.2.8.101 / .102 / .103: SHA-256, SHA-384, SHA-512 with RSA, private arc
    {{0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F, 0x88, 0x1D, 0x01, 0x02, 0x08, 0x65}, 13, KRYN_SIG_ALG_SHA256_RSA},
    {{0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F, 0x88, 0x1D, 0x01, 0x02, 0x08, 0x66}, 13, KRYN_SIG_ALG_SHA384_RSA},
    {{0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F, 0x88, 0x1D, 0x01, 0x02, 0x08, 0x67}, 13, KRYN_SIG_ALG_SHA512_RSA},
    // 1.2.840.113549.1.1.11 / .12 / .13: the same three under their PKCS#1
    // identifiers, which every SHA-2 certificate in use carries.
    {{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B}, 11, KRYN_SIG_ALG_SHA256_RSA},
    {{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0C}, 11, KRYN_SIG_ALG_SHA384_RSA},
    {{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0D}, 11, KRYN_SIG_ALG_SHA512_RSA},
};

constexpr unsigned char kRsaEncryption[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};

}  // namespace

int32_t ReadAlgorithmOID(const unsigned char *alg_id, std::size_t len, DASN1_entryBlock *out_oid) {
  DASN1_entryBlock slots[2] = {};
  if (alg_id == nullptr || DASN1_decodePtrLen(alg_id, len, slots, DASN1_AlgorithmIdentifierField) != 0)
    return KRYN_E_DECODE;
  Element oid;
  // A first component that is an element of another type, such as an INTEGER (0x02), is refused
  // here. `*out_oid` is written only after this check, so a failure leaves it untouched.
  if (!ReadSlot(slots[0], &oid) || oid.tag != 0x06) return KRYN_E_DECODE;
  *out_oid = slots[0];
  return 0;
}

// Scans the rows in order. Two rows may share a type, so the type doesn't tell which identifier
// was present. PKCS10CSR::DecodeCSR refuses the request on KRYN_SIG_ALG_UNKNOWN.
uint32_t SignatureAlgorithmType(const unsigned char *oid_element, std::size_t len) {
  for (const SignatureAlgorithm &a : kSignatureAlgorithms)
    if (SameElement(oid_element, len, a.der, a.len)) return a.type;
  return KRYN_SIG_ALG_UNKNOWN;
}

// ReadPublicKey parses a modulus and exponent only when this holds.
bool IsRsaEncryption(const unsigned char *oid_element, std::size_t len) {
  return SameElement(oid_element, len, kRsaEncryption, sizeof kRsaEncryption);
}

}  // namespace krynt::decode
