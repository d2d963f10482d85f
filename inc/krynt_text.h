/* Text family: the conversions between UTF-8 and the library's unicode
 * strings (16-bit units, host order, ended by a 0 unit; krynt_base.h).
 *
 * Unicode strings are UTF-16: a character beyond the Basic Multilingual Plane
 * (U+10000 to U+10FFFF, such as U+20BB7 or U+1F600) is a surrogate pair, a
 * high unit D800-DBFF followed by a low unit DC00-DFFF, and counts as two
 * units wherever lengths are counted; every other character is one unit. A
 * text of BMP characters only reads exactly as before, unit for unit. These
 * two calls are the ones the library itself uses for every conversion
 * (names, general names, the Java binding), so a text converted here reads
 * the same everywhere.
 *
 * Both calls follow the two-pass convention: with a null output (and a
 * capacity of 0) they only report the size needed; with a buffer they write
 * the text and its terminator when both fit and KRYN_E_BUFFER_TOO_SMALL
 * otherwise (the size needed is still reported, nothing is written). On any
 * other failure the size is not stored. */
#ifndef KRYNT_TEXT_H
#define KRYNT_TEXT_H

#include "krynt_base.h"

KRYNT_EXTERN_C_BEGIN

/* `length` bytes of UTF-8 at `utf8` to a unicode string. *out_units
 * (required) receives the units without the terminator; `capacity` counts
 * units with it. Refused with KRYN_E_BAD_UTF8 (-1660): a byte that cannot
 * lead a sequence, a missing or wrong continuation byte, an overlong form,
 * an encoded surrogate (so also CESU-8, a pair written as two three-byte
 * sequences), a value above U+10FFFF, and a 0 byte, which could not be part
 * of a 0-terminated string. KRYN_E_BAD_PARAMETER for a null `utf8` with a
 * nonzero length, or a null `out` with a nonzero capacity. */
KRYNT_API int32_t KRYNT_Utf8ToUnicode(const char *utf8, uint32_t length, unicode *out, uint32_t capacity,
                                      uint32_t *out_units);

/* A 0-terminated unicode string to UTF-8: each pair becomes one four-byte
 * sequence. *out_length (required) receives the bytes without the
 * terminator; `capacity` counts bytes with it. KRYN_E_UNPAIRED_SURROGATE
 * (-1661) for a surrogate unit that is not half of a pair (a low unit
 * first, or a high unit not followed by a low one): it is no character and
 * has no UTF-8 form. KRYN_E_BAD_PARAMETER for a null `text`, or a null `out`
 * with a nonzero capacity; a text longer than 32-bit lengths can give is
 * KRYN_E_BUFFER_TOO_SMALL. */
KRYNT_API int32_t KRYNT_UnicodeToUtf8(const unicode *text, char *out, uint32_t capacity, uint32_t *out_length);

KRYNT_EXTERN_C_END

#endif
