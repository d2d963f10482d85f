/* Library frame: trace and directory-reader registration, version. */
#ifndef KRYNT_FRAME_H
#define KRYNT_FRAME_H

#include <stdarg.h>
#include "krynt_base.h"

KRYNT_EXTERN_C_BEGIN

/* Receives one trace line. `format` is owned by the library and valid only
 * during the call; "%s" stands for an 8-bit string, "%U" for a unicode string,
 * every other conversion is printf's. The result is handed back to the tracer. */
typedef int32_t (*KRYNT_TraceCallback)(int32_t level, int32_t flags, const char *format, va_list args);

struct crl_List;
struct KRYNT_ENHANCED_VERIFY_OPTIONS;

/* Directory CRL reader: reads the CRLs of the distribution point named by the
 * X.500 name `name` and stores a newly allocated list through `out_list`. The
 * library passes -1 and 0 as the last two arguments. Returns 0 or an error code. */
typedef int32_t (*KRYNT_ReadCRLCallback)(const unicode *name, struct crl_List **out_list,
                                         struct KRYNT_ENHANCED_VERIFY_OPTIONS *options,
                                         int32_t reserved1, int32_t reserved2);

/* Each returns 0, or KRYN_E_CALLBACK_STATE (-1263) when the slot is already in
 * the requested state (a second registration, or a release of an empty slot). */
KRYNT_API int32_t KRYNT_SetTrace(KRYNT_TraceCallback callback);
KRYNT_API int32_t KRYNT_ReleaseTrace(void);
KRYNT_API int32_t KRYNT_SetReadCRL(KRYNT_ReadCRLCallback callback);
KRYNT_API int32_t KRYNT_ReleaseReadCRL(void);

/* The name ("KRYN_E_DECODE") and one-line meaning of one of the library's
 * error codes (krynt_errors.h) or of a provider code some calls pass on
 * ("VXSX_E_PFX_INTEGRITY" for -1438), or null for any other value (0, a
 * codec result). The texts are static; they never need freeing. */
KRYNT_API const char *KRYNT_ErrorName(int32_t code);
KRYNT_API const char *KRYNT_ErrorMeaning(int32_t code);

/* The name ("KRYN_REASON_EXPIRED") and one-line meaning of an invalidity
 * reason of a verification (KRYN_REASON_... of krynt_verify.h), or null for
 * 0 and for values that are not reasons. The texts are static. */
KRYNT_API const char *KRYNT_ReasonName(uint32_t reason);
KRYNT_API const char *KRYNT_ReasonMeaning(uint32_t reason);

/* The library's version number, 0x00030100. */
KRYNT_API uint32_t KRYNT_Version(void);

/* The bounds on the provider's key caches, for the whole process (kept
 * across closing and reopening the provider): the issuer public keys that
 * verification builds from decoded certificates, found by every byte of the
 * key, and the private keys unwrapped from wrapped keys for signing, found
 * by the wrapped key's exact bytes. The caches are split into 16 and 4
 * parts that each keep their share of the bound, rounded up; least recently
 * used keys leave first; 0 keeps none (each use builds or unwraps its key
 * again). Kept private keys
 * never leave the provider; they are wiped when they leave the cache and no
 * key object uses them any more, and when the provider closes. Always 0. */
#define KRYN_PUBLIC_KEY_CACHE_DEFAULT_ENTRIES 1024u
#define KRYN_UNWRAPPED_KEY_CACHE_DEFAULT_ENTRIES 64u
KRYNT_API int32_t KRYNT_SetProviderKeyCacheLimits(uint32_t publicKeys, uint32_t unwrappedKeys);

/* Version marker for tools that inspect the symbol table; never read or written. */
KRYNT_API extern unsigned char VeRsIoN_3_1_0_0_1_Release_20050815_1222;

KRYNT_EXTERN_C_END

#endif
