#include "core/decode/signed_parts.h"

#include "krynt_errors.h"

namespace krynt::decode {

int32_t CopySignedParts(const unsigned char *data, std::size_t len, OwnedBuffer &storage,
                        DASN1_entryBlock out_parts[3], unsigned char **out_buffer, std::size_t *out_len) {
  // First pass with no buffers: the copying decode only reports the lengths.
  DASN1_entryBlock sizing[3] = {};
  if (DASN1_decodeLen(data, len, sizing, DASN1_SignedField) != 0) return KRYN_E_DECODE;
  const std::size_t total = std::size_t{sizing[0].length} + sizing[1].length + sizing[2].length;
  unsigned char *buffer = storage.Reserve(total);
  if (buffer == nullptr) return KRYN_E_NO_MEMORY;

  DASN1_entryBlock parts[3] = {{buffer, sizing[0].length},
                               {buffer + sizing[0].length, sizing[1].length},
                               {buffer + sizing[0].length + sizing[1].length, sizing[2].length}};
  if (DASN1_decodeLen(data, len, parts, DASN1_SignedField) != 0) return KRYN_E_DECODE;
  for (int i = 0; i < 3; ++i) {
    // The same input gives the same lengths; a mismatch would mean a part
    // was not copied.
    if (parts[i].length != sizing[i].length) return KRYN_E_DECODE;
    out_parts[i] = parts[i];
  }
  *out_buffer = buffer;
  *out_len = total;
  return 0;
}

int32_t PointSignedParts(const unsigned char *data, std::size_t len, DASN1_entryBlock out_parts[3]) {
  DASN1_entryBlock sizing[3] = {};
  if (DASN1_decodeLen(data, len, sizing, DASN1_SignedField) != 0) return KRYN_E_DECODE;
  DASN1_entryBlock parts[3] = {};
  if (DASN1_decodePtrLen(data, len, parts, DASN1_SignedField) != 0) return KRYN_E_DECODE;
  // The copy holds a part's octets as they are exactly when it is as long
  // as the part found in place.
  for (int i = 0; i < 3; ++i)
    if (parts[i].length != sizing[i].length) return 1;
  for (int i = 0; i < 3; ++i) out_parts[i] = parts[i];
  return 0;
}

}  // namespace krynt::decode
