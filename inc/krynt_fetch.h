/* CRL retrieval as applications see it: the limits on the network peers the
 * library contacts while it fetches CRLs (HTTP and LDAP) and talks to OCSP
 * responders, a fetch of the CRLs of one URL, and progress reports of long
 * fetches.
 *
 * The limits are process-wide: they bound every fetch, so that a silent, slow
 * or endless server ends in a failed fetch instead of a hung verification or
 * unbounded memory. */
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

/* ---- fetching -------------------------------------------------------------- */

struct crl_List;

/* Fetches the CRLs of one distribution-point URL ("http://..." or
 * "ldap://...", any case) under the limits in force, and stores a new list
 * (krynt_crlcache.h: one node per CRL, its name empty) through *list. Nothing
 * is decoded or verified here: that is the cache's work when the list is
 * added to one. Returns 0; KRYN_E_BAD_PARAMETER (-1214) for a null argument
 * or a URL longer than 255 characters; KRYN_E_NOT_SUPPORTED (-1222) for
 * another scheme; otherwise the failure of the fetch (an HTTP answer other
 * than 200 or without a header end -1, a connection failure 1 to 6, a system
 * error number, 16 for any LDAP failure, KRYN_E_NO_MEMORY). Also
 * KRYN_E_HTTP_LENGTH (-1740) for an HTTP body longer or shorter than its
 * Content-Length, KRYN_E_HTTP_CODING (-1741) for a chunked or otherwise coded
 * HTTP body, and KRYN_E_TOO_MANY_CRLS (-1742) for an LDAP entry holding more
 * distinct CRLs than krynt_revocation.h allows (copies are kept once), and
 * KRYN_E_LDAP_UNAVAILABLE (-1770) for an LDAP URL when the LDAP client
 * library (loaded on the first LDAP fetch, not at start-up) cannot be
 * loaded. The
 * size limit holds for the whole answer, all LDAP messages together, and the
 * LDAP bind counts against the total time. On failure *list is null. */
KRYNT_API int32_t KRYNT_FetchCRL(const char *url, struct crl_List **list);

/* What a fetch saw, for explaining its failure. The caller sets `size` to
 * sizeof(KRYN_FetchReport); fields a later version adds at the end are
 * filled only for callers whose record holds them. */
typedef struct KRYN_FetchReport {
    uint32_t size;             /* set by the caller */
    int32_t result;            /* the fetch's result, as KRYNT_FetchCRL returns it */
    uint32_t httpStatus;       /* the HTTP status of the answer (404, ...), 0 without an HTTP answer */
    uint32_t elapsedMs;        /* time the fetch took */
    uint64_t receivedBytes;    /* octets received from the peer, headers included */
    /* Since the second version: what was fetched, KRYN_FETCH_KIND_... */
    uint32_t kind;
} KRYN_FetchReport;

/* The size of the first version of the record, without `kind`: the
 * smallest `size` accepted. */
#define KRYN_FETCH_REPORT_SIZE_V1 ((uint32_t)offsetof(KRYN_FetchReport, kind))

/* Kinds of a report. */
#define KRYN_FETCH_KIND_CRL  0u /* a CRL fetch (HTTP or LDAP) */
#define KRYN_FETCH_KIND_OCSP 1u /* an exchange with an OCSP responder (HTTP or HTTPS) */

/* KRYNT_FetchCRL, and what the fetch saw in `*report` (may be null):
 * together with the limits in force (KRYNT_GetFetchLimits) a caller can say
 * what happened in words: a connection refused (result 6) or not made in
 * time (3), a silent peer or a passed deadline (ETIMEDOUT), an HTTP answer
 * other than 200 (result -1, httpStatus set), a response over the size cap
 * (EFBIG). KRYN_E_BAD_PARAMETER for a report whose size is too small. */
KRYNT_API int32_t KRYNT_FetchCRLWithReport(const char *url, struct crl_List **list, KRYN_FetchReport *report);

/* Frees a list made by KRYNT_FetchCRL (or built by an application as
 * krynt_crlcache.h describes) that was not handed to a cache: every node,
 * every DER buffer, the list. Null is ignored. */
KRYNT_API void KRYNT_FreeCRLList(struct crl_List *list);

/* ---- progress ---------------------------------------------------------------- */

/* States of a progress report. */
#define KRYN_FETCH_STARTED    1u  /* the fetch begins; nothing received */
#define KRYN_FETCH_RECEIVING  2u  /* `received` octets of the CRL data so far */
#define KRYN_FETCH_DONE       3u  /* the fetch ended with `result` (0 success) */

/* Receives the progress of one CRL fetch (HTTP or LDAP), on the fetching
 * thread; fetches on several threads report at once, each with its own URL.
 * `url` is the URL without user information, query or fragment, valid only
 * during the call. `received` counts the CRL data (the HTTP body; for LDAP,
 * whose client library hands the answer over whole, 0 until the end) and
 * `total` is its size when the server announced it (HTTP Content-Length),
 * else 0. Every fetch reports STARTED once, RECEIVING at most ten times a
 * second (and when the total becomes known), and DONE once. The callback
 * must not block for long: the fetch waits for it. */
typedef void (*KRYNT_FetchProgressCallback)(void *context, const char *url, uint64_t received, uint64_t total,
                                            uint32_t state, int32_t result);

/* Registers `callback`, called with `context`, for every later report; a null
 * callback unregisters. Safe while fetches run: when it returns, the reports
 * running on other threads have returned and the previous callback is never
 * called again (its context may be freed). Returns 0, or
 * KRYN_E_CALLBACK_STATE (-1263) when called from within a report. */
KRYNT_API int32_t KRYNT_SetFetchProgress(KRYNT_FetchProgressCallback callback, void *context);

/* ---- reports ------------------------------------------------------------------ */

/* Receives, on the fetching thread, one report when a CRL fetch (HTTP or
 * LDAP) ends, whoever started it (a verification's distribution point, the
 * path call, KRYNT_FetchCRL), and one when an exchange with an OCSP
 * responder ends (HTTP or HTTPS; `kind` KRYN_FETCH_KIND_OCSP, `result` the
 * exchange's: the codes of a CRL fetch for the connection and the waits,
 * KRYN_E_TLS for a failed TLS session, KRYN_E_NOT_PRESENT for an answer that
 * is not a complete 200 one, with `httpStatus` set when there was an HTTP
 * status line): `url` as the progress reports show it (without user
 * information, query or fragment), `report` filled as
 * KRYNT_FetchCRLWithReport fills it (its `size` is this library's record;
 * `receivedBytes` is the CRL data for LDAP), both valid only during the
 * call. OCSP exchanges make no progress reports. With the limits in force (KRYNT_GetFetchLimits) an application can
 * say in words what a failed fetch met. The callback must not block for
 * long: the fetch waits for it. */
typedef void (*KRYNT_FetchReportCallback)(void *context, const char *url, const KRYN_FetchReport *report);

/* Registers `callback`, called with `context`, for every later fetch; a null
 * callback unregisters. The same guarantees as KRYNT_SetFetchProgress: when
 * it returns, reports running on other threads have returned. Returns 0, or
 * KRYN_E_CALLBACK_STATE (-1263) when called from within a report or a
 * progress callback. */
KRYNT_API int32_t KRYNT_SetFetchReport(KRYNT_FetchReportCallback callback, void *context);

KRYNT_EXTERN_C_END

#endif
