// Reading and writing the two clear private-key forms:
//   PrivateKeyInfo ::= SEQUENCE { version INTEGER 0,
//     privateKeyAlgorithm AlgorithmIdentifier (rsaEncryption),
//     privateKey OCTET STRING (an RSAPrivateKey), attributes [0] OPTIONAL }
//   RSAPrivateKey ::= SEQUENCE { version INTEGER 0, modulus, publicExponent,
//     privateExponent, prime1, prime2, exponent1, exponent2, coefficient }
// Readers take exactly one element: bytes after it are an error.
#pragma once

#include <cstdint>
#include <span>

#include "core/keys/secret.h"

namespace krynt::keys {

// The privateKey contents of a PrivateKeyInfo, inside `der`.
// KRYN_E_DECODE for a malformed structure or a version other than 0,
// KRYN_E_UNSUPPORTED_ALGORITHM for a key other than rsaEncryption.
int32_t ReadPrivateKeyInfo(std::span<const unsigned char> der, std::span<const unsigned char> *out_private_key);

// Checks a two-prime RSAPrivateKey and gives its modulus size in bits: the
// modulus contents without leading zero octets, 8 bits per octet but the
// first, which counts up to its highest set bit. KRYN_E_DECODE for a
// malformed key, a version other than 0 or a zero modulus.
int32_t ReadRSAPrivateKey(std::span<const unsigned char> der, uint32_t *out_modulus_bits);

// The PrivateKeyInfo around an RSAPrivateKey, with the rsaEncryption
// AlgorithmIdentifier (NULL parameters) and no attributes, in a wiping
// buffer. KRYN_E_ENCODE, KRYN_E_NO_MEMORY.
int32_t BuildPrivateKeyInfo(std::span<const unsigned char> rsa_private_key, SecretBuffer *out);

}  // namespace krynt::keys
