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
    KRYN_crl *crlList;           /* not consulted by verification */
    uint32_t flags;              /* not consulted by verification */
    uint32_t numErrors;          /* out: invalidity reasons recorded here */
    KRYN_ERROR *errors;          /* caller's empty error records, or null */
    uint32_t reserved;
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

KRYNT_EXTERN_C_END

#endif
