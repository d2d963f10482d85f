// Certificate policies with their qualifiers.
//
//   certificatePolicies ::= SEQUENCE SIZE (1..MAX) OF PolicyInformation
//   PolicyInformation ::= SEQUENCE { policyIdentifier CertPolicyId,
//     policyQualifiers SEQUENCE SIZE (1..MAX) OF PolicyQualifierInfo OPTIONAL }
//   PolicyQualifierInfo ::= SEQUENCE { policyQualifierId PolicyQualifierId,
//     qualifier ANY DEFINED BY policyQualifierId }
//   CPSuri ::= IA5String
//   UserNotice ::= SEQUENCE { noticeRef NoticeReference OPTIONAL, explicitText DisplayText OPTIONAL }
//   NoticeReference ::= SEQUENCE { organization DisplayText, noticeNumbers SEQUENCE OF INTEGER }
//   DisplayText ::= CHOICE { ia5String, visibleString, bmpString, utf8String }
#include <cstring>

#include "core/decode/cx509.h"
#include "core/decode/der.h"
#include "core/decode/oid_text.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace {

using krynt::decode::Arena;
using krynt::decode::Element;

// PolicyInformation: policyIdentifier, policyQualifiers (taken whole).
constexpr DASN1_fieldSpec kPolicyInformation[] = {{0, 0, DASN1_REQUIRED}, {1, 0, DASN1_OPTIONAL}, {0, 0x30, DASN1_END}};
// PolicyQualifierInfo: policyQualifierId, qualifier (both whole).
constexpr DASN1_fieldSpec kPolicyQualifierInfo[] = {{0, 0, DASN1_REQUIRED}, {1, 0, DASN1_REQUIRED}, {0, 0x30, DASN1_END}};
// NoticeReference: organization (whole), noticeNumbers (whole).
constexpr DASN1_fieldSpec kNoticeReference[] = {{0, 0, DASN1_REQUIRED}, {1, 0, DASN1_REQUIRED}, {0, 0x30, DASN1_END}};

// 1.3.6.1.5.5.7.2.1 id-qt-cps and 1.3.6.1.5.5.7.2.2 id-qt-unotice.
constexpr unsigned char kCPS[] = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x02, 0x01};
// Both identifiers are stored as complete elements: tag 06, length 08, then eight contents octets,
// ten in all. The template hands over policyQualifierId whole, so SameElement can compare it with
// these arrays directly. The two differ only in their last octet.
constexpr unsigned char kUserNotice[] = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x02, 0x02};

// The string kinds a DisplayText may carry (and the old ones some issuers
// put there): UTF8, Numeric, Printable, T61, Videotex, IA5, Graphic,
// Visible, General, Universal and BMP strings.
bool IsTextElement(unsigned char tag) {
  // Only the primitive identifier octets are listed. A constructed string, such as a UTF8String
  // sent as 2C, falls to the default and the callers refuse it with KRYN_E_DECODE.
  switch (tag) {
    case 0x0C: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16:
    case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1E:
      return true;
    default:
      return false;
  }
}

// The octets read as UTF-8, up to the first 0 octet; an invalid sequence
// gives the empty text. Null only when memory runs out.
unicode *Utf8Text(const unsigned char *raw, std::size_t n, Arena &arena) {
  // Cutting at the first 0 octet keeps a terminator out of the middle of the text: 41 42 00 43
  // becomes "AB". The raw pointer and length in the record still cover all four octets. A
  // BMPString "A" is 00 41, so its text is empty and only the tag and raw octets carry it.
  if (n != 0) {
    const void *zero = std::memchr(raw, 0, n);
    if (zero != nullptr) n = static_cast<std::size_t>(static_cast<const unsigned char *>(zero) - raw);
  }
  // The first conversion has no output buffer and only counts units, so the allocation fits
  // exactly. Malformed input and input of no units share the one-unit empty text, which keeps null
  // free to mean that memory ran out.
  std::size_t units = 0;
  if (krynt::text::Utf8ToUnits(raw, n, nullptr, 0, &units) != 0 || units == 0) return arena.NewUnits(1);
  unicode *text = arena.NewUnits(units + 1);
  if (text == nullptr) return nullptr;
  // The capacity passed is `units`, not `units + 1`, so the last slot stays free for the
  // terminator written below. A failure here falls back to the empty text.
  if (krynt::text::Utf8ToUnits(raw, n, text, units, &units) != 0) units = 0;
  text[units] = 0;
  return text;
}

// Narrows a length to the 32-bit fields of the records and entry blocks; a value of 2^32 or more
// would lose its high bits.
uint32_t Len32(std::size_t n) { return static_cast<uint32_t>(n); }

// Fills the organization fields of `q` first, then its number list. Nothing is undone on an error:
// a bad third number leaves the organization and the first two numbers in `q`, and the error goes
// up through ReadUserNotice to decode_CertificatePolicies.
int32_t ReadNoticeReference(const DASN1_entryBlock &element, policyQualifierStruct *q, Arena &arena) {
  DASN1_entryBlock slots[2] = {};
  if (DASN1_decodePtrLen(element.data, element.length, slots, kNoticeReference) != 0) return KRYN_E_DECODE;
  Element org, numbers;
  if (!krynt::decode::ReadSlot(slots[0], &org) || !IsTextElement(org.tag)) return KRYN_E_DECODE;
  q->organizationTag = org.tag;
  q->organizationLength = Len32(org.length);
  q->organizationRaw = org.contents;
  q->organizationText = Utf8Text(org.contents, org.length, arena);
  if (q->organizationText == nullptr) return KRYN_E_NO_MEMORY;
  if (!krynt::decode::ReadSlot(slots[1], &numbers) || numbers.tag != 0x30) return KRYN_E_DECODE;
  const unsigned char *p = numbers.contents;
  std::size_t remaining = numbers.length;
  while (remaining != 0 && !krynt::decode::AtEndOfContents(p, remaining)) {
    Element number;
    if (!krynt::decode::ReadTagged(p, remaining, 0x02, &number)) return KRYN_E_DECODE;
    integerStruct *entry = arena.New<integerStruct>();
    if (entry == nullptr) return KRYN_E_NO_MEMORY;
    entry->length = Len32(number.length);
    entry->raw = number.contents;
    // The contents octets are read as characters, not printed as a number: INTEGER 65 (02 01 41)
    // gives the text "A". The numeric value has to be taken from `raw` and `length`.
    entry->text = Utf8Text(number.contents, number.length, arena);
    if (entry->text == nullptr) return KRYN_E_NO_MEMORY;
    // An entry is linked and counted only once its text exists, so the count matches the list and
    // no listed number has a null text, even after a failure. Inserting at the front turns 1, 2, 3
    // into 3, 2, 1.
    entry->next = q->noticeNumbers;
    q->noticeNumbers = entry;
    ++q->noticeNumberCount;
    p += number.total;
    remaining -= number.total;
  }
  return 0;
}

// Walks the parts by hand because both are optional and the text may have one of several tags. An
// empty SEQUENCE is accepted and leaves the notice fields as they were.
int32_t ReadUserNotice(const DASN1_entryBlock &qualifier, policyQualifierStruct *q, Arena &arena) {
  Element notice;
  if (!krynt::decode::ReadSlot(qualifier, &notice) || notice.tag != 0x30) return KRYN_E_DECODE;
  const unsigned char *p = notice.contents;
  std::size_t remaining = notice.length;
  bool seen_ref = false, seen_text = false;
  while (remaining != 0 && !krynt::decode::AtEndOfContents(p, remaining)) {
    Element part;
    if (!krynt::decode::ReadElement(p, remaining, &part)) return KRYN_E_DECODE;
    // The two flags enforce order and uniqueness: a reference is accepted only as the first part,
    // and a text once, with or without a reference before it. A second reference, a reference
    // after the text or a second text ends in KRYN_E_DECODE.
    if (part.tag == 0x30 && !seen_ref && !seen_text) {
      seen_ref = true;
      // ReadNoticeReference runs a template over the complete SEQUENCE, so it gets the element
      // from its identifier octet on, not just the contents.
      const int32_t rc =
          ReadNoticeReference(DASN1_entryBlock{const_cast<unsigned char *>(part.start), Len32(part.total)}, q, arena);
      if (rc != 0) return rc;
    } else if (IsTextElement(part.tag) && !seen_text) {
      seen_text = true;
      q->explicitTextTag = part.tag;
      q->explicitTextLength = Len32(part.length);
      q->explicitTextRaw = part.contents;
      q->explicitTextText = Utf8Text(part.contents, part.length, arena);
      if (q->explicitTextText == nullptr) return KRYN_E_NO_MEMORY;
    } else {
      return KRYN_E_DECODE;
    }
    // ReadElement has checked that the element fits in `remaining`, so this subtraction cannot
    // wrap below zero.
    p += part.total;
    remaining -= part.total;
  }
  return 0;
}

}  // namespace

// Rebuilds the policy list from the extension value. The records, their texts and the position
// indexes share one arena, so resetting it ends the life of each pointer into it; the list head,
// index and both selections must be cleared with it or they would dangle. An error keeps the
// policies read so far, including the one being read. An empty SEQUENCE returns 0 with no list,
// which GetCertificatePolicy answers with KRYN_E_NOT_PRESENT.
int32_t CX509::decode_CertificatePolicies(const unsigned char *value, std::size_t available) {
  mCertPolicyArena.Reset();
  mCertPolicyStruct = nullptr;
  mCertPolicyIndex.Clear();
  mCertPolicyCount = 0;
  mCurrentPolicy = nullptr;
  mCurrentQualifier = nullptr;
  Element seq;
  if (!krynt::decode::ReadTagged(value, available, 0x30, &seq)) return KRYN_E_DECODE;
  const unsigned char *p = seq.contents;
  std::size_t remaining = seq.length;
  while (remaining != 0 && !krynt::decode::AtEndOfContents(p, remaining)) {
    Element info;
    if (!krynt::decode::ReadElement(p, remaining, &info)) return KRYN_E_DECODE;
    DASN1_entryBlock slots[2] = {};
    if (DASN1_decodePtrLen(info.start, info.total, slots, kPolicyInformation) != 0) return KRYN_E_DECODE;
    policyInfoStruct *policy = mCertPolicyArena.New<policyInfoStruct>();
    if (policy == nullptr) return KRYN_E_NO_MEMORY;
    // The policy joins the list before its fields are read, so a later failure leaves it there
    // partly filled. Policies A, B, C end up listed as C, B, A.
    policy->next = mCertPolicyStruct;
    mCertPolicyStruct = policy;
    ++mCertPolicyCount;

    unicode text[kOIDUnits];
    const int32_t rc = krynt::decode::ReadOIDText(slots[0].data, slots[0].length, text, kOIDUnits);
    std::size_t n = 0;
    while (n < kOIDUnits && text[n] != 0) ++n;
    // When the identifier cannot be printed, the policy still gets an empty text before the error
    // is returned, so a reader of the partial list finds a text and not null.
    policy->oidText = mCertPolicyArena.CopyUnits(text, rc == 0 ? n : 0);
    if (policy->oidText == nullptr) return KRYN_E_NO_MEMORY;
    if (rc != 0) return rc;

    if (slots[1].length != 0) {
      Element qualifiers;
      if (!krynt::decode::ReadSlot(slots[1], &qualifiers) || qualifiers.tag != 0x30) return KRYN_E_DECODE;
      const unsigned char *q = qualifiers.contents;
      std::size_t left = qualifiers.length;
      while (left != 0 && !krynt::decode::AtEndOfContents(q, left)) {
        Element qualifier_info;
        if (!krynt::decode::ReadElement(q, left, &qualifier_info)) return KRYN_E_DECODE;
        DASN1_entryBlock parts[2] = {};
        if (DASN1_decodePtrLen(qualifier_info.start, qualifier_info.total, parts, kPolicyQualifierInfo) != 0)
          return KRYN_E_DECODE;
        policyQualifierStruct *entry = mCertPolicyArena.New<policyQualifierStruct>();
        if (entry == nullptr) return KRYN_E_NO_MEMORY;
        // Linked and counted before its kind is known, so a refused qualifier remains in the list
        // as its last addition, at the head.
        entry->next = policy->qualifiers;
        policy->qualifiers = entry;
        ++policy->qualifierCount;
        // The match is on exact octets, tag and length included. The qualifier identifier decides
        // how parts[1] is read: an IA5String for the first kind, a SEQUENCE for the second.
        if (krynt::decode::SameElement(parts[0].data, parts[0].length, kCPS, sizeof kCPS)) {
          Element cps;
          if (!krynt::decode::ReadSlot(parts[1], &cps) || cps.tag != 0x16) return KRYN_E_DECODE;
          entry->type = KRYN_QUALIFIER_CPS;
          entry->cpsLength = Len32(cps.length);
          entry->cpsRaw = cps.contents;
          entry->cpsText = Utf8Text(cps.contents, cps.length, mCertPolicyArena);
          if (entry->cpsText == nullptr) return KRYN_E_NO_MEMORY;
        } else if (krynt::decode::SameElement(parts[0].data, parts[0].length, kUserNotice, sizeof kUserNotice)) {
          entry->type = KRYN_QUALIFIER_USER_NOTICE;
          const int32_t urc = ReadUserNotice(parts[1], entry, mCertPolicyArena);
          if (urc != 0) return urc;
        } else {
          // Any other qualifier identifier fails the decoding of the whole extension; it is not
          // skipped.
          return KRYN_E_DECODE;
        }
        q += qualifier_info.total;
        left -= qualifier_info.total;
      }
    }
    p += info.total;
    remaining -= info.total;
  }
  return 0;
}

// Selects a policy for the queries that follow: GetPolicyQualifier works on the policy chosen
// here, and GetNoticeNumber on the qualifier chosen there. A call that fails returns before
// touching the selection, so the earlier one stays in force.
int32_t CX509::GetCertificatePolicy(uint32_t index, const unicode **oid, uint32_t *qualifier_count) {
  if (mCertPolicyStruct == nullptr) return KRYN_E_NOT_PRESENT;
  policyInfoStruct *policy = mCertPolicyIndex.Find(mCertPolicyStruct, index);
  if (policy == nullptr) return KRYN_E_BAD_PARAMETER;
  // Without memory for the index, the qualifier queries walk.
  if (!policy->qualifierIndex.Built()) (void)policy->qualifierIndex.Build(policy->qualifiers, mCertPolicyArena);
  mCurrentPolicy = policy;
  // The old qualifier belongs to the policy selected before. Dropping it makes GetNoticeNumber
  // answer KRYN_E_NOT_PRESENT until a qualifier of the new policy is selected.
  mCurrentQualifier = nullptr;
  if (oid != nullptr) *oid = policy->oidText;
  if (qualifier_count != nullptr) *qualifier_count = policy->qualifierCount;
  return 0;
}

// Copies out the fields of both qualifier kinds whatever the kind is, so the caller goes by `type`
// to know which ones apply. Each output may be null. The texts live in the policy arena and last
// until the extension is decoded again; the raw pointers lead into the certificate.
int32_t CX509::GetPolicyQualifier(uint32_t index, uint32_t *type, uint32_t *cps_len, const unsigned char **cps_raw,
                                  const unicode **cps_text, uint32_t *org_tag, uint32_t *org_len,
                                  const unsigned char **org_raw, const unicode **org_text, uint32_t *notice_count,
                                  uint32_t *explicit_tag, uint32_t *explicit_len,
                                  const unsigned char **explicit_raw, const unicode **explicit_text) {
  // A policy without qualifiers gives the same answer as no selected policy; an index past the end
  // of an existing list gives KRYN_E_BAD_PARAMETER instead.
  if (mCurrentPolicy == nullptr || mCurrentPolicy->qualifiers == nullptr) return KRYN_E_NOT_PRESENT;
  policyQualifierStruct *q = mCurrentPolicy->qualifierIndex.Find(mCurrentPolicy->qualifiers, index);
  if (q == nullptr) return KRYN_E_BAD_PARAMETER;
  mCurrentQualifier = q;
  // Built at the first selection and kept for later ones. It comes from the same arena as the
  // numbers, so both go together at the next reset. The result is ignored because the index only
  // speeds up lookups.
  if (!q->noticeNumberIndex.Built()) (void)q->noticeNumberIndex.Build(q->noticeNumbers, mCertPolicyArena);
  if (type != nullptr) *type = q->type;
  if (cps_len != nullptr) *cps_len = q->cpsLength;
  if (cps_raw != nullptr) *cps_raw = q->cpsRaw;
  if (cps_text != nullptr) *cps_text = q->cpsText;
  if (org_tag != nullptr) *org_tag = q->organizationTag;
  if (org_len != nullptr) *org_len = q->organizationLength;
  if (org_raw != nullptr) *org_raw = q->organizationRaw;
  if (org_text != nullptr) *org_text = q->organizationText;
  if (notice_count != nullptr) *notice_count = q->noticeNumberCount;
  if (explicit_tag != nullptr) *explicit_tag = q->explicitTextTag;
  if (explicit_len != nullptr) *explicit_len = q->explicitTextLength;
  if (explicit_raw != nullptr) *explicit_raw = q->explicitTextRaw;
  if (explicit_text != nullptr) *explicit_text = q->explicitTextText;
  return 0;
}

int32_t CX509::GetNoticeNumber(uint32_t index, uint32_t *length, const unsigned char **raw,
                               const unicode **text) const {
  // Needs a successful GetCertificatePolicy and then GetPolicyQualifier. Once a qualifier is
  // selected, a number it does not have is KRYN_E_BAD_PARAMETER, not KRYN_E_NOT_PRESENT. Index 0
  // is the number that came last in the notice.
  if (mCurrentPolicy == nullptr || mCurrentQualifier == nullptr) return KRYN_E_NOT_PRESENT;
  const integerStruct *n = mCurrentQualifier->noticeNumberIndex.Find(mCurrentQualifier->noticeNumbers, index);
  if (n == nullptr) return KRYN_E_BAD_PARAMETER;
  if (length != nullptr) *length = n->length;
  if (raw != nullptr) *raw = n->raw;
  if (text != nullptr) *text = n->text;
  return 0;
}
