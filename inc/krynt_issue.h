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
  uint32_t signatureAlgorithm;     /* KRYN_SIG_ALG_... of krynt_x509.h; 0: SHA-256 */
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
 * Codes: KRYN_E_BAD_PARAMETER (null or wrong-size options, entries missing),
 * KRYN_E_ISSUE_DUPLICATE_SERIAL, KRYN_E_ISSUE_CRL_NUMBER,
 * KRYN_E_ISSUE_UPDATE_ORDER, KRYN_E_ISSUE_NO_CRL_SIGN,
 * KRYN_E_ISSUE_KEY_MISMATCH, KRYN_E_ISSUE_ENTRY (the entry's index in
 * *badEntry, which may be null), KRYN_E_ISSUE_STATE_FILE,
 * KRYN_E_ISSUE_TOO_LARGE, KRYN_E_ISSUE_OPTIONS, KRYN_E_NO_MATCHING_KEY and
 * KRYN_E_CERT_NOT_FOUND (the cache lacks one), KRYN_E_DECODE (the CA
 * certificate), provider codes. */
KRYNT_API int32_t KRYNT_IssueCRL(uint32_t handle, uint32_t cache, const KRYN_CRLIssueOptions *options,
                                 const KRYN_CRLEntry *entries, uint32_t count, uint32_t *badEntry);

/* The last result of the context (a CRL or an OCSP response), DER.
 * KRYN_E_NOT_PRESENT when there is none. */
KRYNT_API int32_t KRYNT_IssueResult(uint32_t handle, const unsigned char **data, uint32_t *length);

KRYNT_EXTERN_C_END

#endif
