// Provider objects and their attributes.
#pragma once

#include <memory>
#include <cstdint>
#include <span>
#include <string>

#include "vexa/secure.h"
#include "vexa/vxsx.h"

namespace vexa {

struct Object {
  VEXA_HANDLE handle = VEXA_NO_HANDLE;
  // The context that made the object; none for a permanent object.
  VEXA_HANDLE owner = VEXA_NO_HANDLE;
  uint32_t klass = 0;
  uint32_t role = VEXA_ROLE_NONE;
  uint32_t active = 1;
  uint32_t usage = 0;
  uint32_t key_type = 0;
  uint32_t key_bits = 0;
  Bytes algorithm;    // keys: DER OID
  Bytes key_id;
  Bytes subject;      // DER Name
  Bytes issuer;       // certificates: DER Name
  Bytes validity;     // certificates: DER Validity
  Bytes serial;       // certificates: INTEGER contents
  Bytes certificate;  // certificates: DER
  Bytes spki;         // public keys: DER SubjectPublicKeyInfo
  PkeyPtr pkey;       // keys: the public or the whole private key; null for
                      // a public half not yet built (EnsureKey)
  Bytes public_point;       // public EC and EdDSA keys made with their pair: the key's point
  std::string public_group; // and its curve (EC), to build `pkey` from
  // Certificates: shared with the parse cache and other objects of the same
  // DER; the count is ours, so the last holder's release is seen by every
  // thread that read it before.
  std::shared_ptr<X509> x509;

  bool permanent() const { return owner == VEXA_NO_HANDLE; }
  bool is_key() const {
    return klass == VEXA_CLASS_PUBLIC_KEY || klass == VEXA_CLASS_PRIVATE_KEY || klass == VEXA_CLASS_SECRET_KEY;
  }
};

// What one attribute of an object is.
struct AttributeView {
  enum Kind { kAbsent, kNumber, kBytes, kSensitive } kind = kAbsent;
  uint32_t number = 0;
  std::span<const unsigned char> bytes;
};

AttributeView ViewAttribute(const Object &object, uint32_t type);

// Sized read of one entry.
int32_t ReadAttribute(const Object &object, VEXA_ATTRIBUTE &entry);
// Whether `entry` may be written to the object, and writing it.
int32_t CheckAttributeWrite(const Object &object, const VEXA_ATTRIBUTE &entry);
void WriteAttribute(Object &object, const VEXA_ATTRIBUTE &entry);
// Whether the object has the attribute with an equal value.
bool AttributeMatches(const Object &object, const VEXA_ATTRIBUTE &entry);

// Basic form check of a template: byte entries with a length have data.
int32_t CheckTemplate(const VEXA_ATTRIBUTE *tmpl, uint32_t count);
// The bytes of a template entry.
inline std::span<const unsigned char> EntryBytes(const VEXA_ATTRIBUTE &entry) {
  if (entry.data == nullptr) return {};
  return {static_cast<const unsigned char *>(entry.data), entry.length};
}

// The longest identifier a caller may attach to an object.
inline constexpr uint32_t kMaxKeyIdLength = 255;

}  // namespace vexa
