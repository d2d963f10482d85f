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

/* The size of the first form of the record; later forms append fields. */
#define KRYN_REVOCATION_LIMITS_SIZE_1  20u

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
} KRYNT_REVOCATION_LIMITS;

/* Sets the limits for every later fetch and verification; a null `limits`
 * restores the defaults, and a 0 field takes that field's default. Returns 0,
 * or KRYN_E_BAD_PARAMETER (-1214) when `size` is below
 * KRYN_REVOCATION_LIMITS_SIZE_1 (fields past the caller's size keep their
 * defaults). */
KRYNT_API int32_t KRYNT_SetRevocationLimits(const KRYNT_REVOCATION_LIMITS *limits);

/* Copies the limits in force into *limits, as many fields as `limits->size`
 * holds. Returns 0, or KRYN_E_BAD_PARAMETER (-1214) for a null `limits` or
 * a size below KRYN_REVOCATION_LIMITS_SIZE_1. */
KRYNT_API int32_t KRYNT_GetRevocationLimits(KRYNT_REVOCATION_LIMITS *limits);

KRYNT_EXTERN_C_END

#endif
