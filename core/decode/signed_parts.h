// The signed structure shared by certificates, CRLs and requests:
//
//   SIGNED ::= SEQUENCE { toBeSigned ANY, algorithm AlgorithmIdentifier, signature BIT STRING }
//
// The decoders keep a private copy of its three parts, back to back: the
// whole to-be-signed element, the whole AlgorithmIdentifier and the
// signature value (without the unused-bits octet).
#pragma once

#include <cstddef>
#include <cstdint>

#include "asn1/dasn1.h"
#include "core/decode/arena.h"

namespace krynt::decode {

// Copies the parts of the SIGNED element at `data` (`len` bytes) into
// `storage` and points `out_parts` at them. `*out_buffer` and `*out_len`
// receive the copy. KRYN_E_DECODE for a malformed element, KRYN_E_NO_MEMORY
// when the copy cannot be allocated.
int32_t CopySignedParts(const unsigned char *data, std::size_t len, OwnedBuffer &storage,
                        DASN1_entryBlock out_parts[3], unsigned char **out_buffer, std::size_t *out_len);

// Points `out_parts` at the three parts inside `data` itself: 0, or 1 when
// a part is not one run of octets there (a constructed BIT STRING, say),
// so that only a copy holds it as CopySignedParts makes it; KRYN_E_DECODE
// for a malformed element. The parts stay valid as long as `data`.
int32_t PointSignedParts(const unsigned char *data, std::size_t len, DASN1_entryBlock out_parts[3]);

}  // namespace krynt::decode
