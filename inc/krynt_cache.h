/* Key cache family: a user's credentials (wrapped private keys,
 * certificates, trusted certificates and other objects) held as PEM
 * elements, stored in PEM files and exchanged with PKCS#12.
 *
 * A cache handle is a 32-bit value; 0 and all ones are never valid. A cache
 * is used by one thread at a time. Bytes handed out (an element, an
 * exported PFX) belong to the cache: an element stays valid until the next
 * look-up or addition, a PFX until the next export or until the cache is
 * freed. */
#ifndef KRYNT_CACHE_H
#define KRYNT_CACHE_H

#include "krynt_base.h"

KRYNT_EXTERN_C_BEGIN

/* Element types and the labels of their PEM blocks. */
#define KRYN_PEM_CERTIFICATE 1u         /* "CERTIFICATE" (also read: "X509 CERTIFICATE") */
#define KRYN_PEM_REQUEST 2u             /* "CERTIFICATE REQUEST" (also: "NEW CERTIFICATE REQUEST") */
#define KRYN_PEM_TRUSTED_CERTIFICATE 3u /* "TRUSTED CERTIFICATE" */
#define KRYN_PEM_CRL 4u                 /* "X509 CRL" */
#define KRYN_PEM_PKCS7 5u               /* "PKCS7" */
#define KRYN_PEM_WRAPPED_KEY 6u         /* "WRAPPED KEY": a private key wrapped under the provider's storage key */
#define KRYN_PEM_KEY_FILE 7u            /* "TERISA KEY FILE" */
#define KRYN_PEM_RSA_PRIVATE_KEY 8u     /* "RSA PRIVATE KEY" */

/* Element look-up flag: the element's PEM text instead of its bytes. */
#define KRYN_PEM_RAW 0x1u

/* File flags. KRYN_PEM_PLAIN_NAME: the name itself, each dot written as two
 * underscores, is the file name (my.cert is my__cert.pem), and an explicit
 * path is allowed (required with a path). Any bit of KRYN_PEM_OVERWRITE lets
 * an existing file be replaced; without one an existing file is kept and the
 * write returns 0. Without a path, files live in certserv/kmocache under the
 * working directory; a name holding "/" or a control character is refused
 * (with KRYN_PEM_PLAIN_NAME also a unit above 0xFF). Files are created for
 * the owner alone (0600, directories 0700) and replaced whole.
 *
 * The two folders are made when missing and used only when each is a
 * directory of the user's (not a symbolic link) that the group and others
 * cannot write: otherwise KRYN_E_UNSAFE_DIRECTORY, and nothing is read or
 * written. A file of those folders is never followed through a link; an
 * explicit path may be one. A write whose folder is moved or replaced while
 * it writes fails with KRYN_E_UNSAFE_DIRECTORY and writes nowhere else; its
 * temporary file is always removed. Every file read (here and by export) is
 * opened without waiting, must be a regular file (a FIFO or device is
 * KRYN_E_FILE_OPEN) and may hold at most KRYNT_MaxCacheFileSize() bytes. */
#define KRYN_PEM_PLAIN_NAME 0x1u
#define KRYN_PEM_OVERWRITE 0x3E8u

KRYNT_API int32_t KRYNT_CacheCreateContext(uint32_t *handle);
KRYNT_API void KRYNT_CacheFreeContext(uint32_t handle);
KRYNT_API int32_t KRYNT_CacheClearAllElements(uint32_t handle);
/* PEM text (its blocks copied whatever `type` says), a DER certificate or
 * PKCS#7 bundle (certificates in issuer order, the highest as a trusted
 * certificate), or other DER bytes as one element of `type`. */
KRYNT_API int32_t KRYNT_CacheAddElement(uint32_t handle, uint32_t type, const unsigned char *data,
                                        uint32_t length);
/* The element at 0-based `index`; `flags` (may be null) may ask for KRYN_PEM_RAW. */
KRYNT_API int32_t KRYNT_CacheElementInfo(uint32_t handle, uint32_t index, uint32_t *type,
                                         const unsigned char **data, uint32_t *length, const uint32_t *flags);
/* Block `index` (0-based, in text order) of any PEM text, read by the same
 * reader as a cache's own elements: its type (the KRYN_PEM_ type of its
 * label, 0 for another label) and its body decoded strictly (a body that is
 * not clean Base64 is KRYN_E_DECODE, never other bytes; so is a block whose
 * first END line after it carries another label or follows another BEGIN
 * line: its END line is not its own). The DER is held in
 * the cache's work buffer (zeroed when replaced or released) until the next
 * look-up or addition on the cache. KRYN_E_NOT_FOUND past the last block or
 * for a BEGIN line without its END line; KRYN_E_BAD_PARAMETER for null
 * `text` or outputs. The cache's elements are not changed. */
KRYNT_API int32_t KRYNT_CachePemBlock(uint32_t handle, const unsigned char *text, uint32_t textLength,
                                      uint32_t index, uint32_t *type, const unsigned char **der,
                                      uint32_t *derLength);
/* Where a PEM block lies, for KRYNT_CachePemBlockInfo. `size` is set by
 * the caller to sizeof(KRYNT_PemBlockInfo); later versions only add fields. */
typedef struct KRYNT_PemBlockInfo {
  uint32_t size;
  uint32_t type;          /* the KRYN_PEM_ type of the label, 0 for another label */
  uint32_t labelOffset;   /* the label in `text`: after "BEGIN ", without its dashes and blanks */
  uint32_t labelLength;
  uint32_t blockOffset;   /* the BEGIN line's first dash in `text` */
  uint32_t blockLength;   /* up to and with the END line's line break; 0 for a block without one */
  const unsigned char *der; /* the body decoded strictly, as KRYNT_CachePemBlock gives it */
  uint32_t derLength;
} KRYNT_PemBlockInfo;
/* KRYNT_CachePemBlock with the block's label and place: the same reader,
 * the same codes and the same work buffer for the DER. Past the last block
 * KRYN_E_NOT_FOUND with blockOffset = textLength and labelLength 0. A
 * failing block has its type, label and blockOffset set (der null,
 * derLength 0), so a caller may tell which block failed and skip one it
 * does not read: KRYN_E_NOT_FOUND for a BEGIN line without any END line,
 * KRYN_E_DECODE for a body that is not clean Base64 or for an END line that
 * is not the block's own (blockLength 0 then, as for a missing END line).
 * KRYN_E_BAD_PARAMETER for null `text` or `info`, or a `size` smaller than
 * this version's record. */
KRYNT_API int32_t KRYNT_CachePemBlockInfo(uint32_t handle, const unsigned char *text, uint32_t textLength,
                                          uint32_t index, KRYNT_PemBlockInfo *info);
/* One PEM block of `label` around the `derLength` bytes at `der`: the line
 * "-----BEGIN LABEL-----", the Base64 of the bytes in lines of 64
 * characters, the line "-----END LABEL-----", each line ended by a line
 * feed (the form a cache writes its elements in; no Base64 line for empty
 * bytes). `*length` holds the room at `out` on entry and receives the
 * block's size; with a null `out` or too little room KRYN_E_BUFFER_TOO_SMALL
 * and nothing written. The text is not 0-terminated and is written only at
 * `out`, so a key's text leaves no copy inside the library.
 * KRYN_E_BAD_PARAMETER for a null `length`, a block that would pass
 * 0xFFFFFFFF bytes, or a label that is null, empty, longer than
 * KRYN_PEM_MAX_LABEL or holds anything but printable ASCII other than '-'
 * and single blanks between words; KRYN_E_NO_DATA for a null `der` with a
 * length; `out` must not overlap `der`. No context; any thread may call it. */
#define KRYN_PEM_MAX_LABEL 64u
KRYNT_API int32_t KRYNT_PemWriteBlock(const char *label, const unsigned char *der, uint32_t derLength, char *out,
                                      uint32_t *length);
KRYNT_API int32_t KRYNT_CacheWrite(uint32_t handle, uint32_t flags, const unicode *name, const char *path);
KRYNT_API int32_t KRYNT_CacheRead(uint32_t handle, uint32_t flags, const unicode *name, const char *path,
                                  uint32_t *count);
/* Reads the file (as KRYNT_CacheRead) and exports its one wrapped key, the
 * key's certificate, the chain and a trusted root as a PFX. */
KRYNT_API int32_t KRYNT_CacheExportToPKCS12(uint32_t handle, uint32_t flags, const unicode *name, const char *path,
                                            const unicode *password, const unsigned char **pfx,
                                            uint32_t *pfxLength);
/* Adds the key (wrapped), its certificate and the chain of a PFX (a PFX
 * without a key: its certificates, in file order); `count` (may be null)
 * receives the number of elements added. The PFX is read within the work
 * budget of KRYNT_SetPKCS12WorkBudget (krynt_pkcs12.h). */
KRYNT_API int32_t KRYNT_CacheAddPKCS12Elements(uint32_t handle, const unicode *password, const unsigned char *pfx,
                                               uint32_t length, uint32_t *count);

/* The largest file read as a cache or PEM file; larger ones are refused
 * with KRYN_E_FILE_OPEN. Process-wide; default 64 MiB, 0 restores it. */
#define KRYN_CACHE_DEFAULT_MAX_FILE_SIZE 0x4000000u
KRYNT_API int32_t KRYNT_SetMaxCacheFileSize(uint32_t bytes);
KRYNT_API uint32_t KRYNT_MaxCacheFileSize(void);

KRYNT_EXTERN_C_END

#endif
