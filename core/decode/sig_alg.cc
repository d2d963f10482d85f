/*
 * Splits an AlgorithmIdentifier into its identifier and parameters and turns it into a
 * KRYN_SIG_ALG_ type by comparing encoded bytes with constant tables. SignatureAlgorithmType looks
 * at the identifier alone; SignatureAlgorithmTypeOf starts from that answer and lets the
 * parameters narrow or reject it. The two Read functions make the same split for callers that want
 * the pieces themselves. Nothing is kept between calls, so they can be made in any order.
 */
#include "core/decode/sig_alg.h"

#include "core/decode/der.h"
#include "krynt_errors.h"
#include "krynt_x509.h"

namespace krynt::decode {
namespace {

struct SignatureAlgorithm {
  // Sized for the longest entry. Shorter ones are zero-filled, so `len` must give the real element
  // size: the Ed25519 entry uses 5 of the 13 octets.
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
    // 1.2.840.10045.4.3.2 / .3 / .4 ecdsa-with-SHA256 / 384 / 512
    {{0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02}, 10, KRYN_SIG_ALG_ECDSA_SHA256},
    {{0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x03}, 10, KRYN_SIG_ALG_ECDSA_SHA384},
    {{0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x04}, 10, KRYN_SIG_ALG_ECDSA_SHA512},
    // 1.2.840.113549.1.1.10 RSASSA-PSS: which set of parameters is read apart
    {{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0A}, 11, KRYN_SIG_ALG_RSA_PSS},
    // 1.3.101.112 Ed25519, 1.3.101.113 Ed448
    {{0x06, 0x03, 0x2B, 0x65, 0x70}, 5, KRYN_SIG_ALG_ED25519},
    {{0x06, 0x03, 0x2B, 0x65, 0x71}, 5, KRYN_SIG_ALG_ED448},
    // 1.2.840.10040.4.3 dsa-with-sha1, 2.16.840.1.101.3.4.3.2 dsa-with-sha256
    {{0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x03}, 9, KRYN_SIG_ALG_DSA_SHA1},
    {{0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x02}, 11, KRYN_SIG_ALG_DSA_SHA256},
};

// RSASSA-PSS-params of the three standard sets: SHA-2 hash, MGF1 over the
// same hash, salt of the hash's length, trailer 1 (absent). `h` is the last
// octet of the hash's identifier, `salt` the salt length. Written with the
// hash identifiers' NULL parameters, as libcrypto writes them, or without.
#define PSS_WITH_NULL(h, salt)                                                                                  \
  {0x30, 0x34, 0xA0, 0x0F, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, h,   0x05, \
   0x00, 0xA1, 0x1C, 0x30, 0x1A, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x08, 0x30, 0x0D, \
   0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, h,    0x05, 0x00, 0xA2, 0x03, 0x02, 0x01, salt}
// Leaving out the two NULLs (05 00 each) removes 4 octets, so each enclosing length shrinks too:
// the outer one goes from 0x34 to 0x30, and the whole element from 54 octets to 50.
#define PSS_NO_NULL(h, salt)                                                                                    \
  {0x30, 0x30, 0xA0, 0x0D, 0x30, 0x0B, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, h,   0xA1, \
   0x1A, 0x30, 0x18, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x08, 0x30, 0x0B, 0x06, 0x09, \
   0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, h,    0xA2, 0x03, 0x02, 0x01, salt}
struct PssSet {
  unsigned char der[54];
  // Keeps the four filler zeros of a 50-octet form out of the comparison.
  std::size_t len;
  uint32_t type;
};
// Each set appears in both spellings with the same type. Hash and salt must match together:
// SHA-256 with a salt of 20 instead of 32 equals no entry and is reported as plain
// KRYN_SIG_ALG_RSA_PSS.
constexpr PssSet kPssSets[] = {
    {PSS_WITH_NULL(0x01, 0x20), 54, KRYN_SIG_ALG_PSS_SHA256}, {PSS_WITH_NULL(0x02, 0x30), 54, KRYN_SIG_ALG_PSS_SHA384},
    {PSS_WITH_NULL(0x03, 0x40), 54, KRYN_SIG_ALG_PSS_SHA512}, {PSS_NO_NULL(0x01, 0x20), 50, KRYN_SIG_ALG_PSS_SHA256},
    {PSS_NO_NULL(0x02, 0x30), 50, KRYN_SIG_ALG_PSS_SHA384},   {PSS_NO_NULL(0x03, 0x40), 50, KRYN_SIG_ALG_PSS_SHA512},
};
#undef PSS_WITH_NULL
#undef PSS_NO_NULL

// This identifies a key, not a signature, so it stays out of kSignatureAlgorithms and
// SignatureAlgorithmType answers KRYN_SIG_ALG_UNKNOWN for it.
constexpr unsigned char kRsaEncryption[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};

}  // namespace

// On success `out_oid` covers the whole element, tag and length included, which is the form that
// ReadOIDText and the tables here expect. On failure it is not written.
int32_t ReadAlgorithmOID(const unsigned char *alg_id, std::size_t len, DASN1_entryBlock *out_oid) {
  DASN1_entryBlock slots[2] = {};
  if (alg_id == nullptr || DASN1_decodePtrLen(alg_id, len, slots, DASN1_AlgorithmIdentifierField) != 0)
    return KRYN_E_DECODE;
  Element oid;
  if (!ReadSlot(slots[0], &oid) || oid.tag != 0x06) return KRYN_E_DECODE;
  *out_oid = slots[0];
  return 0;
}

// Absent parameters are not an error: the result is 0 with an empty block, and callers test its
// length. The identifier's tag is not checked here; ReadPublicKey calls ReadAlgorithmOID first for
// that.
int32_t ReadAlgorithmParameters(const unsigned char *alg_id, std::size_t len, DASN1_entryBlock *out_parameters) {
  DASN1_entryBlock slots[2] = {};
  if (alg_id == nullptr || DASN1_decodePtrLen(alg_id, len, slots, DASN1_AlgorithmIdentifierField) != 0)
    return KRYN_E_DECODE;
  *out_parameters = slots[1];
  return 0;
}

uint32_t SignatureAlgorithmType(const unsigned char *oid_element, std::size_t len) {
  // Two identifiers can share one type: the private-arc entry ending in 0x65 and the PKCS#1 entry
  // ending in 0x0B both give KRYN_SIG_ALG_SHA256_RSA. A caller that needs to tell them apart must
  // look at the identifier itself.
  for (const SignatureAlgorithm &a : kSignatureAlgorithms)
    if (SameElement(oid_element, len, a.der, a.len)) return a.type;
  return KRYN_SIG_ALG_UNKNOWN;
}

// A malformed element gives KRYN_SIG_ALG_UNKNOWN, the same answer as an unlisted algorithm.
// DecodeCSR therefore runs ReadAlgorithmOID beforehand, so that a broken structure is reported as
// KRYN_E_DECODE and not as unsupported.
uint32_t SignatureAlgorithmTypeOf(const unsigned char *alg_id, std::size_t len) {
  DASN1_entryBlock slots[2] = {};
  if (alg_id == nullptr || DASN1_decodePtrLen(alg_id, len, slots, DASN1_AlgorithmIdentifierField) != 0)
    return KRYN_SIG_ALG_UNKNOWN;
  Element oid;
  if (!ReadSlot(slots[0], &oid) || oid.tag != 0x06) return KRYN_SIG_ALG_UNKNOWN;
  const uint32_t type = SignatureAlgorithmType(slots[0].data, slots[0].length);
  // Tells whether a parameters element is present at all; an encoded NULL (05 00) has length 2 and
  // counts. The PSS case also relies on it before reading the first octet.
  const bool has_parameters = slots[1].length != 0;
  switch (type) {
    case KRYN_SIG_ALG_RSA_PSS:
      for (const PssSet &set : kPssSets)
        if (SameElement(slots[1].data, slots[1].length, set.der, set.len)) return set.type;
      // Any other parameter set is still a SEQUENCE; anything else is not PSS.
      return has_parameters && slots[1].data[0] == 0x30 ? KRYN_SIG_ALG_RSA_PSS : KRYN_SIG_ALG_UNKNOWN;
    // An Ed25519 identifier followed by an encoded NULL is thus KRYN_SIG_ALG_UNKNOWN, and the same
    // identifier alone is KRYN_SIG_ALG_ED25519.
    case KRYN_SIG_ALG_ECDSA_SHA256:
    case KRYN_SIG_ALG_ECDSA_SHA384:
    case KRYN_SIG_ALG_ECDSA_SHA512:
    case KRYN_SIG_ALG_ED25519:
    case KRYN_SIG_ALG_ED448:
    case KRYN_SIG_ALG_DSA_SHA1:
    case KRYN_SIG_ALG_DSA_SHA256:
      // These identifiers take no parameters at all.
      return has_parameters ? KRYN_SIG_ALG_UNKNOWN : type;
    // The RSA types other than PSS come through here with their parameters unexamined, so
    // sha1WithRSAEncryption gives the same type with a NULL or with nothing. An unlisted
    // identifier also passes through as KRYN_SIG_ALG_UNKNOWN.
    default: return type;
  }
}

bool IsRsaEncryption(const unsigned char *oid_element, std::size_t len) {
  return SameElement(oid_element, len, kRsaEncryption, sizeof kRsaEncryption);
}

}  // namespace krynt::decode
