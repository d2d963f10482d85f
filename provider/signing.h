// Digest, signature and verification helpers over the provider. They keep
// no state and trace nothing; their callers trace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexa/vxsx.h"

// Digest of `data` with the provider's digest operation in the caller's
// context. `algorithm` is a DER digest identifier (any digest the provider
// offers); `digestLen` holds the capacity of `digest` on entry and receives
// the digest's length. Returns the provider's code.
int32_t sha1_hash_message(VEXA_HANDLE context, const unsigned char *algorithm, uint32_t dataLen,
                          const unsigned char *data, uint32_t *digestLen, unsigned char *digest);

// Signs `data` with the provider key `key` in the caller's context, under the
// signature algorithm type (KRYN_SIG_ALG_...). `signatureLen` holds the
// capacity on entry and receives the length. KRYN_E_UNSUPPORTED_ALGORITHM
// for a type not in the identifier table (nothing is called then), else the
// provider's code.
int32_t signObject(VEXA_HANDLE context, uint32_t algorithmType, VEXA_HANDLE key, const unsigned char *data,
                   uint32_t dataLen, unsigned char *signature, uint32_t *signatureLen);

// 0 when `signature` is a valid signature of `data` under the public key of
// the DER certificate `cert`. `algorithmIdentifier` is a DER signature
// identifier: one of the table's, or a PKCS#1 SHA-2 one; any other gives
// KRYN_E_UNSUPPORTED_ALGORITHM. Works in a context of its own, which is
// always destroyed with the objects made in it. The first failing step's code
// is the result.
int32_t checkSignatureWithCertificate(const unsigned char *cert, uint32_t certLen,
                                      const unsigned char *algorithmIdentifier, const unsigned char *data,
                                      uint32_t dataLen, const unsigned char *signature, uint32_t signatureLen);

// As checkSignatureWithCertificate for a whole DER AlgorithmIdentifier
// (`algorithmLen` bytes at `algorithm`), so that RSASSA-PSS is checked with
// the parameters it carries. ECDSA, Ed25519, Ed448 and DSA identifiers are
// taken too; a key of another kind than the identifier's scheme is
// VXSX_E_WRONG_KEY.
int32_t checkSignatureWithAlgorithm(const unsigned char *cert, uint32_t certLen, const unsigned char *algorithm,
                                    std::size_t algorithmLen, const unsigned char *data, uint32_t dataLen,
                                    const unsigned char *signature, uint32_t signatureLen);

// As checkSignatureWithCertificate for a signature algorithm type
// (KRYN_SIG_ALG_...; KRYN_E_UNSUPPORTED_ALGORITHM for one without an
// identifier, KRYN_SIG_ALG_RSA_PSS included).
int32_t checkSignatureOfType(const unsigned char *cert, uint32_t certLen, uint32_t type, const unsigned char *data,
                             uint32_t dataLen, const unsigned char *signature, uint32_t signatureLen);

// As checkSignatureOfType under a public key given as its DER
// SubjectPublicKeyInfo (`spkiLen` bytes at `spki`) of the provider key kind
// `keyType` (VEXA_KEY_TYPE_...), as a request carries its own key; the
// provider's code of loading the key when it is not one of that kind.
int32_t checkSignatureUnderKey(uint32_t keyType, const unsigned char *spki, uint32_t spkiLen, uint32_t type,
                               const unsigned char *data, uint32_t dataLen, const unsigned char *signature,
                               uint32_t signatureLen);
