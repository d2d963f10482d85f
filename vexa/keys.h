// Building key objects around libcrypto keys.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <span>

#include "vexa/object.h"

namespace vexa {

inline constexpr int kMinRsaBits = 1024;
inline constexpr int kMaxRsaBits = 16384;

// An RSA key object of the given class (public or private) that shares
// `key`; null when the key is not RSA or cannot be encoded. A public key's
// SubjectPublicKeyInfo is `spki` when given, else encoded from the key.
std::unique_ptr<Object> MakeRsaKeyObject(EVP_PKEY *key, uint32_t klass, VEXA_HANDLE owner,
                                         const Bytes *spki = nullptr);

// The VEXA_KEY_TYPE_... and size in bits of a key the provider takes: RSA,
// EC on P-256, P-384 or P-521 given by name (field size), Ed25519 (256),
// Ed448 (456), DSA (the size of p). VXSX_E_EXPLICIT_CURVE,
// VXSX_E_UNSUPPORTED_CURVE or VXSX_E_UNSUPPORTED_KEY otherwise.
int32_t KeyKind(EVP_PKEY *key, uint32_t *out_type, uint32_t *out_bits);

// A key object of any kind KeyKind takes, sharing `key`, as
// MakeRsaKeyObject makes RSA ones; `*out_rc` tells why when null.
std::unique_ptr<Object> MakeKeyObject(EVP_PKEY *key, uint32_t klass, VEXA_HANDLE owner, const Bytes *spki,
                                      int32_t *out_rc);

// `spki` (a DSA SubjectPublicKeyInfo without domain parameters) written
// again with the DER Dss-Parms `parameters` in its AlgorithmIdentifier.
bool WithDsaParameters(std::span<const unsigned char> spki, std::span<const unsigned char> parameters, Bytes *out);

// The public half of an EC or EdDSA key (`key_type`) for a public key
// object: its DER SubjectPublicKeyInfo, and the point (and curve) from which
// EnsureKey builds the libcrypto key on the object's first use. Both are
// made from the key's parameters rather than through libcrypto's encoders
// and decoders, and the libcrypto key is left for later: building it
// rebuilds the curve, which costs as much as generating the pair, and many
// public objects of new pairs are only ever read for their encoding.
bool PublicHalfLater(EVP_PKEY *key, uint32_t key_type, Object *out);

// Makes sure a key object has its libcrypto key, building the public half
// left for later; false when it has none and cannot get one. Called under
// the object's context's mutex, before the key is used.
bool EnsureKey(Object *o);

// The DER SubjectPublicKeyInfo of a key.
bool EncodePublicKey(EVP_PKEY *key, Bytes *out);

// A private key from a DER PrivateKeyInfo that must fill `der` exactly; null
// when malformed or not RSA.
PkeyPtr DecodeRsaPrivateKeyInfo(const unsigned char *der, std::size_t len);
// As DecodeRsaPrivateKeyInfo for every kind KeyKind takes except DSA.
PkeyPtr DecodePrivateKeyInfo(const unsigned char *der, std::size_t len);
// The DER PrivateKeyInfo of a private key.
bool EncodePrivateKeyInfo(EVP_PKEY *key, SecretBytes *out);

}  // namespace vexa
