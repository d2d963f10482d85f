/* Issuing family: CRLs (complete and delta) and OCSP responses signed by a CA
 * whose wrapped key and certificate come from a key cache (krynt_cache.h),
 * as the certificate-signing calls take them: the cache's first wrapped key
 * and the last certificate before it is complete.
 *
 * An issuing context holds the result of its last call; the pointer handed
 * out stays valid until the next call on the context or its release. A
 * failed call leaves no result and writes nothing (no state file change).
 * Times are seconds since 1970-01-01 UTC, 64-bit; times from 1950 to 2049
 * are written as UTCTime, others as GeneralizedTime (invalidity dates always
 * as GeneralizedTime). */
#ifndef KRYNT_ISSUE_H
#define KRYNT_ISSUE_H

#include "krynt_base.h"

KRYNT_EXTERN_C_BEGIN

/* Reason codes of an entry. 7 is not a reason; removeFromCRL (8) only in a
 * delta CRL. KRYN_CRL_ENTRY_NO_REASON leaves the reasonCode extension out. */
#define KRYN_CRL_ENTRY_NO_REASON 0xFFFFFFFFu

/* One revoked certificate. */
typedef struct KRYN_CRLEntry {
  const unsigned char *serial;      /* the serial's magnitude, big-endian (leading zero octets are dropped) */
  uint32_t serialLength;            /* 1 to maxSerialOctets octets after leading zeros are dropped; all zero is 0 */
  uint32_t reason;                  /* 0 to 10 but 7, or KRYN_CRL_ENTRY_NO_REASON */
  int64_t revocationDate;           /* required (not 0) */
  int64_t invalidityDate;           /* 0: no invalidityDate extension */
  const unsigned char *certificateIssuer; /* indirect CRLs: a DER GeneralNames naming the certificate's
                                             issuer; null for the CRL's issuer */
  uint32_t certificateIssuerLength;
} KRYN_CRLEntry;

/* Flags of KRYN_CRLIssueOptions. */
#define KRYN_CRL_ISSUE_SORTED 0x1u           /* entries are given in serial order (checked, never reordered) */
#define KRYN_CRL_ISSUE_DELTA 0x2u            /* a delta CRL: deltaCRLIndicator names baseCRLNumber */
#define KRYN_CRL_ISSUE_ONLY_USER_CERTS 0x4u  /* IDP onlyContainsUserCerts */
#define KRYN_CRL_ISSUE_ONLY_CA_CERTS 0x8u    /* IDP onlyContainsCACerts */
#define KRYN_CRL_ISSUE_INDIRECT 0x10u        /* IDP indirectCRL; entries may name other issuers */

/* Defaults of the limits (a 0 field takes them). */
#define KRYN_CRL_ISSUE_DEFAULT_MAX_ENTRIES 16777216u /* entries of one CRL */
#define KRYN_CRL_ISSUE_DEFAULT_MAX_SERIAL_OCTETS 20u /* a conforming CA's serials fit in 20 octets */

/* Options of one CRL. `size` must be sizeof(KRYN_CRLIssueOptions) (the
 * record may grow; a smaller size of an older layout is refused).
 *
 * The CRL number is required. With a state file, the file keeps the scope's
 * last number: crlNumber 0 takes the next one; a given number must be above
 * the last, or equal to it for the other kind (complete or delta) of a pair
 * issued together. Without one, crlNumber must not be 0. The state file is
 * replaced (owner-only, by rename) only when the CRL was made. */
typedef struct KRYN_CRLIssueOptions {
  uint32_t size;
  uint32_t flags;                  /* KRYN_CRL_ISSUE_... */
  uint32_t signatureAlgorithm;     /* KRYN_SIG_ALG_... of krynt_x509.h; 0: the CA key's own scheme (SHA-256
                                      with RSA, ECDSA with the curve's hash, Ed25519, Ed448) */
  uint32_t onlySomeReasons;        /* IDP onlySomeReasons: bit n for reason n (1 to 8); 0: absent */
  int64_t thisUpdate;              /* required */
  int64_t nextUpdate;              /* required, not before thisUpdate */
  uint64_t crlNumber;              /* see above */
  uint64_t baseCRLNumber;          /* delta CRLs: the complete CRL's number they update (below crlNumber) */
  const char *stateFile;           /* null: the caller keeps the numbers */
  const char *distributionPoint;   /* IDP full name, a URI; null: no IDP unless a flag or reasons ask for one */
  const char *freshestCRL;         /* complete CRLs: where the delta CRLs are (a URI); null: none */
  uint32_t maxEntries;             /* 0: KRYN_CRL_ISSUE_DEFAULT_MAX_ENTRIES */
  uint32_t maxSerialOctets;        /* 0: KRYN_CRL_ISSUE_DEFAULT_MAX_SERIAL_OCTETS; at most 126 */
} KRYN_CRLIssueOptions;

KRYNT_API int32_t KRYNT_IssueCreateContext(uint32_t *handle);
KRYNT_API void KRYNT_IssueFreeContext(uint32_t handle);

/* A signed DER v2 CRL of the CA of `cache` with `count` entries. The issuer
 * is the CA certificate's subject, the authority key identifier its subject
 * key identifier (or the SHA-1 of its public key). Entries come out in serial
 * order (with KRYN_CRL_ISSUE_INDIRECT: serial, then issuer); the library
 * holds only an index of them besides the output. The signature is checked
 * under the CA certificate before the CRL is handed out.
 * Codes: KRYN_E_BAD_PARAMETER (null or wrong-size options, entries missing, entries
 * given as sorted that are not: the later index in *badEntry),
 * KRYN_E_ISSUE_DUPLICATE_SERIAL, KRYN_E_ISSUE_CRL_NUMBER,
 * KRYN_E_ISSUE_UPDATE_ORDER, KRYN_E_ISSUE_NO_CRL_SIGN,
 * KRYN_E_ISSUE_KEY_MISMATCH, KRYN_E_ISSUE_ENTRY (the entry's index in
 * *badEntry, which may be null), KRYN_E_ISSUE_STATE_FILE,
 * KRYN_E_ISSUE_TOO_LARGE, KRYN_E_ISSUE_OPTIONS, KRYN_E_NO_MATCHING_KEY and
 * KRYN_E_CERT_NOT_FOUND (the cache lacks one), KRYN_E_DECODE (the CA
 * certificate), provider codes.
 * Not checked: that the CA issued the listed serials, that the CA
 * certificate is valid at thisUpdate, or that a state file belongs to the
 * scope (issuer and distribution point) the caller issues for. */
KRYNT_API int32_t KRYNT_IssueCRL(uint32_t handle, uint32_t cache, const KRYN_CRLIssueOptions *options,
                                 const KRYN_CRLEntry *entries, uint32_t count, uint32_t *badEntry);

/* The last result of the context (a CRL or an OCSP response), DER.
 * KRYN_E_NOT_PRESENT when there is none. */
KRYNT_API int32_t KRYNT_IssueResult(uint32_t handle, const unsigned char **data, uint32_t *length);

/* ---- OCSP responses ---------------------------------------------------------
 * A context answers OCSP requests for one CA once a source is set: the
 * statuses of a CRL of that CA (its signature is checked under the CA
 * certificate; a serial it lists is revoked, any other good) and/or a
 * caller's table (which decides before the CRL; without a CRL a serial not
 * in it is unknown). CertIDs of another issuer, or hashed with anything but
 * SHA-1, are answered unknown. */

/* Certificate statuses, as CertStatus numbers them. */
#define KRYN_OCSP_GOOD 0u
#define KRYN_OCSP_REVOKED 1u
#define KRYN_OCSP_UNKNOWN 2u

/* OCSPResponseStatus values. */
#define KRYN_OCSP_SUCCESSFUL 0u
#define KRYN_OCSP_MALFORMED_REQUEST 1u
#define KRYN_OCSP_INTERNAL_ERROR 2u
#define KRYN_OCSP_TRY_LATER 3u
#define KRYN_OCSP_SIG_REQUIRED 5u
#define KRYN_OCSP_UNAUTHORIZED 6u

/* One row of a status table. */
typedef struct KRYN_OCSPStatus {
  const unsigned char *serial; /* magnitude, big-endian, as KRYN_CRLEntry */
  uint32_t serialLength;
  uint32_t status;             /* KRYN_OCSP_GOOD, _REVOKED or _UNKNOWN */
  uint32_t reason;             /* revoked: a CRL reason, or KRYN_CRL_ENTRY_NO_REASON */
  int64_t revocationTime;      /* revoked: required */
} KRYN_OCSPStatus;

/* Flags of KRYN_OCSPRespondOptions. */
#define KRYN_OCSP_RESPOND_BY_KEY 0x1u        /* responderID byKey (SHA-1 of the signer's key), else byName */
#define KRYN_OCSP_RESPOND_INCLUDE_SIGNER 0x2u /* the signer's certificate in certs */

#define KRYN_OCSP_DEFAULT_MAX_REQUESTS 64u  /* CertIDs answered in one response */
#define KRYN_OCSP_DEFAULT_MAX_REQUEST_SIZE 65536u /* octets of one request */

/* `size` must be sizeof(KRYN_OCSPRespondOptions). */
typedef struct KRYN_OCSPRespondOptions {
  uint32_t size;
  uint32_t flags;              /* KRYN_OCSP_RESPOND_... */
  uint32_t signatureAlgorithm; /* KRYN_SIG_ALG_...; 0: the signing key's own scheme, as for CRLs */
  uint32_t maxRequests;        /* 0: KRYN_OCSP_DEFAULT_MAX_REQUESTS; more CertIDs are malformedRequest */
  int64_t producedAt;          /* 0: now */
  int64_t thisUpdate;          /* 0: producedAt */
  int64_t nextUpdate;          /* 0: the source CRL's nextUpdate, or absent; else not before thisUpdate */
  uint32_t maxRequestSize;     /* 0: KRYN_OCSP_DEFAULT_MAX_REQUEST_SIZE */
  uint32_t reserved;           /* 0 */
} KRYN_OCSPRespondOptions;

/* Sets the source of the context's answers: the CA of `caCache` (its first
 * wrapped key and last certificate before it, as for KRYNT_IssueCRL), a DER
 * CRL of that CA (null for none), and a status table (null for none; the
 * table is copied). The CA certificate must allow CRL signing when a CRL is
 * given. Codes: KRYN_E_BAD_PARAMETER, KRYN_E_DECODE (the CRL), KRYN_E_CRL_INVALID
 * (a CRL of another issuer, or its signature does not verify),
 * KRYN_E_ISSUE_ENTRY (a table row, its index in *badEntry),
 * KRYN_E_ISSUE_DUPLICATE_SERIAL, KRYN_E_ISSUE_KEY_MISMATCH (the key is not
 * the CA certificate's), provider codes. */
KRYNT_API int32_t KRYNT_IssueOCSPSource(uint32_t handle, uint32_t caCache, const unsigned char *crl,
                                        uint32_t crlLength, const KRYN_OCSPStatus *statuses, uint32_t count,
                                        uint32_t *badEntry);

/* An OCSPResponse for the DER OCSPRequest `request`, the context's result.
 * Signed by the CA, or by the responder of `responderCache` (0: the CA): its
 * first wrapped key and last certificate, which the CA must have issued
 * (its signature verifies under the CA certificate) with the OCSPSigning
 * extended key usage. The request's nonce is echoed. Returns 0 whenever a
 * response was made, its status in *responseStatus (required): successful,
 * or malformedRequest for a request that does not decode or exceeds a
 * limit, unauthorized when no CertID names the context's CA, or tryLater
 * when the source CRL is past its nextUpdate at producedAt. Codes: no
 * source set (KRYN_E_NOT_PRESENT), KRYN_E_BAD_PARAMETER, KRYN_E_OCSP_NOT_RESPONDER,
 * KRYN_E_ISSUE_KEY_MISMATCH, KRYN_E_ISSUE_UPDATE_ORDER, provider codes;
 * then nothing is made. */
KRYNT_API int32_t KRYNT_IssueOCSPResponse(uint32_t handle, uint32_t responderCache,
                                          const KRYN_OCSPRespondOptions *options, const unsigned char *request,
                                          uint32_t requestLength, uint32_t *responseStatus);

/* An unsigned OCSPResponse of an error status (KRYN_OCSP_MALFORMED_REQUEST,
 * _INTERNAL_ERROR, _TRY_LATER, _SIG_REQUIRED or _UNAUTHORIZED) as the
 * context's result. */
KRYNT_API int32_t KRYNT_IssueOCSPError(uint32_t handle, uint32_t responseStatus);

KRYNT_EXTERN_C_END

#endif
