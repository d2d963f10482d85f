/*
 * Keeps a private copy of a request, has csr_ split it, then walks the attributes field to record
 * each attribute and gather requested extensions. Decode drives everything in a fixed order:
 * clear, copy, split, read attributes, index the extensions. The csr_ blocks and the attribute
 * values point into der_, while attribute texts and the index array live in arena_, so all of them
 * last only until the next Decode.
 */
#include "core/decode/request_decoder.h"

#include "core/decode/der.h"
#include "core/decode/extensions.h"
#include "core/decode/oid_text.h"
#include "krynt_errors.h"

namespace krynt::decode {

namespace {

// 1.2.840.113549.1.9.14, the whole element.
constexpr unsigned char kExtensionRequestOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                                  0x0D, 0x01, 0x09, 0x0E};

}  // namespace

void RequestDecoder::Clear() {
  decoded_ = false;
  attributes_.clear();
  extensions_ = nullptr;
  // The index array and the attribute texts are arena memory, so the references to them are
  // dropped before the arena is released.
  extensionIndex_.Clear();
  extensionsWellFormed_ = true;
  arena_.Release();
}

int32_t RequestDecoder::Decode(const unsigned char *data, std::size_t length) {
  Clear();
  if (data == nullptr) return csr_.DecodeCSR(nullptr, 0);
  der_.assign(data, data + length);
  const int32_t rc = csr_.DecodeCSR(der_.data(), der_.size());
  if (rc != 0) return rc;
  ReadAttributes();
  // Built only after ReadAttributes has finished, because the index is a snapshot and would miss
  // records added later.
  if (!extensionIndex_.Build(extensions_, arena_)) return KRYN_E_NO_MEMORY;
  decoded_ = true;
  return 0;
}

// The decoder has checked that the attributes are Attributes (an OID and a
// SET each); their values are read here only for extensionRequest.
void RequestDecoder::ReadAttributes() {
  if (!csr_.HasAttributes()) return;
  const DASN1_entryBlock &field = csr_.GetAttributes();
  const unsigned char *p = field.data;
  std::size_t left = field.length;
  while (left != 0 && !AtEndOfContents(p, left)) {
    Element attribute, type, set;
    if (!ReadTagged(p, left, 0x30, &attribute) ||
        !ReadTagged(attribute.contents, attribute.length, 0x06, &type) ||
        !ReadTagged(type.start + type.total, attribute.length - type.total, 0x31, &set))
      return;  // refused by the decoder already
    RequestAttributeRecord record{};
    unicode text[kOIDTextUnits];
    // An identifier that cannot be printed leaves an empty text; the attribute is still recorded,
    // so later positions do not shift.
    if (ReadOIDText(type.start, type.total, text, kOIDTextUnits) != 0) text[0] = 0;
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    record.oidText = arena_.CopyUnits(text, n);
    record.values = set.contents;
    record.valuesLength = set.length;
    const bool extension_request = SameElement(type.start, type.total, kExtensionRequestOid,
                                               sizeof kExtensionRequestOid);
    const unsigned char *v = set.contents;
    std::size_t v_left = set.length;
    while (v_left != 0 && !AtEndOfContents(v, v_left)) {
      Element value;
      if (!ReadElement(v, v_left, &value)) break;
      ++record.valueCount;
      // The same list head is passed for each value, so several attributes add to one list.
      if (extension_request &&
          ReadExtensionList(value.start, value.total, arena_, &extensions_, nullptr) != 0)
        extensionsWellFormed_ = false;
      v += value.total;
      v_left -= value.total;
    }
    attributes_.push_back(record);
    p += attribute.total;
    left -= attribute.total;
  }
}

// The list runs last to first, so positions are mirrored: with 3 extensions, position 0 reads
// At(2). The bound test comes first and keeps the subtraction from wrapping when the count is 0.
const extensionStruct *RequestDecoder::extensionAt(uint32_t position) const {
  const uint32_t count = extensionIndex_.Size();
  return position < count ? extensionIndex_.At(count - 1 - position) : nullptr;
}

}  // namespace krynt::decode
