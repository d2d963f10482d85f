// The revoked-certificate list of a CRL being issued: each entry checked,
// the order found (the caller's, checked, or an index of positions sorted
// by serial), duplicates refused, and each entry sized and written straight
// into the output. Nothing is copied but the index.
//
// revokedCertificates SEQUENCE OF SEQUENCE {
//   userCertificate CertificateSerialNumber, revocationDate Time,
//   crlEntryExtensions Extensions OPTIONAL }
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/issue/der_writer.h"
#include "krynt_issue.h"

namespace krynt::issue {

struct EntryRules {
  bool sorted = false;    // given in order: checked, not reordered
  bool indirect = false;  // entries may name other issuers
  bool delta = false;     // removeFromCRL allowed
  std::size_t max_serial_octets = KRYN_CRL_ISSUE_DEFAULT_MAX_SERIAL_OCTETS;
};

class EntryList {
 public:
  // `crl_issuer`: the CRL issuer as GeneralNames (a directoryName of the
  // CA's subject), what an entry without certificateIssuer stands for.
  EntryList(std::span<const KRYN_CRLEntry> entries, Bytes crl_issuer)
      : entries_(entries), crl_issuer_(std::move(crl_issuer)) {}

  // KRYN_E_ISSUE_ENTRY (the entry's index in *out_bad), KRYN_E_ISSUE_DUPLICATE_SERIAL
  // (the later one's index), KRYN_E_BAD_PARAMETER for a given order that is
  // not ascending.
  int32_t Prepare(const EntryRules &rules, uint32_t *out_bad);

  // The contents length of revokedCertificates (0 for no entries), known
  // after Prepare.
  std::size_t ContentsSize() const { return contents_size_; }
  // Writes the entries, in order, at `out`; returns the end.
  unsigned char *Write(unsigned char *out) const;

 private:
  const KRYN_CRLEntry &At(std::size_t i) const { return entries_[index_.empty() ? i : index_[i]]; }
  std::span<const unsigned char> IssuerOf(const KRYN_CRLEntry &e) const;
  // One entry's element; `write_issuer` adds certificateIssuer. A null
  // `out` only sizes it.
  std::size_t Entry(const KRYN_CRLEntry &e, bool write_issuer, unsigned char *out) const;
  template <typename Visit>
  void Walk(Visit &&visit) const;

  std::span<const KRYN_CRLEntry> entries_;
  Bytes crl_issuer_;
  std::vector<uint32_t> index_;
  bool indirect_ = false;
  std::size_t contents_size_ = 0;
};

// Compares two serial magnitudes numerically (leading zeros ignored).
int CompareSerials(std::span<const unsigned char> a, std::span<const unsigned char> b);

}  // namespace krynt::issue
