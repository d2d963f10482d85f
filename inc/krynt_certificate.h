/* Certificate creation family: the records and constants of key pairs,
 * requests, certificates, data signatures and key conversion. */
#ifndef KRYNT_CERTIFICATE_H
#define KRYNT_CERTIFICATE_H

#include "krynt_base.h"
#include "krynt_encode.h" /* KRYN_ExtAltNames */

KRYNT_EXTERN_C_BEGIN

/* One extension to place into a certificate, in a caller-built list. */
typedef struct KRYN_ASN1_Extensions {
  uint32_t flags;                    /* carried for the caller; not read */
  uint32_t length;                   /* byte length of data */
  unsigned char *data;               /* one complete DER Extension */
  struct KRYN_ASN1_Extensions *next; /* null at the end */
} KRYN_ASN1_Extensions;

/* Private key forms of a conversion. */
#define KRYN_WRAPPED_PRIVATE_KEY 1u  /* the provider's wrapped form under its storage key */
#define KRYN_RAW_PRIVATE_KEY_INFO 2u /* DER PKCS#8 PrivateKeyInfo (rsaEncryption) */
#define KRYN_RAW_PRIVATE_KEY 4u      /* DER PKCS#1 RSAPrivateKey */
/* DER SEC 1 ECPrivateKey ("EC PRIVATE KEY"), naming its curve (P-256, P-384,
 * P-521) in [0]; EC keys only. KRYN_RAW_PRIVATE_KEY_INFO and
 * KRYN_WRAPPED_PRIVATE_KEY also hold EC, Ed25519 and Ed448 keys; asking for
 * the PKCS#1 form of one of those is KRYN_E_UNSUPPORTED_ALGORITHM. */
#define KRYN_RAW_EC_PRIVATE_KEY 8u

/* Key algorithm of a new key pair (the same values as krynt_x509.h):
 *   KRYN_KEY_ALG_RSA      keyBits 1024 and up; any RSA signature type, or
 *                         KRYN_SIG_ALG_PSS_SHA256/384/512 (salt of the hash's length)
 *   KRYN_KEY_ALG_EC       keyBits 256, 384 or 521 names the curve P-256, P-384,
 *                         P-521; KRYN_SIG_ALG_ECDSA_SHA256/384/512
 *   KRYN_KEY_ALG_ED25519  keyBits 0 or 256; KRYN_SIG_ALG_ED25519
 *   KRYN_KEY_ALG_ED448    keyBits 0 or 456; KRYN_SIG_ALG_ED448
 * A signature type of another key kind is refused by the provider
 * (VXSX_E_WRONG_KEY, -1420). KRYNT_CertificateSignCertificate signs with the
 * CA key's own scheme: SHA-256 with RSA for an RSA key as always, ECDSA with
 * SHA-256, SHA-384 or SHA-512 for a P-256, P-384 or P-521 key, EdDSA for an
 * Ed25519 or Ed448 key. KRYNT_CertificateSignData takes any type that fits
 * the cache's key; ECDSA signatures are DER ECDSA-Sig-Value. */
#define KRYN_KEY_ALG_RSA 1u
#define KRYN_KEY_ALG_EC 2u
#define KRYN_KEY_ALG_ED25519 3u
#define KRYN_KEY_ALG_ED448 4u
/* What a creation makes (createFlags). */
#define KRYN_CREATE_REQUEST 0x1u
#define KRYN_CREATE_CERTIFICATE 0x2u
/* keyFlags: adds 0x1000000 to the usage word recorded with a new key pair
 * (0x15500D4 instead of 0x5500D4), as for imported keys. */
#define KRYN_KEY_FLAG_EXTENDED_USAGE 0x4u

/* Flags of the extension encoders: mark the extension critical. */
#define KRYN_EXT_FLAG_CRITICAL 0x2u

/* The usages of the extended-key-usage encoder are the KRYN_EKU_ bits of
 * krynt_x509.h (KRYN_EKU_ANY to KRYN_EKU_OCSP_SIGNING). */

/* BasicConstraints arguments: cA is asserted only by this value, and this
 * path length leaves pathLenConstraint out. */
#define KRYN_BC_CA_TRUE 255u
#define KRYN_BC_NO_PATH_LENGTH 0xFFFFFFFFu

/* ---- the certificate calls ----------------------------------------------
 * A certificate context holds the results of the last operations run on it
 * (wrapped key, converted key, signature, certificate, request, encoded
 * extensions); a pointer handed out stays valid until the same kind of
 * result is produced again or the context is freed. Times are seconds since
 * 1970-01-01 UTC. Calls that sign take the key (a KRYN_PEM_WRAPPED_KEY
 * element) and the CA certificate (a KRYN_PEM_CERTIFICATE element) from a
 * key cache (krynt_cache.h). */

KRYNT_API int32_t KRYNT_CertificateCreateContext(uint32_t *handle);
KRYNT_API void KRYNT_CertificateFreeContext(uint32_t handle);
/* A new RSA key pair (wrapped) and, by createFlags, a self-signed
 * certificate and/or a PKCS#10 request. `signatureAlgorithm` is a
 * KRYN_SIG_ALG_ type of krynt_x509.h. For a request meant for a standard CA
 * or OpenSSL (`openssl req -verify`), give a SHA-2 type with
 * KRYN_SIG_ALG_STANDARD_IDS added (KRYN_SIG_ALG_SHA256_RSA |
 * KRYN_SIG_ALG_STANDARD_IDS, as the tool does): the SHA-2 types alone (8, 16
 * and 32) sign the request under the private-arc identifiers, which only
 * peers built on this library read and OpenSSL refuses. Certificates carry
 * the standard identifiers either way. */
KRYNT_API int32_t KRYNT_CertificateCreate(uint32_t handle, uint32_t keyAlgorithm, uint32_t keyBits,
                                          const unicode *subjectName, uint32_t signatureAlgorithm,
                                          uint32_t createFlags, int64_t notBefore, int64_t notAfter,
                                          uint32_t reserved, uint32_t keyFlags, const KRYN_ASN1_Extensions *extensions);
/* Signs a request (DER, or PEM text) as the CA of the cache: its first
 * wrapped key and the last certificate before it is complete. `flags` must
 * be 0; a null subjectName keeps the request's. */
KRYNT_API int32_t KRYNT_CertificateSignCertificate(uint32_t handle, uint32_t cache, uint32_t flags,
                                                   const unsigned char *request, uint32_t requestLength,
                                                   const unicode *subjectName, int64_t notBefore, int64_t notAfter,
                                                   const KRYN_ASN1_Extensions *extensions);
/* A PKCS#10 request for `subjectName` (typed-name text) and the key pair
 * of the cache's first wrapped key, signed with that key: a request for a
 * key that already exists. `signatureAlgorithm` as KRYNT_CertificateCreate
 * takes it (with KRYN_SIG_ALG_STANDARD_IDS for the PKCS#1 identifiers);
 * `flags` must be 0. The request is the context's request result
 * (KRYNT_CertificateCSRInfo). KRYN_E_NO_MATCHING_KEY when the cache holds
 * no wrapped key. */
KRYNT_API int32_t KRYNT_CertificateCreateRequest(uint32_t handle, uint32_t cache, const unicode *subjectName,
                                                 uint32_t signatureAlgorithm, uint32_t flags);
/* As KRYNT_CertificateSignCertificate under the signature algorithm
 * `signatureAlgorithm` (KRYN_SIG_ALG_..., krynt_x509.h), which must fit the
 * CA key: an RSA type or KRYN_SIG_ALG_PSS_SHA256/384/512 for an RSA key, an
 * ECDSA type for an EC key, KRYN_SIG_ALG_ED25519 or _ED448 for those keys
 * (VXSX_E_WRONG_KEY, -1420, otherwise). 0, DSA and KRYN_SIG_ALG_RSA_PSS:
 * KRYN_E_UNSUPPORTED_ALGORITHM. */
KRYNT_API int32_t KRYNT_CertificateSignCertificateWithAlgorithm(uint32_t handle, uint32_t cache,
                                                                uint32_t signatureAlgorithm, uint32_t flags,
                                                                const unsigned char *request, uint32_t requestLength,
                                                                const unicode *subjectName, int64_t notBefore,
                                                                int64_t notAfter,
                                                                const KRYN_ASN1_Extensions *extensions);
/* Signs data with the cache's first wrapped key. */
KRYNT_API int32_t KRYNT_CertificateSignData(uint32_t handle, uint32_t cache, uint32_t signatureAlgorithm,
                                            const unsigned char *data, uint32_t dataLength,
                                            const unsigned char **signature, uint32_t *signatureLength);
/* The info calls: with a data pointer argument, KRYN_E_NOT_PRESENT when the
 * result is absent; with a length argument likewise for a length of 0. */
KRYNT_API int32_t KRYNT_CertificateWrappedPriavateKeyInfo(uint32_t handle, uint32_t *length,
                                                          const unsigned char **data);
KRYNT_API int32_t KRYNT_CertificateCertificateInfo(uint32_t handle, uint32_t *length, const unsigned char **data);
KRYNT_API int32_t KRYNT_CertificateCSRInfo(uint32_t handle, uint32_t *length, const unsigned char **data);
/* Moves a private key between the KRYN_WRAPPED_PRIVATE_KEY,
 * KRYN_RAW_PRIVATE_KEY_INFO and KRYN_RAW_PRIVATE_KEY forms. A clear result
 * is zeroed when the context releases it. */
KRYNT_API int32_t KRYNT_CertificateConvertKeyFormat(uint32_t handle, uint32_t fromForm, uint32_t toForm,
                                                    const unsigned char *key, uint32_t keyLength,
                                                    const unsigned char **result, uint32_t *resultLength);
/* Complete DER Extensions; KRYN_EXT_FLAG_CRITICAL marks one critical.
 * keyUsage: the KeyUsage BIT STRING's first octet in bits 8-15,
 * decipherOnly as 0x80. */
KRYNT_API int32_t KRYNT_CertificateEncodeKeyUsageExtension(uint32_t handle, uint32_t keyUsage, uint32_t flags,
                                                           uint32_t *length, const unsigned char **data);
KRYNT_API int32_t KRYNT_CertificateEncodeExtendedKeyUsageExtension(uint32_t handle, uint32_t usages, uint32_t flags,
                                                                   uint32_t *length, const unsigned char **data);
KRYNT_API int32_t KRYNT_CertificateEncodeBasicConstraintsExtension(uint32_t handle, uint32_t cA, uint32_t pathLength,
                                                                   uint32_t flags, uint32_t *length,
                                                                   const unsigned char **data);
KRYNT_API int32_t KRYNT_CertificateEncodeSubjectAltNamesExtension(uint32_t handle, const KRYN_ExtAltNames *names,
                                                                  uint32_t flags, uint32_t *length,
                                                                  const unsigned char **data);

KRYNT_EXTERN_C_END

#endif
