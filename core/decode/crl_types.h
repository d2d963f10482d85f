// The records and storage of a decoded CRL.
//
//   CertificateList ::= SIGNED { TBSCertList }
//   TBSCertList ::= SEQUENCE { version INTEGER OPTIONAL, signature AlgorithmIdentifier,
//     issuer Name, thisUpdate Time, nextUpdate Time OPTIONAL,
//     revokedCertificates SEQUENCE OF SEQUENCE { userCertificate INTEGER,
//       revocationDate Time, crlEntryExtensions Extensions OPTIONAL } OPTIONAL,
//     crlExtensions [0] EXPLICIT Extensions OPTIONAL }
//
// A CRL can hold a million entries, so the decoder keeps no record per entry:
// it checks every entry once and keeps only the private copy of the CRL.
// Entries are read from that copy when they are asked for. The entry table
// (one 32-bit position per entry) is built by the first entry query, the
// serial index (a hash table of two to four 32-bit slots per entry, and a
// 32-bit hash per entry) by the
// first look-up by serial number, and an entry's record (calendar fields,
// seconds, extension records) when that entry is first asked for. Records
// then stay until the next decode, so every pointer handed out stays valid
// as long as the CRL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <new>

#include "asn1/dasn1.h"
#include "core/decode/list_index.h"

struct extensionStruct;

// One revoked certificate, as the entry queries report it.
struct crlEntryStruct {
  DASN1_entryBlock serial;       // userCertificate INTEGER contents, as encoded
  struct tm revocationDate;      // UTC calendar fields
  int32_t revocationTime;        // seconds since 1970 (0x7FFFFFFF past 2038-01-19)
  int64_t revocationTime64;      // exact seconds, for comparisons
  uint32_t extensionCount;
  DASN1_entryBlock extensionRun; // the Extension elements of crlEntryExtensions (length 0 without)
  extensionStruct *extensions;   // last extension first; built by the first extension query
  krynt::decode::ListIndex<extensionStruct> extensionIndex;  // positions of `extensions`
  bool extensionsBuilt;
};

// One entry read straight from the CRL copy, without a record: what the
// bulk readers (CRL cache, look-ups) need.
struct CRLEntryView {
  const unsigned char *serial;          // INTEGER contents
  uint32_t serialLength;
  const unsigned char *revocationDate;  // the whole Time element
  uint32_t revocationDateLength;
  const unsigned char *extensions;      // the Extension elements, null without
  uint32_t extensionsLength;
};

namespace krynt::decode {

// Lazily built tables over the entries of one CRL. All storage is released by
// Release(); nothing is kept between CRLs.
class CRLEntryTable {
 public:
  CRLEntryTable() = default;
  ~CRLEntryTable() { Release(); }
  CRLEntryTable(const CRLEntryTable &) = delete;
  CRLEntryTable &operator=(const CRLEntryTable &) = delete;

  // Positions of the `count` entries, in CRL order, relative to `base`.
  bool HasPositions() const { return positions_ != nullptr; }
  bool AllocatePositions(uint32_t count);
  uint32_t *Positions() { return positions_; }
  const uint32_t *Positions() const { return positions_; }

  // Entry records, by CRL position; null until made.
  bool AllocateRecords(uint32_t count);
  crlEntryStruct **Records() { return records_; }

  // The serial index: an open-addressing hash table of `slots` (a power of
  // two) entries, each 0 or an entry number (CRL order) plus 1, and the
  // hash of every entry's serial by entry number.
  bool AllocateSerialIndex(std::size_t slots);
  uint32_t *SerialIndex() { return by_serial_; }
  uint32_t *SerialHashes() { return serial_hashes_; }
  std::size_t SerialSlots() const { return slots_; }
  bool HasSerialIndex() const { return serial_order_built_; }
  void SetSerialIndexBuilt() { serial_order_built_ = true; }

  void Release();
  std::size_t Bytes() const;

 private:
  uint32_t *positions_ = nullptr;
  crlEntryStruct **records_ = nullptr;
  uint32_t *by_serial_ = nullptr;
  uint32_t *serial_hashes_ = nullptr;
  uint32_t count_ = 0;
  std::size_t slots_ = 0;
  bool serial_order_built_ = false;
};

// CRL templates of the codec (pointer mode), one structure level each.
//
// TBSCertList, slots: 0 version (INTEGER contents), 1 signature (whole),
// 2 issuer (whole), 3 thisUpdate (whole), 4 nextUpdate (whole),
// 5 revokedCertificates (SEQUENCE contents), 6 crlExtensions ([0] contents).
// The element after thisUpdate is nextUpdate only when it is a time; the
// second form, without slot 4, reads a TBSCertList whose nextUpdate is absent.
extern const DASN1_fieldSpec DASN1_TBSCertListField[];
extern const DASN1_fieldSpec DASN1_TBSCertListNoNextUpdateField[];
inline constexpr std::size_t kTBSCertListSlots = 7;
// One revokedCertificates entry: 0 userCertificate (INTEGER contents),
// 1 revocationDate (whole), 2 crlEntryExtensions (whole).
extern const DASN1_fieldSpec DASN1_RevokedCertficateField[];
// IssuingDistributionPoint: 0 distributionPoint ([0] contents), 1
// onlyContainsUserCerts, 2 onlyContainsCACerts, 3 onlySomeReasons, 4
// indirectCRL (contents of each implicitly tagged field).
extern const DASN1_fieldSpec DASN1_IssuingDistPtField[];

}  // namespace krynt::decode
