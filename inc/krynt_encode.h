/* Encoding family: distinguished names, common certificate extensions and
 * validity periods as DER, without the crypto provider. */
#ifndef KRYNT_ENCODE_H
#define KRYNT_ENCODE_H

#include "krynt_base.h"

KRYNT_EXTERN_C_BEGIN

/* Key-usage bits. The high byte is the first octet of the KeyUsage BIT
 * STRING, most significant bit first; 0x0080 is the ninth bit. The other
 * bits of the low byte are ignored. */
#define KRYN_KU_DIGITAL_SIGNATURE 0x8000u
#define KRYN_KU_NON_REPUDIATION 0x4000u
#define KRYN_KU_KEY_ENCIPHERMENT 0x2000u
#define KRYN_KU_DATA_ENCIPHERMENT 0x1000u
#define KRYN_KU_KEY_AGREEMENT 0x0800u
#define KRYN_KU_KEY_CERT_SIGN 0x0400u
#define KRYN_KU_CRL_SIGN 0x0200u
#define KRYN_KU_ENCIPHER_ONLY 0x0100u
#define KRYN_KU_DECIPHER_ONLY 0x0080u

/* KRYN_BasicConstraints.flags */
#define KRYN_BC_CA 0x100u       /* the subject is a CA */
#define KRYN_BC_CRITICAL 0x2u   /* mark the extension critical */

/* Input of KRYNT_EncodeBasicConstraints. */
typedef struct KRYN_BasicConstraints {
  uint32_t flags;          /* KRYN_BC_CA, KRYN_BC_CRITICAL; other bits ignored */
  uint32_t pathLenPresent; /* nonzero when *pathLen is given */
  uint32_t *pathLen;       /* 0 to 255; read only with pathLenPresent and KRYN_BC_CA */
} KRYN_BasicConstraints;

/* GeneralName choice numbers of KRYN_ExtAltName.type. */
#define KRYN_ALTNAME_OTHER 0
#define KRYN_ALTNAME_RFC822 1
#define KRYN_ALTNAME_DNS 2
#define KRYN_ALTNAME_X400 3
#define KRYN_ALTNAME_DIRECTORY 4
#define KRYN_ALTNAME_EDI_PARTY 5
#define KRYN_ALTNAME_URI 6
#define KRYN_ALTNAME_IP 7
#define KRYN_ALTNAME_REGISTERED_ID 8

/* One GeneralName. For types 1, 2 and 6 `value` is a unicode text, for type 4
 * a typed name string, for the others the bytes of the choice's contents
 * (for an iPAddress the 4 or 16 address bytes). */
typedef struct KRYN_ExtAltName {
  uint16_t type;
  uint16_t length;
  void *value;
} KRYN_ExtAltName;

/* A caller-built list of GeneralNames, in output order. The list, its
 * entries and their values belong to the caller. */
typedef struct KRYN_ExtAltNames {
  int32_t flags; /* not read by the encoders */
  uint16_t count;
  KRYN_ExtAltName *names;
} KRYN_ExtAltNames;

/* Decodes a DER Name (one whole element of `length` bytes, nothing after it)
 * into its typed-name text without the leading dot ("CN=Jane Doe.O=Example.C=US"),
 * the text the certificate decoder gives for subjects and issuers. `out`
 * receives the text and its terminator; `*out_units` the units without the
 * terminator, also when the text does not fit in `capacity` units: then
 * KRYN_E_BUFFER_TOO_SMALL and `out` is left as it was. KRYN_E_DECODE for a
 * malformed name or bytes after it. A character beyond the BMP (in a
 * UTF8String, UniversalString or BMPString value) is a surrogate pair in the
 * text (krynt_text.h); a BMPString with a surrogate that is not half of a
 * pair, and a UTF8String that is not UTF-8 (CESU-8, overlong forms, values
 * above U+10FFFF), are KRYN_E_DECODE. The text cannot always be split back
 * into its attributes: KRYNT_DecodeNameParts (krynt_names.h) gives them. */
KRYNT_API int32_t KRYNT_DecodeDN(const unsigned char *der, uint32_t length, unicode *out, uint32_t capacity,
                                 uint32_t *out_units);

/* Encodes a typed name (".CN=Jane Doe.O=Example.C=US") as a DER Name into
 * `out` (`capacity` bytes); the encoded length is stored in `out_len`.
 * Values are PrintableString, T61String or BMPString; a value with a
 * character beyond the BMP (a surrogate pair) is UTF8String, since
 * BMPString cannot carry one. KRYN_E_UNPAIRED_SURROGATE (-1661) for a value
 * with a surrogate unit that is not half of a pair. */
KRYNT_API int32_t KRYNT_EncodeDN(const unicode *name, unsigned char *out, int32_t capacity, int32_t *out_len);

/* A complete key-usage Extension (2.5.29.15). `key_usage`: the KRYN_KU_ bits
 * in its low 16 bits; at least one usage is required. `critical`: nonzero
 * marks the extension critical. The output is allocated with malloc and
 * released by the caller with free; on failure it is null and the length 0.
 * Returns 0, KRYN_E_BAD_ARGUMENT (null output pointers, no usage),
 * KRYN_E_NO_MEMORY or KRYN_E_ENCODE. */
KRYNT_API int32_t KRYNT_EncodeKeyUsage(uint32_t key_usage, uint8_t critical, unsigned char **out,
                                       uint32_t *out_len);

/* A complete basic-constraints Extension (2.5.29.19). Without KRYN_BC_CA the
 * value is the empty SEQUENCE and no path length is looked at. Output as for
 * KRYNT_EncodeKeyUsage. Returns 0, KRYN_E_BAD_ARGUMENT (null pointers, a
 * path length above 255), KRYN_E_NO_MEMORY or KRYN_E_ENCODE. */
KRYNT_API int32_t KRYNT_EncodeBasicConstraints(const KRYN_BasicConstraints *constraints, unsigned char **out,
                                               uint32_t *out_len);

/* A Validity SEQUENCE of two UTCTimes (seconds since 1970-01-01 UTC) into
 * `out`. `inout_len`: capacity in, encoded length (32) out. With a smaller
 * capacity nothing is written, the needed length is stored and the result is
 * still 0: compare the length with the capacity. Returns 0,
 * KRYN_E_BAD_ARGUMENT (null buffer or length pointer, zero capacity) or
 * KRYN_E_TIME_CONVERSION (a time before 1950, which UTCTime cannot carry). */
KRYNT_API int32_t KRYNT_EncodeValidityUTC(int32_t not_before, int32_t not_after, unsigned char *out,
                                          uint32_t *inout_len);

KRYNT_EXTERN_C_END

#endif
