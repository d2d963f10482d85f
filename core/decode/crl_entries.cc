// The revoked entries of a decoded CRL: the entry table, the records made
// on demand, the entry extension queries and the look-up by serial number.
#include <cstring>

#include "core/decode/crl_walk.h"
#include "core/decode/cx509.h"
#include "core/decode/der.h"
#include "core/decode/validity.h"
#include "core/text/keyed_hash.h"
#include "krynt_errors.h"

namespace {

// Entry number (CRL order) of query index `index`: the queries count from
// the CRL's last entry.
inline uint32_t EntryNumber(uint32_t count, uint32_t index) { return count - 1 - index; }

// The serial index hashes with a keyed hash (core/text/keyed_hash.h):
// serials come from outside, and a fixed hash would let a CRL whose serials
// all collide turn every insertion and look-up into a scan.
uint32_t SerialHash(const unsigned char *p, std::size_t n) {
  // Both halves of the 64-bit hash are folded into the result. It serves twice in FindCRLEntry:
  // its low bits pick the slot, and the whole value is kept so that most unequal serials are told
  // apart without parsing an entry.
  const uint64_t h = krynt::text::KeyedHash::Of(p, n);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// Compares the INTEGER contents octet by octet as encoded, so 00 8F and 8F are different serials.
// The length test comes first, and an empty serial skips memcmp because its pointer may be null.
inline bool SameSerial(const CRLEntryView &view, const unsigned char *serial, std::size_t len) {
  return view.serialLength == len && (len == 0 || std::memcmp(view.serial, serial, len) == 0);
}

}  // namespace

// Walks the revoked entries once and notes where each begins, relative to the start of the
// revokedCertificates contents. Later calls return at once. The callers here turn away a CRL
// without entries before they get this far.
int32_t CX509::BuildCRLEntryTable() {
  if (mCRLEntryTable.HasPositions()) return 0;
  if (!mCRLEntryTable.AllocatePositions(mNumberOfCRLEntries)) return KRYN_E_NO_MEMORY;
  uint32_t *positions = mCRLEntryTable.Positions();
  const DASN1_entryBlock &revoked = mCRLTBS[kCRLRevoked];
  const unsigned char *base = revoked.data;
  std::size_t offset = 0;
  for (uint32_t k = 0; k < mNumberOfCRLEntries; ++k) {
    // DecodeCRL checked every entry; only the lengths are read again.
    krynt::decode::Element e;
    if (!krynt::decode::ReadElement(base + offset, revoked.length - offset, &e)) {
      // A half-filled array must not survive: HasPositions() would then report it as finished and
      // the next call would succeed with positions that were never written.
      mCRLEntryTable.Release();
      return KRYN_E_DECODE;
    }
    // Entries of 20, 35 and 18 bytes in total get the positions 0, 20 and 55, since e.total counts
    // the header as well as the contents.
    positions[k] = static_cast<uint32_t>(offset);
    offset += e.total;
  }
  return 0;
}

// Goes from a query index to a parsed view without making a record, building the position table on
// first use. In a CRL of 5 entries, index 0 reads entry 4, the last one listed.
int32_t CX509::CRLEntryAt(uint32_t index, CRLEntryView *out) {
  if (out == nullptr) return KRYN_E_BAD_PARAMETER;
  // An empty CRL answers "not present" for whatever index is asked; a bad parameter is reported
  // only when there are entries and the index lies past them.
  if (index >= mNumberOfCRLEntries) return mNumberOfCRLEntries == 0 ? KRYN_E_NOT_PRESENT : KRYN_E_BAD_PARAMETER;
  const int32_t rc = BuildCRLEntryTable();
  if (rc != 0) return rc;
  const DASN1_entryBlock &revoked = mCRLTBS[kCRLRevoked];
  const uint32_t position = mCRLEntryTable.Positions()[EntryNumber(mNumberOfCRLEntries, index)];
  std::size_t total = 0;
  if (!krynt::decode::ParseCRLEntry(revoked.data + position, revoked.length - position, out, &total))
    return KRYN_E_DECODE;
  return 0;
}

namespace {

// The header of a definite-length element with a low tag number: false for
// any other form (the caller then takes the general parser) or when the
// element does not fit in `available`.
inline bool ShortHeader(const unsigned char *p, std::size_t available, unsigned char tag, std::size_t *out_header,
                        std::size_t *out_length) {
  if (available < 2 || p[0] != tag) return false;
  const unsigned char first = p[1];
  std::size_t header = 2, length = first;
  if (first >= 0x80) {
    const std::size_t n = first & 0x7F;
    // A count of 0 is the indefinite form (0x80), which has no length to read here. More than four
    // length octets are also left to the general parser, as is a header cut off by the end of the
    // data.
    if (n == 0 || n > 4 || available < 2 + n) return false;
    length = 0;
    // Big-endian: for 30 82 01 0A, n is 2, the length becomes 0x010A = 266 and the header is 4
    // bytes.
    for (std::size_t i = 0; i < n; ++i) length = (length << 8) | p[2 + i];
    header += n;
  }
  // The checks above guarantee that header is at most available, so the subtraction cannot wrap.
  // Adding header to length instead could overflow where size_t has 32 bits.
  if (length > available - header) return false;
  *out_header = header;
  *out_length = length;
  return true;
}

}  // namespace

// The result 0 is ambiguous: it stands for a bad index or a table not yet built, but it is also
// the true offset of the first entry. A caller has to check both conditions beforehand, as
// CRLEntrySerialAt does.
uint32_t CX509::CRLEntryOffset(uint32_t index) const {
  if (index >= mNumberOfCRLEntries || !mCRLEntryTable.HasPositions()) return 0;
  return mCRLEntryTable.Positions()[EntryNumber(mNumberOfCRLEntries, index)];
}

// Reads just the serial of the entry that starts at `offset`, without needing the position table.
// Only the range of the offset is checked here, so it must be the start of an entry, such as
// CRLEntryOffset returns.
int32_t CX509::CRLSerialAtOffset(uint32_t offset, const unsigned char **serial, uint32_t *serial_len) const {
  const DASN1_entryBlock &revoked = mCRLTBS[kCRLRevoked];
  if (offset >= revoked.length) return KRYN_E_BAD_PARAMETER;
  // The common DER case directly: SEQUENCE, then the INTEGER inside it.
  const unsigned char *p = revoked.data + offset;
  std::size_t header = 0, length = 0, int_header = 0, int_length = 0;
  // The inner header is bounded by the length of the SEQUENCE, not by the rest of the list, so the
  // INTEGER cannot run over into the next entry.
  if (ShortHeader(p, revoked.length - offset, 0x30, &header, &length) &&
      ShortHeader(p + header, length, 0x02, &int_header, &int_length)) {
    if (serial != nullptr) *serial = p + header + int_header;
    if (serial_len != nullptr) *serial_len = static_cast<uint32_t>(int_length);
    return 0;
  }
  // Whatever ShortHeader turned down is not yet an error; the general parser decides.
  krynt::decode::Element entry, integer;
  if (!krynt::decode::ReadElement(p, revoked.length - offset, &entry) ||
      !krynt::decode::ReadTagged(entry.contents, entry.length, 0x02, &integer))
    return KRYN_E_DECODE;
  if (serial != nullptr) *serial = integer.contents;
  if (serial_len != nullptr) *serial_len = static_cast<uint32_t>(integer.length);
  return 0;
}

// The counterpart of CRLEntryAt for a caller that already holds an offset. It builds nothing,
// which lets it be const.
int32_t CX509::CRLEntryAtOffset(uint32_t offset, CRLEntryView *out) const {
  if (out == nullptr) return KRYN_E_BAD_PARAMETER;
  const DASN1_entryBlock &revoked = mCRLTBS[kCRLRevoked];
  if (offset >= revoked.length) return KRYN_E_BAD_PARAMETER;
  std::size_t total = 0;
  if (!krynt::decode::ParseCRLEntry(revoked.data + offset, revoked.length - offset, out, &total))
    return KRYN_E_DECODE;
  return 0;
}

// The base pointer that entry offsets are added to, and the length they must stay below.
const unsigned char *CX509::CRLEntriesData() const { return mCRLTBS[kCRLRevoked].data; }
std::size_t CX509::CRLEntriesLength() const { return mCRLTBS[kCRLRevoked].length; }

// Being const, this cannot build the position table. It reports "not present" until another query,
// such as CRLEntryAt, has built it.
int32_t CX509::CRLEntrySerialAt(uint32_t index, const unsigned char **serial, uint32_t *serial_len) const {
  if (index >= mNumberOfCRLEntries) return mNumberOfCRLEntries == 0 ? KRYN_E_NOT_PRESENT : KRYN_E_BAD_PARAMETER;
  if (!mCRLEntryTable.HasPositions()) return KRYN_E_NOT_PRESENT;
  return CRLSerialAtOffset(CRLEntryOffset(index), serial, serial_len);
}

// Returns the kept record of an entry, making it on the first request. The index must already be
// below the entry count, as CRLEntryInfo ensures: a larger one would wrap in EntryNumber and
// address far outside the records array.
int32_t CX509::CRLEntryRecord(uint32_t index, crlEntryStruct **out) {
  const uint32_t k = EntryNumber(mNumberOfCRLEntries, index);
  // Runs on every call, so it has to leave an existing array as it is; the records made earlier
  // are looked up in it right below.
  if (!mCRLEntryTable.AllocateRecords(mNumberOfCRLEntries)) return KRYN_E_NO_MEMORY;
  crlEntryStruct **records = mCRLEntryTable.Records();
  if (records[k] != nullptr) {
    *out = records[k];
    return 0;
  }
  CRLEntryView view;
  int32_t rc = CRLEntryAt(index, &view);
  if (rc != 0) return rc;
  crlEntryStruct *entry = mCRLEntryArena.New<crlEntryStruct>();
  if (entry == nullptr) return KRYN_E_NO_MEMORY;
  // The cast only fits the pointer to the block type. The serial is not copied: the record refers
  // to the same bytes as the view.
  entry->serial = DASN1_entryBlock{const_cast<unsigned char *>(view.serial), view.serialLength};
  krynt::decode::DecodedTime t;  // DecodeCRL has checked the date
  (void)krynt::decode::ReadTime(view.revocationDate, view.revocationDateLength, &t);
  entry->revocationDate = t.date;
  entry->revocationTime = t.seconds;
  entry->revocationTime64 = t.seconds64;
  entry->extensionRun = DASN1_entryBlock{const_cast<unsigned char *>(view.extensions), view.extensionsLength};
  entry->extensionCount = krynt::decode::CountExtensions(view.extensions, view.extensionsLength);
  // Stored only once it is filled in, so a failure above leaves the place null and a later call
  // tries again.
  records[k] = entry;
  *out = entry;
  return 0;
}

// Reports an entry by query index and makes it the current entry, which the extension, reason code
// and invalidity date queries then work on. If it fails, the previous current entry stays in
// force. The date and time pointers lead into the kept record, not into a temporary.
int32_t CX509::CRLEntryInfo(uint32_t index, const unsigned char **serial, uint32_t *serial_len,
                            const struct tm **date, const int32_t **time, uint32_t *extension_count) {
  // The order of these tests fixes the code for an empty CRL: index 0 gives "not present", but
  // index 3 is already a bad parameter.
  if (index > mNumberOfCRLEntries) return KRYN_E_BAD_PARAMETER;
  if (mNumberOfCRLEntries == 0) return KRYN_E_NOT_PRESENT;
  if (index == mNumberOfCRLEntries) return KRYN_E_BAD_PARAMETER;  // the walk ran off the end
  crlEntryStruct *entry = nullptr;
  const int32_t rc = CRLEntryRecord(index, &entry);
  if (rc != 0) return rc;
  if (serial != nullptr) *serial = entry->serial.data;
  if (serial_len != nullptr) *serial_len = entry->serial.length;
  if (date != nullptr) *date = &entry->revocationDate;
  if (time != nullptr) *time = &entry->revocationTime;
  if (extension_count != nullptr) *extension_count = entry->extensionCount;
  mCurrentCRLEntry = entry;
  mCurrentCRLEntryIndex = index;
  return 0;
}

// Reads by position in CRL order, first entry first, unlike the query index of CRLEntryInfo. It
// fills one reused record, so reading a long list does not pile up records. The price is that the
// date behind `date` is overwritten by the next successful call.
int32_t CX509::CRLReadEntry(uint32_t position, const unsigned char **serial, uint32_t *serial_len,
                            const struct tm **date, int64_t *time64, uint32_t *extension_count) {
  if (mNumberOfCRLEntries == 0) return KRYN_E_NOT_PRESENT;
  if (position >= mNumberOfCRLEntries) return KRYN_E_BAD_PARAMETER;
  const DASN1_entryBlock &revoked = mCRLTBS[kCRLRevoked];
  std::size_t offset = 0;
  // Reading on from the last entry uses the remembered offset and needs no table. A jump, say from
  // position 2 to 7, builds the table and takes the offset from there.
  if (position == mReadNextPosition) {
    offset = mReadNextOffset;
  } else {
    const int32_t rc = BuildCRLEntryTable();
    if (rc != 0) return rc;
    offset = mCRLEntryTable.Positions()[position];
  }
  CRLEntryView view;
  std::size_t total = 0;
  // DecodeCRL checked every entry.
  if (offset >= revoked.length ||
      !krynt::decode::ParseCRLEntry(revoked.data + offset, revoked.length - offset, &view, &total))
    return KRYN_E_DECODE;
  // The last entry's records go: the current entry may be this record.
  if (mCurrentCRLEntry == &mReadEntry) mCurrentCRLEntry = nullptr;
  mReadEntryArena.Reset();
  crlEntryStruct &entry = mReadEntry;
  // Clearing the whole record also resets extensionsBuilt and the list pointer. Otherwise
  // CRLEntryExtensionRecords would return early and leave the previous entry's list, whose arena
  // has just been reset.
  entry = crlEntryStruct{};
  entry.serial = DASN1_entryBlock{const_cast<unsigned char *>(view.serial), view.serialLength};
  krynt::decode::DecodedTime t;
  (void)krynt::decode::ReadTime(view.revocationDate, view.revocationDateLength, &t);
  entry.revocationDate = t.date;
  entry.revocationTime = t.seconds;
  entry.revocationTime64 = t.seconds64;
  entry.extensionRun = DASN1_entryBlock{const_cast<unsigned char *>(view.extensions), view.extensionsLength};
  entry.extensionCount = krynt::decode::CountExtensions(view.extensions, view.extensionsLength);
  // The cursor moves only after a successful read. An entry of 35 bytes at offset 55 sets the next
  // offset to 90. After the last entry the next position equals the count, which the range check
  // refuses before the offset is used.
  mReadNextPosition = position + 1;
  mReadNextOffset = offset + total;
  mCurrentCRLEntry = &entry;
  // Converted to a query index so that this member counts the same way as after CRLEntryInfo:
  // position 0 of 5 is index 4.
  mCurrentCRLEntryIndex = EntryNumber(mNumberOfCRLEntries, position);
  if (serial != nullptr) *serial = entry.serial.data;
  if (serial_len != nullptr) *serial_len = entry.serial.length;
  if (date != nullptr) *date = &entry.revocationDate;
  if (time64 != nullptr) *time64 = entry.revocationTime64;
  if (extension_count != nullptr) *extension_count = entry.extensionCount;
  return 0;
}

// Without a current entry the result is 0, which cannot be told from a revocation at the start of
// 1970.
int64_t CX509::GetCurrentCRLEntryTime64() const {
  return mCurrentCRLEntry != nullptr ? mCurrentCRLEntry->revocationTime64 : 0;
}

// Builds the extension list of an entry at the first extension query and keeps it for later ones.
int32_t CX509::CRLEntryExtensionRecords(crlEntryStruct *entry) {
  if (entry->extensionsBuilt) return 0;
  extensionStruct *list = nullptr;
  uint32_t count = 0;
  // The reused record of CRLReadEntry keeps its extension records only
  // until the next entry is read.
  krynt::decode::Arena &arena = entry == &mReadEntry ? mReadEntryArena : mCRLEntryArena;
  const int32_t rc = krynt::decode::BuildExtensionRecords(entry->extensionRun.data, entry->extensionRun.length,
                                                          arena, &list, &count);
  if (rc != 0) return rc;  // the arena keeps what was made; the next call starts again
  entry->extensions = list;
  // Without the index (no memory for it) the queries walk the list.
  (void)entry->extensionIndex.Build(list, arena);
  // Set even when the index could not be built, since the list alone is enough to answer queries.
  entry->extensionsBuilt = true;
  return 0;
}

// Works on the current entry, so CRLEntryInfo or CRLReadEntry must have succeeded first. Index 0
// is the head of the list, the entry's last extension. `value` and `length` describe the extnValue
// contents, whereas CRLExtensionInfo hands out the record's `encoding`.
int32_t CX509::CRLEntryExtensionInfo(uint32_t index, ExtensionType *type, const unicode **oid,
                                     unsigned char *critical, uint32_t *length, const unsigned char **value) {
  crlEntryStruct *entry = mCurrentCRLEntry;
  if (entry == nullptr || entry->extensionCount == 0) return KRYN_E_NOT_PRESENT;
  // With 2 extensions, index 2 is the normal end of a walk and gives "not present"; index 3 is a
  // caller's mistake.
  if (index > entry->extensionCount) return KRYN_E_BAD_PARAMETER;
  if (index == entry->extensionCount) return KRYN_E_NOT_PRESENT;  // past the end of the list
  const int32_t rc = CRLEntryExtensionRecords(entry);
  if (rc != 0) return rc;
  const extensionStruct *record = nullptr;
  if (entry->extensionIndex.Built()) {
    if (index < entry->extensionIndex.Size()) record = entry->extensionIndex.At(index);
  } else {
    record = entry->extensions;
    for (uint32_t i = 0; record != nullptr && i < index; ++i) record = record->next;
  }
  if (record == nullptr) return KRYN_E_NOT_PRESENT;
  if (type != nullptr) *type = getExtensionType(record->extnID.data, record->extnID.length);
  if (oid != nullptr) *oid = record->oidText;
  if (critical != nullptr) *critical = record->criticalFlag;
  if (length != nullptr) *length = record->extnValue.length;
  if (value != nullptr) *value = record->extnValue.data;
  return 0;
}

// Searches the raw extension run of the current entry, so no extension records are built and the
// method can be const.
int32_t CX509::CRLReasonCodeInfo(uint32_t *reason) const {
  if (reason == nullptr) return KRYN_E_BAD_PARAMETER;
  const crlEntryStruct *entry = mCurrentCRLEntry;
  if (entry == nullptr || entry->extensionCount == 0) return KRYN_E_NOT_PRESENT;
  krynt::decode::ExtensionParts ext;
  if (!krynt::decode::FindExtension(entry->extensionRun.data, entry->extensionRun.length, kExtReasonCode, &ext))
    return KRYN_E_NOT_PRESENT;
  // CRLReason ::= ENUMERATED, one contents octet for every defined reason.
  const DASN1_entryBlock &v = ext.extnValue;
  // The three octets are tag, length and value: 0A 01 01 yields reason 1. The length test comes
  // first and protects the reads of v.data.
  if (v.length != 3 || v.data[0] != 0x0A || v.data[1] != 0x01) return KRYN_E_DECODE;
  *reason = v.data[2];
  return 0;
}

// The result lives in members of the object, not in the entry, so the pointers handed out show the
// new date after the next successful call.
int32_t CX509::CRLInvalidityDateInfo(const struct tm **date, const int32_t **time) {
  const crlEntryStruct *entry = mCurrentCRLEntry;
  if (entry == nullptr || entry->extensionCount == 0) return KRYN_E_NOT_PRESENT;
  krynt::decode::ExtensionParts ext;
  if (!krynt::decode::FindExtension(entry->extensionRun.data, entry->extensionRun.length, kExtInvalidityDate,
                                    &ext))
    return KRYN_E_NOT_PRESENT;
  // InvalidityDate ::= GeneralizedTime, a valid moment and nothing after it.
  krynt::decode::DecodedTime t;
  // The tag is tested separately because ReadTime is also used for revocationDate, whose Time type
  // allows UTCTime (0x17); here only GeneralizedTime (0x18) will do.
  if (ext.extnValue.length == 0 || ext.extnValue.data[0] != 0x18 ||
      !krynt::decode::ReadTime(ext.extnValue.data, ext.extnValue.length, &t))
    return KRYN_E_DECODE;
  mInvalidityDate = t.date;
  mInvalidityTime = t.seconds;
  mInvalidityTime64 = t.seconds64;
  if (date != nullptr) *date = &mInvalidityDate;
  if (time != nullptr) *time = &mInvalidityTime;
  return 0;
}

// Looks up a serial, given as INTEGER contents, through a hash index built on the first call. If
// several entries carry the serial, the result is the lowest query index, which is the one listed
// last in the CRL.
int32_t CX509::FindCRLEntry(const unsigned char *serial, std::size_t len, uint32_t *out_index) {
  if (out_index == nullptr || (serial == nullptr && len != 0)) return KRYN_E_BAD_PARAMETER;
  const uint32_t n = mNumberOfCRLEntries;
  if (n == 0) return KRYN_E_NOT_PRESENT;
  int32_t rc = BuildCRLEntryTable();
  if (rc != 0) return rc;
  const DASN1_entryBlock &revoked = mCRLTBS[kCRLRevoked];
  const uint32_t *positions = mCRLEntryTable.Positions();
  auto serial_of = [&](uint32_t k, CRLEntryView *view) {
    std::size_t total = 0;
    return krynt::decode::ParseCRLEntry(revoked.data + positions[k], revoked.length - positions[k], view, &total);
  };

  if (!mCRLEntryTable.HasSerialIndex()) {
    // At least twice as many slots as entries: short probe runs.
    std::size_t slots = 16;
    while (slots < 2 * static_cast<std::size_t>(n)) slots *= 2;
    // For 100 entries the size doubles from 16 to 256, the first power of two not below 200. A
    // power of two lets `mask` replace a division, and the spare slots guarantee that a probe
    // meets an empty one and ends.
    if (!mCRLEntryTable.AllocateSerialIndex(slots)) return KRYN_E_NO_MEMORY;
    uint32_t *table = mCRLEntryTable.SerialIndex();
    uint32_t *hashes = mCRLEntryTable.SerialHashes();
    const std::size_t mask = slots - 1;
    // One slot per distinct serial. Entries go in from the lowest query
    // index up and a serial already in the table is not added again, so
    // its slot names the lowest index that carries it, and a CRL listing
    // one serial many times gives one short probe run, not a long one.
    for (uint32_t index = 0; index < n; ++index) {
      const uint32_t k = EntryNumber(n, index);
      CRLEntryView view;
      // Leaving here skips SetSerialIndexBuilt, so a partly filled index is not used; the next
      // look-up starts the build again.
      if (!serial_of(k, &view)) return KRYN_E_DECODE;
      const uint32_t h = SerialHash(view.serial, view.serialLength);
      hashes[k] = h;
      std::size_t slot = h & mask;
      bool seen = false;
      for (; table[slot] != 0; slot = (slot + 1) & mask) {
        const uint32_t other = table[slot] - 1;
        // Hashes are compared before anything else because a different hash rules out an equal
        // serial, which saves parsing the earlier entry.
        if (hashes[other] != h) continue;
        CRLEntryView earlier;
        if (!serial_of(other, &earlier)) return KRYN_E_DECODE;
        if (SameSerial(earlier, view.serial, view.serialLength)) {
          seen = true;
          break;
        }
      }
      // The probe stopped at an empty slot, which is where the entry goes. Storing k + 1 keeps 0
      // free to mean empty. With 5 entries and one serial in entries 1 and 4, entry 4 comes first
      // and is stored as 5; entry 1 is then found as seen.
      if (!seen) table[slot] = k + 1;
    }
    mCRLEntryTable.SetSerialIndexBuilt();
  }

  const uint32_t *table = mCRLEntryTable.SerialIndex();
  const uint32_t *hashes = mCRLEntryTable.SerialHashes();
  const std::size_t mask = mCRLEntryTable.SerialSlots() - 1;
  const uint32_t h = SerialHash(serial, len);
  // Follows the same probe order as the build, so an empty slot proves that the serial is not in
  // the CRL.
  for (std::size_t slot = h & mask; table[slot] != 0; slot = (slot + 1) & mask) {
    const uint32_t k = table[slot] - 1;
    if (hashes[k] != h) continue;
    CRLEntryView view;
    if (!serial_of(k, &view)) return KRYN_E_DECODE;
    // Equal hashes do not prove equal serials, so the octets decide, and a mere collision goes on
    // to the next slot.
    if (SameSerial(view, serial, len)) {
      *out_index = EntryNumber(n, k);
      return 0;
    }
  }
  return KRYN_E_NOT_PRESENT;
}
