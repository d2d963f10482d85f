// RFC 5280 section 6.1 checks of one certificate.
#include "core/path/cert_checks.h"

#include "krynt_encode.h"
#include "krynt_verify.h"

namespace krynt::path {

// RFC 5280 6.1.3(a)(2): the validation time lies within the validity period.
void CheckValidityPeriod(const PathCert &c, int64_t time, Reasons *out) {
  if (time < c.not_before) out->push_back(KRYN_REASON_NOT_YET_VALID);
  if (time > c.not_after) out->push_back(KRYN_REASON_EXPIRED);
}

// RFC 5280 6.1.3(a)(4): the issuer name is the working issuer name.
void CheckIssuerName(const PathCert &c, const PathCert &issuer, Reasons *out) {
  if (c.issuer_key != issuer.subject_key) out->push_back(KRYN_REASON_NAME_MISMATCH);
}

// RFC 5280 6.1.4(k): an intermediate carries basic constraints with cA TRUE.
void CheckIsCA(const PathCert &c, Reasons *out) {
  if (!c.has_basic_constraints || !c.is_ca) out->push_back(KRYN_REASON_ISSUER_NOT_CA);
}

// RFC 5280 6.1.4(n): a key usage, where present, includes keyCertSign.
void CheckKeyCertSign(const PathCert &c, Reasons *out) {
  if (c.has_key_usage && (c.key_usage & KRYN_KU_KEY_CERT_SIGN) == 0) out->push_back(KRYN_REASON_KEY_USAGE);
}

// RFC 5280 6.1.4(l), (m): path length below non-self-issued CAs.
void CheckPathLength(const PathCert &c, uint32_t *max_path_length, Reasons *out) {
  if (!c.self_issued) {
    if (*max_path_length == 0) {
      out->push_back(KRYN_REASON_PATH_LENGTH);
    } else {
      --*max_path_length;
    }
  }
  if (c.has_basic_constraints && c.path_len != CX509::kNoPathLength && c.path_len < *max_path_length) {
    *max_path_length = c.path_len;
  }
}

// RFC 5280 6.1.4(o), 6.1.5(e): every critical extension is recognised and readable.
void CheckCriticalExtensions(const PathCert &c, Reasons *out) {
  if (c.has_unknown_critical) out->push_back(KRYN_REASON_CRITICAL_EXTENSION);
  // RFC 5280 4.2: a certificate holds at most one instance of an extension.
  if (c.duplicate_extension) out->push_back(KRYN_REASON_DUPLICATE_EXTENSION);
}

// RFC 5280 4.2: a recognised extension whose value does not decode makes the
// certificate malformed, critical or not (an unreadable EKU is not "any purpose").
void CheckExtensionsWellFormed(const PathCert &c, Reasons *out) {
  if (c.has_malformed_extension) out->push_back(KRYN_REASON_DECODE);
}

}  // namespace krynt::path
