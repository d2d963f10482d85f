/* Bounds of revocation checking beyond those of one network exchange
 * (krynt_fetch.h): how many CRLs one directory entry may hand over, how long
 * one verification may spend on all its revocation sources together, how old
 * an OCSP answer without a next-update time may be, and how long a failed
 * CRL fetch is remembered so that the threads that waited for it take its
 * failure instead of fetching again.
 *
 * The limits are process-wide, as those of krynt_fetch.h; a change applies
 * to the fetches and verifications that start after it. */
#ifndef KRYNT_REVOCATION_H
#define KRYNT_REVOCATION_H

#include "krynt_base.h"

KRYNT_EXTERN_C_BEGIN

/* Defaults, used for every field given as 0. */
#define KRYN_REVOCATION_MAX_CRLS_PER_ENTRY     16u      /* CRLs taken from one LDAP entry */
#define KRYN_REVOCATION_VERIFICATION_DEADLINE  60000u   /* ms: every source of one verification */
#define KRYN_REVOCATION_OCSP_MAX_AGE           604800u  /* s: 7 days, answers without nextUpdate */
#define KRYN_REVOCATION_FAILED_FETCH_HOLD      5000u    /* ms: a failed fetch answers its waiters */
#define KRYN_REVOCATION_MAX_CACHED_CRLS        4096u    /* CRLs one cache holds */
#define KRYN_REVOCATION_REFRESH_AHEAD          300u     /* s: refreshed this long before nextUpdate */
#define KRYN_REVOCATION_REFRESH_RETRY          30u      /* s: between two questions about one CRL */
#define KRYN_REVOCATION_MAX_CACHE_BYTES        268435456ull /* 256 MiB: bytes one cache holds */
#define KRYN_REVOCATION_MAX_ISSUER_ENTRIES     16u      /* cache entries of one issuer asked for a
                                                           certificate without distribution points */

/* The sizes of the forms of the record; later forms append fields. */
#define KRYN_REVOCATION_LIMITS_SIZE_1  20u
#define KRYN_REVOCATION_LIMITS_SIZE_2  40u  /* adds the cache bounds and the refresh */
#define KRYN_REVOCATION_LIMITS_SIZE_3  48u  /* adds the issuer-only look-up bound */

typedef struct KRYNT_REVOCATION_LIMITS {
    uint32_t size;                  /* sizeof(KRYNT_REVOCATION_LIMITS), set by the caller */
    uint32_t maxCRLsPerEntry;       /* distinct CRLs kept from one directory entry; a copy of one
                                       already taken is dropped and not counted; more fail the fetch */
    uint32_t verificationDeadlineMs;/* the time one KRYNT_VerifyCertChain may spend fetching CRLs
                                       and asking OCSP responders, over all its sources; each
                                       exchange ends at the earlier of its own limit and this */
    uint32_t ocspMaxAgeSeconds;     /* an OCSP answer without nextUpdate is refused when its
                                       thisUpdate lies more than this before the validation time */
    uint32_t failedFetchHoldMs;     /* after a fetch of a distribution point fails, look-ups of the
                                       same point within this time fail with the same code
                                       without a new fetch */
    /* Second form (KRYN_REVOCATION_LIMITS_SIZE_2). Each CRL cache holds at
     * most maxCachedCRLs CRLs and maxCacheBytes bytes (its decoded CRLs,
     * their serial indexes and its records, as counted by the library);
     * when an admission passes either bound the least recently used entries
     * are released, never the one just admitted, so a single CRL larger
     * than the byte bound is still used and is then the only one held. A
     * verification that is reading an entry keeps it alive until it ends. A
     * lower bound takes effect at the next admission. */
    uint32_t maxCachedCRLs;
    uint32_t refreshAheadSeconds;   /* a cached CRL fetched over HTTP whose nextUpdate is at most
                                       this far away is fetched again by the next verification
                                       that needs it, asking the server whether it changed
                                       (If-Modified-Since, If-None-Match); one that did not
                                       change stays, one that did is replaced. A failed
                                       refresh keeps the CRL while it is fresh. Verifications
                                       given a validation time of their own never refresh. */
    uint32_t refreshRetrySeconds;   /* after a question about one entry, the next is asked no
                                       sooner than this; meanwhile the CRL held answers */
    uint64_t maxCacheBytes;
    /* Third form (KRYN_REVOCATION_LIMITS_SIZE_3). A certificate without
     * distribution points is answered by a fresh CRL already in the cache
     * for its issuer that covers every certificate of its kind; at most
     * maxIssuerEntries of the issuer's cache entries are looked at. */
    uint32_t maxIssuerEntries;
    uint32_t reserved;              /* 0 */
} KRYNT_REVOCATION_LIMITS;

/* Sets the limits for every later fetch and verification; a null `limits`
 * restores the defaults, and a 0 field takes that field's default. Returns 0,
 * or KRYN_E_BAD_PARAMETER (-1214) when `size` is below
 * KRYN_REVOCATION_LIMITS_SIZE_1 (fields past the caller's size keep their
 * defaults: a caller of the first form leaves the cache bounds and the
 * refresh at theirs). */
KRYNT_API int32_t KRYNT_SetRevocationLimits(const KRYNT_REVOCATION_LIMITS *limits);

/* Copies the limits in force into *limits, as many fields as `limits->size`
 * holds. Returns 0, or KRYN_E_BAD_PARAMETER (-1214) for a null `limits` or
 * a size below KRYN_REVOCATION_LIMITS_SIZE_1. */
KRYNT_API int32_t KRYNT_GetRevocationLimits(KRYNT_REVOCATION_LIMITS *limits);

KRYNT_EXTERN_C_END

#endif
