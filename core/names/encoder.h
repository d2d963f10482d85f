// The typed-name encoder: ".CN=Jane Doe.O=Example" to a DER Name, one
// single-valued relative distinguished name per component, in the order
// written.
//
// Syntax: each component is a dot, a type, "=" and a value. The value runs to
// the end or to the next dot that starts a known type followed by "=". A
// backslash makes the next unit literal (and is itself dropped); a backslash
// at the very end is dropped. Values of at most 2047 units (a surrogate pair,
// a character beyond the BMP, counts two). A value with a pair is always
// written as UTF8String, since BMPString cannot carry one; a surrogate unit
// that is not half of a pair is refused with KRYN_E_UNPAIRED_SURROGATE.
//
// Two encoders share the syntax: PKI_EncodeDN (names.h) knows the whole
// attribute table and can write UTF8String; CEncodeDN (cencode_dn.h) knows
// seven types by their first one or two units and writes UTF8String only for
// a value with a pair.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/names/names.h"
#include "krynt_base.h"

namespace krynt::names {

// The value buffer of one component, in units, terminator included.
inline constexpr std::size_t kValueUnits = 2048;

// A type recognised at a dot.
struct NameOID {
  const unsigned char *oid = nullptr;  // identifier element; constant data, never freed
  std::size_t oid_len = 0;
  std::size_t units = 0;  // units of the dot, the type and "="
};

// Recognises the type at `text` (which should start with a dot). `quiet`
// suppresses the recogniser's trace lines.
using TypeRecogniser = int32_t (*)(const unicode *text, NameOID *out, bool quiet);

// What distinguishes the two encoders.
struct EncoderDialect {
  TypeRecogniser recognise;
  bool trace;  // PKI_EncodeDN traces its steps, CEncodeDN does not
};

// Reads one component at `text`: its type, its value into `value` (kValueUnits
// units, terminated on success) and the number of input units it used.
// -1218 for a bad or unknown type, -1213 for a value of 2048 units or more.
int32_t ReadNameComponent(const EncoderDialect &dialect, const unicode *text, unicode *value, NameOID *out_type,
                          std::size_t *out_value_len, std::size_t *out_used);

// Writes the SET of one component at `out`. `inout_space`: the space left in,
// the SET's length out. When the SET does not fit nothing
// is written and the length reported is larger than the space left; a null
// `out` must come with no space (a sizing call). -1661 for a surrogate unit
// that is not half of a pair; -1219 for
// an empty value, -1212 when memory runs out.
int32_t WriteNameComponent(bool utf8, const unicode *value, std::size_t value_len, const unsigned char *oid,
                           std::size_t oid_len, unsigned char *out, std::size_t *inout_space);

// The whole name: every component, then the Name SEQUENCE written over `out`
// from its start. -1214 for a null name, or a null buffer with a nonzero
// capacity; -1213 when the name does not fit. On failure `out` may hold
// partial data and `out_len` is not stored.
int32_t EncodeName(const EncoderDialect &dialect, bool utf8, const unicode *name, unsigned char *out,
                   std::size_t capacity, std::size_t *out_len);

}  // namespace krynt::names

// The steps of PKI_EncodeDN, with its trace lines.

// Recognises the type at `text` against the whole attribute table, the token
// compared without regard to case. -1218 when `text` does not start with a
// dot, has no "=", or names an unknown type.
int32_t getNameOID(const unicode *text, krynt::names::NameOID *out);

// One component with the whole table (see ReadNameComponent).
int32_t getNextNameComponent(const unicode *text, unicode *value, krynt::names::NameOID *out_type,
                             std::size_t *out_value_len, std::size_t *out_used);

// One component's SET; UTF8String when (flags & 0xF00) == 0x100 (see
// WriteNameComponent).
int32_t encodeSubject(uint32_t flags, const unicode *value, std::size_t value_len, const unsigned char *oid,
                      std::size_t oid_len, unsigned char *out, std::size_t *inout_space);
