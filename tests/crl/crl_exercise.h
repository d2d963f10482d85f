// Calls every CRL query of a decoder with every index it reports and one
// past each end, reading each output it is given: every entry with each of
// its extensions, its reason code and invalidity date, every CRL extension,
// the CRL number, the delta indicator, the issuing distribution point and a
// look-up of every serial. Used by the bad input tests and the fuzz target:
// whatever the input was, this must not crash or read outside the object's
// storage, and the codes must be the documented ones. Returns a checksum of
// what it read so the reads are not optimised away; a code outside the
// documented set makes `*out_bad_code` true.
#pragma once

#include <cstdint>

#include "core/decode/cx509.h"
#include "krynt_errors.h"

namespace krynt::test {

inline uint32_t CrlTouchText(const unicode *s) {
  uint32_t sum = 0;
  for (; s != nullptr && *s != 0; ++s) sum += *s;
  return sum;
}

inline uint32_t CrlTouchBytes(const unsigned char *p, uint32_t n) {
  uint32_t sum = 0;
  for (uint32_t i = 0; p != nullptr && i < n; ++i) sum += p[i];
  return sum;
}

inline bool CrlQueryCode(int32_t rc) {
  return rc == 0 || rc == KRYN_E_NOT_PRESENT || rc == KRYN_E_BAD_PARAMETER || rc == KRYN_E_DECODE ||
         rc == KRYN_E_BUFFER_TOO_SMALL;
}

// At most this many entries are walked (a fuzz input may hold many).
inline constexpr uint32_t kExerciseEntries = 2000;

inline uint32_t ExerciseCRL(CX509 &x, bool *out_bad_code) {
  uint32_t sum = 0;
  auto check = [&](int32_t rc) {
    if (!CrlQueryCode(rc)) *out_bad_code = true;
    return rc;
  };
  sum += CrlTouchBytes(x.GetUnsignedCRL(), x.GetUnsignedCRLLen());
  sum += CrlTouchBytes(x.GetCRLSignature(), x.GetCRLSignatureLen());
  sum += CrlTouchBytes(x.GetCRLSignatureAlgorithmElement(), x.GetCRLSignatureAlgorithmElementLen());
  sum += CrlTouchText(x.GetCRLIssuerName()) + CrlTouchText(x.GetCRLSignatureAlgorithmOID());
  sum += x.GetCRLVersion() + x.GetCRLSignatureAlgorithmType();
  sum += static_cast<uint32_t>(*x.GetThisUpdateTime()) + static_cast<uint32_t>(*x.GetNextUpdateTime());
  sum += static_cast<uint32_t>(x.GetThisUpdateDate()->tm_year + x.GetNextUpdateDate()->tm_mday);

  const uint32_t entries = x.GetNumberOfCRLEntries();
  const uint32_t walk = entries < kExerciseEntries ? entries : kExerciseEntries;
  for (uint32_t i = 0; i <= walk; ++i) {
    const unsigned char *serial = nullptr;
    uint32_t serial_len = 0, ext_count = 0;
    const struct tm *date = nullptr;
    const int32_t *time = nullptr;
    const int32_t rc = check(x.CRLEntryInfo(i, &serial, &serial_len, &date, &time, &ext_count));
    if (rc != 0) {
      if (i < entries) *out_bad_code = true;  // every counted entry must be readable
      continue;
    }
    sum += CrlTouchBytes(serial, serial_len) + static_cast<uint32_t>(date->tm_year) + static_cast<uint32_t>(*time);
    for (uint32_t e = 0; e <= ext_count; ++e) {
      CX509::ExtensionType type = CX509::kExtNone;
      const unicode *oid = nullptr;
      unsigned char critical = 0;
      uint32_t length = 0;
      const unsigned char *value = nullptr;
      if (check(x.CRLEntryExtensionInfo(e, &type, &oid, &critical, &length, &value)) == 0)
        sum += type + critical + CrlTouchText(oid) + CrlTouchBytes(value, length);
    }
    uint32_t reason = 0;
    if (check(x.CRLReasonCodeInfo(&reason)) == 0) sum += reason;
    const struct tm *inv_date = nullptr;
    const int32_t *inv_time = nullptr;
    if (check(x.CRLInvalidityDateInfo(&inv_date, &inv_time)) == 0)
      sum += static_cast<uint32_t>(inv_date->tm_year) + static_cast<uint32_t>(*inv_time);
    CRLEntryView view;
    if (check(x.CRLEntryAt(i, &view)) == 0) {
      uint32_t found = 0;
      if (check(x.FindCRLEntry(view.serial, view.serialLength, &found)) != 0 || found > i) *out_bad_code = true;
      sum += found;
    }
  }

  const uint32_t extensions = x.GetNumberOfCRLExtensions();
  for (uint32_t e = 0; e <= extensions; ++e) {
    CX509::ExtensionType type = CX509::kExtNone;
    const unicode *oid = nullptr;
    unsigned char critical = 0;
    uint32_t length = 0;
    const unsigned char *encoding = nullptr;
    if (check(x.CRLExtensionInfo(e, &type, &oid, &critical, &length, &encoding)) == 0)
      sum += type + critical + CrlTouchText(oid) + CrlTouchBytes(encoding, length);
  }
  uint32_t length = 0;
  const unsigned char *number = nullptr;
  if (check(x.CRLNumberInfo(&length, &number)) == 0) sum += CrlTouchBytes(number, length);
  if (check(x.DeltaCRLIndicatorInfo(&length, &number)) == 0) sum += CrlTouchBytes(number, length);
  // Twice: each call releases what the last one read.
  for (int round = 0; round < 2; ++round) {
    unsigned char type = 0, user = 0, ca = 0, reasons = 0, indirect = 0;
    const unsigned char *raw = nullptr;
    uint32_t raw_len = 0;
    const unicode *text = nullptr, *relative = nullptr;
    if (check(x.IssuingDistPtInfo(&type, &raw, &raw_len, &text, &relative, &user, &ca, &reasons, &indirect)) == 0)
      sum += type + CrlTouchBytes(raw, raw_len) + CrlTouchText(text) + CrlTouchText(relative) + user + ca + reasons +
             indirect + x.GetIssuingDistPtReasons();
  }
  return sum;
}

}  // namespace krynt::test
