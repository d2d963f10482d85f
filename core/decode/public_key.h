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
  uint32_t key_size;           // RSA modulus size in bits, else 0
};

// Splits `spki` (`len` bytes) and, for an rsaEncryption key, reads the
// modulus and exponent. The algorithm OID is printed into `oid_text`
// (`oid_units` units). KRYN_E_DECODE for a malformed structure; the OID
// printer's error when the identifier cannot be printed.
int32_t ReadPublicKey(const unsigned char *spki, std::size_t len, PublicKey *out, unicode *oid_text,
                      std::size_t oid_units);

// Size in bits of an unsigned big-endian modulus: leading zero octets
// skipped, then the highest set bit of the first octet. 0 when no bit is set.
uint32_t ModulusBits(const unsigned char *modulus, std::size_t len);

}  // namespace krynt::decode
