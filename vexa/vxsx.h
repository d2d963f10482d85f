/* libvxs2: the cryptographic provider of krynt, written over OpenSSL 3 libcrypto.
 *
 * The provider keeps contexts and objects (certificates, public keys, private
 * keys and the one storage key) behind 32-bit handles. All ones is "no handle"
 * and is never valid; 0 is never handed out either. An object belongs to the
 * context that made it and dies with it; the storage key is a permanent object
 * that every context sees and none can destroy.
 *
 * Every function returns 0 or a negative VXSX_E_ code. Results of unknown size
 * follow one convention: a null output asks for the length, which is stored
 * through the length pointer; with an output, the length is its capacity on
 * entry and the result's length on return. A capacity that is too small gives
 * VXSX_E_BUFFER_TOO_SMALL with the needed length stored.
 *
 * The provider is safe to call from any thread. Calls on one context are
 * serialised; calls on different contexts, and the calls that take no
 * context, run at the same time. Opening and closing wait for the calls in
 * flight.
 * Plain C; usable from C++. */
#ifndef VEXA_VXSX_H
#define VEXA_VXSX_H

#include <stddef.h>
#include <stdint.h>

#if defined(VXSX_BUILDING_LIBRARY)
#define VXSX_API __attribute__((visibility("default")))
#else
#define VXSX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- handles ------------------------------------------------------------- */

typedef uint32_t VEXA_HANDLE;
#define VEXA_NO_HANDLE ((VEXA_HANDLE)0xFFFFFFFFu)

/* ---- result codes -------------------------------------------------------- */

#define VXSX_OK                        0
#define VXSX_E_BAD_ARGUMENT            (-1410) /* null pointer, bad length or value out of range */
#define VXSX_E_BAD_CONTEXT             (-1411) /* not a live context handle */
#define VXSX_E_BAD_OBJECT              (-1412) /* not a live object of this context */
#define VXSX_E_BUFFER_TOO_SMALL        (-1413) /* the needed length was stored */
#define VXSX_E_NO_MEMORY               (-1414)
#define VXSX_E_UNKNOWN_ALGORITHM       (-1415) /* identifier not known for this operation */
#define VXSX_E_ALGORITHM_UNAVAILABLE   (-1416) /* known, but this build cannot run it (MD2) */
#define VXSX_E_BAD_ATTRIBUTE           (-1417) /* unknown type, or not an attribute of this object */
#define VXSX_E_READ_ONLY               (-1418) /* the attribute cannot be changed */
#define VXSX_E_SENSITIVE               (-1419) /* the attribute is secret and never leaves the provider */
#define VXSX_E_WRONG_KEY               (-1420) /* key of the wrong class or type for the operation */
#define VXSX_E_NO_OPERATION            (-1421) /* Digest, Sign, Verify or FindObjects without its Init */
#define VXSX_E_NULL_PROCESS_ID         (-1422) /* VXSX_Initialize without a process id */
#define VXSX_E_SIGNATURE_INVALID       (-1423) /* the signature does not verify */
#define VXSX_E_BAD_ENCODING            (-1424) /* malformed certificate, request, key or name */
#define VXSX_E_WRAPPED_KEY_INVALID     (-1425) /* not a wrapped key of ours, truncated or altered */
#define VXSX_E_WRAPPED_KEY_FOREIGN     (-1426) /* wrapped under another storage key */
#define VXSX_E_STORAGE_KEY             (-1427) /* the storage key file or its directory is unusable, unsafe or corrupt */
#define VXSX_E_NO_STORAGE_KEY          (-1428) /* there is no storage key to wrap under */
#define VXSX_E_CRYPTO                  (-1429) /* libcrypto failed */
#define VXSX_E_SELF_CHECK              (-1430) /* a signature just made did not verify */
#define VXSX_E_TEMPLATE                (-1431) /* an attribute template is incomplete or contradictory */
#define VXSX_E_KEY_MISMATCH            (-1432) /* a private key does not belong to the given public key */
#define VXSX_E_REQUEST_SIGNATURE       (-1433) /* a certification request's own signature fails */
#define VXSX_E_PERMANENT_OBJECT        (-1434) /* the storage key cannot be destroyed */
#define VXSX_E_TOO_MANY_HANDLES        (-1435)
#define VXSX_E_KEY_SIZE                (-1436) /* key size outside 1024..16384 bits */
#define VXSX_E_INTERNAL                (-1437)
#define VXSX_E_EXPLICIT_CURVE          (-1450) /* an EC key with explicit curve parameters (only named curves) */
#define VXSX_E_UNSUPPORTED_CURVE       (-1451) /* a named curve other than P-256, P-384 and P-521 */
#define VXSX_E_UNSUPPORTED_KEY         (-1452) /* a key algorithm the provider does not know */
#define VXSX_E_BAD_PARAMETERS          (-1453) /* signature parameters malformed or outside what is supported */
#define VXSX_E_DSA_PARAMETERS          (-1454) /* a DSA key without domain parameters and none given */
#define VXSX_E_BAD_PUBLIC_KEY          (-1455) /* a certificate's key other than RSA that cannot be read (a
                                                  truncated EC point, an EdDSA key of the wrong length) */
#define VXSX_E_NOT_INITIALIZED         (-1496) /* the provider is not open */

/* ---- algorithm descriptors ----------------------------------------------- */

/* Parameter types. With the top bit set `length` is the byte length of the
 * bytes at `value`; with it clear `length` is the value itself. */
#define VEXA_PARAM_IV              0x80000004u
#define VEXA_PARAM_SALT            0x80000007u
#define VEXA_PARAM_ITERATIONS      8u
/* RSASSA-PSS signatures (identifier 1.2.840.113549.1.1.10): the DER
 * RSASSA-PSS-params SEQUENCE as a certificate carries it. Required with that
 * identifier; SHA-1, SHA-256, SHA-384 or SHA-512, MGF1, trailer 1. */
#define VEXA_PARAM_PSS_PARAMETERS  0x80000020u

typedef struct VEXA_PARAMETER {
  uint32_t type;
  uint32_t length;
  const void *value;
} VEXA_PARAMETER;

/* A parameter block: a count, then that many entries. The byte length handed
 * with it in VEXA_ALGORITHM bounds the entries the provider reads. */
#define VEXA_MAX_PARAMETERS 4
typedef struct VEXA_PARAMETER_DATA {
  uint32_t count;
  VEXA_PARAMETER entries[VEXA_MAX_PARAMETERS];
} VEXA_PARAMETER_DATA;
#define VEXA_PARAMETER_DATA_SIZE(n) \
  ((uint32_t)(offsetof(VEXA_PARAMETER_DATA, entries) + (size_t)(n) * sizeof(VEXA_PARAMETER)))

/* `oid` is a complete DER OBJECT IDENTIFIER (06, length, contents), or null
 * for the key's default (for RSA signatures: SHA-256 with RSA, PKCS#1 v1.5). */
typedef struct VEXA_ALGORITHM {
  const unsigned char *oid;
  const VEXA_PARAMETER_DATA *parameters;
  uint32_t parametersLength;
} VEXA_ALGORITHM;

/* ---- attributes ---------------------------------------------------------- */

/* With the top bit of `type` set the attribute is a byte string in
 * `data`/`length` (a null `data` asks for the length); with it clear it is a
 * 32-bit number in `value`. */
typedef struct VEXA_ATTRIBUTE {
  uint32_t type;
  void *data;
  uint32_t length;
  uint32_t value;
} VEXA_ATTRIBUTE;

#define VEXA_ATTR_IS_BYTES(type) (((type) & 0x80000000u) != 0)

/* Number attributes. */
#define VEXA_ATTR_CLASS            7u   /* VEXA_CLASS_...; read only */
#define VEXA_ATTR_KEY_ROLE         10u  /* keys: VEXA_ROLE_...; read only */
#define VEXA_ATTR_ACTIVE           12u  /* 1 while the object is in use by the library; 0 or 1 */
#define VEXA_ATTR_KEY_BITS         20u  /* keys: size in bits; read only */
#define VEXA_ATTR_KEY_TYPE         21u  /* keys: VEXA_KEY_TYPE_...; read only */
#define VEXA_ATTR_USAGE            22u  /* keys: usage word of the caller, carried through wrapping */
/* Byte attributes. */
#define VEXA_ATTR_EXTENSION        0x80000009u /* generation templates: one DER Extension */
#define VEXA_ATTR_ISSUER           0x8000000Du /* certificates: the issuer's DER Name */
#define VEXA_ATTR_ALGORITHM        0x80000010u /* keys: DER OID of the key's algorithm; read only */
#define VEXA_ATTR_KEY_ID           0x80000011u /* keys and certificates: caller's identifier, empty until set */
#define VEXA_ATTR_VALUE            0x80000017u /* public keys: DER SubjectPublicKeyInfo; private keys:
                                                  PKCS#8 PrivateKeyInfo, only through VXSX_InjectKey and
                                                  VXSX_ExtractKey */
#define VEXA_ATTR_CERTIFICATE      0x8000001Bu /* certificates: the DER certificate */
#define VEXA_ATTR_SUBJECT          0x80000023u /* certificates and keys: the subject's DER Name */
#define VEXA_ATTR_VALIDITY         0x80000025u /* certificates and generation templates: DER Validity */
#define VEXA_ATTR_SERIAL_NUMBER    0x80000026u /* certificates: the serial's INTEGER contents */

#define VEXA_CLASS_CERTIFICATE     1u
#define VEXA_CLASS_PUBLIC_KEY      2u
#define VEXA_CLASS_SECRET_KEY      3u
#define VEXA_CLASS_PRIVATE_KEY     4u

#define VEXA_ROLE_NONE             0u
#define VEXA_ROLE_KEY_STORAGE      6u  /* the storage key, under which keys are wrapped */

#define VEXA_KEY_TYPE_DES          1u
#define VEXA_KEY_TYPE_DES3         3u
#define VEXA_KEY_TYPE_RSA          7u
#define VEXA_KEY_TYPE_EC           8u  /* id-ecPublicKey on P-256, P-384 or P-521 (named curves only) */
#define VEXA_KEY_TYPE_ED25519      9u
#define VEXA_KEY_TYPE_ED448        10u
#define VEXA_KEY_TYPE_DSA          11u /* verification only */

/* Usage bits the library asks for; the provider records the word and hands
 * it back but does not restrict operations by it. */
#define VEXA_USAGE_VERIFY          0x10u

/* ---- object identifiers (complete DER elements, as initialisers) ---------- */

/* The provider's own arc 2.16.840.1.246813.1.2.8. */
#define VEXA_OID_BYTES_SHA1              {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F, 0x88, 0x1D, 0x01, 0x02, 0x08, 0x52}
#define VEXA_OID_BYTES_DES_CBC_IV8       {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F, 0x88, 0x1D, 0x01, 0x02, 0x08, 0x16}
#define VEXA_OID_BYTES_DES_CBC_PAD_IV8   {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F, 0x88, 0x1D, 0x01, 0x02, 0x08, 0x17}
#define VEXA_OID_BYTES_DES_EDE3_CBC_IV8  {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F, 0x88, 0x1D, 0x01, 0x02, 0x08, 0x1A}
#define VEXA_OID_BYTES_DES_EDE3_CBC_PAD_IV8 \
  {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F, 0x88, 0x1D, 0x01, 0x02, 0x08, 0x1B}
#define VEXA_OID_BYTES_SHA256_RSA        {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F, 0x88, 0x1D, 0x01, 0x02, 0x08, 0x65}
#define VEXA_OID_BYTES_SHA384_RSA        {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F, 0x88, 0x1D, 0x01, 0x02, 0x08, 0x66}
#define VEXA_OID_BYTES_SHA512_RSA        {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F, 0x88, 0x1D, 0x01, 0x02, 0x08, 0x67}
/* rsaEncryption, 1.2.840.113549.1.1.1 */
#define VEXA_OID_BYTES_RSA               {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01}
/* Signature identifiers of the other schemes. ECDSA: 1.2.840.10045.4.3.2/3/4;
 * RSASSA-PSS: 1.2.840.113549.1.1.10 (with VEXA_PARAM_PSS_PARAMETERS);
 * Ed25519 1.3.101.112, Ed448 1.3.101.113; DSA with SHA-1 1.2.840.10040.4.3
 * and with SHA-256 2.16.840.1.101.3.4.3.2 (verification only). */
#define VEXA_OID_BYTES_ECDSA_SHA256      {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02}
#define VEXA_OID_BYTES_ECDSA_SHA384      {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x03}
#define VEXA_OID_BYTES_ECDSA_SHA512      {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x04}
#define VEXA_OID_BYTES_RSASSA_PSS        {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0A}
#define VEXA_OID_BYTES_ED25519           {0x06, 0x03, 0x2B, 0x65, 0x70}
#define VEXA_OID_BYTES_ED448             {0x06, 0x03, 0x2B, 0x65, 0x71}
#define VEXA_OID_BYTES_DSA_SHA1          {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x03}
#define VEXA_OID_BYTES_DSA_SHA256        {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x02}
/* Key algorithms: id-ecPublicKey 1.2.840.10045.2.1, id-dsa 1.2.840.10040.4.1. */
#define VEXA_OID_BYTES_EC_PUBLIC_KEY     {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01}
#define VEXA_OID_BYTES_DSA               {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01}

/* Wrap modes of VXSX_WrapKey. */
#define VEXA_WRAP_MODE_DES         2u
#define VEXA_WRAP_MODE_DES3        3u

/* ---- lifecycle ----------------------------------------------------------- */

/* Opens the provider; nested calls count. A null process id: VXSX_E_NULL_PROCESS_ID. */
VXSX_API int32_t VXSX_Initialize(const int32_t *processId);
/* Drops one opening; the last one releases every context, object and the
 * storage key's material. */
VXSX_API int32_t VXSX_Finalize(void);
/* A short English text for a VXSX_ code (never null). */
VXSX_API const char *VXSX_ErrorText(int32_t code);

/* ---- contexts and objects ------------------------------------------------ */

/* `reserved` must be 0. */
VXSX_API int32_t VXSX_CreateContext(uint32_t reserved, VEXA_HANDLE *outContext);
VXSX_API int32_t VXSX_DestroyContext(VEXA_HANDLE context);
VXSX_API int32_t VXSX_DestroyObject(VEXA_HANDLE context, VEXA_HANDLE object);

/* Starts a search over the context's objects and the permanent ones (these
 * first); an object matches when it has every attribute of the template with
 * an equal value. An empty template matches everything. */
VXSX_API int32_t VXSX_FindObjectsInit(VEXA_HANDLE context, const VEXA_ATTRIBUTE *tmpl, uint32_t count);
/* Hands out up to `*inoutCount` further matches; none left is success with 0. */
VXSX_API int32_t VXSX_FindObjects(VEXA_HANDLE context, VEXA_HANDLE *handles, uint32_t *inoutCount);

/* Reads each entry (sized for byte attributes). Every entry is processed; the
 * first failure is returned. */
VXSX_API int32_t VXSX_GetAttributeValue(VEXA_HANDLE context, VEXA_HANDLE object, VEXA_ATTRIBUTE *tmpl,
                                        uint32_t count);
/* Changes VEXA_ATTR_ACTIVE, VEXA_ATTR_USAGE and VEXA_ATTR_KEY_ID; all entries
 * are checked before any is applied. */
VXSX_API int32_t VXSX_SetAttributeValue(VEXA_HANDLE context, VEXA_HANDLE object, const VEXA_ATTRIBUTE *tmpl,
                                        uint32_t count);

/* ---- random numbers and digests ------------------------------------------ */

/* At most 2^31 - 1 bytes a call; longer: VXSX_E_BAD_ARGUMENT, nothing written. */
VXSX_API int32_t VXSX_GetRandom(VEXA_HANDLE context, unsigned char *out, uint32_t length);
/* Digests: MD5, SHA-1 (1.3.14.3.2.26 and the provider's own), SHA-256, SHA-384,
 * SHA-512. MD2 is known and reported as VXSX_E_ALGORITHM_UNAVAILABLE. */
VXSX_API int32_t VXSX_DigestInit(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm);
VXSX_API int32_t VXSX_Digest(VEXA_HANDLE context, const unsigned char *data, uint32_t length, unsigned char *out,
                             uint32_t *inoutLength);

/* ---- signatures ---------------------------------------------------------- */

/* RSA PKCS#1 v1.5 with MD5, SHA-1, SHA-256, SHA-384 or SHA-512, named by the
 * PKCS#1 identifiers 1.2.840.113549.1.1.4/5/11/12/13 or the provider's own
 * SHA-2 ones; MD2 (1.2.840.113549.1.1.2) gives VXSX_E_ALGORITHM_UNAVAILABLE.
 * Also ECDSA with SHA-256/384/512 under P-256, P-384 and P-521 keys
 * (signatures are DER ECDSA-Sig-Value; a signature whose DER is not minimal
 * or whose r or s is 0 or not below the group order does not verify),
 * RSASSA-PSS (VEXA_PARAM_PSS_PARAMETERS; signing only with MGF1 over the
 * same hash and a salt as long as the hash), Ed25519 and Ed448 over the
 * whole message, and DSA with SHA-1 or SHA-256 for verification only. A key
 * of another kind than the identifier's scheme: VXSX_E_WRONG_KEY. A null
 * descriptor or identifier takes the key's default: SHA-256 with RSA for RSA
 * keys, ECDSA with SHA-256, SHA-384 or SHA-512 for P-256, P-384 and P-521
 * keys, EdDSA for Ed25519 and Ed448 keys.
 * An operation stays set up until the next Init on the context. */
VXSX_API int32_t VXSX_SignInit(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, VEXA_HANDLE privateKey);
/* Sized. Every signature is verified with the key's public half before it is
 * handed out. A null output asks for the longest length; ECDSA signatures
 * may come out shorter, and the length written is stored. */
VXSX_API int32_t VXSX_Sign(VEXA_HANDLE context, const unsigned char *data, uint32_t length, unsigned char *out,
                           uint32_t *inoutLength);
VXSX_API int32_t VXSX_VerifyInit(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, VEXA_HANDLE publicKey);
/* 0 when valid, VXSX_E_SIGNATURE_INVALID when not. A private key may stand in
 * for its public half. */
VXSX_API int32_t VXSX_Verify(VEXA_HANDLE context, const unsigned char *data, uint32_t length,
                             const unsigned char *signature, uint32_t signatureLength);

/* ---- keys ---------------------------------------------------------------- */

/* RSA key pair (algorithm rsaEncryption, or null). Template: VEXA_ATTR_KEY_BITS
 * (required, 1024..16384), VEXA_ATTR_USAGE, VEXA_ATTR_SUBJECT, VEXA_ATTR_KEY_ID.
 * `outFlag` (may be null) receives 0; `reserved` must be 0. */
VXSX_API int32_t VXSX_GenerateKeyPair(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm,
                                      const VEXA_ATTRIBUTE *tmpl, uint32_t count, unsigned char *outFlag,
                                      VEXA_HANDLE *outPublicKey, VEXA_HANDLE *outPrivateKey, uint32_t reserved);

/* Wraps a private key under the storage key. `algorithm`: the triple-DES pad
 * identifier (or null) with mode 3; its initialisation vector parameter is
 * checked for form only: every blob carries a fresh random IV of its own and an
 * integrity tag. Sized; `reserved` must be 0. */
VXSX_API int32_t VXSX_WrapKey(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, uint32_t mode,
                              uint32_t reserved, VEXA_HANDLE wrappingKey, VEXA_HANDLE key, unsigned char *out,
                              uint32_t *inoutLength);
/* A new private key object from a wrapped key; any change to the bytes, a
 * cut or a blob of another storage key is an error, never a wrong key. The
 * key read from a blob is kept inside the provider, by the blob's exact
 * bytes, for the next unwrap of the same blob in this opening (a new object
 * each time, sharing the key and its precomputation); kept keys are bounded
 * (below), never visible outside, and freed, their secrets wiped, when
 * evicted and the objects made from them are destroyed, and when the
 * provider closes. */
VXSX_API int32_t VXSX_UnwrapKey(VEXA_HANDLE context, VEXA_HANDLE wrappingKey, const unsigned char *wrapped,
                                uint32_t length, VEXA_HANDLE *outKey);
/* The bound on the unwrapped keys kept, for the whole process; 4 shards
 * keep a quarter each, rounded up, least recently used first out. 0 keeps
 * none. */
#define VXSX_UNWRAPPED_KEY_CACHE_DEFAULT_ENTRIES 64u
VXSX_API int32_t VXSX_SetUnwrappedKeyCacheLimit(uint32_t entries);
/* The unwrapped keys the open provider keeps now (0 when closed). */
VXSX_API uint32_t VXSX_UnwrappedKeyCacheCount(void);

/* A private key object from a clear RSA PrivateKeyInfo. Template:
 * VEXA_ATTR_VALUE (required), VEXA_ATTR_USAGE, and, checked against the key
 * when given, VEXA_ATTR_CLASS (4), VEXA_ATTR_KEY_TYPE (7), VEXA_ATTR_KEY_BITS,
 * VEXA_ATTR_ALGORITHM (rsaEncryption); also VEXA_ATTR_KEY_ID, VEXA_ATTR_SUBJECT. */
VXSX_API int32_t VXSX_InjectKey(VEXA_HANDLE context, const VEXA_ATTRIBUTE *tmpl, uint32_t count,
                                VEXA_HANDLE *outKey);
/* The clear PrivateKeyInfo of a private key, into the one VEXA_ATTR_VALUE
 * entry of the template (sized). */
VXSX_API int32_t VXSX_ExtractKey(VEXA_HANDLE context, VEXA_HANDLE key, VEXA_ATTRIBUTE *tmpl, uint32_t count);

/* A public key object from a DER SubjectPublicKeyInfo (exactly `length`
 * bytes) of the given VEXA_KEY_TYPE_... (RSA, EC, Ed25519, Ed448, DSA),
 * which must be the key's own. A DSA key without domain parameters takes
 * those of `dsaParameters` (the DER Dss-Parms of its issuer's key;
 * `dsaParametersLength` bytes, or null and 0). */
VXSX_API int32_t VXSX_LoadPublicKey(VEXA_HANDLE context, uint32_t keyType, const unsigned char *spki,
                                    uint32_t length, const unsigned char *dsaParameters,
                                    uint32_t dsaParametersLength, VEXA_HANDLE *outKey);

/* ---- verification under a decoded public key ----------------------------- */

/* A public key as its decoder read it, algorithm by algorithm; every part is
 * big-endian bytes as the key's encoding holds them:
 *   VEXA_KEY_TYPE_RSA      parts 0 modulus, 1 public exponent (INTEGER
 *                          contents; leading zero octets are allowed)
 *   VEXA_KEY_TYPE_EC       part 0 the point (SEC 1 octets); `curve` names it
 *   VEXA_KEY_TYPE_ED25519  part 0 the 32 key octets
 *   VEXA_KEY_TYPE_ED448    part 0 the 57 key octets
 *   VEXA_KEY_TYPE_DSA      parts 0 the public value y, 1 p, 2 q, 3 g
 *                          (INTEGER contents)
 * `size` is sizeof(VEXA_PUBLIC_KEY_DATA) of the caller's header, so the
 * record can grow; the first `count` parts are read. */
#define VEXA_CURVE_P256            1u
#define VEXA_CURVE_P384            2u
#define VEXA_CURVE_P521            3u

#define VEXA_MAX_KEY_PARTS 4
typedef struct VEXA_KEY_PART {
  const unsigned char *data;
  uint32_t length;
} VEXA_KEY_PART;

typedef struct VEXA_PUBLIC_KEY_DATA {
  uint32_t size;
  uint32_t keyType; /* VEXA_KEY_TYPE_RSA, _EC, _ED25519, _ED448, _DSA */
  uint32_t curve;   /* VEXA_CURVE_... for EC keys, else 0 */
  uint32_t count;   /* parts used, 1 .. VEXA_MAX_KEY_PARTS */
  VEXA_KEY_PART parts[VEXA_MAX_KEY_PARTS];
} VEXA_PUBLIC_KEY_DATA;

/* Verifies `signature` over `data` under a decoded public key, as
 * VXSX_VerifyInit and VXSX_Verify do with a key object (the same
 * descriptors, defaults and results), in one call that needs no context.
 * The key built from the parts is kept in a cache of the opening, keyed by
 * every byte of the record's key (so a key comes back only for the same
 * kind, curve and parts), shared by all threads and bounded (below); it is
 * freed when the provider closes. A record that makes no key:
 * VXSX_E_BAD_ARGUMENT (malformed record), VXSX_E_UNSUPPORTED_CURVE,
 * VXSX_E_BAD_PUBLIC_KEY (a point not on its curve, an EdDSA key of the wrong
 * length, an RSA modulus or exponent of zero) or VXSX_E_UNSUPPORTED_KEY. */
VXSX_API int32_t VXSX_VerifyWithPublicKey(const VEXA_PUBLIC_KEY_DATA *key, const VEXA_ALGORITHM *algorithm,
                                          const unsigned char *data, uint32_t length,
                                          const unsigned char *signature, uint32_t signatureLength);

/* The bound on the keys the cache of VXSX_VerifyWithPublicKey keeps, for
 * the whole process (kept across closing and reopening); each of its 16
 * shards keeps at most a sixteenth, rounded up, least recently used first
 * out. 0 keeps none. */
#define VXSX_PUBLIC_KEY_CACHE_DEFAULT_ENTRIES 1024u
VXSX_API int32_t VXSX_SetPublicKeyCacheLimit(uint32_t entries);
/* The keys the cache of the open provider holds now (0 when closed). */
VXSX_API uint32_t VXSX_PublicKeyCacheCount(void);

/* ---- certificates -------------------------------------------------------- */

/* A certificate object and its public key object from one DER certificate,
 * without checking its signature. Either output may be null (that object is
 * then not made); `reserved1` and `reserved2` must be 0. */
VXSX_API int32_t VXSX_LoadUnverifiedCertificate(VEXA_HANDLE context, const unsigned char *der, uint32_t length,
                                                uint32_t reserved1, uint32_t reserved2,
                                                VEXA_HANDLE *outCertificate, VEXA_HANDLE *outPublicKey);

/* An X.509 v3 certificate for `subjectPublicKey`, signed with `signingKey`
 * under `signature` (RSA with MD5, SHA-1 or SHA-2, written with the PKCS#1
 * identifier). With VEXA_NO_HANDLE as issuer the certificate is self-signed
 * and the signing key must belong to the subject key; otherwise the issuer is
 * the subject of `issuerCertificate`, whose key the signing key must match.
 * Template: VEXA_ATTR_SUBJECT and VEXA_ATTR_VALIDITY (required), then any
 * number of VEXA_ATTR_EXTENSION (each extension once), written in template
 * order. The serial number is a random positive 16-octet number (126 random
 * bits). The signature is checked with the issuer's key before the
 * certificate is handed out. Sized: every call makes a new certificate,
 * always of the same length. */
VXSX_API int32_t VXSX_GenerateCertificate(VEXA_HANDLE context, const VEXA_ALGORITHM *signature,
                                          VEXA_HANDLE signingKey, VEXA_HANDLE issuerCertificate,
                                          VEXA_HANDLE subjectPublicKey, const VEXA_ATTRIBUTE *tmpl, uint32_t count,
                                          unsigned char *out, uint32_t *inoutLength);
/* As VXSX_GenerateCertificate for the key and (unless the template has
 * VEXA_ATTR_SUBJECT) the subject of a DER PKCS#10 request, whose own signature
 * must verify; the request's attributes are not copied. Template:
 * VEXA_ATTR_VALIDITY (required), VEXA_ATTR_SUBJECT, VEXA_ATTR_EXTENSION.
 * `signature` may be null: SHA-256 with RSA. */
VXSX_API int32_t VXSX_GenerateCertificateFromRequest(VEXA_HANDLE context, const VEXA_ALGORITHM *signature,
                                                     VEXA_HANDLE caKey, VEXA_HANDLE caCertificate,
                                                     const unsigned char *request, uint32_t requestLength,
                                                     const VEXA_ATTRIBUTE *tmpl, uint32_t count,
                                                     unsigned char *out, uint32_t *inoutLength);

/* ---- the storage key ----------------------------------------------------- */

/* The storage key lives in the file "storage.key" of the directory named by
 * the environment variable below, or else $XDG_DATA_HOME/krynt/vxs, or else
 * ~/.local/share/krynt/vxs. On first use the directory is created (0700) and
 * the key is made from the system's random source into a 0600 file. With the
 * second variable set to 0 a missing key is not created: the provider then
 * holds no storage key. The directory must be an absolute path, a directory
 * (not a symbolic link) owned by the user and not writable by the group or
 * others; the file a regular file of the user's, for the user alone.
 * Anything else is VXSX_E_STORAGE_KEY, whether the key is read or made. */
#define VXSX_ENV_KEY_DIRECTORY "KRYNT_VXS_KEYDIR"
#define VXSX_ENV_KEY_CREATE    "KRYNT_VXS_KEY_CREATE"

#ifdef __cplusplus
}
#endif

#endif
