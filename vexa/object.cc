/*
 * Presents an object's fields as typed attributes and holds the rules for reading, writing and
 * matching them. ViewAttribute decides which attributes each class has and in what form; reading,
 * write checking and matching all start from its answer, so a new attribute has to be added there
 * first. WriteAttribute checks nothing itself and needs a prior success from CheckAttributeWrite.
 */
#include "vexa/object.h"

#include <cstring>

namespace vexa {
namespace {

AttributeView Number(uint32_t v) {
  AttributeView a;
  a.kind = AttributeView::kNumber;
  a.number = v;
  return a;
}

// The view points into b without copying, so it holds only while the object lives and the field is
// not reassigned.
AttributeView BytesView(const Bytes &b) {
  AttributeView a;
  a.kind = AttributeView::kBytes;
  a.bytes = std::span<const unsigned char>(b.data(), b.size());
  return a;
}

AttributeView Sensitive() {
  AttributeView a;
  a.kind = AttributeView::kSensitive;
  return a;
}

}  // namespace

// A default-made view stands for an attribute that the object's class does not have.
AttributeView ViewAttribute(const Object &o, uint32_t type) {
  const bool key = o.is_key();
  const bool cert = o.klass == VEXA_CLASS_CERTIFICATE;
  switch (type) {
    case VEXA_ATTR_CLASS: return Number(o.klass);
    case VEXA_ATTR_ACTIVE: return Number(o.active);
    case VEXA_ATTR_KEY_ID: return BytesView(o.key_id);
    case VEXA_ATTR_KEY_ROLE: return key ? Number(o.role) : AttributeView{};
    case VEXA_ATTR_KEY_BITS: return key ? Number(o.key_bits) : AttributeView{};
    case VEXA_ATTR_KEY_TYPE: return key ? Number(o.key_type) : AttributeView{};
    case VEXA_ATTR_USAGE: return key ? Number(o.usage) : AttributeView{};
    case VEXA_ATTR_ALGORITHM: return key ? BytesView(o.algorithm) : AttributeView{};
    // A public key shows its SubjectPublicKeyInfo. For any other key the answer is sensitive
    // rather than absent, so the caller learns that a value exists but cannot be read.
    case VEXA_ATTR_VALUE:
      if (o.klass == VEXA_CLASS_PUBLIC_KEY) return BytesView(o.spki);
      return key ? Sensitive() : AttributeView{};
    case VEXA_ATTR_SUBJECT:
      return (cert || o.klass == VEXA_CLASS_PUBLIC_KEY || o.klass == VEXA_CLASS_PRIVATE_KEY) ? BytesView(o.subject)
                                                                                             : AttributeView{};
    case VEXA_ATTR_CERTIFICATE: return cert ? BytesView(o.certificate) : AttributeView{};
    case VEXA_ATTR_ISSUER: return cert ? BytesView(o.issuer) : AttributeView{};
    case VEXA_ATTR_VALIDITY: return cert ? BytesView(o.validity) : AttributeView{};
    case VEXA_ATTR_SERIAL_NUMBER: return cert ? BytesView(o.serial) : AttributeView{};
    default: return {};
  }
}

int32_t ReadAttribute(const Object &object, VEXA_ATTRIBUTE &entry) {
  const AttributeView v = ViewAttribute(object, entry.type);
  switch (v.kind) {
    case AttributeView::kAbsent: return VXSX_E_BAD_ATTRIBUTE;
    case AttributeView::kSensitive: return VXSX_E_SENSITIVE;
    case AttributeView::kNumber:
      entry.value = v.number;
      return VXSX_OK;
    case AttributeView::kBytes: {
      const uint32_t needed = static_cast<uint32_t>(v.bytes.size());
      // Null data asks for the size. With a 20-byte key id it sets length to 20; a 16-byte buffer
      // fails and also gets 20; a 32-byte buffer receives the bytes and its length drops to 20.
      if (entry.data == nullptr) {
        entry.length = needed;
        return VXSX_OK;
      }
      if (entry.length < needed) {
        entry.length = needed;
        return VXSX_E_BUFFER_TOO_SMALL;
      }
      // An empty view may carry a null pointer, which memcpy must not be given even for zero
      // bytes.
      if (needed != 0) std::memcpy(entry.data, v.bytes.data(), needed);
      entry.length = needed;
      return VXSX_OK;
    }
  }
  return VXSX_E_INTERNAL;
}

int32_t CheckAttributeWrite(const Object &object, const VEXA_ATTRIBUTE &entry) {
  // Tested first, so an attribute the object lacks is reported as such and not as read-only.
  if (ViewAttribute(object, entry.type).kind == AttributeView::kAbsent) return VXSX_E_BAD_ATTRIBUTE;
  // The storage key is found by its attributes; nobody may change them.
  if (object.permanent()) return VXSX_E_READ_ONLY;
  switch (entry.type) {
    case VEXA_ATTR_ACTIVE: return entry.value <= 1 ? VXSX_OK : VXSX_E_BAD_ARGUMENT;
    case VEXA_ATTR_USAGE: return VXSX_OK;
    case VEXA_ATTR_KEY_ID:
      if (entry.length > kMaxKeyIdLength) return VXSX_E_BAD_ARGUMENT;
      return (entry.length == 0 || entry.data != nullptr) ? VXSX_OK : VXSX_E_BAD_ARGUMENT;
    // Attributes that exist but are fixed once the object is made, such as its class or key size,
    // end here.
    default: return VXSX_E_READ_ONLY;
  }
}

// Kept apart from the check and unable to report failure, so several entries can all be checked
// before the first one is changed.
void WriteAttribute(Object &object, const VEXA_ATTRIBUTE &entry) {
  switch (entry.type) {
    case VEXA_ATTR_ACTIVE: object.active = entry.value; break;
    case VEXA_ATTR_USAGE: object.usage = entry.value; break;
    case VEXA_ATTR_KEY_ID: {
      const auto b = EntryBytes(entry);
      object.key_id.assign(b.begin(), b.end());
      break;
    }
    default: break;
  }
}

bool AttributeMatches(const Object &object, const VEXA_ATTRIBUTE &entry) {
  const AttributeView v = ViewAttribute(object, entry.type);
  if (v.kind == AttributeView::kNumber) return !VEXA_ATTR_IS_BYTES(entry.type) && v.number == entry.value;
  if (v.kind == AttributeView::kBytes) {
    const auto b = EntryBytes(entry);
    // Sizes are compared first, which keeps memcmp within both buffers. Two empty values match
    // without calling it, as their pointers may be null.
    return b.size() == v.bytes.size() && (b.empty() || std::memcmp(b.data(), v.bytes.data(), b.size()) == 0);
  }
  // Secret values are never compared: a search must not become an oracle.
  return false;
}

// A null template with count 0 is valid and simply empty. Byte entries may have null data only at
// length 0, so later code can read every entry's bytes without testing the pointer again.
int32_t CheckTemplate(const VEXA_ATTRIBUTE *tmpl, uint32_t count) {
  if (count != 0 && tmpl == nullptr) return VXSX_E_BAD_ARGUMENT;
  for (uint32_t i = 0; i < count; ++i) {
    if (VEXA_ATTR_IS_BYTES(tmpl[i].type) && tmpl[i].length != 0 && tmpl[i].data == nullptr)
      return VXSX_E_BAD_ARGUMENT;
  }
  return VXSX_OK;
}

}  // namespace vexa
