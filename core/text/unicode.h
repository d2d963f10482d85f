// Operations on unicode strings (16-bit units, 0-terminated), the UTF-8
// conversions, Base64 and dot escaping. Outside the UTF-8 conversions units
// are treated one by one: a surrogate pair is two units to them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "krynt_base.h"

// ---- strings (no argument may be null) --------------------------------------
std::size_t SEC_unilen(const unicode *s);
// (SEC_unilen(s) + 1) * 2: the size in bytes with the terminator.
std::size_t SEC_unisize(const unicode *s);
unicode *SEC_unicpy(unicode *dst, const unicode *src);
unicode *SEC_unicat(unicode *dst, const unicode *src);
// Copies at most `count` units; the terminator only when fewer were copied.
unicode *SEC_unincpy(unicode *dst, const unicode *src, int32_t count);
// Case-insensitive comparison through MonoCase: key(a) - key(b) where they stop.
int32_t SEC_uniicmp(const unicode *a, const unicode *b);
int32_t SEC_uninicmp(const unicode *a, const unicode *b, std::size_t count);
// The comparison key of one unit.
unicode MonoCase(unicode u);
// Thread-safe tokenizer: the saved position is per thread. Pass the string on
// a thread's first call and null to continue; each delimiter that ends a
// token is overwritten with 0. Returns null at the end, and also when the
// thread's slot cannot be allocated or null is passed with nothing saved.
unicode *SEC_unitok(unicode *s, const unicode *delimiters);

// ---- UTF-8 --------------------------------------------------------------------
// The only two conversions between UTF-8 and unicode strings; every part of
// the library (names, general names, the Java natives, the exported calls of
// krynt_text.h) goes through them. A character beyond the Basic Multilingual
// Plane is a four-byte sequence on one side and a surrogate pair on the
// other. Neither call writes a terminator, and neither writes anything
// unless it returns 0 with an output.
namespace krynt::text {

// Exactly `len` bytes of UTF-8 (a 0 byte is U+0000, the unit 0) to units.
// *out_units gets the units the text needs (a pair counts two) whenever the
// text is valid; a null `out` only counts. KRYN_E_BAD_UTF8 for a byte that
// cannot lead, a missing or wrong continuation byte, an overlong form, an
// encoded surrogate (CESU-8 among them) or a value above U+10FFFF;
// KRYN_E_BUFFER_TOO_SMALL when the units exceed `capacity`.
int32_t Utf8ToUnits(const unsigned char *src, std::size_t len, unicode *out, std::size_t capacity,
                    std::size_t *out_units);

// Exactly `len` units to UTF-8: a valid pair becomes one four-byte sequence.
// *out_len gets the bytes needed; a null `out` only measures (and so checks
// the pairs). KRYN_E_UNPAIRED_SURROGATE for a surrogate unit that is not
// half of a pair (a high unit followed by a low one); KRYN_E_BUFFER_TOO_SMALL
// when the bytes exceed `capacity`.
int32_t UnitsToUtf8(const unicode *src, std::size_t len, unsigned char *out, std::size_t capacity,
                    std::size_t *out_len);

}  // namespace krynt::text

// ---- Base64 -------------------------------------------------------------------
// Neither call fails: output stops where the capacity rule ends it and
// *out_len reports the bytes written (no terminator).
// enc64 writes lines of `line_length` characters, each ended by LF (CR LF
// when `cr` is nonzero) and followed by `indent` blanks when text follows; the
// exact encoded length is always enough capacity.
void enc64(unsigned char *out, std::size_t capacity, std::size_t *out_len, const unsigned char *in,
           std::size_t in_len, int line_length, int indent, int cr);
// dec64 skips every character outside the alphabet and "="; it decodes a
// group only while the output is more than 3 bytes short of `capacity`, so a
// capacity of more than 3 bytes per 4 symbols receives everything.
void dec64(unsigned char *out, std::size_t capacity, std::size_t *out_len, const char *in);
// Strict Base64, for PEM bodies, where a corrupted symbol must not silently
// give other bytes: `in` holds `in_len` characters (a 0 byte among them is
// refused like any character outside the rules). Only the alphabet, line
// breaks (LF, CR) and blanks (space, tab) may appear; symbols come in whole
// groups of four; "=" pads only the last group, in its third and fourth or
// its fourth place, and only line breaks and blanks may follow it; the bits
// of a padded group that carry no byte must be 0. 0 with *out_len the
// decoded length (a null `out` only measures); KRYN_E_DECODE for a text
// that breaks a rule (nothing written); KRYN_E_BUFFER_TOO_SMALL when the
// bytes need more than `capacity` (*out_len tells how many; nothing
// written); KRYN_E_BAD_PARAMETER for a null `out_len`, or a null `in` with
// a length.
int32_t dec64Strict(unsigned char *out, std::size_t capacity, std::size_t *out_len, const char *in,
                    std::size_t in_len);
// The most bytes a strict text of `in_len` characters decodes to.
inline constexpr std::size_t dec64StrictBound(std::size_t in_len) { return in_len / 4 * 3; }
// dec64Strict in one pass, for a buffer of the caller's own that holds
// dec64StrictBound(in_len) bytes (else KRYN_E_BUFFER_TOO_SMALL, nothing
// written): bytes are written as the text is read, and when the text breaks
// a rule (KRYN_E_DECODE) the bytes written are zeroed again.
int32_t dec64StrictInto(unsigned char *out, std::size_t capacity, std::size_t *out_len, const char *in,
                        std::size_t in_len);

// ---- dot escaping ---------------------------------------------------------------
// The longest escaped text escapeDots writes, in units without the terminator.
inline constexpr std::size_t KRYN_ESCAPED_NAME_MAX = 2047;
// Puts a backslash before every '.' not already escaped, in place. `capacity`
// is the caller's buffer size in units including the terminator. Returns 0, or
// KRYN_E_BUFFER_TOO_SMALL (the string is left unchanged) when the escaped text
// would not fit.
int32_t escapeDots(unicode *s, std::size_t capacity);
