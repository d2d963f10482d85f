// Operations on unicode strings (16-bit units, 0-terminated), the UTF-8
// conversions, Base64 and dot escaping. Units are treated one by one: there
// is no surrogate-pair logic.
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
// Units produced (without terminator), or -1 on an invalid sequence. `dst` may
// be null to count; `capacity` in units.
int32_t utf8s_to_unicodeStr(unicode *dst, const char *src, int32_t capacity);
// Bytes written without the terminator; with a null `dst`, the bytes needed.
std::size_t unicodeStr_to_utf8s(char *dst, const unicode *src, std::size_t capacity);
// Bytes written for one unit (1 to 3), 0 when it does not fit; with a null
// `dst`, the bytes it needs.
std::size_t unicode_to_utf8(char *dst, unicode u, std::size_t capacity);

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

// ---- dot escaping ---------------------------------------------------------------
// The longest escaped text escapeDots writes, in units without the terminator.
inline constexpr std::size_t KRYN_ESCAPED_NAME_MAX = 2047;
// Puts a backslash before every '.' not already escaped, in place. `capacity`
// is the caller's buffer size in units including the terminator. Returns 0, or
// KRYN_E_BUFFER_TOO_SMALL (the string is left unchanged) when the escaped text
// would not fit.
int32_t escapeDots(unicode *s, std::size_t capacity);
