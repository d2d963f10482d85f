// Building key objects around libcrypto keys.
#pragma once

#include <openssl/evp.h>

#include <memory>

#include "vexa/object.h"

namespace vexa {

inline constexpr int kMinRsaBits = 1024;
inline constexpr int kMaxRsaBits = 16384;

// An RSA key object of the given class (public or private) that shares
// `key`; null when the key is not RSA or cannot be encoded. A public key's
// SubjectPublicKeyInfo is `spki` when given, else encoded from the key.
std::unique_ptr<Object> MakeRsaKeyObject(EVP_PKEY *key, uint32_t klass, VEXA_HANDLE owner,
                                         const Bytes *spki = nullptr);

// The DER SubjectPublicKeyInfo of a key.
bool EncodePublicKey(EVP_PKEY *key, Bytes *out);

// A private key from a DER PrivateKeyInfo that must fill `der` exactly; null
// when malformed or not RSA.
PkeyPtr DecodeRsaPrivateKeyInfo(const unsigned char *der, std::size_t len);
// The DER PrivateKeyInfo of a private key.
bool EncodePrivateKeyInfo(EVP_PKEY *key, SecretBytes *out);

}  // namespace vexa
