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

/* The structure of a PFX, readable without its password: the integrity MAC,
 * the safes and how each is protected, and the bags of the safes that are
 * not encrypted as a whole (their types, a shrouded key's own encryption,
 * friendly names, local key ids). Nothing is decrypted and no key
 * derivation runs, so the context's password and provider context are not
 * used (a context made with provider context 0 and a null password serves).
 * The structure is kept by the context beside its encode or decode state
 * until the next KRYNT_PKCS12ReadStructure or the context's release; the
 * pointers handed out point into it. Algorithm names are the usual short
 * names ("PBES2", "pbeWithSHA1And3-KeyTripleDES-CBC", "PBKDF2",
 * "AES-256-CBC", "hmacWithSHA256", "sha256"), or the dotted OID of an
 * algorithm outside the table. */
#define KRYN_PKCS12_SAFE_OTHER 0u          /* another content type (typeOID names it) */
#define KRYN_PKCS12_SAFE_DATA 1u           /* 1.2.840.113549.1.7.1: bags readable */
#define KRYN_PKCS12_SAFE_ENCRYPTED_DATA 2u /* 1.2.840.113549.1.7.6: password-encrypted bags */
#define KRYN_PKCS12_SAFE_ENVELOPED_DATA 3u /* 1.2.840.113549.1.7.3: bags encrypted to a key */

#define KRYN_PKCS12_BAG_OTHER 0u           /* another bag type (typeOID names it) */
#define KRYN_PKCS12_BAG_KEY 1u             /* 1.2.840.113549.1.12.10.1.1, keyBag */
#define KRYN_PKCS12_BAG_SHROUDED_KEY 2u    /* .2, pkcs8ShroudedKeyBag */
#define KRYN_PKCS12_BAG_CERTIFICATE 3u     /* .3, certBag */
#define KRYN_PKCS12_BAG_CRL 4u             /* .4, crlBag */
#define KRYN_PKCS12_BAG_SECRET 5u          /* .5, secretBag */
#define KRYN_PKCS12_BAG_SAFE_CONTENTS 6u   /* .6, safeContentsBag */

/* A password-based encryption. With `present` 0 the part has none of its
 * own and the other fields are null and 0. */
typedef struct KRYN_PKCS12Protection {
  uint32_t present;
  const char *scheme;     /* "PBES2", "pbeWithSHA1And40BitRC2-CBC", ... */
  const char *schemeOID;  /* dotted */
  const char *kdf;        /* PBES2 only ("PBKDF2"), else null */
  const char *cipher;     /* PBES2 only ("AES-256-CBC"), else null */
  const char *prf;        /* PBES2 with PBKDF2 only ("hmacWithSHA1" when the file leaves it out), else null */
  uint64_t iterations;    /* 0 when not read (a PBES2 key derivation other than PBKDF2) */
} KRYN_PKCS12Protection;

/* The caller sets `size` of each record to its sizeof; fields a later
 * version adds at the end are filled only for callers whose record holds
 * them. */
typedef struct KRYN_PKCS12Structure {
  uint32_t size;
  uint32_t macPresent;        /* 0 for a PFX without MacData (the other mac fields are then 0) */
  const char *macDigest;      /* "sha1", "sha256", ... */
  const char *macDigestOID;   /* dotted */
  uint32_t macLength;         /* octets of the MAC value */
  uint32_t macSaltLength;
  uint64_t macIterations;     /* 1 when the file leaves the count out */
  uint32_t safeCount;
} KRYN_PKCS12Structure;

typedef struct KRYN_PKCS12Safe {
  uint32_t size;
  uint32_t type;              /* KRYN_PKCS12_SAFE_ */
  const char *typeOID;        /* dotted */
  KRYN_PKCS12Protection protection; /* an encrypted-data safe's encryption */
  uint32_t bagsReadable;      /* 1 for a data safe: its bags follow */
  uint32_t bagCount;          /* 0 unless bagsReadable */
} KRYN_PKCS12Safe;

typedef struct KRYN_PKCS12Bag {
  uint32_t size;
  uint32_t type;              /* KRYN_PKCS12_BAG_ */
  const char *typeOID;        /* dotted */
  KRYN_PKCS12Protection protection; /* a shrouded key's own encryption */
  const unicode *friendlyName;      /* the friendlyName attribute's BMPString, 0-terminated; null when none */
  const unsigned char *localKeyId;  /* the localKeyId attribute's octets; null when none */
  uint32_t localKeyIdLength;
} KRYN_PKCS12Bag;

/* Reads the structure of the `length` DER octets at `pfx` (a version 3 PFX
 * of definite lengths whose authSafe is data, nothing after it) into the
 * context and, when `info` is not null, fills it. KRYN_E_DECODE when the
 * octets are not of that layout (the context then holds no structure);
 * KRYN_E_NO_DATA for a null `pfx`; KRYN_E_BAD_PARAMETER for an `info` whose
 * size is too small. */
KRYNT_API int32_t KRYNT_PKCS12ReadStructure(uint32_t handle, const unsigned char *pfx, uint32_t length,
                                            KRYN_PKCS12Structure *info);
/* Safe `index` (0 is the first of the authenticated safe), and bag `bag` of
 * a readable safe, in file order. KRYN_E_NOT_PRESENT without a structure
 * read or past the last one; KRYN_E_BAD_PARAMETER for a null or too small
 * `info`. */
KRYNT_API int32_t KRYNT_PKCS12SafeAt(uint32_t handle, uint32_t index, KRYN_PKCS12Safe *info);
KRYNT_API int32_t KRYNT_PKCS12BagAt(uint32_t handle, uint32_t safe, uint32_t bag, KRYN_PKCS12Bag *info);

KRYNT_EXTERN_C_END

#endif
