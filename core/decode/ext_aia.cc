// Authority information access.
//
//   AuthorityInfoAccessSyntax ::= SEQUENCE SIZE (1..MAX) OF AccessDescription
//   AccessDescription ::= SEQUENCE { accessMethod OBJECT IDENTIFIER, accessLocation GeneralName }
#include "core/decode/cx509.h"
#include "core/decode/der.h"
#include "krynt_errors.h"

namespace {

// 1.3.6.1.5.5.7.48.1 id-ad-ocsp and 1.3.6.1.5.5.7.48.2 id-ad-caIssuers.
constexpr unsigned char kOCSP[] = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01};
constexpr unsigned char kCAIssuers[] = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x02};

}  // namespace

// Rebuilds the list from the start on each call. The arena owns the entries and their locations,
// so the head, the index and the count are cleared with it and nothing keeps pointing at released
// memory. A failure part way leaves the entries linked so far in the list and in the count.
int32_t CX509::decode_AuthorityInfoAccess(const unsigned char *value, std::size_t available) {
  mAuthInfoAccessArena.Reset();
  mAuthInfoAccess = nullptr;
  mAuthInfoAccessIndex.Clear();
  mAuthInfoAccessCount = 0;
  krynt::decode::Element seq;
  if (!krynt::decode::ReadTagged(value, available, 0x30, &seq)) return KRYN_E_DECODE;
  const unsigned char *p = seq.contents;
  std::size_t remaining = seq.length;
  while (remaining != 0 && !krynt::decode::AtEndOfContents(p, remaining)) {
    krynt::decode::Element description;
    if (!krynt::decode::ReadElement(p, remaining, &description)) return KRYN_E_DECODE;
    DASN1_entryBlock slots[2] = {};
    if (DASN1_decodePtrLen(description.start, description.total, slots, DASN1_AccessDescriptionField) != 0)
      return KRYN_E_DECODE;
    accessDescriptionStruct *entry = mAuthInfoAccessArena.New<accessDescriptionStruct>();
    if (entry == nullptr) return KRYN_E_NO_MEMORY;
    // Front insertion lists the descriptions backwards: for A, B, C in the certificate, index 0 is
    // C and index 2 is A.
    entry->next = mAuthInfoAccess;
    mAuthInfoAccess = entry;
    ++mAuthInfoAccessCount;
    // The whole element is compared, identifier and length octets included, which is why both
    // constants begin with 06 08.
    if (krynt::decode::SameElement(slots[0].data, slots[0].length, kOCSP, sizeof kOCSP))
      entry->method = KRYN_AIA_OCSP;
    else if (krynt::decode::SameElement(slots[0].data, slots[0].length, kCAIssuers, sizeof kCAIssuers))
      entry->method = KRYN_AIA_CA_ISSUERS;
    else
      entry->method = KRYN_AIA_OTHER;
    // The entry is already linked here, so a location that fails still leaves its method in the
    // list. The query below has to cope with a null or unfinished location.
    const int32_t rc = decode_GeneralName(slots[1].data, slots[1].length, &entry->location, mAuthInfoAccessArena);
    if (rc != 0) return rc;
    p += description.total;
    remaining -= description.total;
  }
  return 0;
}

void CX509::numberOfAuthorityInfoAccess(uint32_t *count) const {
  if (count != nullptr) *count = mAuthInfoAccessCount;
}

int32_t CX509::AuthorityInfoAccessInfo(uint32_t index, uint32_t *method, unsigned char *type,
                                       const unsigned char **raw, uint32_t *raw_len, const unicode **text) const {
  const accessDescriptionStruct *entry = mAuthInfoAccessIndex.Find(mAuthInfoAccess, index);
  // An index past the end and an entry without a location give the same answer.
  if (entry == nullptr || entry->location == nullptr) return KRYN_E_NOT_PRESENT;
  // Tested before any output is written, so the caller's variables keep their values on this
  // error.
  if (entry->location->type == krynt::decode::kGeneralNameUnfinished) return KRYN_E_DECODE;
  if (method != nullptr) *method = entry->method;
  // The location is handed over as a name list of its own, hence position 0 whatever the index of
  // the description.
  return krynt::decode::GeneralNameAt(entry->location, 0, type, raw, raw_len, text);
}
