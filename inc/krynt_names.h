/* Names family: the parts of a distinguished name as data.
 *
 * The typed-name text of a name ("CN=Jane Doe.O=Example.C=US",
 * KRYNT_DecodeDN and the certificate decoder) writes values as they are, so
 * it cannot always be split back: a CN whose value is "evil.O=Fake" beside
 * an O of "Real" reads "CN=evil.O=Fake.O=Real", exactly as the three
 * attributes CN=evil, O=Fake, O=Real do. A program that needs the
 * attributes takes them from these calls, one record per attribute, never
 * from the text.
 *
 * A name gives parts exactly when it gives text: the same reading, limits
 * and refusals (KRYN_E_DECODE, krynt_encode.h). Values are UTF-16 like every
 * unicode string of the library: a character beyond the BMP is a surrogate
 * pair (krynt_text.h). */
#ifndef KRYNT_NAMES_H
#define KRYNT_NAMES_H

#include "krynt_base.h"

KRYNT_EXTERN_C_BEGIN

/* One attribute of a name. Every pointer points into the caller's buffer
 * that received the records. */
typedef struct KRYN_NamePart {
  uint32_t rdnIndex;        /* the RDN (SET) it belongs to, from 0, in DER order;
                               the attributes of a multi-valued RDN share it */
  uint32_t stringType;      /* the identifier octet of the value: 0x0C UTF8String,
                               0x13 PrintableString, 0x14 T61String, 0x16 IA5String,
                               0x1C UniversalString, 0x1E BMPString, 0x03 BIT STRING, ... */
  const char *oid;          /* the attribute type, dotted: "2.5.4.3" */
  const char *shortName;    /* its short name as the typed-name text writes it
                               ("CN", "O", "S", "E", "DC", ...); "" for a type
                               outside the library's table (the text writes
                               OID{2 5 4 97} for it) */
  const unicode *value;     /* the value as text, `valueUnits` units and a 0 unit:
                               the value itself, without the text's escapes; a
                               0 unit inside is kept (valueUnits counts it); the
                               octets of the byte-string types as units of the
                               same value */
  uint32_t valueUnits;
  const unsigned char *valueElement; /* the value element as encoded (identifier,
                                        length, contents) */
  uint32_t valueElementLength;
} KRYN_NamePart;

/* Which name of a certificate KRYNT_x509NameParts reads. */
#define KRYN_NAME_SUBJECT 1u
#define KRYN_NAME_ISSUER 2u

/* The parts of a DER Name (one whole element of `length` bytes, nothing
 * after it), in DER order. Results come in two passes: with a null `buffer`
 * and a `capacity` of 0, *out_size (required) receives the bytes needed and
 * *out_count (may be null) the number of parts; then call again with a
 * buffer of that size, aligned for KRYN_NamePart (malloc's is), which
 * receives *out_count records followed by the texts they point to. A
 * buffer smaller than needed: KRYN_E_BUFFER_TOO_SMALL, the sizes reported,
 * nothing written. `flags` must be 0. An empty Name has 0 parts (size 0).
 * KRYN_E_DECODE for a name the decoder refuses or bytes after it;
 * KRYN_E_BAD_PARAMETER for a null `der` or `out_size`, a null `buffer` with
 * a capacity, a misaligned buffer or nonzero flags. */
KRYNT_API int32_t KRYNT_DecodeNameParts(const unsigned char *der, uint32_t length, uint32_t flags, void *buffer,
                                        uint32_t capacity, uint32_t *out_size, uint32_t *out_count);

/* As KRYNT_DecodeNameParts, for the subject (KRYN_NAME_SUBJECT) or issuer
 * (KRYN_NAME_ISSUER) of the certificate decoded last on the certificate
 * context `handle` (krynt_decode.h). KRYN_E_BAD_HANDLE for a handle that is
 * not a live certificate context; KRYN_E_NOT_PRESENT when no certificate
 * has been decoded on it; KRYN_E_BAD_PARAMETER for another `which`. The
 * records point into the caller's buffer, not into the context. */
KRYNT_API int32_t KRYNT_x509NameParts(uint32_t handle, uint32_t which, uint32_t flags, void *buffer,
                                      uint32_t capacity, uint32_t *out_size, uint32_t *out_count);

KRYNT_EXTERN_C_END

#endif
