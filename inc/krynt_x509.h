/* Certificate decoding family: the constants that describe a decoded
 * certificate and its extensions. The key-usage bits (KRYN_KU_...) and the
 * GeneralName choice numbers (KRYN_ALTNAME_...) are in krynt_encode.h. */
#ifndef KRYNT_X509_H
#define KRYNT_X509_H

#include "krynt_base.h"

KRYNT_EXTERN_C_BEGIN

/* The name of a key or signature algorithm given as dotted OID text
 * ("1.2.840.113549.1.1.1" gives "rsaEncryption"), as OpenSSL's short or long
 * name writes it; null for an identifier the library has no name for, or a
 * null argument. The text is static. */
KRYNT_API const char *KRYNT_AlgorithmName(const char *dottedOid);

/* The name of a KRYN_SIG_ALG_ type of the PKCS#1 family (MD2 to SHA-512 with
 * RSA), e.g. "sha256WithRSAEncryption"; null for any other value. */
KRYNT_API const char *KRYNT_SignatureAlgorithmName(uint32_t type);

/* Signature algorithm types: the hash of an RSA signature, one bit each. The
 * SHA-2 types are recognised under both the PKCS#1 identifiers
 * (1.2.840.113549.1.1.11 to .13) and the private arc 2.16.840.1.246813.1.2.8
 * (.101 to .103). */
#define KRYN_SIG_ALG_UNKNOWN 0u
#define KRYN_SIG_ALG_MD2_RSA 1u
#define KRYN_SIG_ALG_MD5_RSA 2u
#define KRYN_SIG_ALG_SHA1_RSA 4u
#define KRYN_SIG_ALG_SHA256_RSA 8u
#define KRYN_SIG_ALG_SHA384_RSA 16u
#define KRYN_SIG_ALG_SHA512_RSA 32u
/* Added to a SHA-2 type where a request is built: write the PKCS#1
 * identifier (1.2.840.113549.1.1.11 to .13) instead of the private-arc one.
 * Standard CAs and OpenSSL recognise only the PKCS#1 ones; peers built on
 * this library read both. Certificates always carry the PKCS#1 ones, so the
 * bit changes nothing there. Ignored with SHA-1, which has one identifier. */
#define KRYN_SIG_ALG_STANDARD_IDS 0x100u
/* The other signature algorithms. These are whole values, not bits: each has
 * its low twelve bits clear, so none overlaps the RSA bits above or
 * KRYN_SIG_ALG_STANDARD_IDS (which they ignore: their identifiers are the
 * standard ones). Compare them whole, never with a mask.
 *   ECDSA: ecdsa-with-SHA256/384/512, 1.2.840.10045.4.3.2/3/4, no parameters,
 *     under id-ecPublicKey keys on P-256, P-384 or P-521 (named curves only).
 *   PSS: RSASSA-PSS, 1.2.840.113549.1.1.10, with the hash named, MGF1 over the
 *     same hash and a salt as long as the hash (trailer 1); the only PSS
 *     parameters this library writes. KRYN_SIG_ALG_RSA_PSS is any other PSS
 *     parameter set, verified when the provider can (SHA-1, SHA-256, SHA-384,
 *     SHA-512, MGF1) and never created.
 *   ED25519 1.3.101.112, ED448 1.3.101.113: no parameters.
 *   DSA: dsa-with-sha1 1.2.840.10040.4.3 and dsa-with-sha256
 *     2.16.840.1.101.3.4.3.2, verification only. */
#define KRYN_SIG_ALG_ECDSA_SHA256 0x1000u
#define KRYN_SIG_ALG_ECDSA_SHA384 0x2000u
#define KRYN_SIG_ALG_ECDSA_SHA512 0x3000u
#define KRYN_SIG_ALG_PSS_SHA256 0x4000u
#define KRYN_SIG_ALG_PSS_SHA384 0x5000u
#define KRYN_SIG_ALG_PSS_SHA512 0x6000u
#define KRYN_SIG_ALG_RSA_PSS 0x7000u
#define KRYN_SIG_ALG_ED25519 0x8000u
#define KRYN_SIG_ALG_ED448 0x9000u
#define KRYN_SIG_ALG_DSA_SHA1 0xA000u
#define KRYN_SIG_ALG_DSA_SHA256 0xB000u

/* Key algorithms of a subject public key (KRYNT_x509GetPublicKeyInfo). */
#define KRYN_KEY_ALG_UNKNOWN 0u  /* an algorithm outside this list */
#define KRYN_KEY_ALG_RSA 1u      /* rsaEncryption */
#define KRYN_KEY_ALG_EC 2u       /* id-ecPublicKey, 1.2.840.10045.2.1 */
#define KRYN_KEY_ALG_ED25519 3u  /* 1.3.101.112 */
#define KRYN_KEY_ALG_ED448 4u    /* 1.3.101.113 */
#define KRYN_KEY_ALG_DSA 5u      /* id-dsa, 1.2.840.10040.4.1 */

/* Named curves of EC keys. */
#define KRYN_CURVE_NONE 0u       /* not an EC key */
#define KRYN_CURVE_P256 1u       /* prime256v1, 1.2.840.10045.3.1.7 */
#define KRYN_CURVE_P384 2u       /* secp384r1, 1.3.132.0.34 */
#define KRYN_CURVE_P521 3u       /* secp521r1, 1.3.132.0.35 */
#define KRYN_CURVE_OTHER 4u      /* another named curve: decoded, never verified */
#define KRYN_CURVE_EXPLICIT 5u   /* explicit curve parameters: decoded, never verified */

/* Extension types, as the extension walk reports them. */
#define KRYN_EXT_NONE 0                  /* the end of the extension list */
#define KRYN_EXT_UNKNOWN 1               /* an identifier outside this table */
#define KRYN_EXT_DECODE_ERROR 2          /* a known extension whose value failed to decode */
#define KRYN_EXT_AUTHORITY_KEY_ID 3      /* 2.5.29.35 (and the old 2.5.29.1) */
#define KRYN_EXT_SUBJECT_KEY_ID 4        /* 2.5.29.14 */
#define KRYN_EXT_KEY_USAGE 5             /* 2.5.29.15 */
#define KRYN_EXT_PRIVATE_KEY_USAGE_PERIOD 6 /* 2.5.29.16 */
#define KRYN_EXT_CERTIFICATE_POLICIES 7  /* 2.5.29.32 (and 2.5.29.3) */
#define KRYN_EXT_POLICY_MAPPINGS 8       /* 2.5.29.33 (and 2.5.29.5) */
#define KRYN_EXT_SUBJECT_ALT_NAME 9      /* 2.5.29.17 (and 2.5.29.7) */
#define KRYN_EXT_ISSUER_ALT_NAME 10      /* 2.5.29.18 (and 2.5.29.8) */
#define KRYN_EXT_SUBJECT_DIRECTORY_ATTRIBUTES 11 /* 2.5.29.9 */
#define KRYN_EXT_BASIC_CONSTRAINTS 12    /* 2.5.29.19 (and 2.5.29.10, .13) */
#define KRYN_EXT_NAME_CONSTRAINTS 13     /* 2.5.29.30 (and 2.5.29.11) */
#define KRYN_EXT_POLICY_CONSTRAINTS 14   /* 2.5.29.36 (and 2.5.29.12, .34) */
#define KRYN_EXT_CRL_DISTRIBUTION_POINTS 15 /* 2.5.29.31 (and 2.5.29.25) */
#define KRYN_EXT_EXTENDED_KEY_USAGE 16   /* 2.5.29.37 */
#define KRYN_EXT_AUTHORITY_INFO_ACCESS 17 /* 1.3.6.1.5.5.7.1.1 */
#define KRYN_EXT_SECURITY_ATTRIBUTES 18  /* 2.16.840.1.246813.1.9.4.1 */
#define KRYN_EXT_CRL_NUMBER 19           /* 2.5.29.20 */
#define KRYN_EXT_REASON_CODE 20          /* 2.5.29.21 */
#define KRYN_EXT_HOLD_INSTRUCTION_CODE 21 /* 2.5.29.23 */
#define KRYN_EXT_INVALIDITY_DATE 22      /* 2.5.29.24 */
#define KRYN_EXT_DELTA_CRL_INDICATOR 23  /* 2.5.29.27 */
#define KRYN_EXT_ISSUING_DISTRIBUTION_POINT 24 /* 2.5.29.28 */
#define KRYN_EXT_CERTIFICATE_ISSUER 25   /* 2.5.29.29 */
#define KRYN_EXT_INHIBIT_ANY_POLICY 26   /* 2.5.29.54 */
#define KRYN_EXT_FRESHEST_CRL 27         /* 2.5.29.46 */
#define KRYN_EXT_OCSP_NOCHECK 28         /* 1.3.6.1.5.5.7.48.1.5 */

/* Extended key usage bits; 0 for any other purpose. */
#define KRYN_EKU_OTHER 0u
#define KRYN_EKU_ANY 1u                  /* 2.5.29.37.0 */
#define KRYN_EKU_SERVER_AUTH 2u          /* 1.3.6.1.5.5.7.3.1 */
#define KRYN_EKU_CLIENT_AUTH 4u          /* 1.3.6.1.5.5.7.3.2 */
#define KRYN_EKU_CODE_SIGNING 8u         /* 1.3.6.1.5.5.7.3.3 */
#define KRYN_EKU_EMAIL_PROTECTION 16u    /* 1.3.6.1.5.5.7.3.4 */
#define KRYN_EKU_TIME_STAMPING 32u       /* 1.3.6.1.5.5.7.3.8 */
#define KRYN_EKU_OCSP_SIGNING 64u        /* 1.3.6.1.5.5.7.3.9 */

/* Access methods of an authority-information-access description. */
#define KRYN_AIA_OTHER 0u
#define KRYN_AIA_OCSP 1u                 /* 1.3.6.1.5.5.7.48.1 */
#define KRYN_AIA_CA_ISSUERS 2u           /* 1.3.6.1.5.5.7.48.2 */

/* Fields present in a CRL distribution point, or-ed. */
#define KRYN_DP_FULL_NAME 1u
#define KRYN_DP_RELATIVE_NAME 2u
#define KRYN_DP_REASONS 4u
#define KRYN_DP_CRL_ISSUER 8u

/* The reasons of a distribution point, as its query reports them: the first
 * ReasonFlags octet in bits 15-8, the second in bits 7-0, unused bits
 * cleared (the layout of the key-usage value). */
#define KRYN_DP_REASON_UNUSED 0x8000u
#define KRYN_DP_REASON_KEY_COMPROMISE 0x4000u
#define KRYN_DP_REASON_CA_COMPROMISE 0x2000u
#define KRYN_DP_REASON_AFFILIATION_CHANGED 0x1000u
#define KRYN_DP_REASON_SUPERSEDED 0x0800u
#define KRYN_DP_REASON_CESSATION_OF_OPERATION 0x0400u
#define KRYN_DP_REASON_CERTIFICATE_HOLD 0x0200u
#define KRYN_DP_REASON_PRIVILEGE_WITHDRAWN 0x0100u
#define KRYN_DP_REASON_AA_COMPROMISE 0x0080u

/* Policy qualifier types. */
#define KRYN_QUALIFIER_CPS 1u            /* 1.3.6.1.5.5.7.2.1, an IA5String URI */
#define KRYN_QUALIFIER_USER_NOTICE 2u    /* 1.3.6.1.5.5.7.2.2 */

/* The subject public key and unique identifiers of the certificate decoded
 * on a certificate context (krynt_decode.h), as the certificate holds them,
 * for any kind of key. The caller sets `size` to sizeof(KRYN_CertificateBits);
 * fields a later version adds at the end are filled only for callers whose
 * record holds them. Pointers point into the context, under its rules. */
typedef struct KRYN_CertificateBits {
  uint32_t size;                         /* set by the caller */
  const unsigned char *subjectPublicKey; /* the subjectPublicKey BIT STRING's octets after its unused-bits octet */
  uint32_t subjectPublicKeyLength;
  uint32_t subjectPublicKeyUnusedBits;   /* that octet */
  uint32_t issuerUniqueIDPresent;        /* 1 when the [1] field is there */
  const unsigned char *issuerUniqueID;   /* its contents: the unused-bits octet, then the bits */
  uint32_t issuerUniqueIDLength;
  uint32_t subjectUniqueIDPresent;       /* 1 when the [2] field is there */
  const unsigned char *subjectUniqueID;  /* as issuerUniqueID */
  uint32_t subjectUniqueIDLength;
} KRYN_CertificateBits;

/* Fills `info` for the certificate decoded on `handle` (zeros and nulls
 * when none is). KRYN_E_BAD_PARAMETER for a null `info` or one whose size is
 * smaller than this record; KRYN_E_BAD_HANDLE for a handle that is not a
 * live certificate context. */
KRYNT_API int32_t KRYNT_x509GetCertificateBits(uint32_t handle, KRYN_CertificateBits *info);

/* Every name of a CRL distribution point, beside the first one the point
 * query of krynt_decode.h (KRYNT_x509CRLDistributionPoint) reports: name
 * `name` (0 is the first, in the certificate's order) of point `index` of
 * the distribution points the extension walk last decoded, from its full
 * name (`field` KRYN_DP_FULL_NAME) or its CRL issuer (KRYN_DP_CRL_ISSUER),
 * with the choice, contents octets and text the alternative-name queries
 * give. `count` (may be null) receives the number of names in that field (0
 * when the point has no such field). Outputs may be null. KRYN_E_NOT_PRESENT
 * without decoded distribution points; KRYN_E_BAD_PARAMETER for a point past
 * the last, another `field`, or a name past the last (`count` is then still
 * set). */
KRYNT_API int32_t KRYNT_x509CRLDistributionPointName(uint32_t handle, uint32_t index, uint32_t field, uint32_t name,
                                                     uint32_t *count, unsigned char *type, const unsigned char **raw,
                                                     uint32_t *length, const unicode **text);

/* The key identifiers of the subject key identifier and authority key
 * identifier extensions the extension walk (KRYNT_x509ExtensionAt,
 * KRYNT_x509GetExtensionData) last decoded on a certificate context. The
 * caller sets `size` to sizeof(KRYN_KeyIdentifiers); later versions only
 * add fields. Each pointer is null (its length 0) when no such field was
 * decoded; they point into the context, under its rules. KRYN_E_BAD_PARAMETER
 * for a null `info` or one whose size is smaller than this record. */
typedef struct KRYN_KeyIdentifiers {
  uint32_t size;                            /* set by the caller */
  const unsigned char *subjectKeyId;        /* the SubjectKeyIdentifier's octets */
  uint32_t subjectKeyIdLength;
  const unsigned char *authorityKeyId;      /* the keyIdentifier [0] octets of the authority key identifier */
  uint32_t authorityKeyIdLength;
  const unsigned char *authorityCertSerial; /* its authorityCertSerialNumber [2] contents */
  uint32_t authorityCertSerialLength;
} KRYN_KeyIdentifiers;
KRYNT_API int32_t KRYNT_x509KeyIdentifiers(uint32_t handle, KRYN_KeyIdentifiers *info);

KRYNT_EXTERN_C_END

#endif
