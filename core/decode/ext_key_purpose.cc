// Extended key usage.
//
//   ExtKeyUsageSyntax ::= SEQUENCE SIZE (1..MAX) OF KeyPurposeId
//   KeyPurposeId ::= OBJECT IDENTIFIER
#include "core/decode/cx509.h"
#include "core/decode/der.h"
#include "core/decode/oid_text.h"
#include "krynt_errors.h"

namespace {

// A purpose as its complete OID element, with the bit it stands for. The array fits the longest
// entry; len says how many octets count, so the zero padding after the 6 octets of 2.5.29.37.0 is
// never compared.
struct Purpose {
  unsigned char der[10];
  std::size_t len;
  uint32_t usage;
};

constexpr Purpose kPurposes[] = {
    {{0x06, 0x04, 0x55, 0x1D, 0x25, 0x00}, 6, KRYN_EKU_ANY},  // 2.5.29.37.0
    // 1.3.6.1.5.5.7.3.n
    {{0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01}, 10, KRYN_EKU_SERVER_AUTH},
    {{0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x02}, 10, KRYN_EKU_CLIENT_AUTH},
    {{0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x03}, 10, KRYN_EKU_CODE_SIGNING},
    {{0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x04}, 10, KRYN_EKU_EMAIL_PROTECTION},
    {{0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x08}, 10, KRYN_EKU_TIME_STAMPING},
    {{0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x09}, 10, KRYN_EKU_OCSP_SIGNING},
};

// The lengths must match as well, so an OID that merely begins like a known one falls through to
// KRYN_EKU_OTHER.
uint32_t PurposeBit(const unsigned char *oid, std::size_t len) {
  for (const Purpose &p : kPurposes)
    if (krynt::decode::SameElement(oid, len, p.der, p.len)) return p.usage;
  return KRYN_EKU_OTHER;
}

}  // namespace

// Rebuilds the purpose list, newest entry first: for purposes A, B, C index 0 is C. Entries and
// texts share one arena, so text pointers given out by GetExtendedKeyUsage end with the next
// decode.
int32_t CX509::decode_ExtendedKeyUsage(const unsigned char *value, std::size_t available) {
  mExtKeyUsageArena.Reset();
  mExtKeyUsage = nullptr;
  mExtKeyUsageIndex.Clear();
  mExtKeyUsageCount = 0;
  krynt::decode::Element seq;
  if (!krynt::decode::ReadTagged(value, available, 0x30, &seq)) return KRYN_E_DECODE;
  const unsigned char *p = seq.contents;
  std::size_t remaining = seq.length;
  while (remaining != 0 && !krynt::decode::AtEndOfContents(p, remaining)) {
    krynt::decode::Element oid;
    if (!krynt::decode::ReadElement(p, remaining, &oid)) return KRYN_E_DECODE;
    extKeyUsageStruct *entry = mExtKeyUsageArena.New<extKeyUsageStruct>();
    if (entry == nullptr) return KRYN_E_NO_MEMORY;
    entry->next = mExtKeyUsage;
    mExtKeyUsage = entry;
    ++mExtKeyUsageCount;
    unicode text[kOIDUnits];
    const int32_t rc = krynt::decode::ReadOIDText(oid.start, oid.total, text, kOIDUnits);
    std::size_t n = 0;
    while (n < kOIDUnits && text[n] != 0) ++n;
    // The text is built in a stack buffer and only the units in use are copied to the arena. A
    // failed conversion copies none, and its error is returned after the copy so that the entry
    // already linked has a text.
    entry->oidText = mExtKeyUsageArena.CopyUnits(text, rc == 0 ? n : 0);
    if (entry->oidText == nullptr) return KRYN_E_NO_MEMORY;
    if (rc != 0) return rc;
    entry->usage = PurposeBit(oid.start, oid.total);
    p += oid.total;
    remaining -= oid.total;
  }
  return 0;
}

// A list without entries gives KRYN_E_NOT_PRESENT, an index past the end of a filled one
// KRYN_E_BAD_PARAMETER. Outputs are written on success only.
int32_t CX509::GetExtendedKeyUsage(uint32_t index, uint32_t *usage, const unicode **oid) const {
  if (mExtKeyUsage == nullptr) return KRYN_E_NOT_PRESENT;
  const extKeyUsageStruct *entry = mExtKeyUsageIndex.Find(mExtKeyUsage, index);
  if (entry == nullptr) return KRYN_E_BAD_PARAMETER;
  if (usage != nullptr) *usage = entry->usage;
  if (oid != nullptr) *oid = entry->oidText;
  return 0;
}
