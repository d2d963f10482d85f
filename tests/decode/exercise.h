// Calls every query of a decoded certificate with every index it reports
// and one past each end, reading each output it is given. Used by the bad
// input tests and the fuzz target: whatever the input was, this must not
// crash or read outside the object's storage. Returns a checksum of what it
// read so the reads are not optimised away.
#pragma once

#include <cstdint>

#include "core/decode/cx509.h"

namespace krynt::test {

// Drives a decoded CX509 through its getters and folds what they hand back into one 32-bit sum
// that wraps on overflow. The Touch helpers do the reading: text up to its zero terminator, byte
// ranges up to their reported length, with a null pointer adding nothing. ExerciseCertificate
// reads the plain fields first, walks the extensions twice, then goes through the indexed lists.
// Distribution points, policies and qualifiers are nested: a successful outer query chooses the
// entry that the inner queries work on, so the loops must stay nested in that order.
inline uint32_t TouchText(const unicode *s) {
  uint32_t sum = 0;
  for (; s != nullptr && *s != 0; ++s) sum += *s;
  return sum;
}

// A null pointer gives 0 whatever n is, so a getter may report an absent field as null without the
// caller testing for it.
inline uint32_t TouchBytes(const unsigned char *p, uint32_t n) {
  uint32_t sum = 0;
  for (uint32_t i = 0; p != nullptr && i < n; ++i) sum += p[i];
  return sum;
}

// A nonzero result code adds 1 and returns before the pointers are followed, so a refused index
// still counts in the checksum.
inline uint32_t TouchName(int32_t rc, unsigned char type, const unsigned char *raw, uint32_t len,
                          const unicode *text) {
  if (rc != 0) return 1;
  return type + TouchBytes(raw, len) + TouchText(text);
}

inline uint32_t ExerciseCertificate(CX509 &x) {
  uint32_t sum = 0;
  sum += TouchBytes(x.GetUnsignedCertificate(), x.GetUnsignedCertificateLen());
  sum += TouchBytes(x.GetSignature(), x.GetSignatureLen());
  sum += TouchBytes(x.GetSerialNumber(), x.GetSerialNumberLen());
  sum += TouchBytes(x.GetKeyModulus(), x.GetKeyModulusLen());
  sum += TouchBytes(x.GetKeyExponent(), x.GetKeyExponentLen());
  sum += TouchText(x.GetSubjectName()) + TouchText(x.GetIssuerName());
  sum += TouchText(x.GetPublicKeyAlgorithmOID()) + TouchText(x.GetSignatureKeyAlgorithmOID());
  sum += x.GetKeySize() + x.GetVersionNumber() + x.GetSignatureAlgorithmType();
  // The casts cut both times to 32 bits, which does no harm because the sum is a checksum and
  // unsigned overflow is well defined.
  sum += static_cast<uint32_t>(*x.GetStartTime()) + static_cast<uint32_t>(*x.GetEndTime());
  sum += static_cast<uint32_t>(x.GetStartDate()->tm_year + x.GetEndDate()->tm_mday);

  // Walk twice: the second walk rebuilds every list.
  for (int walk = 0; walk < 2; ++walk) {
    const unicode *oid = nullptr;
    unsigned char critical = 0;
    uint32_t length = 0;
    const unsigned char *encoding = nullptr;
    // KRYN_EXT_NONE alone ends the walk. An extension reported as a decoding error has a type of
    // its own, so the loop goes on to the ones after it.
    for (uint32_t t = x.GetFirstExtension(&oid, &critical, &length, &encoding); t != KRYN_EXT_NONE;
         t = x.GetNextExtension(&oid, &critical, &length, &encoding)) {
      sum += t + critical + TouchText(oid) + TouchBytes(encoding, length);
    }
  }
  sum += x.GetKeyUsage();
  const unsigned char *ca = nullptr;
  const uint32_t *path = nullptr;
  uint32_t present = 0;
  // Both pointers are followed below without a null test and whatever present says, so the getter
  // has to set them even for a certificate without this extension.
  x.GetBasicConstraintsInfo(&ca, &path, &present);
  sum += *ca + *path + present;
  sum += TouchBytes(x.GetAuthorityKeyIdentifier(), x.GetAuthorityKeyIdentifierLen());
  sum += TouchBytes(x.GetSubjectKeyIdentifier(), x.GetSubjectKeyIdentifierLen());
  sum += x.GetOCSPNoCheckExists();

  unsigned char type = 0;
  const unsigned char *raw = nullptr;
  uint32_t raw_len = 0;
  const unicode *text = nullptr;
  // The bound runs two indexes past the count, because a name that failed to decode is not counted
  // but still has an entry at index count. With a count of 1 the loop asks for 0, 1 and 2, and 2
  // lies beyond even such an entry.
  for (uint32_t i = 0; i <= x.GetNumberOfSubjectAltNames() + 1; ++i)
    sum += TouchName(x.GetSubjectAltName(i, &type, &raw, &raw_len, &text), type, raw, raw_len, text);
  for (uint32_t i = 0; i <= x.GetNumberOfIssuerAltNames() + 1; ++i)
    sum += TouchName(x.GetIssuerAltName(i, &type, &raw, &raw_len, &text), type, raw, raw_len, text);

  for (uint32_t i = 0; i <= x.GetNumberOfExtendedKeyUsages(); ++i) {
    uint32_t bit = 0;
    const unicode *eku = nullptr;
    if (x.GetExtendedKeyUsage(i, &bit, &eku) == 0) sum += bit + TouchText(eku);
  }

  uint32_t points = 0;
  x.CRLDistributionPointsInfo(&points);
  // The count starts at 0, so index 0 is tried even when the certificate has no distribution
  // points.
  for (uint32_t i = 0; i <= points; ++i) {
    uint32_t flags = 0, reasons = 0, full = 0, issuers = 0;
    const unicode *relative = nullptr;
    // Success makes point i the current one for the two name loops below. The index past the end
    // fails here, so those loops are skipped for it.
    if (x.CRLDistributionPoint(i, &flags, &relative, &reasons, &full, &issuers) != 0) continue;
    sum += flags + reasons + TouchText(relative);
    for (uint32_t j = 0; j <= full; ++j)
      sum += TouchName(x.DistributionPointName(j, &type, &raw, &raw_len, &text), type, raw, raw_len, text);
    for (uint32_t j = 0; j <= issuers; ++j)
      sum += TouchName(x.CRLIssuer(j, &type, &raw, &raw_len, &text), type, raw, raw_len, text);
  }

  uint32_t access = 0;
  x.numberOfAuthorityInfoAccess(&access);
  for (uint32_t i = 0; i <= access; ++i) {
    uint32_t method = 0;
    sum += method +
           TouchName(x.AuthorityInfoAccessInfo(i, &method, &type, &raw, &raw_len, &text), type, raw, raw_len, text);
  }

  for (uint32_t i = 0; i <= x.GetNumberOfCertificatePolicies(); ++i) {
    const unicode *policy = nullptr;
    uint32_t qualifiers = 0;
    if (x.GetCertificatePolicy(i, &policy, &qualifiers) != 0) continue;
    sum += TouchText(policy);
    // Each qualifier query sets the current qualifier, which GetNoticeNumber then reads from, so
    // the notice loop has to stay inside this one.
    for (uint32_t q = 0; q <= qualifiers; ++q) {
      uint32_t qt = 0, cps_len = 0, org_tag = 0, org_len = 0, numbers = 0, exp_tag = 0, exp_len = 0;
      const unsigned char *cps = nullptr, *org = nullptr, *exp = nullptr;
      const unicode *cps_text = nullptr, *org_text = nullptr, *exp_text = nullptr;
      if (x.GetPolicyQualifier(q, &qt, &cps_len, &cps, &cps_text, &org_tag, &org_len, &org, &org_text, &numbers,
                               &exp_tag, &exp_len, &exp, &exp_text) != 0)
        continue;
      sum += qt + org_tag + exp_tag + TouchBytes(cps, cps_len) + TouchBytes(org, org_len) + TouchBytes(exp, exp_len);
      sum += TouchText(cps_text) + TouchText(org_text) + TouchText(exp_text);
      for (uint32_t n = 0; n <= numbers; ++n) {
        uint32_t len = 0;
        const unsigned char *number = nullptr;
        const unicode *number_text = nullptr;
        if (x.GetNoticeNumber(n, &len, &number, &number_text) == 0)
          sum += TouchBytes(number, len) + TouchText(number_text);
      }
    }
  }

  const unicode *version = nullptr, *uri = nullptr;
  unsigned char kq_flag = 0, cp_flag = 0;
  // Zeroed arrays and null labels mean that an output the call leaves unwritten adds nothing to
  // the sum.
  uint16_t v[11] = {};
  const unsigned char *labels[3] = {};
  int32_t label_len[3] = {};
  const int32_t vendor = x.GetDrellinExtensionInfo(&version, &uri, &kq_flag, &v[0], &v[1], &v[2], &v[3], &v[4],
                                                   &cp_flag, &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &labels[0],
                                                   &label_len[0], &labels[1], &label_len[1], &labels[2],
                                                   &label_len[2]);
  if (vendor >= 0) {
    sum += TouchText(version) + TouchText(uri) + kq_flag + cp_flag;
    for (uint16_t u : v) sum += u;
    for (int i = 0; i < 3; ++i) sum += TouchBytes(labels[i], static_cast<uint32_t>(label_len[i]));
  }
  return sum;
}

}  // namespace krynt::test
