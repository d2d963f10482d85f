// The Extension SEQUENCE and the two-pass template encoding it is built with.
#include "core/encode/extension.h"

#include <cstdlib>
#include <limits>

#include "krynt_errors.h"

namespace krynt::encode {

namespace {

// Extension ::= SEQUENCE {
//   extnID     OBJECT IDENTIFIER,           -- raw: the complete element
//   critical   BOOLEAN DEFAULT FALSE,       -- present only when true
//   extnValue  OCTET STRING }
constexpr DASN1_fieldSpec nextExtension[] = {
    {0, 0x00, DASN1_REQUIRED},
    {1, 0x01, DASN1_OPTIONAL},
    {2, 0x04, DASN1_REQUIRED},
    {0, 0x30, DASN1_END},
};

constexpr unsigned char kTrue = 0xFF;

// A slot over caller bytes. The codec's slots are 32 bits wide; every input
// here is a few bytes, but the check keeps a long one from being cut.
bool Slot(std::span<const unsigned char> bytes, DASN1_entryBlock *slot) {
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return false;
  // The encoder only reads from the slots it is given.
  slot->data = const_cast<unsigned char *>(bytes.data());
  slot->length = static_cast<uint32_t>(bytes.size());
  return true;
}

}  // namespace

int32_t EncodeWithTemplate(const DASN1_entryBlock *values, const DASN1_fieldSpec *tmpl, Encoded *out) {
  uint32_t needed = 0;
  if (DASN1_encode(values, nullptr, &needed, tmpl) != 0 || needed == 0) return KRYN_E_ENCODE;

  MallocBytes buffer(static_cast<unsigned char *>(std::malloc(needed)));
  if (buffer == nullptr) return KRYN_E_NO_MEMORY;
  uint32_t written = needed;
  // The encoder reports success for a buffer it did not fill, so the
  // length it reports is compared with the one the sizing call gave.
  if (DASN1_encode(values, buffer.get(), &written, tmpl) != 0 || written != needed) return KRYN_E_ENCODE;

  out->data = std::move(buffer);
  out->length = needed;
  return 0;
}

int32_t EncodeExtension(std::span<const unsigned char> oid_element, bool critical,
                        std::span<const unsigned char> value, Encoded *out) {
  DASN1_entryBlock values[3] = {};
  if (!Slot(oid_element, &values[0]) || !Slot(value, &values[2])) return KRYN_E_ENCODE;
  if (critical) {
    values[1] = {const_cast<unsigned char *>(&kTrue), 1};
  }
  return EncodeWithTemplate(values, nextExtension, out);
}

}  // namespace krynt::encode
