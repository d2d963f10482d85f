/* OCSP responses read field by field.
 *
 * KRYNT_DecodeOCSPResponse reads a DER OCSPResponse (RFC 6960) for a caller
 * that shows or records an answer: its status, the responder, when it was
 * produced, each single answer (the certificate it is about, good, revoked
 * or unknown, and the times), the signature algorithm and the certificates
 * it carries. It reads; it does not judge. Not checked: the signature, who
 * signed it and whether that signer may answer for the certificates asked
 * about, whether the times are current, the nonce against a request, and
 * the certificates included (handed out as they are, not decoded). The
 * chain verification calls (krynt_verify.h, krynt_path.h) make those checks
 * before they use an answer. */
#ifndef KRYNT_OCSP_H
#define KRYNT_OCSP_H

#include "krynt_base.h"

KRYNT_EXTERN_C_BEGIN

/* responseStatus. An answer that is not successful carries nothing else. */
#define KRYNT_OCSP_SUCCESSFUL 0u
#define KRYNT_OCSP_MALFORMED_REQUEST 1u
#define KRYNT_OCSP_INTERNAL_ERROR 2u
#define KRYNT_OCSP_TRY_LATER 3u
#define KRYNT_OCSP_SIG_REQUIRED 5u
#define KRYNT_OCSP_UNAUTHORIZED 6u

/* How the responder is named (responderIdType). */
#define KRYNT_OCSP_RESPONDER_NONE 0u     /* an answer that is not successful */
#define KRYNT_OCSP_RESPONDER_BY_NAME 1u  /* responderName */
#define KRYNT_OCSP_RESPONDER_BY_KEY 2u   /* responderKeyHash: SHA-1 of the responder's public key */

/* certStatus of a single answer. */
#define KRYNT_OCSP_CERT_GOOD 0u
#define KRYNT_OCSP_CERT_REVOKED 1u
#define KRYNT_OCSP_CERT_UNKNOWN 2u

/* The hash of a CertID (hashAlgorithm). */
#define KRYNT_OCSP_HASH_OTHER 0u   /* another algorithm: see hashAlgorithmId */
#define KRYNT_OCSP_HASH_SHA1 1u
#define KRYNT_OCSP_HASH_SHA256 2u
#define KRYNT_OCSP_HASH_SHA384 3u
#define KRYNT_OCSP_HASH_SHA512 4u

/* revocationReason when the answer gives none. */
#define KRYNT_OCSP_NO_REASON (-1)

/* One SingleResponse. Times are seconds since 1970 UTC, 64 bits wide. */
typedef struct KRYNT_OCSP_SINGLE {
    uint32_t size;                          /* bytes of this record as the library wrote it */
    uint32_t hashAlgorithm;                 /* KRYNT_OCSP_HASH_... */
    const unsigned char *hashAlgorithmId;   /* the CertID's AlgorithmIdentifier element */
    uint32_t hashAlgorithmIdLength;
    const unsigned char *issuerNameHash;    /* OCTET STRING contents */
    uint32_t issuerNameHashLength;
    const unsigned char *issuerKeyHash;     /* OCTET STRING contents */
    uint32_t issuerKeyHashLength;
    const unsigned char *serialNumber;      /* INTEGER contents, as encoded */
    uint32_t serialNumberLength;
    uint32_t certStatus;                    /* KRYNT_OCSP_CERT_... */
    int32_t revocationReason;               /* CRLReason of a revocation, or KRYNT_OCSP_NO_REASON */
    int64_t revocationTime;                 /* of a revocation; else 0 */
    int64_t thisUpdate;
    int64_t nextUpdate;                     /* 0 when hasNextUpdate is 0 */
    uint32_t hasNextUpdate;
    const unsigned char *extensions;        /* singleExtensions: the Extensions SEQUENCE element, or null */
    uint32_t extensionsLength;
} KRYNT_OCSP_SINGLE;

/* One certificate the answer carries (a Certificate element, not decoded). */
typedef struct KRYNT_OCSP_CERT {
    const unsigned char *der;
    uint32_t length;
} KRYNT_OCSP_CERT;

/* The answer, at the start of the caller's buffer. Every pointer points into
 * the same buffer (the input is not referred to after the call). Records
 * may grow at their end in later versions: `size` says how many bytes of
 * each the library wrote, and the singles are reached through `singles`,
 * an array of pointers, so a caller built with a smaller record reads its
 * own fields unchanged. */
typedef struct KRYNT_OCSP_RESPONSE {
    uint32_t size;                          /* bytes of this record as the library wrote it */
    uint32_t responseStatus;                /* KRYNT_OCSP_SUCCESSFUL or the responder's refusal;
                                               the fields below are zero unless successful */
    uint32_t version;                       /* 0 for v1 */
    uint32_t responderIdType;               /* KRYNT_OCSP_RESPONDER_... */
    const unsigned char *responderName;     /* byName: the Name element (KRYNT_DecodeNameParts reads it) */
    uint32_t responderNameLength;
    const unicode *responderNameText;       /* byName: the name as typed-name text ("CN=...", as the
                                               certificate decoders write names); else null */
    const unsigned char *responderKeyHash;  /* byKey: the OCTET STRING contents */
    uint32_t responderKeyHashLength;
    int64_t producedAt;
    uint32_t signatureAlgorithm;            /* KRYN_SIG_ALG_... of krynt_x509.h (ECDSA, PSS, Ed25519, ...);
                                               0 for an identifier outside that list */
    const unsigned char *signatureAlgorithmId; /* the AlgorithmIdentifier element */
    uint32_t signatureAlgorithmIdLength;
    const unsigned char *signature;         /* the signature octets (BIT STRING contents) */
    uint32_t signatureLength;
    const unsigned char *tbsResponseData;   /* the signed ResponseData element */
    uint32_t tbsResponseDataLength;
    const unsigned char *nonce;             /* the nonce extension's extnValue contents, or null */
    uint32_t nonceLength;
    const unsigned char *extensions;        /* responseExtensions: the Extensions SEQUENCE element, or null */
    uint32_t extensionsLength;
    uint32_t singleCount;
    const KRYNT_OCSP_SINGLE *const *singles;
    uint32_t certificateCount;
    const KRYNT_OCSP_CERT *certificates;
} KRYNT_OCSP_RESPONSE;

/* Reads the DER OCSPResponse `der` (`length` bytes: one element, nothing
 * after it). Results come in two passes: with a null `buffer` and a
 * `capacity` of 0, *out_size (required) receives the bytes needed; then call
 * again with a buffer of that size, aligned for KRYNT_OCSP_RESPONSE
 * (malloc's is), which receives the KRYNT_OCSP_RESPONSE record followed by
 * the singles, the certificate list and copies of every octet and text they
 * point to. A buffer smaller than needed: KRYN_E_BUFFER_TOO_SMALL, the size
 * reported, nothing written. `flags` must be 0.
 *
 * 0 (also for an answer that is not successful: only responseStatus is set
 * then); KRYN_E_DECODE for anything malformed (an element that does not fit
 * or is left over, a time that is not a GeneralizedTime YYYYMMDDHHMMSSZ, a
 * certStatus of another choice, a signature with unused bits, an extension
 * given twice, responseBytes in an answer that is not successful, a
 * responder name the name decoder refuses); KRYN_E_NOT_SUPPORTED for a
 * response type other than the basic one; KRYN_E_BAD_PARAMETER for a null
 * `der` or `out_size`, a null `buffer` with a capacity, a misaligned buffer
 * or nonzero flags; KRYN_E_NO_MEMORY. Safe on any number of threads. */
KRYNT_API int32_t KRYNT_DecodeOCSPResponse(const unsigned char *der, uint32_t length, uint32_t flags, void *buffer,
                                           uint32_t capacity, uint32_t *out_size);

KRYNT_EXTERN_C_END

#endif
