// RSA PKCS#1 v1.5 signing and verification, shared by the signature
// operations and certificate generation.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <span>

#include "vexa/state.h"

namespace vexa {

// The digest of an RSA signature descriptor: a PKCS#1 or provider
// identifier, or none for the default (SHA-256). Parameters are refused.
int32_t SignatureDigest(const State &state, const VEXA_ALGORITHM *algorithm, Digest *out);

// The key of an RSA operation: a private key to sign, a public or private key
// to verify.
int32_t CheckRsaKey(const Object *key, bool for_signing);

// Signs into `out` (capacity `*inout_len`); sized. The signature is checked
// with the key's public half before it is returned; a failed check leaves
// nothing in `out` and gives VXSX_E_SELF_CHECK.
int32_t RsaSign(const State &state, Digest digest, EVP_PKEY *key, std::span<const unsigned char> data,
                unsigned char *out, uint32_t *inout_len);
// 0 when valid, VXSX_E_SIGNATURE_INVALID when not.
int32_t RsaVerify(const State &state, Digest digest, EVP_PKEY *key, std::span<const unsigned char> data,
                  std::span<const unsigned char> signature);

}  // namespace vexa
