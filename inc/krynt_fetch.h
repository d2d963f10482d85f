/* Limits on the network peers the library contacts while it fetches CRLs
 * (HTTP and LDAP) and talks to OCSP responders. They are process-wide: they
 * bound every fetch, so that a silent, slow or endless server ends in a failed
 * fetch instead of a hung verification or unbounded memory. */
#ifndef KRYNT_FETCH_H
#define KRYNT_FETCH_H

#include "krynt_base.h"

KRYNT_EXTERN_C_BEGIN

/* Defaults, used for every field given as 0. */
#define KRYN_FETCH_CONNECT_TIMEOUT_MS  10000u      /* one connection attempt */
#define KRYN_FETCH_RECEIVE_TIMEOUT_MS  30000u      /* longest silence of a peer */
#define KRYN_FETCH_TOTAL_TIMEOUT_MS    300000u     /* one exchange, after the connection */
#define KRYN_FETCH_MAX_RESPONSE_BYTES  134217728u  /* 128 MiB: room for a 100 MB CRL */

typedef struct KRYNT_FETCH_LIMITS {
    uint32_t connectTimeoutMs;   /* time allowed to open a connection */
    uint32_t receiveTimeoutMs;   /* time allowed for each wait on the peer, sending or receiving */
    uint32_t totalTimeoutMs;     /* time allowed for the whole request and response */
    uint32_t maxResponseBytes;   /* largest response accepted, headers or protocol framing included */
} KRYNT_FETCH_LIMITS;

/* Sets the limits for every later fetch; a null `limits` restores the
 * defaults, and a 0 field takes that field's default. Returns 0. */
KRYNT_API int32_t KRYNT_SetFetchLimits(const KRYNT_FETCH_LIMITS *limits);

/* Copies the limits in force into *limits. Returns 0, or KRYN_E_BAD_PARAMETER
 * (-1214) for a null `limits`. */
KRYNT_API int32_t KRYNT_GetFetchLimits(KRYNT_FETCH_LIMITS *limits);

KRYNT_EXTERN_C_END

#endif
