/* Decoding calls: certificate (x509) contexts, certificate-list contexts
 * and, beside them, CRL contexts.
 *
 * Contexts. Every context is a 32-bit handle into the library's one
 * process-wide handle table, never an address, so the same value works from
 * C and from Java on any platform. 0 and 0xFFFFFFFF are never handles. A
 * create call first stores 0xFFFFFFFF into the caller's variable, so a failed
 * create leaves a value that every other call rejects. Every call other than
 * create and free answers KRYN_E_BAD_HANDLE (-1272) for 0, 0xFFFFFFFF, a
 * freed handle, a stale one (its slot was reused) or a handle of another
 * kind. Certificate and CRL contexts hold the same kind of decoder object but
 * are distinct kinds of handle: an x509 call does not take a CRL handle, and
 * the CRL calls do not take a certificate handle. Free calls ignore any value
 * that is not a live handle of their kind.
 *
 * Results. Every call returns 0 or a negative KRYN_E_ code (krynt_errors.h),
 * except KRYNT_x509DrellinExtensionInfo, which also returns 1 (see there).
 * Outputs may be null and are then skipped, unless a call marks them
 * required (KRYN_E_BAD_PARAMETER for a null one). Pointers and texts handed
 * out point into the context and stay valid until the next decode (or list
 * change that removes their certificate) on it, the release of the context,
 * or, for extension results, the next extension walk on it. Callers never
 * free them.
 *
 * One context is used by one thread at a time; different contexts may be
 * used on different threads at once.
 *
 * Constants of the decoded certificate (extension types, key usage bits and
 * so on) are in krynt_x509.h. */
#ifndef KRYNT_DECODE_H
#define KRYNT_DECODE_H

#include <time.h>

#include "krynt_base.h"
#include "krynt_x509.h"

KRYNT_EXTERN_C_BEGIN

/* ---- certificate contexts ------------------------------------------------ */

/* Creates a certificate context. `out_handle` is required. */
KRYNT_API int32_t KRYNT_x509CreateContext(uint32_t *out_handle);
/* Releases a certificate context and everything it handed out. */
KRYNT_API void KRYNT_x509FreeContext(uint32_t handle);

/* Decodes one DER certificate (octets after it are ignored). On failure the
 * decoder's code is returned and no output is written; on success each
 * non-null output receives its field. Texts: OIDs as "{1 2 840 113549 1 1 1}",
 * names as typed-name text. Times are seconds since 1970 UTC (0x7FFFFFFF for
 * a time past 2038-01-19); dates are UTC calendar fields. */
KRYNT_API int32_t KRYNT_x509DecodeCertificate(
    uint32_t handle, const unsigned char *data, uint32_t length,
    const unsigned char **unsigned_certificate, uint32_t *unsigned_certificate_length,
    const unsigned char **signature, uint32_t *signature_length,
    const unsigned char **serial_number, uint32_t *serial_number_length,
    const unsigned char **modulus, uint32_t *modulus_length,
    const unsigned char **exponent, uint32_t *exponent_length,
    const unicode **key_algorithm_oid, const unicode **signature_algorithm_oid,
    const unicode **subject, const unicode **issuer,
    const struct tm **start_date, const struct tm **end_date,
    const int32_t **start_time, const int32_t **end_time,
    uint32_t *number_of_extensions, uint32_t *version, uint32_t *key_size);

/* The subject public key and the signature algorithm of the decoded
 * certificate, beside the RSA modulus and exponent of
 * KRYNT_x509DecodeCertificate (whose key_size stays the RSA modulus size, 0
 * for other keys). The record can grow: the caller sets `size` to the size
 * of the record it knows (sizeof(KRYNT_KEY_INFO) of its header), and the
 * call fills only the fields that lie within it. KRYN_E_BAD_PARAMETER for a
 * null record or a size below KRYNT_KEY_INFO_SIZE_V1. Pointers follow the
 * context rules above. */
typedef struct KRYNT_KEY_INFO {
  uint32_t size;                   /* set by the caller */
  uint32_t keyAlgorithm;           /* KRYN_KEY_ALG_... */
  uint32_t keyBits;                /* RSA modulus, EC field size (256, 384, 521), Ed25519 256,
                                      Ed448 456, DSA size of p (0 when inherited); 0 unknown */
  uint32_t curve;                  /* EC keys: KRYN_CURVE_...; else KRYN_CURVE_NONE */
  const char *curveName;           /* "P-256", "P-384", "P-521", or null */
  const unsigned char *publicKey;  /* EC: the point (04 X Y, or 02/03 X); Ed25519/Ed448: the 32 or
                                      57 key octets; null for other kinds or a malformed key */
  uint32_t publicKeyLength;
  uint32_t signatureAlgorithm;     /* the certificate's signature, KRYN_SIG_ALG_... */
} KRYNT_KEY_INFO;
#define KRYNT_KEY_INFO_SIZE_V1 ((uint32_t)sizeof(KRYNT_KEY_INFO))

KRYNT_API int32_t KRYNT_x509GetKeyInfo(uint32_t handle, KRYNT_KEY_INFO *info);

/* The extension at position `index` of the walk, which runs from the
 * certificate's last extension to its first. Past the end: type
 * KRYN_EXT_NONE with a null OID and encoding, critical and length 0, and
 * still 0. Each call decodes every extension it passes again, replacing the
 * results of the extension queries below. */
KRYNT_API int32_t KRYNT_x509GetExtensionData(uint32_t handle, uint32_t index, uint32_t *type,
                                             const unicode **oid, unsigned char *critical, uint32_t *length,
                                             const unsigned char **encoding);

/* One extension read by position (KRYNT_x509ExtensionAt, and the request
 * calls of krynt_request.h). The caller sets `size` to
 * sizeof(KRYN_ExtensionInfo) before the call; fields added at the end of a
 * later version are filled only for callers whose record holds them. The
 * pointers point into the context, as the walk's do. */
typedef struct KRYN_ExtensionInfo {
  uint32_t size;                 /* set by the caller */
  uint32_t type;                 /* KRYN_EXT_ type, as the walk classifies the extension: KRYN_EXT_UNKNOWN for
                                    an identifier outside the table (a non-minimal encoding of a known one
                                    included), KRYN_EXT_DECODE_ERROR for a known one whose value is refused */
  uint32_t kind;                 /* KRYN_EXT_ type of the extnID alone (never KRYN_EXT_DECODE_ERROR) */
  uint32_t critical;             /* 1 when marked critical */
  const unicode *oid;            /* extnID as OID text, "{2 5 29 15}" */
  const unsigned char *value;    /* extnValue contents */
  uint32_t valueLength;
  const unsigned char *encoding; /* the whole Extension element */
  uint32_t encodingLength;
  /* Since the second version: 1 when the walk decodes the value of an
     extension of this kind into the results of the extension queries (and so
     may find it malformed), 0 when it keeps the octets only. */
  uint32_t decoded;
} KRYN_ExtensionInfo;
/* The size of the first version of the record (without `decoded`, padded to
 * the alignment of its pointers as it was compiled): the smallest `size` the
 * calls accept. */
#define KRYN_EXTENSION_INFO_SIZE_V1 \
  ((uint32_t)((offsetof(KRYN_ExtensionInfo, decoded) + sizeof(void *) - 1) / sizeof(void *) * sizeof(void *)))

/* The extension at `position` in the certificate's own order (0 is the
 * first extension the certificate holds), classified and decoded as the walk
 * does, so that the extension queries below then report its value. Each
 * position is one look-up: reading all n extensions costs n visits. Leaves
 * the walk of KRYNT_x509GetExtensionData where it was not (its next call
 * starts again). KRYN_E_BAD_PARAMETER for a null `info` or one whose `size`
 * is smaller than this record; KRYN_E_NOT_PRESENT past the last extension
 * (`info` untouched). */
KRYNT_API int32_t KRYNT_x509ExtensionAt(uint32_t handle, uint32_t position, KRYN_ExtensionInfo *info);

/* Fingerprint algorithms of KRYNT_Fingerprint. */
#define KRYN_FINGERPRINT_SHA1 1u   /* 20 octets */
#define KRYN_FINGERPRINT_SHA256 2u /* 32 octets */

/* The fingerprint of a DER object (a certificate, CRL or request): the
 * SHA-1 or SHA-256 digest of the DER element `der` starts with (octets after
 * it are not digested), computed by the provider (opened when it is not).
 * `*length` holds the room at `out` on entry and receives the digest's size
 * (also with a null `out` or too little room: KRYN_E_BUFFER_TOO_SMALL, nothing
 * written). KRYN_E_BAD_PARAMETER for another algorithm or a null `length`,
 * KRYN_E_NO_DATA for null `der`, KRYN_E_DECODE when `der` does not start
 * with a whole element. No context is needed; any thread may call it. */
KRYNT_API int32_t KRYNT_Fingerprint(uint32_t algorithm, const unsigned char *der, uint32_t derLength,
                                    unsigned char *out, uint32_t *length);

/* Pointers to the stored cA octet and path length (0xFFFFFFFF when absent).
 * Always 0 for a live handle. */
KRYNT_API int32_t KRYNT_x509BasicConstraintsInfo(uint32_t handle, const unsigned char **ca,
                                                 const uint32_t **path_length);
/* The key usage value (KRYN_KU_ bits). */
KRYNT_API int32_t KRYNT_x509KeyUsageInfo(uint32_t handle, uint16_t *key_usage);

/* The vendor security-attributes extension. All 21 outputs are required.
 * -1 when no usable extension was decoded (nothing written) or a one-or-two
 * octet value has another size (the outputs before it are written); else
 * the extension's critical flag: 0, or 1 when critical. */
KRYNT_API int32_t KRYNT_x509DrellinExtensionInfo(
    uint32_t handle, const unicode **version, const unicode **uri, unsigned char *kq_flag,
    uint16_t *kq_compusec_criteria, uint16_t *kq_compusec_rating, uint16_t *kq_crypto_criteria,
    uint16_t *kq_crypto_rating, uint16_t *kq_key_storage, unsigned char *cp_flag,
    uint16_t *cp_compusec_criteria, uint16_t *cp_compusec_rating, uint16_t *cp_crypto_criteria,
    uint16_t *cp_crypto_rating, uint16_t *cp_key_storage, uint16_t *certificate_class,
    const unsigned char **root_label, int32_t *root_label_length, const unsigned char **enterprise_label,
    int32_t *enterprise_label_length, const unsigned char **registry_label, int32_t *registry_label_length);

/* Alternative names. `type` is the GeneralName choice (KRYN_ALTNAME_...),
 * `raw` its `length` contents octets (which may hold 0 octets: never read
 * them as a C string), `text` its text form (null for choices without one).
 * A text that starts with "#" is the hexadecimal form of a name whose octets
 * hold a 0 ("#" and the hex octets of the whole GeneralName element); a name
 * that itself starts with "#" or "\" has a backslash put in front. The same
 * holds for the names of the distribution point and access queries.
 * KRYN_E_NOT_PRESENT without names, KRYN_E_BAD_PARAMETER past the end. */
KRYNT_API int32_t KRYNT_x509SubjectAltNamesInfo(uint32_t handle, uint32_t *count);
KRYNT_API int32_t KRYNT_x509SubjectAltName(uint32_t handle, uint32_t index, unsigned char *type,
                                           const unsigned char **raw, uint32_t *length, const unicode **text);
KRYNT_API int32_t KRYNT_x509IssuerAltNamesInfo(uint32_t handle, uint32_t *count);
KRYNT_API int32_t KRYNT_x509IssuerAltName(uint32_t handle, uint32_t index, unsigned char *type,
                                          const unsigned char **raw, uint32_t *length, const unicode **text);

/* CRL distribution points. `count` and `flags` are required. The point
 * query reports the point's KRYN_DP_ flags, the first name of its full name
 * (when KRYN_DP_FULL_NAME), its relative-name text, its KRYN_DP_REASON_ bits
 * and the first name of its CRL issuer (when KRYN_DP_CRL_ISSUER); outputs of
 * absent fields are left untouched. */
KRYNT_API int32_t KRYNT_x509CRLDistributionPointsInfo(uint32_t handle, uint32_t *count);
KRYNT_API int32_t KRYNT_x509CRLDistributionPoint(
    uint32_t handle, uint32_t index, uint32_t *flags, unsigned char *full_name_type,
    const unsigned char **full_name_raw, uint32_t *full_name_length, const unicode **full_name_text,
    const unicode **relative_name, uint32_t *reasons, unsigned char *crl_issuer_type,
    const unsigned char **crl_issuer_raw, uint32_t *crl_issuer_length, const unicode **crl_issuer_text);

/* Authority information access; `method` is KRYN_AIA_.... The list runs
 * opposite to the certificate's order. */
KRYNT_API int32_t KRYNT_x509AIAInfo(uint32_t handle, uint32_t *count);
KRYNT_API int32_t KRYNT_x509AIA(uint32_t handle, uint32_t index, uint32_t *method, unsigned char *type,
                                const unsigned char **raw, uint32_t *length, const unicode **text);

/* Extended key usages (KRYN_EKU_ bit, OID text); opposite to the
 * certificate's order. */
KRYNT_API int32_t KRYNT_x509ExtendedKeyUsageInfo(uint32_t handle, uint32_t *count);
KRYNT_API int32_t KRYNT_x509ExtendedKeyUsage(uint32_t handle, uint32_t index, uint32_t *usage,
                                             const unicode **oid);

/* Certificate policies, opposite to the certificate's order. A policy query
 * makes that policy current; the qualifier query reads the current policy
 * and makes the qualifier current; the notice-number query reads the
 * current qualifier. Without the earlier query: KRYN_E_NOT_PRESENT. */
KRYNT_API int32_t KRYNT_x509CertificatePoliciesInfo(uint32_t handle, uint32_t *count);
KRYNT_API int32_t KRYNT_x509CertificatePolicy(uint32_t handle, uint32_t index, const unicode **oid,
                                              uint32_t *qualifier_count);
KRYNT_API int32_t KRYNT_x509PolicyQualifier(
    uint32_t handle, uint32_t index, uint32_t *type, uint32_t *cps_length, const unsigned char **cps_raw,
    const unicode **cps_text, uint32_t *organization_tag, uint32_t *organization_length,
    const unsigned char **organization_raw, const unicode **organization_text, uint32_t *notice_number_count,
    uint32_t *explicit_text_tag, uint32_t *explicit_text_length, const unsigned char **explicit_text_raw,
    const unicode **explicit_text);
KRYNT_API int32_t KRYNT_x509NoticeNumber(uint32_t handle, uint32_t index, uint32_t *length,
                                         const unsigned char **raw, const unicode **text);

/* ---- CRL contexts ----------------------------------------------------------
 * A CRL context holds one decoded CRL. Entries and extension lists are
 * reported last first: entry index 0 is the CRL's last entry, extension
 * index 0 its last extension. The entry query makes its entry the current
 * one, which the entry extension, reason code and invalidity date queries
 * read (KRYN_E_NOT_PRESENT before any entry query). Codes of the queries:
 * KRYN_E_NOT_PRESENT the item does not exist (no CRL, no entries, no CRL
 * extensions, no such entry extension), KRYN_E_BAD_PARAMETER index past the
 * end, KRYN_E_DECODE a malformed value. */

/* What a CRL says of its own scope, read by KRYNT_CRLInfo. The caller sets
 * `size` to sizeof(KRYN_CRLInfo); fields a later version adds at the end
 * are filled only for callers whose record holds them. Each extension's
 * status is 0 (read), KRYN_E_NOT_PRESENT (the CRL has none) or
 * KRYN_E_DECODE (its value is malformed); its fields are 0 / null unless it
 * is 0. */
typedef struct KRYN_CRLInfo {
  uint32_t size;                       /* set by the caller */
  uint32_t nextUpdatePresent;          /* 1 when the CRL has a nextUpdate */
  int32_t crlNumberStatus;
  const unsigned char *crlNumber;      /* cRLNumber INTEGER contents */
  uint32_t crlNumberLength;
  int32_t deltaStatus;                 /* 0: a delta CRL */
  const unsigned char *baseCRLNumber;  /* deltaCRLIndicator INTEGER contents */
  uint32_t baseCRLNumberLength;
  int32_t issuingDistPtStatus;
  uint32_t issuingDistPtFlags;         /* KRYN_IDP_ bits */
  uint32_t issuingDistPtReasons;       /* KRYN_DP_REASON_ bits, with KRYN_IDP_ONLY_SOME_REASONS */
  uint32_t issuingDistPtNameCount;     /* names of its fullName (KRYNT_CRLIssuingDistPtName) */
  const unicode *issuingDistPtRelativeName; /* its nameRelativeToCRLIssuer as typed-name text, or null */
} KRYN_CRLInfo;

/* Fields of an issuing distribution point that are present (BOOLEANs: TRUE). */
#define KRYN_IDP_FULL_NAME 1u
#define KRYN_IDP_RELATIVE_NAME 2u
#define KRYN_IDP_ONLY_USER_CERTS 4u
#define KRYN_IDP_ONLY_CA_CERTS 8u
#define KRYN_IDP_ONLY_SOME_REASONS 16u
#define KRYN_IDP_INDIRECT_CRL 32u
#define KRYN_IDP_ONLY_ATTRIBUTE_CERTS 64u

/* Creates a CRL context. `out_handle` is required. */
KRYNT_API int32_t KRYNT_CRLCreateContext(uint32_t *out_handle);
/* Releases a CRL context and everything it handed out. */
KRYNT_API void KRYNT_CRLFreeContext(uint32_t handle);

/* Decodes one DER CRL (octets after it are ignored). On failure the
 * decoder's code is returned and no output is written; on success each
 * non-null output receives its field: the whole TBSCertList (the signed
 * bytes), the signature algorithm as KRYN_SIG_ALG_... and as OID text, the
 * signature value, the version (2 for a version 2 CRL, 0 for a version 1 CRL
 * without the field), the issuer as typed-name text, thisUpdate and
 * nextUpdate as UTC calendar fields and seconds since 1970 (0x7FFFFFFF past
 * 2038-01-19; nextUpdate 0 when absent), and the numbers of entries and of
 * CRL extensions. */
KRYNT_API int32_t KRYNT_CRLDecode(uint32_t handle, const unsigned char *data, uint32_t length,
                                  const unsigned char **tbs, uint32_t *tbs_length, uint32_t *signature_type,
                                  const unicode **signature_algorithm_oid, const unsigned char **signature,
                                  uint32_t *signature_length, uint32_t *version, const unicode **issuer,
                                  const struct tm **this_update_date, const int32_t **this_update_time,
                                  const struct tm **next_update_date, const int32_t **next_update_time,
                                  uint32_t *number_of_entries, uint32_t *number_of_extensions);

/* Entry `index`: the serial number's INTEGER contents as encoded, the
 * revocation date and time, and the number of the entry's extensions. The
 * entry becomes the current one. */
/* The CRL number, delta indicator, issuing distribution point and
 * nextUpdate of the decoded CRL. KRYN_E_NOT_PRESENT without a decoded CRL;
 * KRYN_E_BAD_PARAMETER for a null or too small `info`. Pointers point into
 * the context until the next decode, or the next KRYNT_CRLInfo. */
KRYNT_API int32_t KRYNT_CRLInfo(uint32_t handle, KRYN_CRLInfo *info);
/* Name `index` of the issuing distribution point's fullName, as the
 * alternative-name queries give names (type, contents, text), after a
 * KRYNT_CRLInfo. KRYN_E_NOT_PRESENT without names; KRYN_E_BAD_PARAMETER past
 * the end. */
KRYNT_API int32_t KRYNT_CRLIssuingDistPtName(uint32_t handle, uint32_t index, unsigned char *type,
                                             const unsigned char **raw, uint32_t *length, const unicode **text);

KRYNT_API int32_t KRYNT_CRLEntryInfo(uint32_t handle, uint32_t index, const unsigned char **serial,
                                     uint32_t *serial_length, const struct tm **revocation_date,
                                     const int32_t **revocation_time, uint32_t *number_of_extensions);

/* CRL extension `index`: its KRYN_EXT_ type, OID text, critical flag, and
 * the length and octets of the whole Extension element. */
KRYNT_API int32_t KRYNT_CRLExtensionInfo(uint32_t handle, uint32_t index, uint32_t *type, const unicode **oid,
                                         unsigned char *critical, uint32_t *length, const unsigned char **encoding);

/* Extension `index` of the current entry: its KRYN_EXT_ type, OID text,
 * critical flag, and the length and octets of its extnValue contents. */
KRYNT_API int32_t KRYNT_CRLEntryExtensionInfo(uint32_t handle, uint32_t index, uint32_t *type,
                                              const unicode **oid, unsigned char *critical, uint32_t *length,
                                              const unsigned char **value);

/* The current entry's reason code (CRLReason: 1 keyCompromise, 2
 * cACompromise, ...). `reason` is required. KRYN_E_NOT_PRESENT without a
 * reasonCode extension; KRYN_E_DECODE when its value is not a one-octet
 * ENUMERATED. */
KRYNT_API int32_t KRYNT_CRLReasonCodeInfo(uint32_t handle, uint32_t *reason);

/* The current entry's invalidity date, as UTC calendar fields and seconds.
 * The outputs point at the one invalidity date the context keeps, which the
 * next call of this query replaces. */
KRYNT_API int32_t KRYNT_CRLInvalidityDateInfo(uint32_t handle, const struct tm **date, const int32_t **time);

/* ---- CRLs read entry by entry ------------------------------------------------ */

/* KRYNT_CRLDecode without the context's own copy of the CRL: the context
 * reads `data` in place, so the caller keeps those `length` octets allocated
 * and unchanged until the context decodes again or is freed. For a large CRL
 * this halves the memory a reader needs (with KRYNT_CRLReadEntry, about the
 * size of the file). A CRL whose signed parts are not single runs of octets
 * (a constructed BIT STRING) is copied as KRYNT_CRLDecode copies it, and so
 * is `data` that lies inside what the context handed out for the CRL before.
 * Outputs, codes and the queries afterwards are those of KRYNT_CRLDecode. */
KRYNT_API int32_t KRYNT_CRLDecodeInPlace(uint32_t handle, const unsigned char *data, uint32_t length,
                                         const unsigned char **tbs, uint32_t *tbs_length, uint32_t *signature_type,
                                         const unicode **signature_algorithm_oid, const unsigned char **signature,
                                         uint32_t *signature_length, uint32_t *version, const unicode **issuer,
                                         const struct tm **this_update_date, const int32_t **this_update_time,
                                         const struct tm **next_update_date, const int32_t **next_update_time,
                                         uint32_t *number_of_entries, uint32_t *number_of_extensions);

/* Entry `position` in the CRL's own order (0 is the first entry, unlike the
 * index of KRYNT_CRLEntryInfo, which counts from the last), read without
 * keeping a record per entry: the context reuses one record, so reading
 * every entry of a CRL of a million entries takes the memory of one. The
 * entry becomes the current one for KRYNT_CRLEntryExtensionInfo,
 * KRYNT_CRLReasonCodeInfo and KRYNT_CRLInvalidityDateInfo. Outputs (each may
 * be null): the serial number's INTEGER contents as encoded, the revocation
 * date as UTC calendar fields and as 64-bit seconds since 1970, and the
 * number of the entry's extensions. The date and the current entry's
 * extension texts are replaced by the next call (of this query or of
 * KRYNT_CRLEntryInfo); serial octets point into the CRL. Reading positions
 * 0, 1, 2, ... in turn costs the same for each entry; any other position
 * first builds the entry table (4 octets per entry). KRYN_E_NOT_PRESENT for
 * a CRL without entries or no decoded CRL, KRYN_E_BAD_PARAMETER past the
 * end. */
KRYNT_API int32_t KRYNT_CRLReadEntry(uint32_t handle, uint32_t position, const unsigned char **serial,
                                     uint32_t *serial_length, const struct tm **revocation_date,
                                     int64_t *revocation_time, uint32_t *number_of_extensions);

/* ---- certificate-list contexts -------------------------------------------- */

/* Modify flags; they may be combined, except ADD with REMOVE. */
#define KRYN_CERTLIST_CLEAR 1u   /* release every certificate first */
#define KRYN_CERTLIST_ADD 2u     /* add the certificate, or the certificates of
                                    the PKCS#7 SignedData, in the data; each
                                    becomes the first of the list */
#define KRYN_CERTLIST_REMOVE 4u  /* remove the first certificate whose
                                    encoding the data starts with */
#define KRYN_CERTLIST_SORT 16u   /* put the list in issuer order, end entity
                                    first (KRYN_E_CHAIN_ORDER when a
                                    certificate links to no other) */

/* Creates a certificate-list context. `out_handle` is required. */
KRYNT_API int32_t KRYNT_x509CertListCreateContext(uint32_t *out_handle);
KRYNT_API void KRYNT_x509CertListFreeContext(uint32_t handle);
/* The number of certificates in the list. */
KRYNT_API int32_t KRYNT_x509CertListGetListInfo(uint32_t handle, uint32_t *count);
/* The DER of certificate `index` (0 is the first); KRYN_E_CERT_NOT_FOUND
 * past the end. */
KRYNT_API int32_t KRYNT_x509CertListGetCertInfo(uint32_t handle, uint32_t index, const unsigned char **data,
                                                uint32_t *length);
/* Applies `flags` (clear, then add or remove, then sort) and stores the new
 * number of certificates into `count`. KRYN_E_BAD_PARAMETER, with `count`
 * not written, for ADD with REMOVE or either without data. */
KRYNT_API int32_t KRYNT_x509CertListModify(uint32_t handle, const unsigned char *data, uint32_t length,
                                           uint32_t flags, uint32_t *count);

KRYNT_EXTERN_C_END

#endif
