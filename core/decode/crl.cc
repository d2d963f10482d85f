// The CRL decoder of CX509: the signed parts, the TBSCertList fields, the
// check of every entry and the CRL extension records.
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <vector>

#include "core/decode/cx509.h"
#include "core/decode/crl_critical.h"
#include "core/decode/crl_walk.h"
#include "core/decode/der.h"
#include "core/decode/sig_alg.h"
#include "core/decode/signed_parts.h"
#include "core/decode/validity.h"
#include "core/names/names.h"
#include "krynt_errors.h"

namespace krynt::decode {
namespace {

constexpr int32_t R = DASN1_REQUIRED;
constexpr int32_t O = DASN1_OPTIONAL;
constexpr int32_t E = DASN1_END;
// Tag 0 takes whatever element comes next and keeps it whole, header included, which is why IsTime
// and the issuer check can find the tag in data[0]. Fields with a real tag give their contents
// only. An optional kRaw field therefore also accepts an element meant for a later field.
constexpr uint32_t kRaw = 0x00;

}  // namespace

// TBSCertList ::= SEQUENCE { version INTEGER OPTIONAL, signature AlgorithmIdentifier,
//   issuer Name, thisUpdate Time, nextUpdate Time OPTIONAL,
//   revokedCertificates SEQUENCE OF ... OPTIONAL, crlExtensions [0] EXPLICIT OPTIONAL }
constexpr DASN1_fieldSpec DASN1_TBSCertListField[] = {
    {0, 0x02, O}, {1, kRaw, R}, {2, kRaw, R}, {3, kRaw, R}, {4, kRaw, O}, {5, 0x30, O}, {6, 0xA0, O},
    {0, 0x30, E}};
// The same without nextUpdate: for a TBSCertList whose element after
// thisUpdate is not a time.
constexpr DASN1_fieldSpec DASN1_TBSCertListNoNextUpdateField[] = {
    {0, 0x02, O}, {1, kRaw, R}, {2, kRaw, R}, {3, kRaw, R}, {5, 0x30, O}, {6, 0xA0, O}, {0, 0x30, E}};

// SEQUENCE { userCertificate INTEGER, revocationDate Time, crlEntryExtensions Extensions OPTIONAL }
constexpr DASN1_fieldSpec DASN1_RevokedCertficateField[] = {{0, 0x02, R}, {1, kRaw, R}, {2, kRaw, O}, {0, 0x30, E}};

// IssuingDistributionPoint ::= SEQUENCE { distributionPoint [0] EXPLICIT OPTIONAL,
//   onlyContainsUserCerts [1] IMPLICIT BOOLEAN DEFAULT FALSE,
//   onlyContainsCACerts [2] IMPLICIT BOOLEAN DEFAULT FALSE,
//   onlySomeReasons [3] IMPLICIT ReasonFlags OPTIONAL, indirectCRL [4] IMPLICIT BOOLEAN DEFAULT FALSE,
//   onlyContainsAttributeCerts [5] IMPLICIT BOOLEAN DEFAULT FALSE }
// The last field is checked but not reported.
constexpr DASN1_fieldSpec DASN1_IssuingDistPtField[] = {
    {0, 0xA0, O}, {1, 0x81, O}, {2, 0x82, O}, {3, 0x83, O}, {4, 0x84, O}, {5, 0x85, O}, {0, 0x30, E}};

// Frees the raw arrays; for records_ that is the array of pointers, not the records behind them.
// Nulling the pointers matters: the Allocate methods take a non-null pointer as already done, and
// a second Release then deletes null, which does nothing.
void CRLEntryTable::Release() {
  ::operator delete(positions_);
  ::operator delete(records_);
  ::operator delete(by_serial_);
  ::operator delete(serial_hashes_);
  positions_ = nullptr;
  records_ = nullptr;
  by_serial_ = nullptr;
  serial_hashes_ = nullptr;
  count_ = 0;
  slots_ = 0;
  serial_order_built_ = false;
}

// A second call returns true without looking at count, so a table for another number of entries
// needs Release first. Zero entries still get room for one, so a non-null pointer can mean
// allocated.
bool CRLEntryTable::AllocatePositions(uint32_t count) {
  if (positions_ != nullptr) return true;
  positions_ = static_cast<uint32_t *>(::operator new(sizeof(uint32_t) * (count == 0 ? 1 : count), std::nothrow));
  count_ = count;
  return positions_ != nullptr;
}

bool CRLEntryTable::AllocateRecords(uint32_t count) {
  if (records_ != nullptr) return true;
  void *p = ::operator new(sizeof(crlEntryStruct *) * (count == 0 ? 1 : count), std::nothrow);
  if (p == nullptr) return false;
  std::memset(p, 0, sizeof(crlEntryStruct *) * (count == 0 ? 1 : count));
  records_ = static_cast<crlEntryStruct **>(p);
  return true;
}

// Must follow AllocatePositions, since the hash array is sized from count_. Both arrays are
// obtained before either member is set: if the second fails the first is freed, and the table
// never holds one without the other. The slots are zeroed, while the hashes are left for the
// caller to fill.
bool CRLEntryTable::AllocateSerialIndex(std::size_t slots) {
  if (by_serial_ != nullptr) return true;
  void *p = ::operator new(sizeof(uint32_t) * slots, std::nothrow);
  if (p == nullptr) return false;
  void *h = ::operator new(sizeof(uint32_t) * (count_ == 0 ? 1 : count_), std::nothrow);
  if (h == nullptr) {
    ::operator delete(p);
    return false;
  }
  std::memset(p, 0, sizeof(uint32_t) * slots);
  by_serial_ = static_cast<uint32_t *>(p);
  serial_hashes_ = static_cast<uint32_t *>(h);
  slots_ = slots;
  return true;
}

// Counts only what is allocated, with the same minimum of one as the allocations. With 8-byte
// pointers, 1000 entries, all arrays present and 2048 slots give 4000 + 8000 + 8192 + 4000 = 24192
// bytes.
std::size_t CRLEntryTable::Bytes() const {
  std::size_t n = 0;
  if (positions_ != nullptr) n += sizeof(uint32_t) * (count_ == 0 ? 1 : count_);
  if (records_ != nullptr) n += sizeof(crlEntryStruct *) * (count_ == 0 ? 1 : count_);
  n += sizeof(uint32_t) * slots_;
  if (serial_hashes_ != nullptr) n += sizeof(uint32_t) * (count_ == 0 ? 1 : count_);
  return n;
}

}  // namespace krynt::decode

namespace {

// A one-octet version INTEGER 0 or 1 gives 1 or 2; an absent field 0 (a
// version 1 CRL); any other value or form 0.
uint32_t CRLVersionNumber(const DASN1_entryBlock &field) {
  if (field.length != 1) return 0;
  const uint32_t v = field.data[0] + 1u;
  return v > 2 ? 0 : v;
}

// 0x17 is UTCTime and 0x18 GeneralizedTime. The length test comes first because an absent field
// has no byte to read.
bool IsTime(const DASN1_entryBlock &slot) {
  return slot.length != 0 && (slot.data[0] == 0x17 || slot.data[0] == 0x18);
}

}  // namespace

// Until the first CRL decode has allocated mCRLTexts, the OID and issuer pointers aim at two
// neighbouring single units, so queries get empty text and not null. Nothing longer than a
// terminator may be written through them in that state.
void CX509::InitializeCRLMemory() {
  if (mCRLTexts != nullptr) {
    mCRLSignatureAlgorithmOID = mCRLTexts->signatureOID;
    mCRLIssuerName = mCRLTexts->issuer;
  } else {
    mCRLSignatureAlgorithmOID = &mNoCRLText[0];
    mCRLIssuerName = &mNoCRLText[1];
  }
  mCRLBuffer = nullptr;
  mCRLBufferLen = 0;
  std::memset(mCRLSigned, 0, sizeof mCRLSigned);
  std::memset(mCRLTBS, 0, sizeof mCRLTBS);
  mCRLVersion = 0;
  mCRLSignatureAlgorithmType = KRYN_SIG_ALG_UNKNOWN;
  mCRLSignatureAlgorithmOID[0] = 0;
  mCRLIssuerName[0] = 0;
  mCRLIssuerNameFlags = 0;
  std::memset(&mThisUpdateDate, 0, sizeof mThisUpdateDate);
  std::memset(&mNextUpdateDate, 0, sizeof mNextUpdateDate);
  std::memset(&mInvalidityDate, 0, sizeof mInvalidityDate);
  mThisUpdateTime = 0;
  mNextUpdateTime = 0;
  mInvalidityTime = 0;
  mThisUpdateTime64 = 0;
  mNextUpdateTime64 = 0;
  mInvalidityTime64 = 0;
  mNumberOfCRLEntries = 0;
  mCurrentCRLEntry = nullptr;
  mCurrentCRLEntryIndex = 0;
  mReadEntry = crlEntryStruct{};
  mReadNextPosition = 0;
  mReadNextOffset = 0;
  mNumberOfCRLExtensions = 0;
  mCRLExtensions = nullptr;
  mCRLExtensionIndex.Clear();
  mIssuingDistPtFullName = nullptr;
  mIssuingDistPtRelativeName = nullptr;
  mIssuingDistPtReasons = 0;
  mIssuingDistPtAttributeCerts = false;
}

// Readies the object for another decode: the entry table, sized for one CRL's entries, is freed,
// while the arenas keep memory for reuse. Records handed out from the last CRL are invalid after
// this.
void CX509::ResetCRLStorage() {
  mCRLStorage.Reset();
  mCRLEntryTable.Release();
  mCRLEntryArena.Reset();
  mReadEntryArena.Reset();
  mCRLExtensionArena.Reset();
  mIssuingDistPtArena.Reset();
}

// Gives back the texts too, so mCRLSignatureAlgorithmOID and mCRLIssuerName must not be used until
// InitializeCRLMemory has pointed them at the placeholders.
void CX509::ReleaseCRLStorage() {
  mCRLTexts.reset();
  mCRLStorage.Release();
  mCRLEntryTable.Release();
  mCRLEntryArena.Release();
  mReadEntryArena.Release();
  mCRLExtensionArena.Release();
  mIssuingDistPtArena.Release();
}

std::size_t CX509::CRLStorageBytes() const {
  return mCRLStorage.Capacity() + mCRLEntryTable.Bytes() + mCRLEntryArena.Capacity() +
         mCRLExtensionArena.Capacity() + mIssuingDistPtArena.Capacity();
}

int32_t CX509::DecodeCRL(const unsigned char *data, std::size_t len) { return DecodeCRLImpl(data, len, false); }

int32_t CX509::DecodeCRLInPlace(const unsigned char *data, std::size_t len) { return DecodeCRLImpl(data, len, true); }

// Fills the object in stages: signed parts, TBSCertList fields, algorithm, issuer, times, entries,
// extensions. The checks up to the detached copy return with the earlier CRL intact; a failure
// after ResetForDecode can leave the object partly filled, so results count only when 0 is
// returned.
int32_t CX509::DecodeCRLImpl(const unsigned char *data, std::size_t len, bool in_place) {
  // Checks that leave the object as it was.
  if (data == nullptr || len < 2 || data[0] != 0x30) return KRYN_E_DECODE;
  // total covers the outer SEQUENCE with its header; bytes past it are not decoded but counted.
  // With len 1200 and total 1000, mCRLTrailingBytes becomes 200.
  const std::size_t total = DASN1_lengthBER(data, len);
  // Entry positions are 32-bit offsets into the copy.
  if (total == 0 || total > std::numeric_limits<uint32_t>::max()) return KRYN_E_DECODE;

  // Input inside the object's own copy of the last CRL (a pointer it handed
  // out) goes away with the reset below: it is read from a copy of its own.
  std::vector<unsigned char> detached;
  const unsigned char *own = mCRLBuffer;
  // The function objects order pointers into unrelated blocks, which the built-in comparisons do
  // not promise. The end is exclusive: for a 1000-byte copy, offset 999 is inside and offset 1000
  // is not.
  if (own != nullptr && mCRLBufferLen != 0 && std::less_equal<const unsigned char *>()(own, data) &&
      std::less<const unsigned char *>()(data, own + mCRLBufferLen)) {
    try {
      detached.assign(data, data + total);
    } catch (const std::bad_alloc &) {
      return KRYN_E_NO_MEMORY;
    }
    data = detached.data();
    // detached ends with this call, so results must not point into it and the copying path is
    // forced.
    in_place = false;
  }

  ResetForDecode();  // the certificate results and any earlier CRL
  mCRLTrailingBytes = len - total;
  mCRLUnprocessedCritical = false;
  if (mCRLTexts == nullptr) {
    // Allocated at the first CRL and kept by ResetCRLStorage for later ones. InitializeCRLMemory
    // then moves the OID and issuer pointers from the placeholders to these buffers.
    mCRLTexts.reset(new (std::nothrow) CRLTexts);
    if (mCRLTexts == nullptr) return KRYN_E_NO_MEMORY;
    InitializeCRLMemory();
  }
  int32_t rc = 0;
  // In place, the signed parts point into the caller's bytes, which must outlive every use of the
  // results. If pointing fails, the copy below is tried instead.
  if (in_place && krynt::decode::PointSignedParts(data, total, mCRLSigned) == 0) {
    mCRLBuffer = nullptr;  // nothing of the object's own
    mCRLBufferLen = 0;
  } else {
    rc = krynt::decode::CopySignedParts(data, total, mCRLStorage, mCRLSigned, &mCRLBuffer, &mCRLBufferLen);
    if (rc != 0) return rc;
  }

  const unsigned char *tbs = mCRLSigned[0].data;
  const std::size_t tbs_len = mCRLSigned[0].length;
  if (DASN1_decodePtrLen(tbs, tbs_len, mCRLTBS, krynt::decode::DASN1_TBSCertListField) != 0) return KRYN_E_DECODE;
  // With no nextUpdate, a revokedCertificates element (tag 0x30) lands in the nextUpdate slot on
  // the first pass, since that field takes any tag; the second table puts it in its own slot.
  if (mCRLTBS[kCRLNextUpdate].length != 0 && !IsTime(mCRLTBS[kCRLNextUpdate])) {
    // The element after thisUpdate is no time: nextUpdate is absent and that
    // element is one of the later fields.
    std::memset(mCRLTBS, 0, sizeof mCRLTBS);
    if (DASN1_decodePtrLen(tbs, tbs_len, mCRLTBS, krynt::decode::DASN1_TBSCertListNoNextUpdateField) != 0)
      return KRYN_E_DECODE;
    mCRLTBS[kCRLNextUpdate] = DASN1_entryBlock{nullptr, 0};
  }

  mCRLVersion = CRLVersionNumber(mCRLTBS[kCRLVersion]);
  // The inner signature field is an AlgorithmIdentifier; crlExtensions, when
  // there, is [0] around something (an empty one would read as absent).
  {
    DASN1_entryBlock inner;
    if (krynt::decode::ReadAlgorithmOID(mCRLTBS[kCRLSignature].data, mCRLTBS[kCRLSignature].length, &inner) != 0)
      return KRYN_E_DECODE;
    if (mCRLTBS[kCRLExtensions].data != nullptr && mCRLTBS[kCRLExtensions].length == 0) return KRYN_E_DECODE;
  }

  DASN1_entryBlock oid;
  if (krynt::decode::ReadAlgorithmOID(mCRLSigned[1].data, mCRLSigned[1].length, &oid) != 0) return KRYN_E_DECODE;
  rc = krynt::decode::ReadOIDText(oid.data, oid.length, mCRLSignatureAlgorithmOID, kOIDUnits);
  if (rc != 0) return rc;
  mCRLSignatureAlgorithmType = krynt::decode::SignatureAlgorithmTypeOf(mCRLSigned[1].data, mCRLSigned[1].length);

  const DASN1_entryBlock &issuer = mCRLTBS[kCRLIssuer];
  if (issuer.length == 0 || issuer.data[0] != 0x30) return KRYN_E_DECODE;
  rc = PKI_DecodeCertNames(issuer.data, issuer.length, mCRLIssuerName, kNameUnits, &mCRLIssuerNameFlags);
  if (rc != 0) {
    // A failed conversion must not leave part of a name behind.
    mCRLIssuerName[0] = 0;
    return rc;
  }

  // Both times must be valid moments, as in certificates.
  krynt::decode::DecodedTime t;
  if (!krynt::decode::ReadTime(mCRLTBS[kCRLThisUpdate].data, mCRLTBS[kCRLThisUpdate].length, &t))
    return KRYN_E_DECODE;
  mThisUpdateDate = t.date;
  mThisUpdateTime = t.seconds;
  mThisUpdateTime64 = t.seconds64;
  // An absent nextUpdate is allowed: the three members are just not written.
  if (mCRLTBS[kCRLNextUpdate].length != 0) {
    if (!krynt::decode::ReadTime(mCRLTBS[kCRLNextUpdate].data, mCRLTBS[kCRLNextUpdate].length, &t))
      return KRYN_E_DECODE;
    mNextUpdateDate = t.date;
    mNextUpdateTime = t.seconds;
    mNextUpdateTime64 = t.seconds64;
  }

  // Runs before the extension records exist and reads the extensions from mCRLTBS itself.
  // mCRLUnprocessedCritical has to be cleared by now, as the check only ever sets it.
  rc = CheckCRLEntries();
  if (rc != 0) return rc;

  const DASN1_entryBlock &exts = mCRLTBS[kCRLExtensions];
  if (exts.length != 0) {
    const unsigned char *run = nullptr;
    std::size_t run_len = 0;
    if (!krynt::decode::ExtensionsContents(exts.data, exts.length, &run, &run_len)) return KRYN_E_DECODE;
    rc = krynt::decode::BuildExtensionRecords(run, run_len, mCRLExtensionArena, &mCRLExtensions,
                                              &mNumberOfCRLExtensions);
    // A CRL extension whose OID cannot be printed is a malformed CRL.
    if (rc != 0) return rc == KRYN_E_NO_MEMORY ? rc : KRYN_E_DECODE;
    (void)mCRLExtensionIndex.Build(mCRLExtensions, mCRLExtensionArena);  // without it, the queries walk
    // An unprocessed critical extension does not fail the decode; it is kept as a flag, and one
    // already found in an entry stays set.
    if (krynt::decode::HasUnprocessedCritical(run, run_len, krynt::decode::CriticalScope::kCRL))
      mCRLUnprocessedCritical = true;
  }
  return 0;
}

// Walks the revokedCertificates contents once, checking each entry and keeping only the count and
// the critical flag. An absent or empty list gives 0 entries, and a single malformed entry fails
// the whole CRL.
int32_t CX509::CheckCRLEntries() {
  const DASN1_entryBlock &revoked = mCRLTBS[kCRLRevoked];
  const unsigned char *p = revoked.data;
  std::size_t remaining = revoked.length;
  uint32_t count = 0;
  // Entries of an indirect CRL may name their certificate issuer.
  krynt::decode::CriticalScope entry_scope = krynt::decode::CriticalScope::kEntry;
  {
    const DASN1_entryBlock &exts = mCRLTBS[kCRLExtensions];
    const unsigned char *run = nullptr;
    std::size_t run_len = 0;
    krynt::decode::ExtensionParts idp{};
    // The scope has to be known before the first entry is read, and a failure along this chain
    // leaves it at kEntry, the stricter of the two.
    if (exts.length != 0 && krynt::decode::ExtensionsContents(exts.data, exts.length, &run, &run_len) &&
        krynt::decode::FindExtension(run, run_len, CX509::kExtIssuingDistributionPoint, &idp) &&
        krynt::decode::AssertsIndirectCRL(idp.extnValue.data, idp.extnValue.length))
      entry_scope = krynt::decode::CriticalScope::kIndirectEntry;
  }
  while (remaining != 0 && !krynt::decode::AtEndOfContents(p, remaining)) {
    CRLEntryView view;
    std::size_t total = 0;
    if (!krynt::decode::ParseCRLEntry(p, remaining, &view, &total)) return KRYN_E_DECODE;
    if (!krynt::decode::IsMinimalInteger(view.serial, view.serialLength)) return KRYN_E_DECODE;
    if (!krynt::decode::IsValidTime(view.revocationDate, view.revocationDateLength)) return KRYN_E_DECODE;
    if (!krynt::decode::CheckExtensionRun(view.extensions, view.extensionsLength)) return KRYN_E_DECODE;
    // One finding is enough, so the scan of later entries is skipped once the flag is set.
    if (!mCRLUnprocessedCritical &&
        krynt::decode::HasUnprocessedCritical(view.extensions, view.extensionsLength, entry_scope))
      mCRLUnprocessedCritical = true;
    if (count == std::numeric_limits<uint32_t>::max()) return KRYN_E_DECODE;
    ++count;
    // For contents of 80 bytes with entries of 35 and 45, remaining goes 80, 45, 0 and count ends
    // at 2.
    p += total;
    remaining -= total;
  }
  mNumberOfCRLEntries = count;
  return 0;
}

int32_t CX509::DecodeCRL(const unsigned char *data, std::size_t len, const unsigned char **tbs, uint32_t *tbs_len,
                         uint32_t *signature_type, const unicode **signature_oid, const unsigned char **signature,
                         uint32_t *signature_len, uint32_t *version, const unicode **issuer,
                         const struct tm **this_update_date, const int32_t **this_update_time,
                         const struct tm **next_update_date, const int32_t **next_update_time,
                         uint32_t *entry_count, uint32_t *extension_count) {
  const int32_t rc = DecodeCRL(data, len);
  // On failure the outputs are left untouched.
  if (rc != 0) return rc;
  CRLGetInfo(tbs, tbs_len, signature_type, signature_oid, signature, signature_len, version, issuer,
             this_update_date, this_update_time, next_update_date, next_update_time, entry_count, extension_count);
  return 0;
}

// Null outputs are skipped. The pointers given out lead into this object or, after an in-place
// decode, into the caller's bytes, so they must not be used past the next decode. The date and
// time pointers are member addresses and never null, so a missing nextUpdate does not show in them
// as null.
void CX509::CRLGetInfo(const unsigned char **tbs, uint32_t *tbs_len, uint32_t *signature_type,
                       const unicode **signature_oid, const unsigned char **signature, uint32_t *signature_len,
                       uint32_t *version, const unicode **issuer, const struct tm **this_update_date,
                       const int32_t **this_update_time, const struct tm **next_update_date,
                       const int32_t **next_update_time, uint32_t *entry_count,
                       uint32_t *extension_count) const {
  if (tbs != nullptr) *tbs = mCRLSigned[0].data;
  if (tbs_len != nullptr) *tbs_len = mCRLSigned[0].length;
  if (signature_type != nullptr) *signature_type = mCRLSignatureAlgorithmType;
  if (signature_oid != nullptr) *signature_oid = mCRLSignatureAlgorithmOID;
  if (signature != nullptr) *signature = mCRLSigned[2].data;
  if (signature_len != nullptr) *signature_len = mCRLSigned[2].length;
  if (version != nullptr) *version = mCRLVersion;
  if (issuer != nullptr) *issuer = mCRLIssuerName;
  if (this_update_date != nullptr) *this_update_date = &mThisUpdateDate;
  if (this_update_time != nullptr) *this_update_time = &mThisUpdateTime;
  if (next_update_date != nullptr) *next_update_date = &mNextUpdateDate;
  if (next_update_time != nullptr) *next_update_time = &mNextUpdateTime;
  if (entry_count != nullptr) *entry_count = mNumberOfCRLEntries;
  if (extension_count != nullptr) *extension_count = mNumberOfCRLExtensions;
}
