/* libvxs2: the PKCS#12 operations of the provider. Passwords are given as
 * the contents of a BMPString: each 16-bit unit as two bytes, high byte
 * first, the terminating zero unit included (an empty password is 00 00).
 * They are never kept: every call derives what it needs and wipes it.
 *
 * The RC2 ciphers of the legacy PKCS#12 forms live in libcrypto's legacy
 * provider; the provider loads it (with the default one) into a library
 * context of its own, never into the process's default context.
 * Plain C; usable from C++. */
#ifndef VEXA_VXSX_PKCS12_H
#define VEXA_VXSX_PKCS12_H

#include "vexa/vxsx.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VXSX_E_PFX_INTEGRITY   (-1438) /* the PFX's MAC fails: a wrong password or an altered file */
#define VXSX_E_PFX_UNSUPPORTED (-1439) /* the PFX uses a protection the provider cannot run */
#define VXSX_E_PFX_WORK_BUDGET (-1470) /* the PFX's MAC and encryption iteration counts together pass the budget */

/* The work budget of the loads that take none: the iteration counts of a
 * PFX's MAC and of every password-based encryption in it, summed. */
#define VXSX_PFX_DEFAULT_WORK_BUDGET 4000000u

/* PKCS#12 password-based encryption, 1.2.840.113549.1.12.1.x */
#define VEXA_OID_BYTES_PBE_SHA1_3DES   {0x06, 0x0A, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01, 0x03}
#define VEXA_OID_BYTES_PBE_SHA1_RC2_40 {0x06, 0x0A, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01, 0x06}

/* Algorithm numbers of VXSX_GetAlgorithmInfo. */
#define VEXA_ALG_SHA1            1u
#define VEXA_ALG_PBE_SHA1_RC2_40 2u
#define VEXA_ALG_PBE_SHA1_3DES   3u
/* Selector of VXSX_GetPolicyInfo: the strength in bits this build permits
 * and can run for the algorithm (0 when it cannot run it). */
#define VEXA_POLICY_STRENGTH 0x40000u

/* The number of an algorithm identifier; VXSX_E_UNKNOWN_ALGORITHM when it
 * is not one of the above, VXSX_E_ALGORITHM_UNAVAILABLE when libcrypto
 * cannot run it here (RC2 without the legacy provider). */
VXSX_API int32_t VXSX_GetAlgorithmInfo(const unsigned char *oid, uint32_t *outAlgorithm);
VXSX_API int32_t VXSX_GetPolicyInfo(uint32_t algorithm, uint32_t selector, uint32_t *outValue);

/* Encrypts `data` with a PKCS#12 PBE algorithm (3DES or RC2-40 with the
 * SHA-1 key derivation); `algorithm` carries the salt (VEXA_PARAM_SALT, 1 to
 * 64 bytes) and the iteration count (VEXA_PARAM_ITERATIONS, 1 to 10,000,000).
 * Sized. */
VXSX_API int32_t VXSX_pbeEncrypt(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, const unsigned char *password,
                                 uint32_t passwordLength, const unsigned char *data, uint32_t length,
                                 unsigned char *out, uint32_t *inoutLength);
/* The MAC of MacData: HMAC-SHA-1 under the key the PKCS#12 derivation (ID 3)
 * makes from the password, salt and iterations. `algorithm`: a SHA-1
 * identifier (or a SHA-1 PBE one) with its parameters. Sized (20 bytes). */
VXSX_API int32_t VXSX_pbeSign(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, const unsigned char *password,
                              uint32_t passwordLength, const unsigned char *data, uint32_t length,
                              unsigned char *out, uint32_t *inoutLength);
/* The PKCS#8 PrivateKeyInfo of a private key, encrypted as VXSX_pbeEncrypt
 * does: the encryptedData of an EncryptedPrivateKeyInfo. Sized. */
VXSX_API int32_t VXSX_pbeShroudPrivateKey(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm,
                                          const unsigned char *password, uint32_t passwordLength, VEXA_HANDLE key,
                                          unsigned char *out, uint32_t *inoutLength);

/* Checks a DER PFX's MAC with the password and loads its private keys (the
 * file priced against VXSX_PFX_DEFAULT_WORK_BUDGET as VXSX_ParsePFX does): the
 * first becomes a private key object (VEXA_NO_HANDLE when there is none) and
 * `outKeyCount` the number found. A bag's localKeyId becomes the object's
 * VEXA_ATTR_KEY_ID. RSA, EC (P-256, P-384, P-521), Ed25519 and Ed448 keys. */
VXSX_API int32_t VXSX_LoadPFXPrivateKeyWithPassword(VEXA_HANDLE context, const unsigned char *pfx, uint32_t length,
                                                    const unsigned char *password, uint32_t passwordLength,
                                                    VEXA_HANDLE *outKey, uint32_t *outKeyCount);
/* Loads the PFX's certificates, in file order, each as a certificate object
 * and its public key object (its localKeyId as VEXA_ATTR_KEY_ID of both).
 * `*inoutCount`: the capacity of both arrays in, the number loaded out;
 * VXSX_E_BUFFER_TOO_SMALL (nothing made) when more are in the file. */
VXSX_API int32_t VXSX_LoadPFXCertificateWithPassword(VEXA_HANDLE context, const unsigned char *pfx, uint32_t length,
                                                     const unsigned char *password, uint32_t passwordLength,
                                                     VEXA_HANDLE *certificates, VEXA_HANDLE *publicKeys,
                                                     uint32_t *inoutCount);

/* A PFX read into memory: its MAC checked and every safe decrypted. */
typedef struct VXSX_PFX VXSX_PFX;

/* Reads a DER PFX with the password, as the two loads above do together, in
 * one pass (the MAC is computed once). Before the first key derivation the
 * file is priced: the iteration counts of the MAC and of every encryption
 * it shows (and, before their own derivations, those of the keys an
 * encrypted safe holds) are summed, and a sum above `workBudget` is refused
 * with VXSX_E_PFX_WORK_BUDGET. Touches no provider state and takes no lock:
 * any thread may call it at any time, the provider open or not.
 * `*outParsed` goes back with VXSX_FreePFX. */
VXSX_API int32_t VXSX_ParsePFX(const unsigned char *pfx, uint32_t length, const unsigned char *password,
                               uint32_t passwordLength, uint64_t workBudget, VXSX_PFX **outParsed);
/* Makes the objects of a read PFX in the context: its first key (as
 * VXSX_LoadPFXPrivateKeyWithPassword) and its certificates (as
 * VXSX_LoadPFXCertificateWithPassword, the same capacity rule). On failure
 * nothing is made. The parsed PFX may be loaded again. */
VXSX_API int32_t VXSX_LoadParsedPFX(VEXA_HANDLE context, VXSX_PFX *parsed, VEXA_HANDLE *outKey,
                                    uint32_t *outKeyCount, VEXA_HANDLE *certificates, VEXA_HANDLE *publicKeys,
                                    uint32_t *inoutCount);
VXSX_API void VXSX_FreePFX(VXSX_PFX *parsed);
/* The number of key derivations (a MAC check, a decryption) the PFX loads
 * of this process have started. */
VXSX_API uint64_t VXSX_PFXDerivationCount(void);

#ifdef __cplusplus
}
#endif

#endif
