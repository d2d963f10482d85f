// Wrapped keys, key pairs and certification requests over the provider.
// Every function works inside a provider context the caller made and
// destroys; none makes one of its own. Buffers handed out are malloc'd and
// belong to the caller (wrapped keys: wipe before freeing).
#pragma once

#include <cstdint>

#include "vexa/vxsx.h"

// Wraps the key object under the storage key. With a null `output` only the
// needed length is stored in `*length`; otherwise `*length` is the capacity
// on entry and the wrapped length on return. KRYN_E_KEY_NOT_FOUND (-1261)
// when there is no storage key, KRYN_E_WRAP_ALGORITHM (-1247) or -1447 for a
// storage key of another or no algorithm, else the provider's code. Traces
// nothing.
int32_t rynt_WrapVexaKey(VEXA_HANDLE context, VEXA_HANDLE key, uint32_t *length, unsigned char *output);

// Unwraps `length` bytes into a new private key object, stored in `*handle`.
// KRYN_E_KEY_NOT_FOUND when there is no storage key, else the provider's code.
int32_t rynt_UnwrapVexaKey(VEXA_HANDLE context, uint32_t length, const unsigned char *wrapped, VEXA_HANDLE *handle);

// The wrapped private key and the public key's DER SubjectPublicKeyInfo of a
// fresh pair, both allocated into the caller's pointers. On failure neither
// is left allocated and both pointers are null. KRYN_E_BAD_ARGUMENT (-1253)
// for a null wrapped-key pointer.
int32_t getKeyPair(VEXA_HANDLE context, VEXA_HANDLE publicKey, VEXA_HANDLE privateKey, unsigned char **rawPubKey,
                   uint32_t *rawPubKeyLen, unsigned char **wrappedPrivKey, uint32_t *wrappedPrivKeyLen);

// A DER PKCS#10 request for `subject` (a DER Name) and `publicKey` (a DER
// SubjectPublicKeyInfo), signed with `privateKey`. `signatureAlgorithm`: 4,
// 8, 16 or 32, optionally with KRYN_SIG_ALG_STANDARD_IDS; others give
// KRYN_E_UNSUPPORTED_ALGORITHM (-1217). The request is allocated into
// `*request`; on failure it is null and `*requestLen` 0.
int32_t CreateCSR(VEXA_HANDLE context, uint32_t signatureAlgorithm, const unsigned char *publicKey,
                  uint32_t publicKeyLen, VEXA_HANDLE privateKey, const unsigned char *subject, uint32_t subjectLen,
                  unsigned char **request, uint32_t *requestLen);
