// Building certificate extensions and the other small DER pieces that the
// encoding family hands out. Results are heap buffers from malloc, because
// the exported calls give them to the application, which releases them with
// free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "asn1/dasn1.h"

namespace krynt::encode {

struct FreeDeleter {
  void operator()(unsigned char *p) const noexcept { std::free(p); }
};
// A malloc'd buffer, released with free unless ownership is handed on.
using MallocBytes = std::unique_ptr<unsigned char[], FreeDeleter>;

// One encoded result and its length.
struct Encoded {
  MallocBytes data;
  std::size_t length = 0;
};

// Runs the template encoder twice: once to learn the length, then into an
// allocation of exactly that length. 0, KRYN_E_NO_MEMORY, or KRYN_E_ENCODE
// when the encoder reports a failure or a length that does not match its
// sizing call. `out` is untouched on failure.
int32_t EncodeWithTemplate(const DASN1_entryBlock *values, const DASN1_fieldSpec *tmpl, Encoded *out);

// Extension ::= SEQUENCE { extnID OBJECT IDENTIFIER, critical BOOLEAN
// present only when true (01 01 FF), extnValue OCTET STRING }.
// `oid_element` is the complete identifier element (06 len contents);
// `value` becomes the contents of extnValue. Results as EncodeWithTemplate.
int32_t EncodeExtension(std::span<const unsigned char> oid_element, bool critical,
                        std::span<const unsigned char> value, Encoded *out);

// The extension encoders of this family; results as EncodeWithTemplate plus
// KRYN_E_BAD_ARGUMENT for values outside their range.
//
// `key_usage`: the first octet of the KeyUsage BIT STRING in bits 15-8 and
// decipherOnly in bit 7; the rest is ignored. A value with no usage bit is
// refused: a KeyUsage must assert at least one bit.
int32_t EncodeKeyUsageExtension(uint32_t key_usage, bool critical, Encoded *out);
// The KeyUsage identifier element (2.5.29.15).
inline constexpr unsigned char kKeyUsageOid[] = {0x06, 0x03, 0x55, 0x1D, 0x0F};
// KeyUsage ::= BIT STRING of `key_usage` (read as above) with its trailing
// zero bits removed, the whole element into `out`: its length (4, or 5 with
// decipherOnly), or 0 when no usage bit is set.
std::size_t KeyUsageBitString(uint32_t key_usage, unsigned char (&out)[5]);
// BasicConstraints ::= SEQUENCE { cA BOOLEAN (FF when a CA), pathLenConstraint
// INTEGER (0..255) OPTIONAL }; not a CA: the empty SEQUENCE, and `path_len`
// is not looked at. A path length above 255 is refused.
int32_t EncodeBasicConstraintsExtension(bool ca, bool critical, const uint32_t *path_len, Encoded *out);

// Validity ::= SEQUENCE { notBefore UTCTime, notAfter UTCTime } into `out`.
// `inout_len`: capacity in, encoded length out; with a smaller capacity
// nothing is written and the needed length is reported (the result is still
// 0). KRYN_E_TIME_CONVERSION for a time outside 1950-2049, which a UTCTime
// would carry into another century.
int32_t EncodeValidityUTC(int64_t not_before, int64_t not_after, unsigned char *out, std::size_t *inout_len);

}  // namespace krynt::encode
