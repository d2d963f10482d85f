// Template encoding and decoding, template iteration and the single-element
// calls of the codec.
//
// A template is walked by one loop; the element parser (element.h) does all
// bounds checking. Lengths are size_t inside and become 32-bit only when a
// slot or a caller's length word is written, where they are checked.
#include <cstring>
#include <limits>

#include "asn1/dasn1.h"
#include "asn1/element.h"

namespace {

constexpr uint64_t kMaxSlotLength = std::numeric_limits<uint32_t>::max();
constexpr unsigned char kBooleanTag = 0x01;

inline bool IsEnd(const DASN1_fieldSpec &entry) { return entry.flag == DASN1_END; }
inline bool IsOptional(const DASN1_fieldSpec &entry) { return entry.flag == DASN1_OPTIONAL; }
inline unsigned char TagOctet(uint32_t tag) { return static_cast<unsigned char>(tag & 0xFF); }

// The end entry of a template.
inline const DASN1_fieldSpec &EndEntry(const DASN1_fieldSpec *tmpl) {
  while (!IsEnd(*tmpl)) ++tmpl;
  return *tmpl;
}

// The value slot of a component when it is encoded: optional components of
// length 0 are left out.
inline bool Skipped(const DASN1_fieldSpec &entry, const DASN1_entryBlock &slot) {
  return IsOptional(entry) && slot.length == 0;
}

constexpr DASN1_entryBlock kEmptySlot{nullptr, 0};

inline const DASN1_entryBlock &SlotOf(const DASN1_entryBlock *values, const DASN1_fieldSpec &entry) {
  return values != nullptr ? values[entry.index] : kEmptySlot;
}

}  // namespace

// First encoding pass: the contents length of the enclosing element.
static uint64_t DASN1_I_BERencodeEncode(const DASN1_entryBlock *values, const DASN1_fieldSpec *tmpl) {
  uint64_t total = 0;
  for (const DASN1_fieldSpec *e = tmpl; !IsEnd(*e); ++e) {
    const DASN1_entryBlock &slot = SlotOf(values, *e);
    if (Skipped(*e, slot)) continue;
    if (TagOctet(e->tag) != 0) total += 1 + DASN1_I_numberOfLengthOctets(slot.length);
    total += slot.length;
  }
  return total;
}

// Second pass, one component: writes it at `out`, returns the next position.
// A null data pointer leaves the component's bytes as they are.
static unsigned char *DASN1_I_BERencodeAdd(const DASN1_fieldSpec &entry, const DASN1_entryBlock &slot,
                                           unsigned char *out) {
  const unsigned char tag = TagOctet(entry.tag);
  if (tag != 0) {
    *out++ = tag;
    out = DASN1_I_putLength(out, slot.length);
  }
  if (slot.data != nullptr && slot.length != 0) std::memmove(out, slot.data, slot.length);
  return out + slot.length;
}

int32_t DASN1_encode(const DASN1_entryBlock *values, unsigned char *out, uint32_t *inout_len,
                     const DASN1_fieldSpec *tmpl) {
  if (inout_len == nullptr) return 0;
  if (tmpl == nullptr) {
    *inout_len = 0;
    return 0;
  }
  const uint64_t contents = DASN1_I_BERencodeEncode(values, tmpl);
  const uint64_t header = 1 + DASN1_I_numberOfLengthOctets(contents);
  if (header + contents > kMaxSlotLength) {
    // No 32-bit length word can report this element: refuse rather than
    // report a length that would be taken for the real one.
    *inout_len = 0;
    return -1;
  }
  const uint32_t total = static_cast<uint32_t>(header + contents);
  if (out == nullptr || *inout_len < total) {
    *inout_len = total;
    return 0;
  }
  unsigned char *w = out;
  *w++ = TagOctet(EndEntry(tmpl).tag);
  w = DASN1_I_putLength(w, contents);
  for (const DASN1_fieldSpec *e = tmpl; !IsEnd(*e); ++e) {
    const DASN1_entryBlock &slot = SlotOf(values, *e);
    if (!Skipped(*e, slot)) w = DASN1_I_BERencodeAdd(*e, slot, w);
  }
  *inout_len = total;
  return 0;
}

// Template decoding, both forms. The enclosing element's contents are walked
// component by component; each element is parsed once, however many
// optional components it is tried against. The closing end-of-contents of an
// indefinite enclosing element ends the walk, so it is never taken for a
// component. The components must use up the contents exactly: an element
// that no component takes fails the decode. Bytes after the enclosing
// element are not looked at.
template <bool kCopy>
static inline int32_t DecodeTemplate(const unsigned char *in, std::size_t in_len, DASN1_entryBlock *values,
                                     const DASN1_fieldSpec *tmpl) {
  if (values == nullptr || tmpl == nullptr) return -1;
  DASN1_element outer;
  if (DASN1_I_decode(in, in_len, &outer) != 0) return -1;
  std::size_t end = outer.contents_length;
  if (outer.indefinite) end -= 2;  // a successful scan always ends with 00 00

  if (end == 0) {
    int32_t result = 0;
    for (const DASN1_fieldSpec *e = tmpl; !IsEnd(*e); ++e) {
      values[e->index].length = 0;
      if (!IsOptional(*e)) result = -1;
    }
    return result;
  }
  if (in[0] != TagOctet(EndEntry(tmpl).tag)) return -1;

  const unsigned char *contents = outer.contents;
  std::size_t pos = 0;
  DASN1_element element;
  bool parsed = false;
  for (const DASN1_fieldSpec *e = tmpl; !IsEnd(*e); ++e) {
    DASN1_entryBlock &slot = values[e->index];
    if (pos >= end) {
      slot.length = 0;
      if (!IsOptional(*e)) return -1;
      continue;
    }
    if (!parsed) {
      if (DASN1_I_decode(contents + pos, end - pos, &element) != 0) return -1;
      parsed = true;
    }
    const unsigned char tag = TagOctet(e->tag);
    if (IsOptional(*e) && tag != 0 && tag != element.identifier[0]) {
      slot.length = 0;
      continue;
    }
    const std::size_t total = DASN1_I_getLength(element);
    const unsigned char *src;
    std::size_t n;
    if (tag != 0) {
      if (element.identifier[0] != tag) return 1;
      // A BOOLEAN is exactly one octet; any other length is no BOOLEAN.
      if (tag == kBooleanTag && element.contents_length != 1) return -1;
      src = element.contents;
      n = element.contents_length;
    } else {
      src = element.identifier;
      n = total;
    }
    if (n > kMaxSlotLength) return -1;
    if constexpr (kCopy) {
      if (slot.data != nullptr && slot.length >= n && n != 0) std::memcpy(slot.data, src, n);
    } else {
      slot.data = const_cast<unsigned char *>(src);
    }
    slot.length = static_cast<uint32_t>(n);
    pos += total;
    parsed = false;
  }
  // An element left after the last component is one the structure does not
  // allow: an optional component it did not match, a component out of order,
  // or one too many. Skipping it would drop a field without a word.
  if (pos < end) return -1;
  return 0;
}

static int32_t DASN1_I_BERdecodeDecode(const unsigned char *in, std::size_t in_len, DASN1_entryBlock *values,
                                       const DASN1_fieldSpec *tmpl) {
  return DecodeTemplate<true>(in, in_len, values, tmpl);
}

static int32_t DASN1_I_BERdecodeDecodePtr(const unsigned char *in, std::size_t in_len, DASN1_entryBlock *values,
                                          const DASN1_fieldSpec *tmpl) {
  return DecodeTemplate<false>(in, in_len, values, tmpl);
}

int32_t DASN1_decodeLen(const unsigned char *in, std::size_t in_len, DASN1_entryBlock *values,
                        const DASN1_fieldSpec *tmpl) {
  return DASN1_I_BERdecodeDecode(in, in_len, values, tmpl);
}

int32_t DASN1_decodePtrLen(const unsigned char *in, std::size_t in_len, DASN1_entryBlock *values,
                           const DASN1_fieldSpec *tmpl) {
  return DASN1_I_BERdecodeDecodePtr(in, in_len, values, tmpl);
}

DASN1_entryBlock *DASN1_getNextField(DASN1_entryBlock *values, int32_t *out_flag, unsigned char *out_tag,
                                     int32_t *inout_index, const DASN1_fieldSpec *tmpl) {
  if (values == nullptr) {
    if (out_flag == nullptr && out_tag == nullptr && inout_index != nullptr) *inout_index = 0;
    return nullptr;
  }
  if (inout_index == nullptr || tmpl == nullptr || *inout_index < 0) return nullptr;
  // An index past the end entry (never produced by this call) is refused.
  const int32_t index = *inout_index;
  for (int32_t i = 0; i < index; ++i) {
    if (IsEnd(tmpl[i])) return nullptr;
  }
  const DASN1_fieldSpec &entry = tmpl[index];
  if (IsEnd(entry)) {
    if (out_flag != nullptr) *out_flag = 0;
    if (out_tag != nullptr) *out_tag = TagOctet(entry.tag);
    *inout_index = -1;
    return nullptr;
  }
  if (out_flag != nullptr) *out_flag = entry.flag;
  if (out_tag != nullptr) *out_tag = TagOctet(entry.tag);
  *inout_index = index + 1;
  return &values[entry.index];
}

int32_t DASN1_encodeBER(const DASN1_entryBlock *contents, const unsigned char *identifier, unsigned char *out,
                        uint32_t *inout_len) {
  if (inout_len == nullptr) return 0;
  const unsigned char *data = contents != nullptr ? contents->data : nullptr;
  const std::size_t length = contents != nullptr ? contents->length : 0;
  std::size_t needed;
  const unsigned char id = identifier != nullptr ? *identifier : 0;
  const int rc = DASN1_I_encode(&id, 1, data, length, nullptr, 0, &needed);
  if (rc != 0 || needed > kMaxSlotLength) {
    *inout_len = 0;  // see DASN1_encode
    return -1;
  }
  if (out != nullptr && *inout_len >= needed) (void)DASN1_I_encode(&id, 1, data, length, out, *inout_len, &needed);
  *inout_len = static_cast<uint32_t>(needed);
  return 0;
}

int32_t DASN1_decodeBERLen(const unsigned char *in, std::size_t in_len, DASN1_entryBlock *out) {
  DASN1_element element;
  if (in == nullptr || out == nullptr || DASN1_I_decode(in, in_len, &element) != 0) return -1;
  if (element.contents_length > kMaxSlotLength) return -1;
  std::size_t n;
  DASN1_I_getContents(element, out->data, out->length, &n);
  out->length = static_cast<uint32_t>(n);
  return 0;
}

int32_t DASN1_decodeBERPtrLen(const unsigned char *in, std::size_t in_len, DASN1_entryBlock *out) {
  if (out == nullptr) return -1;
  out->data = nullptr;
  DASN1_element element;
  if (in == nullptr || DASN1_I_decode(in, in_len, &element) != 0) return -1;
  if (element.contents_length > kMaxSlotLength) return -1;
  out->data = const_cast<unsigned char *>(element.contents);
  out->length = static_cast<uint32_t>(element.contents_length);
  return 0;
}

std::size_t DASN1_lengthBER(const unsigned char *in, std::size_t in_len) {
  DASN1_element element;
  if (in == nullptr || DASN1_I_decode(in, in_len, &element) != 0) return 0;
  return DASN1_I_getLength(element);
}

std::size_t DASN1_computeLengthBER(const unsigned char *in) { return DASN1_I_computeLength(in); }

int32_t DASN1_compareBERLen(const unsigned char *a, std::size_t a_len, const unsigned char *b, std::size_t b_len) {
  DASN1_element ea, eb;
  if (a == nullptr || b == nullptr || DASN1_I_decode(a, a_len, &ea) != 0 || DASN1_I_decode(b, b_len, &eb) != 0) {
    return -1;
  }
  return DASN1_I_isEqual(ea, eb) ? 0 : 1;
}

int32_t DASN1_compareBER(const unsigned char *a, const unsigned char *b) {
  return DASN1_compareBERLen(a, DASN1_UNBOUNDED, b, DASN1_UNBOUNDED);
}
