/*
 * Decides the status of a serial from two indexes, one over a CRL and one over a caller's table.
 * Each index is a sorted vector of rows that locate their serials by offset in a byte buffer the
 * object owns, so the rows stay valid when the object is copied or moved. LoadCrl verifies the CRL
 * before indexing its entries, and LoadTable validates each row and refuses repeats. Find searches
 * the table first and the CRL second.
 */
#include "core/issue/status_source.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "asn1/dasn1.h"
#include "core/issue/ca_signer.h"
#include "core/issue/crl_entries.h"
#include "core/issue/der_reader.h"
#include "core/issue/extension.h"
#include "krynt_errors.h"
#include "provider/signature_identifiers.h"

namespace krynt::issue {

namespace {

bool ReadTime(DerReader *r, int64_t *out) {
  std::span<const unsigned char> whole;
  // Both UTCTime (0x17) and GeneralizedTime (0x18) are accepted. The decoder gets the whole
  // element because the tag tells it which of the two it is reading.
  const unsigned char tag = r->PeekTag();
  if ((tag != 0x17 && tag != 0x18) || !r->Read(tag, nullptr, &whole)) return false;
  struct tm t {};
  if (DASN1_DecodeTimeLen(&t, whole.data(), whole.size()) != 0) return false;
  UTCTMtoUTCTime64(&t, out);
  return true;
}

// The reasonCode of an entry's extensions, and its certificateIssuer
// (GeneralNames), when they are there.
bool EntryExtensions(std::span<const unsigned char> extensions, uint32_t *reason,
                     std::span<const unsigned char> *issuer) {
  DerReader r(extensions);
  while (!r.Empty()) {
    std::span<const unsigned char> ext, oid, value;
    if (!r.Read(0x30, &ext)) return false;
    DerReader e(ext);
    bool critical = false;
    std::span<const unsigned char> ignored;
    if (!e.Read(0x06, &oid) || !e.ReadOptional(0x01, &ignored, &critical) || !e.Read(0x04, &value) || !e.Empty())
      return false;
    // This overwrites the caller's current issuer, which then stays in force for later entries
    // that name none.
    if (std::ranges::equal(oid, std::span<const unsigned char>(kOidCertificateIssuer))) {
      *issuer = value;
      continue;
    }
    if (!std::ranges::equal(oid, std::span<const unsigned char>(kOidReasonCode))) continue;
    DerReader v(value);
    std::span<const unsigned char> code;
    // A one-byte code is required, so the value fits the single byte that the responder writes
    // back.
    if (!v.Read(0x0A, &code) || !v.Empty() || code.size() != 1) return false;
    *reason = code[0];
  }
  return true;
}

}  // namespace

bool StatusSource::Sort(const Bytes &owner, std::vector<Row> *rows) {
  auto serial = [&](const Row &r) {
    return std::span<const unsigned char>(owner.data() + r.serial_offset, r.serial_length);
  };
  std::sort(rows->begin(), rows->end(),
            [&](const Row &a, const Row &b) { return CompareSerials(serial(a), serial(b)) < 0; });
  // After sorting, equal serials are neighbours, so comparing each row with the one before it
  // finds every repeat.
  for (std::size_t i = 1; i < rows->size(); ++i)
    if (CompareSerials(serial((*rows)[i - 1]), serial((*rows)[i])) == 0) return false;
  return true;
}

const StatusSource::Row *StatusSource::Search(const Bytes &owner, const std::vector<Row> &rows,
                                              std::span<const unsigned char> serial) {
  auto it = std::lower_bound(rows.begin(), rows.end(), serial, [&](const Row &r, std::span<const unsigned char> s) {
    return CompareSerials({owner.data() + r.serial_offset, r.serial_length}, s) < 0;
  });
  // lower_bound stops at the first row not below the serial, which may be a larger one: with rows
  // 5 and 9, a search for 7 stops at 9 and must give null. The rows have to be sorted by
  // CompareSerials already.
  if (it == rows.end() || CompareSerials({owner.data() + it->serial_offset, it->serial_length}, serial) != 0)
    return nullptr;
  return &*it;
}

int32_t StatusSource::LoadCrl(std::span<const unsigned char> crl, const CaSigner &ca) {
  // Cleared before anything is read, so after a failed load Find and crl_next_update act as if
  // there were no CRL, whatever rows were added.
  have_crl_ = false;
  // The copy comes before parsing because the readers and row offsets below refer to crl_, not to
  // the caller's buffer.
  crl_.assign(crl.begin(), crl.end());
  crl_rows_.clear();
  DerReader top(crl_);
  std::span<const unsigned char> list, tbs_contents, tbs, algorithm, signature;
  if (!top.Read(0x30, &list) || !top.Empty()) return KRYN_E_DECODE;
  DerReader l(list);
  if (!l.Read(0x30, &tbs_contents, &tbs) || !l.Read(0x30, &algorithm) || !l.Read(0x03, &signature) || !l.Empty())
    return KRYN_E_DECODE;
  DerReader a(algorithm);
  std::span<const unsigned char> oid, oid_whole;
  if (!a.Read(0x06, &oid, &oid_whole)) return KRYN_E_DECODE;
  const provider::SignatureIdentifier *id = provider::FindSignatureIdentifier(oid_whole.data());
  if (id == nullptr) return KRYN_E_CRL_INVALID;

  DerReader t(tbs_contents);
  bool present = false;
  std::span<const unsigned char> version, inner_algorithm, issuer, revoked, ignored;
  int64_t this_update = 0, next_update = 0;
  if (!t.ReadOptional(0x02, &version, &present) || !t.Read(0x30, &inner_algorithm) ||
      !t.Read(0x30, nullptr, &issuer) || !ReadTime(&t, &this_update))
    return KRYN_E_DECODE;
  // nextUpdate is optional and may carry either time tag, so the tag is peeked at. When it is
  // absent the value stays 0, and the responder then has no expiry to hold the CRL to.
  if ((t.PeekTag() == 0x17 || t.PeekTag() == 0x18) && !ReadTime(&t, &next_update)) return KRYN_E_DECODE;
  if (!t.ReadOptional(0x30, &revoked, &present) || !t.ReadOptional(0xA0, &ignored, &present) || !t.Empty())
    return KRYN_E_DECODE;
  // Issuer and signature are checked before the entries are read, so no row comes from a list this
  // CA did not sign.
  if (!std::ranges::equal(issuer, ca.subject())) return KRYN_E_CRL_INVALID;
  if (!ca.Verifies(id->type, tbs, signature)) return KRYN_E_CRL_INVALID;

  // certificateIssuer holds for the entries after it: only those of the
  // CA itself are its answers.
  const Bytes own_names = Element(0x30, Element(0xA4, ca.subject()));
  std::span<const unsigned char> current = own_names;
  DerReader entries(revoked);
  while (!entries.Empty()) {
    std::span<const unsigned char> entry, serial, extensions;
    if (!entries.Read(0x30, &entry)) return KRYN_E_DECODE;
    DerReader e(entry);
    Row row{};
    row.status.status = KRYN_OCSP_REVOKED;
    if (!e.Read(0x02, &serial) || serial.empty() || !ReadTime(&e, &row.status.revocation_time) ||
        !e.ReadOptional(0x30, &extensions, &present) || !e.Empty())
      return KRYN_E_DECODE;
    if (present && !EntryExtensions(extensions, &row.status.reason, &current)) return KRYN_E_DECODE;
    // Suppose entry 2 of four names another issuer, entry 3 names none and entry 4 names this CA:
    // entries 1 and 4 are indexed, 2 and 3 are skipped. The names must match byte for byte.
    if (!std::ranges::equal(current, std::span<const unsigned char>(own_names))) continue;
    const std::span<const unsigned char> magnitude = StripLeadingZeros(serial);
    // The magnitude is a view into crl_, so the pointer difference is its offset: contents 00 9A
    // at offset 200 give offset 201 and length 1.
    row.serial_offset = static_cast<uint64_t>(magnitude.data() - crl_.data());
    row.serial_length = static_cast<uint32_t>(magnitude.size());
    crl_rows_.push_back(row);
  }
  // Unlike in the table, a repeated serial is no error here. The stable sort keeps repeats in list
  // order, so a search returns the earliest entry.
  std::stable_sort(crl_rows_.begin(), crl_rows_.end(), [&](const Row &x, const Row &y) {
    return CompareSerials({crl_.data() + x.serial_offset, x.serial_length},
                          {crl_.data() + y.serial_offset, y.serial_length}) < 0;
  });
  crl_next_update_ = next_update;
  have_crl_ = true;
  return 0;
}

int32_t StatusSource::LoadTable(std::span<const KRYN_OCSPStatus> table, uint32_t *out_bad) {
  table_serials_.clear();
  table_rows_.clear();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const KRYN_OCSPStatus &s = table[i];
    // Reasons 0 to 10 are taken except 7, which CRLReason leaves unused. The result matters for
    // revoked rows alone, which also need a nonzero time.
    const bool reason_ok = s.reason == KRYN_CRL_ENTRY_NO_REASON || (s.reason <= 10 && s.reason != 7);
    if (s.serial == nullptr || s.serialLength == 0 || s.status > KRYN_OCSP_UNKNOWN ||
        (s.status == KRYN_OCSP_REVOKED && (s.revocationTime == 0 || !reason_ok))) {
      *out_bad = static_cast<uint32_t>(i);
      return KRYN_E_ISSUE_ENTRY;
    }
    const std::span<const unsigned char> magnitude = StripLeadingZeros({s.serial, s.serialLength});
    Row row{};
    // An offset is kept rather than a pointer because later insertions may reallocate
    // table_serials_.
    row.serial_offset = table_serials_.size();
    row.serial_length = static_cast<uint32_t>(magnitude.size());
    // A reason or time given with a good or unknown status is dropped, not refused.
    row.status = {s.status, s.status == KRYN_OCSP_REVOKED ? s.reason : KRYN_CRL_ENTRY_NO_REASON,
                  s.status == KRYN_OCSP_REVOKED ? s.revocationTime : 0};
    table_serials_.insert(table_serials_.end(), magnitude.begin(), magnitude.end());
    table_rows_.push_back(row);
  }
  // Leading zeros are already gone, so 05 and 00 05 count as the same serial and the table is
  // refused.
  if (!Sort(table_serials_, &table_rows_)) {
    table_rows_.clear();
    return KRYN_E_ISSUE_DUPLICATE_SERIAL;
  }
  return 0;
}

SerialStatus StatusSource::Find(std::span<const unsigned char> serial) const {
  // A table row settles the matter even when it says unknown or contradicts the CRL.
  if (const Row *r = Search(table_serials_, table_rows_, serial)) return r->status;
  // Without a CRL, absence from the table proves nothing, so the answer is unknown. With one, a
  // serial it does not list is good.
  if (!have_crl_) return SerialStatus{};
  if (const Row *r = Search(crl_, crl_rows_, serial)) return r->status;
  SerialStatus good;
  good.status = KRYN_OCSP_GOOD;
  return good;
}

}  // namespace krynt::issue
