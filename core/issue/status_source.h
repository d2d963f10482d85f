// What an OCSP responder answers from: the entries of one CA's CRL (a copy
// of the CRL and an index of its serials sorted by value) and a caller's
// status table, which decides first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/issue/der_writer.h"
#include "krynt_issue.h"

namespace krynt::issue {

class CaSigner;

struct SerialStatus {
  uint32_t status = KRYN_OCSP_UNKNOWN;  // KRYN_OCSP_...
  uint32_t reason = KRYN_CRL_ENTRY_NO_REASON;
  int64_t revocation_time = 0;
};

class StatusSource {
 public:
  // Copies and indexes a DER CRL issued by `ca`: KRYN_E_DECODE for one that
  // does not decode, KRYN_E_CRL_INVALID for another issuer or a signature
  // that does not verify under the CA certificate.
  int32_t LoadCrl(std::span<const unsigned char> crl, const CaSigner &ca);
  // Copies the table: KRYN_E_ISSUE_ENTRY (index in *out_bad),
  // KRYN_E_ISSUE_DUPLICATE_SERIAL.
  int32_t LoadTable(std::span<const KRYN_OCSPStatus> table, uint32_t *out_bad);

  // The status of a serial (INTEGER contents).
  SerialStatus Find(std::span<const unsigned char> serial) const;

  // The CRL's nextUpdate (0 without a CRL or without the field).
  int64_t crl_next_update() const { return have_crl_ ? crl_next_update_ : 0; }

 private:
  struct Row {
    uint64_t serial_offset;  // into the owning buffer
    uint32_t serial_length;  // the magnitude, leading zeros dropped
    SerialStatus status;
  };
  // Sorts the rows by serial; false when a serial repeats.
  static bool Sort(const Bytes &owner, std::vector<Row> *rows);
  static const Row *Search(const Bytes &owner, const std::vector<Row> &rows, std::span<const unsigned char> serial);

  bool have_crl_ = false;
  int64_t crl_next_update_ = 0;
  Bytes crl_;
  std::vector<Row> crl_rows_;
  Bytes table_serials_;
  std::vector<Row> table_rows_;
};

}  // namespace krynt::issue
