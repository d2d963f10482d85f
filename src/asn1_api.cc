// Exported calls of the ASN.1 family: the BER walk and one element header,
// over asn1/ber_walk, and the text of an object identifier. Nothing thrown inside leaves a call.
#include <cstdint>

#include <cstring>
#include <string>

#include "asn1/ber_walk.h"
#include "asn1/dasn1.h"
#include "krynt_asn1.h"
#include "krynt_errors.h"

extern "C" {

KRYNT_API int32_t KRYNT_DerWalk(const unsigned char *data, uint32_t length, const KRYN_DerWalkOptions *options,
                                KRYNT_DerWalkCallback callback, void *context, uint32_t *out_end,
                                uint32_t *out_error_offset) {
  if (data == nullptr && length != 0) return KRYN_E_BAD_PARAMETER;
  if (options != nullptr && options->size < sizeof(KRYN_DerWalkOptions)) return KRYN_E_BAD_PARAMETER;
  const std::size_t max_depth = options != nullptr ? options->maxDepth : krynt::asn1::kBerWalkDefaultMaxDepth;
  const bool first_only = options != nullptr && (options->flags & KRYN_DER_WALK_FIRST_ONLY) != 0;
  try {
    // Offsets lie inside `length` octets: they fit in 32 bits.
    std::size_t end = 0, error_at = 0;
    const int32_t rc = krynt::asn1::WalkBer(data, length, max_depth, first_only, callback, context, &end, &error_at);
    if (rc == 0 && out_end != nullptr) *out_end = static_cast<uint32_t>(end);
    if (rc == KRYN_E_DECODE && out_error_offset != nullptr) *out_error_offset = static_cast<uint32_t>(error_at);
    return rc;
  } catch (...) {
    return KRYN_E_NO_MEMORY;  // the walk's one allocation: its stack of open elements
  }
}

KRYNT_API int32_t KRYNT_DerReadHeader(const unsigned char *data, uint32_t length, uint32_t allowIndefinite,
                                      KRYN_DerNode *out) {
  if (data == nullptr || out == nullptr) return KRYN_E_BAD_PARAMETER;
  krynt::asn1::BerHeader e;
  if (!krynt::asn1::ReadBerHeader(data, length, &e, allowIndefinite != 0)) return KRYN_E_DECODE;
  const KRYN_DerNode n = krynt::asn1::DerNodeOf(e, 0, 0);
  *out = n;
  return 0;
}

KRYNT_API int32_t KRYNT_OidToText(const unsigned char *contents, uint32_t length, const KRYN_OidTextOptions *options,
                                  char *out, uint32_t capacity, uint32_t *out_needed) {
  if ((contents == nullptr && length != 0) || (out == nullptr && capacity != 0)) return KRYN_E_BAD_PARAMETER;
  if (options != nullptr && options->size < sizeof(KRYN_OidTextOptions)) return KRYN_E_BAD_PARAMETER;
  const uint32_t flags = options != nullptr ? options->flags : 0;
  if ((flags & ~KRYN_OID_TEXT_BRACED) != 0) return KRYN_E_BAD_PARAMETER;
  const std::size_t max_arc = options != nullptr ? options->maxArcOctets : 0;
  if (capacity != 0) out[0] = 0;
  try {
    std::string text;
    const int32_t rc = DASN1_OidContentsText(contents, length, (flags & KRYN_OID_TEXT_BRACED) != 0, max_arc, &text);
    if (rc != 0) return rc;
    // The text of `length` octets is shorter than 4 * length + 4: it fits in 32 bits.
    const std::size_t needed = text.size() + 1;
    if (out_needed != nullptr) *out_needed = static_cast<uint32_t>(needed);
    if (needed > capacity) return KRYN_E_BUFFER_TOO_SMALL;
    std::memcpy(out, text.c_str(), needed);
    return 0;
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
}

}  // extern "C"
