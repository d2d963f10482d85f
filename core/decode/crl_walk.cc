/*
 * Splits CRL entries and runs of Extension elements into pointer-and-length views, without copying
 * the encoded bytes. ParseCRLEntry uses ExtensionsContents to strip the outer SEQUENCE, and the
 * run it yields is what the other functions step through, one element's total length at a time.
 * CheckExtensionRun validates a run without allocating, while BuildExtensionRecords puts records
 * and OID texts in an arena. Those records still point into the encoded bytes, which must outlive
 * them.
 */
#include "core/decode/crl_walk.h"

#include "core/decode/der.h"
#include "core/decode/oid_text.h"
#include "krynt_errors.h"

namespace krynt::decode {
namespace {

// An extnID under 2.5.29 with a one-octet last arc (06 03 55 1D nn): every
// standard CRL and CRL entry extension. The OID printer accepts each of
// them, so checking a million entries need not print a million OIDs.
bool IsShortX509ExtensionOid(const DASN1_entryBlock &id) {
  return id.length == 5 && id.data[0] == 0x06 && id.data[1] == 0x03 && id.data[2] == 0x55 && id.data[3] == 0x1D &&
         id.data[4] < 0x80;
}

// The text is thrown away. The buffer has the same capacity as in BuildExtensionRecords, so an OID
// that prints here also fits there.
bool OidPrintable(const DASN1_entryBlock &id) {
  if (IsShortX509ExtensionOid(id)) return true;
  unicode text[kOIDTextUnits];
  return ReadOIDText(id.data, id.length, text, kOIDTextUnits) == 0;
}

}  // namespace

bool ParseCRLEntry(const unsigned char *p, std::size_t available, CRLEntryView *out, std::size_t *out_total) {
  Element entry;
  if (!ReadElement(p, available, &entry)) return false;
  DASN1_entryBlock slots[3] = {};
  // Passing entry.total instead of available keeps the codec from reading into the next entry.
  if (DASN1_decodePtrLen(p, entry.total, slots, DASN1_RevokedCertficateField) != 0) return false;
  out->serial = slots[0].data;
  out->serialLength = slots[0].length;
  out->revocationDate = slots[1].data;
  out->revocationDateLength = slots[1].length;
  // Set up front so that a reused view doesn't keep the previous entry's extensions.
  out->extensions = nullptr;
  out->extensionsLength = 0;
  if (slots[2].length != 0) {
    const unsigned char *run = nullptr;
    std::size_t len = 0;
    if (!ExtensionsContents(slots[2].data, slots[2].length, &run, &len)) return false;
    out->extensions = run;
    out->extensionsLength = static_cast<uint32_t>(len);  // inside a slot, so below 2^32
  }
  *out_total = entry.total;
  return true;
}

bool ExtensionsContents(const unsigned char *element, std::size_t len, const unsigned char **out_run,
                        std::size_t *out_len) {
  Element e;
  if (!ReadTagged(element, len, 0x30, &e) || e.total != len) return false;
  *out_run = e.contents;
  *out_len = e.length;
  return true;
}

bool ParseExtension(const unsigned char *p, std::size_t available, ExtensionParts *out) {
  Element ext;
  if (!ReadElement(p, available, &ext)) return false;
  DASN1_entryBlock slots[3] = {};
  if (DASN1_decodePtrLen(p, ext.total, slots, DASN1_ExtensionField) != 0) return false;
  out->extnID = slots[0];
  out->critical = slots[1];
  out->extnValue = slots[2];
  out->start = p;
  out->total = ext.total;
  return true;
}

bool CheckExtensionRun(const unsigned char *run, std::size_t len) {
  while (len != 0) {
    ExtensionParts ext;
    if (!ParseExtension(run, len, &ext) || !OidPrintable(ext.extnID)) return false;
    // Relies on a total from 1 to len: zero would loop forever and a larger one would wrap len.
    run += ext.total;
    len -= ext.total;
  }
  return true;
}

// Adds to `*list` and `*count`, so the caller must initialize both. After an error, the records
// already made stay linked and counted.
int32_t BuildExtensionRecords(const unsigned char *run, std::size_t len, Arena &arena, extensionStruct **list,
                              uint32_t *count) {
  while (len != 0) {
    ExtensionParts ext;
    if (!ParseExtension(run, len, &ext)) return KRYN_E_DECODE;
    extensionStruct *record = arena.New<extensionStruct>();
    if (record == nullptr) return KRYN_E_NO_MEMORY;
    record->extnID = ext.extnID;
    record->critical = ext.critical;
    record->extnValue = ext.extnValue;
    // Contents FF give 1 and 00 gives 0; an absent field gives 0 without its data being read.
    record->criticalFlag = (ext.critical.length != 0 && ext.critical.data[0] != 0) ? 1 : 0;
    unicode text[kOIDTextUnits];
    const int32_t rc = ReadOIDText(ext.extnID.data, ext.extnID.length, text, kOIDTextUnits);
    if (rc != 0) return rc;
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    record->oidText = arena.CopyUnits(text, n);
    if (record->oidText == nullptr) return KRYN_E_NO_MEMORY;
    record->encoding = DASN1_entryBlock{const_cast<unsigned char *>(ext.start), static_cast<uint32_t>(ext.total)};
    record->next = *list;
    *list = record;
    ++*count;
    run += ext.total;
    len -= ext.total;
  }
  return 0;
}

uint32_t CountExtensions(const unsigned char *run, std::size_t len) {
  uint32_t n = 0;
  while (len != 0) {
    Element e;
    // Only element headers are read here, and a malformed one ends the count early.
    if (!ReadElement(run, len, &e)) break;
    ++n;
    run += e.total;
    len -= e.total;
  }
  return n;
}

bool FindExtension(const unsigned char *run, std::size_t len, CX509::ExtensionType type, ExtensionParts *out) {
  bool found = false;
  while (len != 0) {
    ExtensionParts ext;
    // A malformed element ends the search, but an earlier match is still returned.
    if (!ParseExtension(run, len, &ext)) break;
    if (CX509::getExtensionType(ext.extnID.data, ext.extnID.length) == type) {
      *out = ext;  // the last one wins: the record list runs backwards
      found = true;
    }
    run += ext.total;
    len -= ext.total;
  }
  return found;
}

}  // namespace krynt::decode
