/* Path validation family: trust stores and the path-validation call.
 *
 * A trust store is a 32-bit handle (0 and all ones are never valid) holding
 * trust anchors. Anchors are trusted by presence: their own signature is
 * never checked; their subject name is the working issuer name and their
 * public key the working key of the path. A self-signed certificate that is
 * not in the store is never trusted, wherever else it comes from.
 *
 * KRYNT_ValidatePath builds a path from an end-entity certificate through a
 * pool of untrusted certificates to an anchor of a store, trying candidate
 * issuers in turn (backtracking) until one path validates or every candidate
 * has failed, and validates it at the request's time, for the request's
 * purpose and peer name, under the request's profile. Issuers are found by
 * subject name, those whose subject key identifier is the certificate's
 * authority key identifier first; a certificate of the right key whose
 * subject is not the issuer name is tried last and refused with
 * KRYN_REASON_NAME_MISMATCH.
 *
 * Revocation (mode off, end entity only, or every certificate below the
 * anchor; certificates carrying id-pkix-ocsp-nocheck count as checked) asks
 * the sources of the request in this order, for each certificate, until one
 * gives a status:
 *   1. the CRLs the caller supplies (`crls`);
 *   2. the OCSP responses the caller supplies (`ocspResponses`, stapled
 *      answers): judged as fetched answers are (a signer that is the
 *      certificate's issuer, a delegate of it carrying OCSPSigning, or a
 *      configured responder certificate of `fetchOptions`; the signature;
 *      freshness at the validation time; an answer without nextUpdate only
 *      within the maximum age of krynt_revocation.h). A supplied answer that
 *      echoes a nonce answered someone else's request and is not used;
 *   3. with `useCrlCache`, the CRLs already in the cache of `cacheContext`
 *      for the certificate's distribution points and issuer (no network);
 *   4. with `fetchOptions`, the network, as KRYNT_VerifyCertChain asks it:
 *      OCSP at the options' URL (KRYN_OPT_USE_OCSP_URL) or at the
 *      certificate's OCSP locations (not with KRYN_OPT_NO_OCSP), then the
 *      CRLs of its distribution points over HTTP or LDAP (the options'
 *      ldapServer and crlGracePeriod apply; not with KRYN_OPT_OCSP_ONLY),
 *      admitted into the cache of `cacheContext` (with `useCrlCache`) or of
 *      the process-wide cache (context 0, consulted first as step 3).
 * Every exchange of one call ends by the verification deadline of
 * krynt_revocation.h, however many candidates and sources it asks; the
 * answers of steps 2 to 4 are remembered per certificate and issuer for the
 * rest of the call, so backtracking never asks twice. A certificate whose
 * status no source gives fails the path with KRYN_REASON_STATUS_UNKNOWN, or
 * with the fault the sources met (KRYN_REASON_CRL_READ for a fetch that
 * failed, KRYN_REASON_OCSP_NO_STATUS, KRYN_REASON_OCSP_UNKNOWN, a CRL
 * signature or expiry reason), unless KRYNT_REVOCATION_SOFT_FAIL. A
 * revocation is KRYN_REASON_REVOKED from a CRL, KRYN_REASON_OCSP_REVOKED
 * from an OCSP answer. The OCSP responder's own certificate is checked as
 * KRYNT_VerifyCertChain checks it (by CRL, unless it carries
 * id-pkix-ocsp-nocheck; no network without `fetchOptions`).
 *
 * Certificate policies are processed as RFC 5280 6.1 describes (the valid
 * policy tree, policy mappings, policy constraints and inhibitAnyPolicy from
 * the certificates and the request's policy inputs), whatever the
 * criticality of those extensions. The tree holds at most
 * KRYNT_PATH_MAX_POLICY_NODES nodes: a chain built to grow it past that
 * fails with KRYN_REASON_POLICY_LIMIT. Other policy reasons:
 * KRYN_REASON_NO_POLICY (no valid policy where one is required, on the
 * certificate where the tree became empty), KRYN_REASON_POLICY_MAPPING_ANY,
 * KRYN_REASON_POLICY_MALFORMED.
 *
 * Name constraints are enforced whatever their criticality, accumulated down
 * the path (an anchor's own under KRYNT_PROFILE_WEBPKI only), self-issued
 * intermediates exempt: dNSName, rfc822Name (the subject's emailAddress
 * attributes too), URI hosts, iPAddress with masks and directoryName; under
 * webpki an end entity without dNSName alternative names has its host-name
 * common names checked as dNSNames. Reasons KRYN_REASON_NAME_CONSTRAINTS,
 * KRYN_REASON_NAME_CONSTRAINTS_MALFORMED (on the CA) and
 * KRYN_REASON_NAME_FORM_UNCHECKABLE (a constrained name form that cannot be
 * checked, present in the certificate). Names are compared as RFC 5280 7.1
 * asks: PrintableString, UTF8String and IA5String values across types,
 * ASCII case folded, insignificant spaces ignored; other string types by
 * their octets.
 *
 * Revocation from supplied CRLs follows RFC 5280 6.3.3: each distribution
 * point of the certificate (without the extension: one point of every
 * reason whose CRL issuer is the certificate's issuer) is matched with the
 * complete CRLs whose issuer and scope cover it (the point's cRLIssuer on an
 * indirect CRL, whose entries name their certificate issuer; full and
 * relative names; user-, CA- and never attribute-only scopes), and the
 * reasons of the CRLs used are accumulated until every reason is covered,
 * else the status is unknown. A delta CRL of the same issuer and scope is
 * applied to a complete CRL whose number is at least its base number; a
 * delta that applies but is stale or badly signed leaves that CRL unused.
 * The CRL's signer is the certificate's issuer or another certificate of the
 * CRL issuer's name from the pool (a separate CRL-signing key, a rolled-over
 * key) with cRLSign where it has key usage, whose own path to the same
 * anchor validates, revocation included (KRYN_REASON_CRL_SIGNER_PATH when
 * none does), within the request's maxCrlSignerDepth and maxCrlSignerPaths.
 * Among the supplied CRLs, freshestCRL pointers are not followed (only
 * supplied deltas are used); the cache and network steps (3 and 4) follow
 * them as KRYNT_VerifyCertChain does. */
#ifndef KRYNT_PATH_H
#define KRYNT_PATH_H

#include "krynt_base.h"
#include "krynt_verify.h"

KRYNT_EXTERN_C_BEGIN

/* ---- trust stores ------------------------------------------------------------
 * A store may be read by any number of path validations on any threads at
 * once, also while anchors are added (a validation uses the anchors present
 * when it starts). A store must not be freed while a call uses it. */

/* The system bundle read by KRYNT_TrustStoreAddSystem. */
#define KRYNT_SYSTEM_TRUST_BUNDLE "/etc/ssl/certs/ca-certificates.crt"

KRYNT_API int32_t KRYNT_TrustStoreCreate(uint32_t *handle);
KRYNT_API void KRYNT_TrustStoreFree(uint32_t handle);

/* Adds the anchors of `data`: one DER certificate, or PEM text holding any
 * number of CERTIFICATE or TRUSTED CERTIFICATE blocks (other blocks are
 * skipped). A certificate already in the store is not added twice.
 * `*added` (may be null) receives the number of new anchors. 0, or
 * KRYN_E_DECODE when a certificate does not decode (nothing of `data` is
 * added then), KRYN_E_NO_DATA when `data` holds no certificate,
 * KRYN_E_BAD_HANDLE, KRYN_E_BAD_PARAMETER, KRYN_E_NO_MEMORY. */
KRYNT_API int32_t KRYNT_TrustStoreAddAnchors(uint32_t handle, const unsigned char *data, uint32_t length,
                                             uint32_t *added);

/* Adds the anchors of a file (DER or PEM) or of every regular file of a
 * directory (not its subdirectories; files that hold no certificate, and
 * links, are skipped; a file whose certificate does not decode fails the
 * call). Files and directories are opened without following a final link,
 * and a file is read only after it is seen to be a regular file of at most
 * KRYNT_TRUST_FILE_MAX bytes. KRYN_E_FILE_OPEN when the path cannot be
 * opened or read, and the codes of KRYNT_TrustStoreAddAnchors. */
#define KRYNT_TRUST_FILE_MAX (64u * 1024u * 1024u)
KRYNT_API int32_t KRYNT_TrustStoreAddPath(uint32_t handle, const char *path, uint32_t *added);

/* Adds the system bundle, KRYNT_SYSTEM_TRUST_BUNDLE. */
KRYNT_API int32_t KRYNT_TrustStoreAddSystem(uint32_t handle, uint32_t *added);

/* Adds the TRUSTED CERTIFICATE elements (KRYN_PEM_TRUSTED_CERTIFICATE) of a
 * key cache (krynt_cache.h). The key cache is read, not changed; like every
 * key cache call, this one must not run while another thread uses that
 * cache. */
KRYNT_API int32_t KRYNT_TrustStoreAddKeyCache(uint32_t handle, uint32_t keyCache, uint32_t *added);

/* The number of anchors. */
KRYNT_API int32_t KRYNT_TrustStoreCount(uint32_t handle, uint32_t *count);

/* ---- the request -------------------------------------------------------------- */

/* One DER item (certificate, CRL, OCSP response) given by the caller. */
typedef struct KRYNT_DER_ITEM {
    const unsigned char *der;
    uint32_t length;
} KRYNT_DER_ITEM;

/* Profiles. */
#define KRYNT_PROFILE_RFC5280 0u  /* RFC 5280 path validation and the checks of its certificate
                                     profile a relying party can make */
#define KRYNT_PROFILE_WEBPKI 1u   /* RFC 5280 plus the public-web rules: RSA keys of 2048 bits or more
                                     (a multiple of 8), no DSA or P-192 keys, a SAN and the purpose's EKU
                                     on the end entity, no anyExtendedKeyUsage there, EKU chaining through
                                     the CAs, an authority key identifier below the anchor, basic
                                     constraints on every CA, a public suffix never under a wildcard, and
                                     the anchor's validity and basic constraints enforced */

/* Peer name types. */
#define KRYNT_PEER_NONE 0u
#define KRYNT_PEER_DNS 1u    /* ASCII host name (A-labels), matched against dNSName SANs only */
#define KRYNT_PEER_IP 2u     /* dotted-quad IPv4 or any IPv6 text form, matched as bytes against iPAddress SANs */
#define KRYNT_PEER_EMAIL 3u  /* local@domain, matched against rfc822Name SANs */

/* Revocation modes. */
#define KRYNT_REVOCATION_OFF 0u
#define KRYNT_REVOCATION_LEAF 1u   /* the end entity only */
#define KRYNT_REVOCATION_CHAIN 2u  /* every certificate below the anchor */

/* Revocation flags. */
#define KRYNT_REVOCATION_SOFT_FAIL 0x1u  /* a certificate whose status cannot be found is reported
                                            (result's unknownStatusCount and its reason on the
                                            certificate, in its KRYNT_PATH_CERT reasons after any
                                            reason that fails it) but does not fail the path: a
                                            valid path may carry these reasons, and its
                                            invalidityReason stays 0 */

/* Policy flags (RFC 5280 6.1.1 initial inputs). */
#define KRYNT_POLICY_REQUIRE_EXPLICIT 0x1u
#define KRYNT_POLICY_INHIBIT_MAPPING 0x2u
#define KRYNT_POLICY_INHIBIT_ANY 0x4u

/* Limits and their defaults (0 in the request selects the default). */
#define KRYNT_PATH_DEFAULT_MAX_INTERMEDIATES 10u
#define KRYNT_PATH_MAX_INTERMEDIATES_LIMIT 64u
#define KRYNT_PATH_DEFAULT_MAX_WORK 2000u  /* signature checks, candidate issuers visited, and one
                                              unit per certificate of each candidate validated */
#define KRYNT_PATH_MAX_POOL 10000u         /* untrusted certificates in one request */
#define KRYNT_PATH_MAX_CRLS 1000u          /* supplied CRLs in one request */
#define KRYNT_PATH_MAX_OCSP_RESPONSES 1000u /* supplied OCSP responses in one request */
#define KRYNT_PATH_MAX_POLICY_NODES 4096u  /* nodes of the valid policy tree */
/* CRL signers: a CRL signed by another certificate of the CRL issuer's name
 * than the certificate's issuer has that signer's own path validated,
 * revocation included, and that path's CRLs may have signers of their own.
 * The depth counts signer paths below one another; the signer paths are
 * those built for one certificate's status (each signer certificate's path
 * built once). Past either bound no further signer is tried (the status is
 * then KRYN_REASON_CRL_SIGNER_PATH or unknown). */
#define KRYNT_PATH_DEFAULT_MAX_CRL_SIGNER_DEPTH 2u
#define KRYNT_PATH_MAX_CRL_SIGNER_DEPTH_LIMIT 8u
#define KRYNT_PATH_DEFAULT_MAX_CRL_SIGNER_PATHS 8u
#define KRYNT_PATH_MAX_CRL_SIGNER_PATHS_LIMIT 64u

/* The request. Set `size` to sizeof(KRYNT_PATH_REQUEST); fields added later
 * go at the end, and a caller built with an older, smaller record gets their
 * defaults. All pointers are read during the call only. Zero every field you
 * do not set. */
typedef struct KRYNT_PATH_REQUEST {
    uint32_t size;
    uint32_t flags;                       /* 0; no flag is defined yet */
    const unsigned char *endEntity;       /* DER */
    uint32_t endEntityLen;
    uint32_t untrustedCount;
    const KRYNT_DER_ITEM *untrusted;      /* the pool, any order; may hold unrelated certificates */
    uint32_t trustStore;                  /* handle of a trust store */
    uint32_t profile;                     /* KRYNT_PROFILE_... */
    int64_t validationTime;               /* seconds since 1970 UTC; 0 = now; 1950 to 9999 */
    /* Purposes: dotted OIDs of extended key usages, every one of which the
     * end entity must allow (null or none: any purpose). */
    const char *const *purposes;
    uint32_t purposeCount;
    uint32_t peerNameType;                /* KRYNT_PEER_... */
    const char *peerName;                 /* 0-terminated; required unless KRYNT_PEER_NONE */
    uint32_t maxIntermediates;            /* 0 = KRYNT_PATH_DEFAULT_MAX_INTERMEDIATES */
    uint32_t maxWork;                     /* 0 = KRYNT_PATH_DEFAULT_MAX_WORK */
    /* Revocation. */
    uint32_t revocationMode;              /* KRYNT_REVOCATION_... */
    uint32_t revocationFlags;             /* KRYNT_REVOCATION_SOFT_FAIL */
    uint32_t crlCount;
    const KRYNT_DER_ITEM *crls;           /* CRLs supplied by the caller */
    uint32_t ocspResponseCount;           /* supplied (stapled) OCSP responses, DER OCSPResponse */
    const KRYNT_DER_ITEM *ocspResponses;
    uint32_t useCrlCache;                 /* 0, or 1 = consult the cache of `cacheContext` */
    uint32_t cacheContext;                /* the CRL cache context (krynt_crlcache.h); KRYN_E_BAD_HANDLE
                                             when it names no cache */
    const KRYNT_ENHANCED_VERIFY_OPTIONS *fetchOptions; /* null: no network; else fetching as above (its
                                             flags, OCSP URL, responder certificates, LDAP host, grace) */
    /* Policies (RFC 5280 6.1.1 (c), (e), (f), (g)). */
    const char *const *initialPolicies;   /* dotted OIDs; null or none: anyPolicy */
    uint32_t initialPolicyCount;
    uint32_t policyFlags;                 /* KRYNT_POLICY_... */
    /* Algorithm policy (KRYN_REASON_WEAK_ALGORITHM, KRYN_REASON_SMALL_RSA_KEY):
     * RSA keys of the path's certificates, the anchor's included, below
     * `minRsaBits` refused (0: any size, at most KRYNT_ALGORITHM_MAX_RSA_BITS);
     * KRYNT_ALGORITHM_NO_MD5 / _NO_SHA1 refuse those signatures below the
     * anchor. KRYNT_PROFILE_WEBPKI adds KRYNT_ALGORITHM_NO_MD5 and
     * KRYNT_ALGORITHM_NO_SHA1 (its 2048-bit floor is KRYN_REASON_WEAK_RSA_KEY). */
    uint32_t minRsaBits;
    uint32_t algorithmFlags;
    /* CRL signers (see the limits above): 0 = the default; above the
     * _LIMIT value, KRYN_E_BAD_PARAMETER. */
    uint32_t maxCrlSignerDepth;           /* 0 = KRYNT_PATH_DEFAULT_MAX_CRL_SIGNER_DEPTH */
    uint32_t maxCrlSignerPaths;           /* 0 = KRYNT_PATH_DEFAULT_MAX_CRL_SIGNER_PATHS */
} KRYNT_PATH_REQUEST;

/* ---- the result ----------------------------------------------------------------- */

#define KRYNT_PATH_MAX_REASONS 16u

/* Where a certificate of the reported path came from. */
#define KRYNT_PATH_FROM_END_ENTITY 0u
#define KRYNT_PATH_FROM_POOL 1u    /* `index` is its position in the request's untrusted pool */
#define KRYNT_PATH_FROM_STORE 2u   /* the anchor */

typedef struct KRYNT_PATH_CERT {
    unsigned char *cert;                  /* DER copy, owned by the result */
    uint32_t certLen;
    uint32_t source;                      /* KRYNT_PATH_FROM_... */
    uint32_t index;
    uint32_t reasonCount;                 /* reasons found on this certificate (may exceed the room) */
    uint32_t reasons[KRYNT_PATH_MAX_REASONS]; /* KRYN_REASON_..., in the order found */
} KRYNT_PATH_CERT;

/* Set `size` to sizeof(KRYNT_PATH_RESULT) before the call; the library
 * fills what fits. Free what it allocated with KRYNT_FreePathResult. */
typedef struct KRYNT_PATH_RESULT {
    uint32_t size;
    int32_t verdict;                      /* 0 valid, or KRYN_E_CERT_INVALID */
    /* The validated path, or for an invalid one the failing candidate that
     * got closest to an anchor: a candidate that reached an anchor before
     * one that did not, then the longest, then the one with fewest reasons.
     * End entity first; an anchor, when reached, last. */
    KRYNT_PATH_CERT *path;
    uint32_t pathLength;
    uint32_t candidateCount;              /* candidate paths tried (each reaching an anchor or a dead end) */
    uint32_t invalidIndex;                /* position in `path` of the first invalid certificate */
    uint32_t invalidityReason;            /* its first reason; 0 when valid */
    int64_t validationTime;               /* the time used */
    /* The user-constrained policy set (RFC 5280 6.1.6), dotted OIDs;
     * "2.5.29.32.0" stands for anyPolicy. Empty when the policy tree is empty. */
    char **userPolicies;
    uint32_t userPolicyCount;
    uint32_t unknownStatusCount;          /* certificates of the path whose revocation status was not found */
    uint32_t workDone;                    /* signature checks plus candidate issuers visited */
    uint32_t crlReason;                   /* of a revocation */
    int64_t revocationTime;               /* of a revocation */
    /* The authorities-constrained policy set (RFC 5280 6.1.6: the policies
     * of the valid policy tree before the intersection with the initial
     * set, in the anchor's terms), dotted OIDs as userPolicies. */
    char **authorityPolicies;
    uint32_t authorityPolicyCount;
} KRYNT_PATH_RESULT;

/* Builds and validates a path (see the top of this header). Returns 0 for a
 * valid path; KRYN_E_CERT_INVALID when no candidate validates (the result
 * says why); KRYN_E_BAD_PARAMETER for a missing or malformed input (a record
 * size too small, a time outside 1950 to 9999, an unknown profile, mode or
 * flag, a peer name of the wrong form, a purpose or policy that is not a
 * dotted OID, `useCrlCache` above 1); KRYN_E_BAD_HANDLE for a trust store
 * handle that is not one, or a cache context without a cache;
 * KRYN_E_DECODE when the end entity does not decode; KRYN_E_NO_MEMORY.
 * (KRYN_E_PATH_NOT_PROCESSED, once given for OCSP responses, the cache and
 * fetching, is no longer returned.) Certificates of the
 * pool that do not decode are left out of path building. Safe on any number
 * of threads at once. The result (what fits its `size`, at least 8 bytes) is
 * cleared first; after every return it holds what was found and is freed
 * with KRYNT_FreePathResult (a cleared result frees nothing). */
KRYNT_API int32_t KRYNT_ValidatePath(const KRYNT_PATH_REQUEST *request, KRYNT_PATH_RESULT *result);

/* Frees what the library put into `result` and clears those fields. */
KRYNT_API void KRYNT_FreePathResult(KRYNT_PATH_RESULT *result);

KRYNT_EXTERN_C_END

#endif
