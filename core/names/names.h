// Typed distinguished names: the text form ".CN=Jane Doe.O=Example.C=US"
// to DER and back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "krynt_base.h"

// PKI_EncodeDN flags: with (flags & 0xF00) == 0x100 every value is written as
// UTF8String; otherwise the string type is chosen per value.
inline constexpr uint32_t KRYN_DN_UTF8 = 0x100;
// Bit set in a name's flags word by the decoder when a UTF8String value was met.
inline constexpr uint32_t KRYN_DN_HAS_UTF8 = 0x100;
// Output capacity, in units, that the library's callers give the decoder.
inline constexpr std::size_t KRYN_DN_TEXT_UNITS = 514;

// Encodes a typed name (full attribute table). `capacity` in bytes; the
// encoded length is stored in `out_len` on success. `reserved` is unused.
int32_t PKI_EncodeDN(uint32_t flags, int32_t reserved, const unicode *name, unsigned char *out,
                     std::size_t capacity, std::size_t *out_len);

// Decodes a complete DER Name element into typed-name text without the leading
// dot ("CN=x.O=y"). `capacity` in units. `inout_flags` may be null; bit 0x100
// is set in it when a UTF8String value was met.
int32_t PKI_DecodeCertNames(const unsigned char *name, std::size_t avail, unicode *out, std::size_t capacity,
                            uint32_t *inout_flags);

// As PKI_DecodeCertNames, over the contents of a Name (a run of SETs). A
// [1] element (0xA1, the IMPLICIT RelativeDistinguishedName of a
// distribution point name) is read as a SET too.
int32_t PKI_DecodeRelativeDistinguishedName(const unsigned char *contents, std::size_t len, unicode *out,
                                            std::size_t capacity, uint32_t *inout_flags);
