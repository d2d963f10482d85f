// The signature schemes beside RSA PKCS#1 v1.5: ECDSA, RSASSA-PSS, Ed25519,
// Ed448 and DSA (verification only). One setup read from a descriptor
// drives the key check, signing and verification; the PKCS#1 v1.5 scheme
// goes on through vexa/rsa.h unchanged.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <span>

#include "vexa/state.h"

namespace vexa {

// The setup of a descriptor. PKCS#1 v1.5 identifiers (and a null
// descriptor or identifier) are read as SignatureDigest reads them; PSS
// needs its VEXA_PARAM_PSS_PARAMETERS; the others take no parameters.
int32_t ReadSignatureSetup(const State &state, const VEXA_ALGORITHM *algorithm, SignatureSetup *out);

// The key of an operation: its kind must be the scheme's (VXSX_E_WRONG_KEY
// otherwise); a private key to sign, a public or private key to verify. DSA
// keys and PSS parameters other than the hash's own MGF1 and salt length
// never sign.
int32_t CheckSchemeKey(const Object *key, const SignatureSetup &setup, bool for_signing);

// Sized: a null `out` asks for the longest signature. The signature is
// checked with the key's public half before it is returned.
int32_t SchemeSign(const State &state, const SignatureSetup &setup, EVP_PKEY *key,
                   std::span<const unsigned char> data, unsigned char *out, uint32_t *inout_len);
// 0 when valid, VXSX_E_SIGNATURE_INVALID when not.
int32_t SchemeVerify(const State &state, const SignatureSetup &setup, EVP_PKEY *key,
                     std::span<const unsigned char> data, std::span<const unsigned char> signature);

// The scheme a key signs with when the caller names none: PKCS#1 v1.5 with
// SHA-256 for RSA (as always), ECDSA with SHA-256, SHA-384 or SHA-512 for
// P-256, P-384 and P-521, and EdDSA for Ed25519 and Ed448.
SignatureSetup DefaultSetupFor(const Object &key);

// Signs the certificate `x` with `key` under `setup` (libcrypto writes the
// signature algorithm, PSS parameters included). False when it fails.
bool SignCertificate(const State &state, const SignatureSetup &setup, EVP_PKEY *key, X509 *x);
// As SignCertificate for a certification request.
bool SignRequest(const State &state, const SignatureSetup &setup, EVP_PKEY *key, X509_REQ *req);

// The DER RSASSA-PSS-params the provider writes for a digest: the same
// digest for MGF1, a salt as long as the digest, trailer 1.
std::span<const unsigned char> StandardPssParameters(Digest digest);

// Whether `signature` is a DER ECDSA-Sig-Value (or Dss-Sig-Value) in its
// one minimal form, with 0 < r, s < `order` (big-endian, no leading zero).
bool StrictDsaSignature(std::span<const unsigned char> signature, std::span<const unsigned char> order);

}  // namespace vexa
