/* Certificate creation family: the records and constants of key pairs,
 * requests, certificates, data signatures and key conversion. */
#ifndef KRYNT_CERTIFICATE_H
#define KRYNT_CERTIFICATE_H

#include "krynt_base.h"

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

/* Key algorithm of a new key pair. */
#define KRYN_KEY_ALG_RSA 1u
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

KRYNT_EXTERN_C_END

#endif
