/* ASN.1 family: a walk over the BER elements of any encoding, for dumps and
 * for finding where an element ends.
 *
 * The walk reports each element's header, in order, before the elements it
 * holds, with its depth and its offsets; it never recurses, and its memory is
 * bounded by the depth limit however deeply the input nests. It checks the
 * framing only (headers, lengths, end-of-contents octets), not what the
 * elements mean. */
#ifndef KRYNT_ASN1_H
#define KRYNT_ASN1_H

#include "krynt_base.h"

KRYNT_EXTERN_C_BEGIN

/* The default depth limit: elements deeper than this are read (to find where
 * their parents end) but not reported. */
#define KRYN_DER_WALK_DEFAULT_MAX_DEPTH 64u

/* Walk flags. */
#define KRYN_DER_WALK_FIRST_ONLY 1u /* the first element only: its size in *out_end, octets after it ignored */

/* Options of one walk. The caller sets `size` to sizeof(KRYN_DerWalkOptions);
 * fields a later version adds at the end are read only from callers whose
 * record holds them. A null options record is the defaults: the depth limit
 * KRYN_DER_WALK_DEFAULT_MAX_DEPTH and no flags. */
typedef struct KRYN_DerWalkOptions {
    uint32_t size;     /* set by the caller */
    uint32_t maxDepth; /* the deepest depth reported: 0 reports only the walked octets' own elements */
    uint32_t flags;    /* KRYN_DER_WALK_ bits */
} KRYN_DerWalkOptions;

/* What a node reports. */
#define KRYN_DER_ELEMENT 1u /* an element, before what it holds */
#define KRYN_DER_CLOSE 2u   /* after the last element that a reported constructed element holds */

/* One element as the walk reports it; valid during the callback only. The
 * library sets `size` to the size of the record it fills. */
typedef struct KRYN_DerNode {
    uint32_t size;
    uint32_t event;          /* KRYN_DER_ELEMENT or KRYN_DER_CLOSE */
    uint32_t depth;          /* 0 for the walked octets' own elements */
    uint32_t offset;         /* of the first identifier octet, from the start of the walked octets */
    uint32_t headerLength;   /* identifier and length octets */
    uint32_t contentLength;  /* contents octets; 0 for an indefinite length */
    const unsigned char *content; /* the first contents octet */
    uint32_t tagNumber;      /* the tag number, the high-number form read */
    unsigned char identifier;   /* the first identifier octet */
    unsigned char tagClass;     /* 0 universal, 1 application, 2 context-specific, 3 private */
    unsigned char constructed;  /* 1 for a constructed element */
    unsigned char indefinite;   /* 1 for the indefinite length form (BER) */
    unsigned char endOfContents; /* 1 for the 00 00 octets, reported as universal tag 0 */
    unsigned char descends;     /* 1 for a constructed element whose contents are reported (a CLOSE follows) */
    unsigned char reserved[2];
} KRYN_DerNode;

/* Receives each node; a return other than 0 stops the walk, which returns
 * that value. */
typedef int32_t (*KRYNT_DerWalkCallback)(void *context, const KRYN_DerNode *node);

/* Walks the elements that fill data[0..length) (with KRYN_DER_WALK_FIRST_ONLY,
 * the first one only). A definite element deeper than the depth limit is
 * passed over by its length; an indefinite one is read to its end-of-contents.
 * `callback` may be null (the walk then only checks). Returns 0 when the
 * elements fill the octets exactly (or the first one was read whole: its size
 * in *out_end, which may be null); KRYN_E_DECODE (-1240) at the first
 * malformed element (a header cut short, a length of more than eight octets,
 * a tag number past 32 bits, the indefinite form on a primitive element, an
 * element running past the one holding it, an indefinite element without its
 * end-of-contents), with its offset in *out_error_offset (may be null);
 * KRYN_E_BAD_PARAMETER (-1214) for null data with a length, or an options
 * record whose size is too small; or the callback's value that stopped the
 * walk. Nothing is allocated per level below the depth limit. */
KRYNT_API int32_t KRYNT_DerWalk(const unsigned char *data, uint32_t length, const KRYN_DerWalkOptions *options,
                                KRYNT_DerWalkCallback callback, void *context, uint32_t *out_end,
                                uint32_t *out_error_offset);

/* Reads the header of the one element at data[0..length) into *out (its
 * event KRYN_DER_ELEMENT, depth and offset 0). With `allowIndefinite` 1 a
 * constructed element may have the indefinite length form. Returns 0, or
 * KRYN_E_DECODE when the header is malformed or a definite length runs past
 * `length`; KRYN_E_BAD_PARAMETER for a null `data` or `out`. */
KRYNT_API int32_t KRYNT_DerReadHeader(const unsigned char *data, uint32_t length, uint32_t allowIndefinite,
                                      KRYN_DerNode *out);

/* The text of an OBJECT IDENTIFIER, of any length and with arcs of any size
 * (in decimal). `size` is sizeof(KRYN_OidTextOptions); `flags` 0 gives
 * "1.2.840.113549", KRYN_OID_TEXT_BRACED gives "{1 2 840 113549}";
 * `maxArcOctets` bounds the octets of one subidentifier (the cost of an arc's
 * decimal text grows with the square of its length), 0 for the default. */
#define KRYN_OID_TEXT_BRACED 1u
#define KRYN_OID_TEXT_DEFAULT_MAX_ARC_OCTETS 4096u

typedef struct KRYN_OidTextOptions {
  uint32_t size;
  uint32_t flags;
  uint32_t maxArcOctets;
} KRYN_OidTextOptions;

/* Writes the text of the OBJECT IDENTIFIER whose contents octets (after the
 * tag and length) are contents[0..length) into out[0..capacity), with its
 * terminating NUL; `options` may be null (dotted, the default arc bound).
 * *out_needed (may be null) gets the size the text needs, NUL included, on 0
 * and on KRYN_E_BUFFER_TOO_SMALL (-1213; `out` then holds an empty string
 * when capacity is not 0). Returns KRYN_E_DECODE (-1240) for no octets, a
 * subidentifier cut short, or one that starts with the octet 0x80 (not the
 * shortest form, which the decoders refuse too); KRYN_E_OID_ARC_TOO_LONG
 * (-1820) for a subidentifier longer than the arc bound; KRYN_E_BAD_PARAMETER
 * (-1214) for null contents or output with a size, an options record whose
 * size is too small, or an unknown flag. */
KRYNT_API int32_t KRYNT_OidToText(const unsigned char *contents, uint32_t length, const KRYN_OidTextOptions *options,
                                  char *out, uint32_t capacity, uint32_t *out_needed);

KRYNT_EXTERN_C_END

#endif
