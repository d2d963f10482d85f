/* CRL caches, the record in which fetched CRLs are handed over, and the
 * calls that admit CRLs to a cache and decide a certificate against them.
 *
 * A directory reader registered with KRYNT_SetReadCRL builds a crl_List with
 * malloc: one CRL_NODE per CRL found, each with `crl` and `buffer` pointing to
 * the same malloc'ed copy of the DER bytes and `crlLen` its length, every
 * other field zero. The library takes ownership of the list, the nodes and the
 * buffers and releases them with free. Once a CRL is admitted to a cache its
 * decoded form keeps its own copy of the signed parts, so the fetched DER is
 * released then (`crl` and `buffer` become 0, `crlLen` stays). */
#ifndef KRYNT_CRLCACHE_H
#define KRYNT_CRLCACHE_H

#include "krynt_base.h"

KRYNT_EXTERN_C_BEGIN

/* CRL type bits of a node (a CRL may carry several). */
#define KRYNx509CRL_crlType               1u  /* no issuing distribution point, or none of the "only" flags */
#define KRYNx509CRL_deltaCRLType          2u  /* delta CRL indicator present */
#define KRYNx509CRL_OnlyUserCertsType     4u
#define KRYNx509CRL_OnlyCACertsType       8u
#define KRYNx509CRL_OnlySomeReasonsType  16u
#define KRYNx509CRL_IndirectCRLType      32u
#define KRYNx509CRL_OnlyAttributeCertsType 64u  /* onlyContainsAttributeCerts: never used for certificates */
#define KRYNx509CRL_OtherScopeType       128u  /* its issuing distribution point names other points than the
                                                  entry's name: never used from that entry */

/* Longest distribution-point name an entry holds, in units without the terminator. */
#define KRYN_CRL_NAME_MAX 255

/* The pointer type of CRL_NODE::table. The serial index it points to is laid
 * out by the library (not as CRL_BUCKET records) and is never handed to a
 * caller: a node given back has 0 there. */
typedef struct CRL_BUCKET {
    uint32_t entry;              /* index of a revoked entry plus 1; 0 = empty */
    struct CRL_BUCKET *next;     /* next overflow node */
} CRL_BUCKET;

/* One CRL of an entry. */
typedef struct CRL_NODE {
    unsigned char *crl;          /* DER CRL */
    uint32_t crlLen;
    uint32_t type;               /* KRYNx509CRL_... bits, set when admitted */
    unsigned char *buffer;       /* the allocation holding the DER, owned by the node */
    void *decodedCRL;            /* library-owned decoded form; 0 when handed over */
    uint32_t tableSize;          /* slots of `table`; 0 when handed over */
    CRL_BUCKET *table;           /* library-owned serial index; 0 when handed over */
    struct CRL_NODE *next;
} CRL_NODE;

/* One cache entry: the CRLs of one distribution point from one issuer. */
typedef struct crl_List {
    unicode name[KRYN_CRL_NAME_MAX + 1]; /* distribution-point name, 0-terminated */
    CRL_NODE *crls;
    unsigned char *issuerCert;   /* private copy of the issuing certificate */
    uint32_t issuerCertLen;
    struct crl_List *next;
} crl_List;

typedef crl_List CACHE_CRL;

/* Creates a private CRL cache and stores its context number (1..2047) in
 * *context; a verification selects it by that number. Context 0 is the
 * process-wide cache every verification uses by default. Returns 0,
 * KRYN_E_NO_MEMORY (-1212: no free slot, or allocation failure) or
 * KRYN_E_BAD_PARAMETER (-1214: `context` is null). */
KRYNT_API int32_t KRYNT_CreateCRLCacheContext(int32_t *context);

/* Frees the cache with that context number and every CRL in it; 0 frees the
 * process-wide cache, which is created again on next use. Numbers outside
 * 0..2047 are ignored. Safe while verifications use that cache: the number
 * names no cache from then on (later verifications with it fail with
 * KRYN_E_BAD_HANDLE, or use the new process-wide cache for 0), and the
 * cache itself is released when the last verification that was using it
 * ends. */
KRYNT_API void KRYNT_FreeCRLCacheContext(int32_t context);

struct KRYN_CertChain;
struct KRYNT_ENHANCED_VERIFY_OPTIONS;

/* Admits the CRLs of `list` (fetched with KRYNT_FetchCRL, or built as above;
 * `name` set, `issuerCert` 0) to the cache of `context` (0: the process-wide
 * cache) as the CRLs of the distribution point `list->name` for the issuer
 * certificate `issuerCert`, as a verification admits what it fetches: each
 * CRL is decoded, classified, verified (its issuer is the issuer of the DER
 * certificate `subjectCert`, it is fresh, the options' grace period
 * included, and its signature verifies under the issuer's key) and indexed;
 * an entry of the same name and issuer gets the new CRLs. The cache holds
 * at most the revocation limits' maxCachedCRLs CRLs and maxCacheBytes bytes
 * (inc/krynt_revocation.h): an admission past either releases the least
 * recently used entries, never the one it admits. The call always
 * takes the list. Returns 0; KRYN_E_CERT_INVALID with `*invalidityReason`
 * (required) the reason of a CRL that is refused (KRYN_REASON_CRL_DECODE,
 * KRYN_REASON_CRL_SIGNATURE, KRYN_REASON_CRL_EXPIRED, KRYN_REASON_CRL_ISSUER,
 * KRYN_REASON_GENERAL); KRYN_E_NOT_PRESENT (-1251) when no CRL is left;
 * KRYN_E_BAD_HANDLE (-1272) for a context without a cache;
 * KRYN_E_BAD_PARAMETER for a null argument or a name that is empty or longer
 * than KRYN_CRL_NAME_MAX; the decoder's code for a subject that does not
 * decode; a provider code; KRYN_E_NO_MEMORY. */
KRYNT_API int32_t KRYNT_AddCRLsToCache(int32_t context, struct crl_List *list, const unsigned char *issuerCert,
                                       uint32_t issuerCertLen, const unsigned char *subjectCert,
                                       uint32_t subjectCertLen, struct KRYNT_ENHANCED_VERIFY_OPTIONS *options,
                                       uint32_t *invalidityReason);

/* Decides the DER certificate of `node` (`cert`, `certLen`) against the CRL
 * the cache of `context` holds for the distribution point `name` and the
 * issuer certificate `issuerCert`, as a verification decides it: the CRL
 * chosen for the certificate's kind (end entity or CA), its freshness (grace
 * included) and its entry for the serial number. The reasons are recorded on
 * `node` as a verification records them (`numErrors`, the caller's empty
 * `errors` records): KRYN_REASON_CRL_NOT_FOUND when the cache holds no CRL
 * for the certificate, KRYN_REASON_CRL_EXPIRED for a stale one (the serial
 * number is still looked up), KRYN_REASON_REVOKED with the CRL reason and
 * the revocation and invalidity times of a listed serial number. Returns 0
 * when the certificate is not on a fresh CRL; KRYN_E_CERT_INVALID when a
 * reason was recorded; KRYN_E_BAD_HANDLE; KRYN_E_BAD_PARAMETER; the
 * decoder's code; KRYN_E_NO_MEMORY. */
KRYNT_API int32_t KRYNT_CheckCertificateWithCRLCache(int32_t context, const unicode *name,
                                                     struct KRYN_CertChain *node, const unsigned char *issuerCert,
                                                     uint32_t issuerCertLen,
                                                     struct KRYNT_ENHANCED_VERIFY_OPTIONS *options);

KRYNT_EXTERN_C_END

#endif
