// The subject public key of a certificate.
//
//   SubjectPublicKeyInfo ::= SEQUENCE { algorithm AlgorithmIdentifier, subjectPublicKey BIT STRING }
//   RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
#pragma once

#include <cstddef>
#include <cstdint>

#include "asn1/dasn1.h"
#include "krynt_base.h"

namespace krynt::decode {

struct PublicKey {
  DASN1_entryBlock algorithm;  // whole AlgorithmIdentifier
  DASN1_entryBlock key;        // subjectPublicKey value (after the unused-bits octet)
  DASN1_entryBlock oid;        // algorithm OID element
  bool is_rsa;
  DASN1_entryBlock modulus;    // RSA only: INTEGER contents, leading zero octets kept
  DASN1_entryBlock exponent;
  uint32_t key_size;           // RSA modulus size (the only size CX509 reports as key size); EC field size; Ed25519 256, Ed448 456; DSA size of p; else 0
  uint32_t kind;               // KRYN_KEY_ALG_...
  uint32_t curve;              // EC: KRYN_CURVE_...; else KRYN_CURVE_NONE
  DASN1_entryBlock point;      // EC: the point octets (04 X Y, or 02/03 X); EdDSA: the key octets
  DASN1_entryBlock parameters; // the AlgorithmIdentifier's parameters element (DSA: Dss-Parms), if any
};

// Splits `spki` (`len` bytes) and, for an rsaEncryption key, reads the
// modulus and exponent. The other kinds never fail the decode: for an EC
// key its curve and size, and its point when its length is that of the
// curve; for Ed25519 and Ed448 their size, and their key when it is 32 or
// 57 octets without parameters; for DSA the size of its p when the key
// carries its parameters (0 when it inherits them). `point` stays empty
// for a key that is not well formed. The algorithm OID is printed into `oid_text`
// (`oid_units` units). KRYN_E_DECODE for a malformed structure; the OID
// printer's error when the identifier cannot be printed.
int32_t ReadPublicKey(const unsigned char *spki, std::size_t len, PublicKey *out, unicode *oid_text,
                      std::size_t oid_units);

// Size in bits of an unsigned big-endian modulus: leading zero octets
// skipped, then the highest set bit of the first octet. 0 when no bit is set.
uint32_t ModulusBits(const unsigned char *modulus, std::size_t len);

}  // namespace krynt::decode
