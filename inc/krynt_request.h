/* Request decoding family: PKCS#10 certification requests read through a
 * request context, with their attributes and the extensions they ask for.
 *
 * A request context is a 32-bit handle of the library's handle table, as the
 * certificate contexts of krynt_decode.h are (the same rules for 0, all ones,
 * freed and foreign handles: KRYN_E_BAD_HANDLE). The context keeps its own
 * copy of the request, so the caller's buffer may go after the decode.
 * Pointers handed out point into the context and stay valid until its next
 * decode or its release. One context is used by one thread at a time.
 *
 * What is not checked: the signature, until KRYNT_RequestVerifySignature
 * is asked (the record also gives the signed octets, the algorithm and the
 * key), the values of attributes other than extensionRequest, and the
 * values of the requested extensions (each is classified by its identifier
 * only). */
#ifndef KRYNT_REQUEST_H
#define KRYNT_REQUEST_H

#include "krynt_base.h"
#include "krynt_decode.h" /* KRYN_ExtensionInfo */

KRYNT_EXTERN_C_BEGIN

/* The fields of a decoded request. The caller sets `size` to
 * sizeof(KRYN_RequestInfo); fields a later version adds at the end are
 * filled only for callers whose record holds them. */
typedef struct KRYN_RequestInfo {
  uint32_t size;                       /* set by the caller */
  uint32_t version;                    /* the version INTEGER's first octet: 0 for a version 1 request */
  const unicode *subject;              /* typed-name text without the leading dot */
  uint32_t keyAlgorithmType;           /* KRYN_KEY_ALG_ of krynt_x509.h; modulus and exponent for RSA only */
  const unicode *keyAlgorithmOID;      /* "{1 2 840 113549 1 1 1}" */
  const unsigned char *modulus;        /* INTEGER contents, leading zero octets kept */
  uint32_t modulusLength;
  const unsigned char *exponent;
  uint32_t exponentLength;
  uint32_t keySize;                    /* bits of the modulus */
  uint32_t signatureAlgorithmType;     /* KRYN_SIG_ALG_ of krynt_x509.h */
  const unicode *signatureAlgorithmOID;
  const unsigned char *signedInfo;     /* the whole certificationRequestInfo element: what is signed */
  uint32_t signedInfoLength;
  const unsigned char *signatureAlgorithm; /* the whole AlgorithmIdentifier element */
  uint32_t signatureAlgorithmLength;
  const unsigned char *signature;      /* the signature BIT STRING's octets after its unused-bits octet */
  uint32_t signatureLength;
  uint32_t signatureUnusedBits;        /* that octet: 0 for every signature the library checks */
  uint32_t attributesPresent;          /* 1 when the attributes field is there (it may be empty) */
  uint32_t attributeCount;
  uint32_t extensionCount;             /* extensions of every extensionRequest attribute */
  uint32_t extensionsWellFormed;       /* 0 when an extensionRequest value is not a list of Extensions */
  const unsigned char *subjectName;    /* the whole subject Name element */
  uint32_t subjectNameLength;
  const unsigned char *publicKeyInfo;  /* the whole subjectPublicKeyInfo element */
  uint32_t publicKeyInfoLength;
} KRYN_RequestInfo;

/* One attribute, in the request's order. */
typedef struct KRYN_RequestAttribute {
  uint32_t size;                       /* set by the caller to sizeof(KRYN_RequestAttribute) */
  const unicode *oid;                  /* the type as OID text */
  const unsigned char *values;         /* the SET's contents: the values' elements one after another */
  uint32_t valuesLength;
  uint32_t valueCount;
} KRYN_RequestAttribute;

/* Creates a request context. `out_handle` is required. */
KRYNT_API int32_t KRYNT_RequestCreateContext(uint32_t *out_handle);
/* Releases a request context; values that are not live request handles are ignored. */
KRYNT_API void KRYNT_RequestFreeContext(uint32_t handle);

/* Decodes one DER request (octets after it are ignored) and, when `info` is
 * not null, fills it. KRYN_E_NO_DATA for null `data`; KRYN_E_DECODE for a
 * malformed request; KRYN_E_UNSUPPORTED_ALGORITHM for a signature algorithm
 * outside the table or a key other than RSA, EC on P-256, P-384 or P-521,
 * Ed25519 or Ed448 (the signature and key algorithm OID texts of `info` are
 * then filled, the other pointers null); KRYN_E_BAD_PARAMETER for an `info`
 * whose size is too small. */
KRYNT_API int32_t KRYNT_RequestDecode(uint32_t handle, const unsigned char *data, uint32_t length,
                                      KRYN_RequestInfo *info);

/* The attribute at `position` (0 is the request's first). KRYN_E_NOT_PRESENT
 * without a decoded request or past the last attribute; KRYN_E_BAD_PARAMETER
 * for a null or too small `info`. */
KRYNT_API int32_t KRYNT_RequestAttributeAt(uint32_t handle, uint32_t position, KRYN_RequestAttribute *info);

/* The requested extension at `position`, in the request's order, classified
 * by its identifier (type KRYN_EXT_UNKNOWN outside the table; the value is
 * not decoded). The codes of KRYNT_RequestAttributeAt. */
KRYNT_API int32_t KRYNT_RequestExtensionAt(uint32_t handle, uint32_t position, KRYN_ExtensionInfo *info);

/* The requested extension at `position` decoded on the certificate context
 * `certificateContext` (krynt_decode.h) as the certificate walk decodes an
 * extension (KRYNT_x509ExtensionAt): `info` as KRYNT_RequestExtensionAt
 * fills it, with `type` KRYN_EXT_DECODE_ERROR for a known extension whose
 * value the decoder refuses; the extension queries of the certificate
 * context (KRYNT_x509BasicConstraintsInfo, KRYNT_x509KeyUsageInfo,
 * KRYNT_x509SubjectAltName, KRYNT_x509ExtendedKeyUsage, ...) then report its
 * value until that context's next decode. The certificate context keeps a
 * copy of the extension; a certificate decoded on it stays decoded. The
 * codes of KRYNT_RequestExtensionAt; KRYN_E_BAD_HANDLE when
 * `certificateContext` is not a live certificate context. */
KRYNT_API int32_t KRYNT_RequestDecodeExtension(uint32_t handle, uint32_t position, uint32_t certificateContext,
                                               KRYN_ExtensionInfo *info);

/* Checks the signature of the decoded request over its
 * certificationRequestInfo under the key the request carries (the proof
 * that its sender holds the private key), through the provider (opened when
 * it is not), whichever kind of key the request decodes with. 0 when it
 * verifies; KRYN_E_NOT_PRESENT without a decoded request; KRYN_E_DECODE
 * for a signature BIT STRING with unused bits; KRYN_E_UNSUPPORTED_ALGORITHM
 * for a signature type the provider has no identifier for; else the
 * provider's code (VXSX_E_SIGNATURE_INVALID, -1423, for a signature that
 * does not verify). Nothing of the context changes. */
KRYNT_API int32_t KRYNT_RequestVerifySignature(uint32_t handle);

KRYNT_EXTERN_C_END

#endif
