/* PKCS#12 family: one PFX written from a provider key, its certificate and
 * a chain, or read into provider objects. The provider context passed in
 * belongs to the caller and must outlive the PKCS#12 context's use.
 *
 * A PFX written here protects the key with triple-DES and the certificates
 * with 40-bit RC2 (triple-DES where this build has no RC2), each under a
 * fresh salt, with an HMAC-SHA-1 integrity MAC over 2,048 iterations. The
 * password (a unicode string) is kept only until the PFX is made or read.
 * Results handed out belong to the context and stay valid until it is used
 * again or freed. */
#ifndef KRYNT_PKCS12_H
#define KRYNT_PKCS12_H

#include "krynt_base.h"

KRYNT_EXTERN_C_BEGIN

KRYNT_API int32_t KRYNT_PKCS12CreateContext(uint32_t *handle, uint32_t providerContext, const unicode *password);
KRYNT_API void KRYNT_PKCS12FreeContext(uint32_t handle);
/* `chain`: `chainCount` DER certificates stored one after another.
 * `extraCertificate` (may be null) travels in a safe of its own. */
KRYNT_API int32_t KRYNT_PKCS12Encode(uint32_t handle, const unicode *friendlyName, uint32_t privateKey,
                                     const unsigned char *extraCertificate, const unsigned char *keyCertificate,
                                     const unsigned char *chain, uint32_t chainCount, const unsigned char **pfx,
                                     uint32_t *pfxLength);
/* Outputs may be null. `certificate` receives the provider handle of the
 * key's certificate (all ones when none); a PFX whose key has only a
 * self-signed certificate gives that one as the self-signed result. A PFX
 * without a key decodes with `privateKey` all ones and no chain (its
 * certificates are imported by KRYNT_CacheAddPKCS12Elements). */
KRYNT_API int32_t KRYNT_PKCS12Decode(uint32_t handle, const unsigned char *pfx, uint32_t length, uint32_t *privateKey,
                                     const unsigned char **selfSigned, uint32_t *selfSignedLength,
                                     uint32_t *certificate, const unsigned char **certificateDer,
                                     uint32_t *certificateLength, uint32_t *chainCount);
/* Chain certificate `index` (0 is the issuer of the key's certificate) of a decoded context. */
KRYNT_API int32_t KRYNT_PKCS12ChainElement(uint32_t handle, uint32_t index, uint32_t *certificate,
                                           const unsigned char **der, uint32_t *length);

/* The work a PFX may cost when it is read (here and by
 * KRYNT_CacheAddPKCS12Elements): the iteration counts of its MAC and of
 * every password-based encryption in it, summed. A file above the budget is
 * refused with KRYN_E_PKCS12_WORK_BUDGET before any key derivation runs.
 * Process-wide; default 4,000,000 (about a second of derivations), 0
 * restores the default. The MAC is computed once per file, and no other
 * thread's call waits behind a file's derivations. */
#define KRYN_PKCS12_DEFAULT_WORK_BUDGET 4000000u
KRYNT_API int32_t KRYNT_SetPKCS12WorkBudget(uint32_t iterations);
KRYNT_API uint32_t KRYNT_PKCS12WorkBudget(void);

KRYNT_EXTERN_C_END

#endif
