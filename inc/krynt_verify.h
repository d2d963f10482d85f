/* Verification records shared by the verification calls and their callers:
 * the certificate chain, the error records, the options, the request record of
 * the asynchronous verification, the verify flags and the invalidity reasons.
 * Plain structures; fields in the order given. */
#ifndef KRYNT_VERIFY_H
#define KRYNT_VERIFY_H

#include "krynt_base.h"

KRYNT_EXTERN_C_BEGIN

/* A caller-supplied CRL node. */
typedef struct KRYN_crl {
    unsigned char *crl;          /* DER CRL */
    uint32_t crlLen;
    uint32_t flags;
    struct KRYN_crl *next;
} KRYN_crl;

/* One recorded invalidity. The caller pre-allocates a list of these with
 * reason 0; verification fills the first free one per failure. */
typedef struct KRYN_ERROR {
    uint32_t reason;             /* KRYN_REASON_..., 0 = slot unused */
    uint32_t crlReason;          /* CRL reason code of a revocation */
    uint32_t reserved1;
    int32_t revocationTime;      /* seconds since 1970 (UTC) */
    int32_t invalidityTime;      /* seconds since 1970 (UTC) */
    uint32_t reserved2;
    uint32_t reserved3;
    struct KRYN_ERROR *next;
} KRYN_ERROR;

/* Library-owned per-node working data; exists only while a verification runs. */
struct InternalData;

/* One node per certificate: the first node is the end entity, `next` its
 * issuer, the last node is treated as the root. */
typedef struct KRYN_CertChain {
    unsigned char *cert;         /* DER certificate */
    uint32_t certLen;
    KRYN_crl *crlList;           /* CRLs for this certificate, from its issuer (the next node), or null:
                                    see KRYNT_VerifyCertChain */
    uint32_t flags;              /* not consulted by verification */
    uint32_t numErrors;          /* out: invalidity reasons recorded here */
    KRYN_ERROR *errors;          /* caller's empty error records, or null */
    uint32_t reserved;           /* out: KRYN_NODE_NO_STATUS, see below; other bits kept */
    struct InternalData *internal; /* null before and after a verification */
    struct KRYN_CertChain *next;
} KRYN_CertChain;

typedef KRYN_CertChain Internal_CertChain;

/* Verify flags. */
#define KRYN_DONT_CHECK_CERTIFICATE     0x1u
#define KRYN_DONT_CHECK_REVOCATION      0x2u
#define KRYN_DONT_CHECK_ROOT_VALIDITY   0x100u

/* Option flags. Without an options record the flags act as 0x100. */
#define KRYN_OPT_NO_OCSP                0x1u
#define KRYN_OPT_OCSP_ONLY              0x2u
#define KRYN_OPT_DEFAULT                0x100u
#define KRYN_OPT_USE_OCSP_URL           0x10000u
/* Every certificate whose revocation is checked must have a status: one
 * without any source (no CRL distribution point and no cached CRL, no OCSP
 * answer) fails with KRYN_REASON_NO_STATUS instead of counting as not
 * revoked. */
#define KRYN_OPT_REQUIRE_STATUS         0x4u

/* Set in a node's `reserved` by KRYNT_VerifyCertChain when revocation was
 * checked for that certificate and no status source was found (it counts as
 * not revoked unless KRYN_OPT_REQUIRE_STATUS is set); cleared for every
 * other certificate the revocation check reaches. */
#define KRYN_NODE_NO_STATUS             0x1u

typedef struct KRYNT_ENHANCED_VERIFY_OPTIONS {
    uint32_t flags;
    uint32_t ocspFlags;              /* OCSP request options */
    const char *requestorName;       /* UTF-8 OCSP requestor name */
    uint32_t signContext;            /* provider context for signing OCSP requests */
    uint32_t signKey;                /* provider key for signing OCSP requests */
    KRYN_CertChain *requestorCerts;  /* sent with a signed OCSP request */
    const char *ocspURL;             /* the configured OCSP responder */
    KRYN_CertChain *ocspCerts;       /* locally configured responder certificates */
    const char *ldapServer;          /* host or host:port for directory-name distribution points */
    int32_t *crlGracePeriod;         /* seconds an expired CRL is still accepted; null = none */
} KRYNT_ENHANCED_VERIFY_OPTIONS;

/* Request record of the asynchronous chain verification; caller-owned. */
typedef struct KRYN_VerifyCallBackStruct {
    void (*callback)(struct KRYN_VerifyCallBackStruct *request);
    KRYN_CertChain *chain;
    uint32_t flags;
    int32_t result;                  /* out */
    uint32_t crlReason;              /* out */
    uint32_t reserved;               /* out */
    int32_t revocationTime;          /* out */
    int32_t invalidityTime;          /* out */
    KRYN_CertChain *invalidCert;     /* out */
    uint32_t invalidityReason;       /* out */
    void *verifier;                  /* library-owned while the request runs */
    uint32_t *cacheContext;          /* CRL-cache context number; null = context 0 */
    KRYNT_ENHANCED_VERIFY_OPTIONS *options;
} KRYN_VerifyCallBackStruct;

/* Invalidity reasons (values 17, 18 and 24 to 31 are not used). */
#define KRYN_REASON_GENERAL             1u
#define KRYN_REASON_DECODE              2u
#define KRYN_REASON_NAME_MISMATCH       3u
#define KRYN_REASON_NOT_YET_VALID       4u
#define KRYN_REASON_EXPIRED             5u
#define KRYN_REASON_ISSUER_NOT_CA       6u
#define KRYN_REASON_PATH_LENGTH         7u
#define KRYN_REASON_CRITICAL_EXTENSION  8u
#define KRYN_REASON_KEY_USAGE           9u
#define KRYN_REASON_CRL_DECODE          10u
#define KRYN_REASON_REVOKED             11u
#define KRYN_REASON_CRL_NOT_FOUND       12u
#define KRYN_REASON_CRL_READ            13u
#define KRYN_REASON_CRL_SIGNATURE       14u
#define KRYN_REASON_CRL_EXPIRED         15u
#define KRYN_REASON_CRL_ISSUER          16u
#define KRYN_REASON_SIGNATURE           19u
#define KRYN_REASON_ALGORITHM           20u
#define KRYN_REASON_NO_POLICY           21u
#define KRYN_REASON_POLICY_NOT_CRITICAL 22u
#define KRYN_REASON_POLICY_MISMATCH     23u
#define KRYN_REASON_OCSP_REVOKED        32u
#define KRYN_REASON_OCSP_NO_STATUS      33u
#define KRYN_REASON_OCSP_UNKNOWN        34u
/* Reasons of the path-validation call (krynt_path.h). */
#define KRYN_REASON_NO_ISSUER           50u /* no issuer of this certificate in the pool or the store */
#define KRYN_REASON_UNTRUSTED_ROOT      51u /* a self-issued certificate that is not a trust anchor */
#define KRYN_REASON_WORK_LIMIT          52u /* path building ran out of its work bound */
#define KRYN_REASON_DEPTH_LIMIT         53u /* more intermediates than the request allows */
#define KRYN_REASON_PURPOSE             54u /* the extended key usage does not allow the purpose */
#define KRYN_REASON_PURPOSE_KEY_USAGE   55u /* the key usage does not fit the purpose */
#define KRYN_REASON_PEER_NAME           56u /* no subject alternative name matches the peer name */
#define KRYN_REASON_STATUS_UNKNOWN      57u /* revocation on and no usable CRL gives a status */
#define KRYN_REASON_CONSTRAINT_NOT_PROCESSED 58u /* no longer given: name constraints and policy
                                                   extensions are processed (kept, never reused) */
#define KRYN_REASON_WEAK_RSA_KEY        59u /* an RSA key below 2048 bits or not a multiple of 8 (webpki) */
#define KRYN_REASON_KEY_TYPE            60u /* a DSA or P-192 key (webpki) */
#define KRYN_REASON_NO_SUBJECT_ALT_NAME 61u /* an end entity without subject alternative names (webpki) */
#define KRYN_REASON_ANY_EKU_END_ENTITY  62u /* anyExtendedKeyUsage on the end entity (webpki) */
#define KRYN_REASON_NO_AUTHORITY_KEY_ID 63u /* no authority key identifier below the anchor (webpki) */
#define KRYN_REASON_NO_BASIC_CONSTRAINTS 64u /* a CA without basic constraints (webpki) */
#define KRYN_REASON_CA_AS_END_ENTITY    65u /* a CA certificate used as the end entity (webpki) */
#define KRYN_REASON_EKU_CHAINING        66u /* a CA's extended key usage does not allow the purpose (webpki) */
#define KRYN_REASON_SIGNATURE_ALGORITHM_MISMATCH 70u /* the TBS signature field and the outer
                                                       signatureAlgorithm differ (as DER octets) */
#define KRYN_REASON_DUPLICATE_EXTENSION 71u /* an extension type appears twice in the certificate */
#define KRYN_REASON_NAME_CONSTRAINTS    72u /* a name of the certificate is outside a CA's permitted
                                               subtrees or inside its excluded ones */
#define KRYN_REASON_NAME_CONSTRAINTS_MALFORMED 73u /* this CA's name constraints do not decode (an IP
                                                      mask that is not a prefix, among others) */
#define KRYN_REASON_NAME_FORM_UNCHECKABLE 74u /* the certificate holds a name of a constrained form that
                                                 cannot be checked (otherName, x400Address,
                                                 ediPartyName, registeredID) */
#define KRYN_REASON_POLICY_LIMIT        75u /* policy processing would pass its node limit (a chain
                                               built to blow the policy tree up) */
#define KRYN_REASON_POLICY_MAPPING_ANY  76u /* a policy mapping to or from anyPolicy */
#define KRYN_REASON_POLICY_MALFORMED    77u /* policy mappings, policy constraints or inhibitAnyPolicy
                                               do not decode */
#define KRYN_REASON_WEAK_ALGORITHM      78u /* an MD2, MD5 or SHA-1 signature the algorithm policy refuses */
#define KRYN_REASON_SMALL_RSA_KEY       79u /* an RSA key below the algorithm policy's minimum size */
/* Revocation (90 to 99). */
#define KRYN_REASON_CRL_CRITICAL_EXTENSION 90u /* the CRL or one of its entries has an unprocessed critical extension */
#define KRYN_REASON_CRL_SIGNER_KEY_USAGE   91u /* the CRL signer's key usage lacks cRLSign */
#define KRYN_REASON_NO_STATUS              92u /* no revocation status source, and KRYN_OPT_REQUIRE_STATUS */
#define KRYN_REASON_CRL_SIGNER_PATH        93u /* the CRL's signer (not the certificate's issuer) has no
                                                  valid path to the certificate's anchor */

/* ---- verification calls ------------------------------------------------------
 * Each call opens the cryptographic provider when it is not open yet (its
 * failure is the call's result) and uses a verifier of its own, so calls may
 * run on many threads at once. */

/* Verifies the chain from `chain` (end entity first; the last node is taken
 * as the root, trusted as given): OCSP for each certificate (the options'
 * responder URL, or the certificate's own OCSP locations), the checks of each
 * certificate against its issuer, and revocation by OCSP answer or by a CRL
 * of the certificate's distribution points, from the CRL cache of
 * `cacheContext` (0: the process-wide cache) or fetched over HTTP or LDAP
 * (a point named relative to the certificate's issuer is looked up as the
 * directory name it stands for). Points limited to some reasons and CRLs of
 * some reasons (onlySomeReasons) answer together: their reasons are
 * accumulated until every reason is covered, short of which the certificate
 * has no CRL. A delta CRL held with the complete CRL that decides (the same
 * directory entry, a node's crlList) or published at the certificate's
 * freshestCRL point (fetched when the complete CRL has none of its own
 * beside it) applies when its issuer and issuing distribution point are the
 * complete CRL's and its base is not above the complete CRL's number: its
 * entries come first, removeFromCRL takes the certificate off the complete
 * CRL, and an applicable delta that is no longer fresh gives reason 15.
 * A certificate without distribution points is answered by a fresh CRL
 * already in the cache for its issuer (fetched for another certificate's
 * point) whose scope is every certificate of its kind, never by one of a
 * partition. Indirect CRLs are not used by this call (the path call,
 * krynt_path.h, uses them). A fetched CRL whose issuing distribution point
 * names other points than the one it came from (full or relative names,
 * compared as RFC 5280 7.1 compares names) never answers from that point.
 * Every failure is recorded on its node (`numErrors`, `errors`); the first
 * invalid certificate and its reason come back in `invalidCert` and
 * `invalidityReason`, with the CRL reason and the revocation and invalidity
 * times of a revocation. All out-pointers are required. `options` may be
 * null. Returns 0 for a valid chain, KRYN_E_CERT_INVALID, KRYN_E_BAD_HANDLE
 * for a cache context without a cache, KRYN_E_BAD_PARAMETER for a missing
 * out-pointer or an empty (null) chain (the outputs cleared),
 * KRYN_E_CHAIN_TOO_LONG (outputs cleared, nothing verified) for a chain of
 * more than KRYNT_MaxChainLength() certificates, KRYN_E_NO_MEMORY, or a
 * provider or OCSP encoder code. A version 1 or 2 certificate without
 * basic constraints is taken as a CA only as the last node of the chain.
 * The name constraints of every CA of the chain (the last node's included)
 * are enforced on the certificates below it whatever their criticality, as
 * the path call enforces them (krynt_path.h), without its common-name rule;
 * names are compared there as the path call compares them. Beside the
 * chain's own policy check, RFC 5280 policy processing runs with the
 * default inputs (any policy; nothing required or inhibited by the caller)
 * over the certificates below the last node, and a chain it refuses is
 * refused (KRYN_REASON_NO_POLICY and the policy reasons of krynt_path.h);
 * critical policy mappings, policy constraints and inhibitAnyPolicy on an
 * issuer no longer count as unknown critical extensions there (they still
 * do for KRYNT_VerifyCertificate, which sees no path).
 * CRLs a node carries in `crlList` (DER, each node's `flags` ignored) are
 * the first CRL source of that node's certificate, before the cache and its
 * distribution points (an OCSP answer still decides first): each is checked
 * as a fetched CRL is (its issuer the next node's subject, fresh at the
 * verification's time with the options' grace, signed by the next node's
 * key, of a kind and scope that may answer), and a usable one decides. They
 * are never added to a cache. When none is usable the certificate goes on
 * to its distribution points; without any, it is invalid with the CRLs'
 * refusal reasons (KRYN_REASON_CRL_SIGNATURE, KRYN_REASON_CRL_EXPIRED, ...,
 * or KRYN_REASON_CRL_NOT_FOUND), never "not revoked". */
KRYNT_API int32_t KRYNT_VerifyCertChain(KRYN_CertChain *chain, uint32_t flags, uint32_t *crlReason,
                                        uint32_t *reserved, int32_t *revocationTime, int32_t *invalidityTime,
                                        KRYN_CertChain **invalidCert, uint32_t *invalidityReason,
                                        uint32_t cacheContext, KRYNT_ENHANCED_VERIFY_OPTIONS *options);

/* Starts the verification of `request->chain` on a worker thread and returns
 * at once: 0 when the request was queued (its result arrives in the request's
 * out fields before `callback` is called, once), else the thread-creation
 * error number (or KRYN_E_CHAIN_TOO_LONG), or EAGAIN while the process ends, and the callback is never
 * called. Requests run on a pool of at most 16 workers, in order. When the
 * process exits, requests still queued are dropped (their callbacks are
 * never called) and exit waits for the running ones to finish (each within
 * its verification deadline, krynt_revocation.h). The request, the chain and
 * the options must stay alive until the callback runs; the context number
 * `cacheContext` points to is read before the call returns, so that word may
 * be reused at once. */
KRYNT_API int32_t KRYNT_VerifyCertChainWithCallback(KRYN_VerifyCallBackStruct *request);

/* The longest chain the chain calls (and the Java binding's chain objects)
 * take, in certificates: each costs a decoding, signature checks and perhaps
 * fetches, so a longer one is refused before any work. Process-wide; default
 * 32, 0 restores the default. */
#define KRYN_DEFAULT_MAX_CHAIN_LENGTH 32u
KRYNT_API int32_t KRYNT_SetMaxChainLength(uint32_t certificates);
KRYNT_API uint32_t KRYNT_MaxChainLength(void);

/* Checks one DER certificate against its DER issuer: names, validity, the
 * issuer's authority, key usage, critical extensions, policies and the
 * signature, stopping at the first failure (its reason in
 * `invalidityReason`, which is required). `extra`, `extraLen` and `unused`
 * are ignored. */
KRYNT_API int32_t KRYNT_VerifyCertificate(const unsigned char *issuerCert, uint32_t issuerCertLen,
                                          const unsigned char *subjectCert, uint32_t subjectCertLen,
                                          const unsigned char *extra, uint32_t extraLen,
                                          uint32_t *invalidityReason, void *unused);

/* 0 when the subject names the issuer (and, where both have them, its
 * authority key identifier is the issuer's subject key identifier);
 * KRYN_E_NAME_MISMATCH (-1232) when not; a decoding or allocation code. */
/* The algorithm policy of KRYNT_VerifyCertChain, for the whole process
 * (every later chain verification on any thread reads it; all off at
 * start). `minRsaBits`: RSA keys of any certificate of the chain below this
 * size are refused (KRYN_REASON_SMALL_RSA_KEY; 0: any size). `flags`:
 * KRYNT_ALGORITHM_NO_MD5 refuses MD2 and MD5 signatures,
 * KRYNT_ALGORITHM_NO_SHA1 SHA-1 signatures, on the certificates below the
 * last node (KRYN_REASON_WEAK_ALGORITHM). The path call takes the same
 * policy from its request instead. 0, or KRYN_E_BAD_PARAMETER for an
 * unknown flag or a size above 16384. */
#define KRYNT_ALGORITHM_NO_MD5 0x1u
#define KRYNT_ALGORITHM_NO_SHA1 0x2u
#define KRYNT_ALGORITHM_MAX_RSA_BITS 16384u
KRYNT_API int32_t KRYNT_SetAlgorithmPolicy(uint32_t minRsaBits, uint32_t flags);
KRYNT_API int32_t KRYNT_GetAlgorithmPolicy(uint32_t *minRsaBits, uint32_t *flags);

KRYNT_API int32_t KRYNT_VerifyIssuerSubjectNameMatch(const unsigned char *issuerCert, uint32_t issuerCertLen,
                                                     const unsigned char *subjectCert, uint32_t subjectCertLen);

/* 0 when the wrapped private key belongs to the certificate's public key;
 * KRYN_E_NO_MATCHING_KEY when not. The last two arguments are ignored. */
KRYNT_API int32_t KRYNT_VerifyCertificatePrivateKeyAgreement(const unsigned char *cert, uint32_t certLen,
                                                             const unsigned char *wrappedKey,
                                                             uint32_t wrappedKeyLen, void *reserved1,
                                                             uint32_t reserved2);

/* 0 when `signature` is a valid signature of `data` under the public key of
 * the DER certificate `cert`, with the signature algorithm type `algorithm`
 * (KRYN_SIG_ALG_...; another value gives KRYN_E_UNSUPPORTED_ALGORITHM, and
 * so does KRYN_SIG_ALG_RSA_PSS, whose parameters the type does not say).
 * The key may be RSA, EC (P-256, P-384, P-521), Ed25519, Ed448 or DSA; a
 * key of another kind than the type's scheme gives VXSX_E_WRONG_KEY (-1420),
 * a signature that does not verify VXSX_E_SIGNATURE_INVALID (-1423). */
KRYNT_API int32_t KRYNT_VerifySignatureWithCertificate(const unsigned char *data, uint32_t dataLen,
                                                       uint32_t algorithm, const unsigned char *signature,
                                                       uint32_t signatureLen, const unsigned char *cert,
                                                       uint32_t certLen);

KRYNT_EXTERN_C_END

#endif
