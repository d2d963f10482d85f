// The extension records of a certificate, the type table and the walk that
// decodes each value into the object's results.
#include "core/decode/extensions.h"

#include <cstring>

#include "core/decode/der.h"
#include "core/decode/oid_text.h"
#include "krynt_errors.h"

namespace krynt::decode {

int32_t ReadExtensionList(const unsigned char *seq, std::size_t len, Arena &arena, extensionStruct **list,
                          uint32_t *count) {
  Element outer;
  if (!ReadTagged(seq, len, 0x30, &outer)) return KRYN_E_DECODE;
  const unsigned char *p = outer.contents;
  std::size_t remaining = outer.length;
  while (remaining != 0 && !AtEndOfContents(p, remaining)) {
    Element ext;
    if (!ReadElement(p, remaining, &ext)) return KRYN_E_DECODE;
    DASN1_entryBlock slots[3] = {};
    if (DASN1_decodePtrLen(ext.start, ext.total, slots, DASN1_ExtensionField) != 0) return KRYN_E_DECODE;
    extensionStruct *record = arena.New<extensionStruct>();
    if (record == nullptr) return KRYN_E_NO_MEMORY;
    record->extnID = slots[0];
    record->critical = slots[1];
    record->extnValue = slots[2];
    record->criticalFlag = (slots[1].length != 0 && slots[1].data[0] != 0) ? 1 : 0;
    unicode text[kOIDTextUnits];
    const int32_t rc = ReadOIDText(slots[0].data, slots[0].length, text, kOIDTextUnits);
    if (rc != 0) return rc;
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    record->oidText = arena.CopyUnits(text, n);
    if (record->oidText == nullptr) return KRYN_E_NO_MEMORY;
    record->encoding = DASN1_entryBlock{const_cast<unsigned char *>(ext.start), static_cast<uint32_t>(ext.total)};
    record->next = *list;
    *list = record;
    if (count != nullptr) ++*count;
    p += ext.total;
    remaining -= ext.total;
  }
  return 0;
}

}  // namespace krynt::decode

namespace {

struct ExtensionOID {
  unsigned char der[13];
  std::size_t len;
  CX509::ExtensionType type;
};

#define KRYNT_X_OID(last) {0x06, 0x03, 0x55, 0x1D, last}, 5

// Complete extnID elements in table order; the first equal one wins.
constexpr ExtensionOID kExtensionOIDs[] = {
    {KRYNT_X_OID(1), CX509::kExtAuthorityKeyId},            // 2.5.29.1
    {KRYNT_X_OID(35), CX509::kExtAuthorityKeyId},           // 2.5.29.35
    {KRYNT_X_OID(14), CX509::kExtSubjectKeyId},             // 2.5.29.14
    {KRYNT_X_OID(15), CX509::kExtKeyUsage},                 // 2.5.29.15
    {KRYNT_X_OID(16), CX509::kExtPrivateKeyUsagePeriod},    // 2.5.29.16
    {KRYNT_X_OID(3), CX509::kExtCertificatePolicies},       // 2.5.29.3
    {KRYNT_X_OID(32), CX509::kExtCertificatePolicies},      // 2.5.29.32
    {KRYNT_X_OID(5), CX509::kExtPolicyMappings},            // 2.5.29.5
    {KRYNT_X_OID(33), CX509::kExtPolicyMappings},           // 2.5.29.33
    {KRYNT_X_OID(7), CX509::kExtSubjectAltName},            // 2.5.29.7
    {KRYNT_X_OID(17), CX509::kExtSubjectAltName},           // 2.5.29.17
    {KRYNT_X_OID(8), CX509::kExtIssuerAltName},             // 2.5.29.8
    {KRYNT_X_OID(18), CX509::kExtIssuerAltName},            // 2.5.29.18
    {KRYNT_X_OID(9), CX509::kExtSubjectDirectoryAttributes},// 2.5.29.9
    {KRYNT_X_OID(10), CX509::kExtBasicConstraints},         // 2.5.29.10
    {KRYNT_X_OID(13), CX509::kExtBasicConstraints},         // 2.5.29.13
    {KRYNT_X_OID(19), CX509::kExtBasicConstraints},         // 2.5.29.19
    {KRYNT_X_OID(11), CX509::kExtNameConstraints},          // 2.5.29.11
    {KRYNT_X_OID(30), CX509::kExtNameConstraints},          // 2.5.29.30
    {KRYNT_X_OID(12), CX509::kExtPolicyConstraints},        // 2.5.29.12
    {KRYNT_X_OID(34), CX509::kExtPolicyConstraints},        // 2.5.29.34
    {KRYNT_X_OID(36), CX509::kExtPolicyConstraints},        // 2.5.29.36
    {KRYNT_X_OID(25), CX509::kExtCRLDistributionPoints},    // 2.5.29.25
    {KRYNT_X_OID(31), CX509::kExtCRLDistributionPoints},    // 2.5.29.31
    {KRYNT_X_OID(37), CX509::kExtExtendedKeyUsage},         // 2.5.29.37
    // 1.3.6.1.5.5.7.1.1 authorityInfoAccess
    {{0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x01}, 10, CX509::kExtAuthorityInfoAccess},
    // 2.16.840.1.246813.1.9.4.1 security attributes
    {{0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F, 0x88, 0x1D, 0x01, 0x09, 0x04, 0x01}, 13,
     CX509::kExtSecurityAttributes},
    {KRYNT_X_OID(20), CX509::kExtCRLNumber},                // 2.5.29.20
    {KRYNT_X_OID(21), CX509::kExtReasonCode},               // 2.5.29.21
    {KRYNT_X_OID(23), CX509::kExtHoldInstructionCode},      // 2.5.29.23
    {KRYNT_X_OID(24), CX509::kExtInvalidityDate},           // 2.5.29.24
    {KRYNT_X_OID(27), CX509::kExtDeltaCRLIndicator},        // 2.5.29.27
    {KRYNT_X_OID(28), CX509::kExtIssuingDistributionPoint}, // 2.5.29.28
    {KRYNT_X_OID(29), CX509::kExtCertificateIssuer},        // 2.5.29.29
    {KRYNT_X_OID(54), CX509::kExtInhibitAnyPolicy},         // 2.5.29.54
    {KRYNT_X_OID(46), CX509::kExtFreshestCRL},              // 2.5.29.46
    // 1.3.6.1.5.5.7.48.1.5 id-pkix-ocsp-nocheck
    {{0x06, 0x09, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x05}, 11, CX509::kExtOCSPNoCheck},
};

#undef KRYNT_X_OID

// The types whose value the walk decodes into results.
bool ValueIsRead(CX509::ExtensionType type) {
  switch (type) {
    case CX509::kExtAuthorityKeyId:
    case CX509::kExtSubjectKeyId:
    case CX509::kExtKeyUsage:
    case CX509::kExtCertificatePolicies:
    case CX509::kExtSubjectAltName:
    case CX509::kExtIssuerAltName:
    case CX509::kExtBasicConstraints:
    case CX509::kExtCRLDistributionPoints:
    case CX509::kExtExtendedKeyUsage:
    case CX509::kExtAuthorityInfoAccess:
    case CX509::kExtSecurityAttributes:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool CX509::ExtensionValueIsDecoded(ExtensionType type) { return ValueIsRead(type); }

CX509::ExtensionType CX509::getExtensionType(const unsigned char *oid_element, std::size_t length) {
  if (oid_element == nullptr) return kExtUnknown;
  for (const ExtensionOID &e : kExtensionOIDs)
    if (krynt::decode::SameElement(oid_element, length, e.der, e.len)) return e.type;
  return kExtUnknown;
}

int32_t CX509::ReadExtensionRecords() {
  const int32_t rc = krynt::decode::ReadExtensionList(mTBS[kExtensions].data, mTBS[kExtensions].length,
                                                      mRecordArena, &mExtensions, nullptr);
  // Without the index (no memory for it) positions are found by a walk.
  if (rc == 0) (void)mExtensionIndex.Build(mExtensions, mRecordArena);
  return rc;
}

const extensionStruct *CX509::GetExtensionInCertificateOrder(uint32_t position) const {
  // The list runs from the last extension to the first.
  uint32_t count = 0;
  if (mExtensionIndex.Built()) {
    count = mExtensionIndex.Size();
    return position < count ? mExtensionIndex.At(count - 1 - position) : nullptr;
  }
  for (const extensionStruct *r = mExtensions; r != nullptr; r = r->next) ++count;
  if (position >= count) return nullptr;
  return mExtensionIndex.Find(mExtensions, count - 1 - position);
}

CX509::ExtensionType CX509::GetFirstExtension(const unicode **oid, unsigned char *critical, uint32_t *length,
                                              const unsigned char **encoding) {
  mCurrentExtension = mExtensions;
  return GetExtensionData(oid, critical, length, encoding);
}

CX509::ExtensionType CX509::GetNextExtension(const unicode **oid, unsigned char *critical, uint32_t *length,
                                             const unsigned char **encoding) {
  return GetExtensionData(oid, critical, length, encoding);
}

CX509::ExtensionType CX509::GetExtensionAt(const extensionStruct *record, const unicode **oid,
                                           unsigned char *critical, uint32_t *length,
                                           const unsigned char **encoding) {
  mCurrentExtension = record;
  return GetExtensionData(oid, critical, length, encoding);
}

int32_t CX509::DecodeExtensionElement(const unsigned char *element, std::size_t len, ExtensionType *type,
                                      const extensionStruct **record) {
  mElementArena.Reset();
  if (element == nullptr || len == 0 || !krynt::decode::IsOneElement(element, len) ||
      len > SIZE_MAX - 8) {
    return KRYN_E_DECODE;
  }
  // An Extensions SEQUENCE around the one element, so the list reader reads it.
  unsigned char header[6] = {0x30};
  std::size_t header_len = 1;
  if (len < 0x80) {
    header[header_len++] = static_cast<unsigned char>(len);
  } else {
    std::size_t octets = 0;
    for (std::size_t v = len; v != 0; v >>= 8) ++octets;
    if (octets > 4) return KRYN_E_DECODE;
    header[header_len++] = static_cast<unsigned char>(0x80 | octets);
    for (std::size_t k = octets; k-- > 0;) header[header_len++] = static_cast<unsigned char>(len >> (8 * k));
  }
  unsigned char *copy = mElementArena.NewBytes(header_len + len);
  if (copy == nullptr) return KRYN_E_NO_MEMORY;
  std::memcpy(copy, header, header_len);
  std::memcpy(copy + header_len, element, len);
  extensionStruct *list = nullptr;
  uint32_t count = 0;
  if (const int32_t rc = krynt::decode::ReadExtensionList(copy, header_len + len, mElementArena, &list, &count);
      rc != 0)
    return rc;
  if (count != 1) return KRYN_E_DECODE;
  ExtensionType t = getExtensionType(list->extnID.data, list->extnID.length);
  if (DecodeExtensionValue(t, *list) != 0) t = kExtDecodeError;
  if (type != nullptr) *type = t;
  if (record != nullptr) *record = list;
  return 0;
}

CX509::ExtensionType CX509::GetExtensionData(const unicode **oid, unsigned char *critical, uint32_t *length,
                                             const unsigned char **encoding) {
  const extensionStruct *record = mCurrentExtension;
  if (record == nullptr) {
    if (oid != nullptr) *oid = nullptr;
    if (critical != nullptr) *critical = 0;
    if (length != nullptr) *length = 0;
    if (encoding != nullptr) *encoding = nullptr;
    return kExtNone;
  }
  if (oid != nullptr) *oid = record->oidText;
  if (critical != nullptr) *critical = record->criticalFlag;
  if (length != nullptr) *length = record->encoding.length;
  if (encoding != nullptr) *encoding = record->encoding.data;
  ExtensionType type = getExtensionType(record->extnID.data, record->extnID.length);
  if (DecodeExtensionValue(type, *record) != 0) type = kExtDecodeError;
  record->visitedType = type;
  mCurrentExtension = record->next;
  return type;
}

namespace {

// Indexes the list a decoder has just rebuilt (also after a failure: what it
// made stays readable) and passes the decoder's result on. `list` is the
// member itself, read after the decoder ran. A decoder clears its index
// first, so a list rebuilt outside the walk is walked.
template <typename T>
int32_t Indexed(int32_t rc, krynt::decode::ListIndex<T> &positions, T *const &list, krynt::decode::Arena &arena) {
  (void)positions.Build(list, arena);
  return rc;
}

}  // namespace

int32_t CX509::DecodeExtensionValue(ExtensionType type, const extensionStruct &record) {
  // Each value is read within its own OCTET STRING: a malformed value never
  // reaches into the next extension's bytes.
  const unsigned char *value = record.extnValue.data;
  const std::size_t len = record.extnValue.length;
  // A list's records, texts and index take a few times the octets of its
  // value: its arena gets one block of about that size (capped), not a run
  // of doubling ones. The decoders' own Reset keeps that block.
  const auto prepare = [len](krynt::decode::Arena &arena) {
    constexpr std::size_t kCap = 16 * 1024;
    arena.Reset();
    arena.Reserve(len < kCap / 4 ? 4 * len + 128 : kCap);
  };
  // The OCTET STRING holds the one value element and nothing after it.
  // Without results, so that every walk over the same bytes gives the same.
  if (ValueIsRead(type) && !krynt::decode::IsOneElement(value, len)) {
    if (type == kExtBasicConstraints) mBasicConstraintsPresent = 1;  // as for any malformed value
    return KRYN_E_DECODE;
  }
  switch (type) {
    case kExtAuthorityKeyId:
      return decode_AuthorityKeyIdentifier(value, len);
    case kExtSubjectKeyId:
      return decode_SubjectKeyIdentifier(value, len);
    case kExtKeyUsage:
      // KeyUsage ::= BIT STRING; anything else leaves the usage 0.
      decode_KeyUsageExtension(value, len);
      mKeyUsagePresent = 1;  // even when the value is malformed
      return value[0] == 0x03 ? 0 : KRYN_E_DECODE;
    case kExtCertificatePolicies:
      prepare(mCertPolicyArena);
      return Indexed(decode_CertificatePolicies(value, len), mCertPolicyIndex, mCertPolicyStruct, mCertPolicyArena);
    case kExtSubjectAltName:
      prepare(mSubjectAltArena);
      return ReadAltNames(value, len, &mSubjectAltNames, &mSubjectAltIndex, mSubjectAltArena);
    case kExtIssuerAltName:
      prepare(mIssuerAltArena);
      return ReadAltNames(value, len, &mIssuerAltNames, &mIssuerAltIndex, mIssuerAltArena);
    case kExtBasicConstraints: {
      const int32_t rc = decode_BasicConstraints(value, len);
      mBasicConstraintsPresent = 1;  // even when the value is malformed
      return rc;
    }
    case kExtCRLDistributionPoints:
      prepare(mCRLDistPtsArena);
      return Indexed(decode_CRLDistributionPoints(value, len), mCRLDistPtsIndex, mCRLDistPts, mCRLDistPtsArena);
    case kExtExtendedKeyUsage:
      prepare(mExtKeyUsageArena);
      return Indexed(decode_ExtendedKeyUsage(value, len), mExtKeyUsageIndex, mExtKeyUsage, mExtKeyUsageArena);
    case kExtAuthorityInfoAccess:
      prepare(mAuthInfoAccessArena);
      return Indexed(decode_AuthorityInfoAccess(value, len), mAuthInfoAccessIndex, mAuthInfoAccess,
                     mAuthInfoAccessArena);
    case kExtSecurityAttributes:
      // The vendor results carry their own status; the walk goes on.
      mDrellinExtCritical = record.criticalFlag;
      (void)decode_DrellinExtension(value, len);
      return 0;
    case kExtOCSPNoCheck:
      mOCSPNoCheck = 1;
      return 0;
    default:
      return 0;
  }
}
