/* CRL caches and the record in which fetched CRLs are handed over.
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

/* Longest distribution-point name an entry holds, in units without the terminator. */
#define KRYN_CRL_NAME_MAX 255

/* One bucket of a CRL's serial index, or an overflow node hanging off one. */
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
    uint32_t tableSize;          /* buckets of `table`; 0 when handed over */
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
 * 0..2047 are ignored. */
KRYNT_API void KRYNT_FreeCRLCacheContext(int32_t context);

KRYNT_EXTERN_C_END

#endif
