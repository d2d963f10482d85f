// webpki profile checks.
#include "core/path/webpki_checks.h"

#include <algorithm>

#include "core/path/request.h"
#include "krynt_verify.h"

namespace krynt::path {

// CA/Browser Forum Baseline Requirements 6.1.5: RSA moduli of at least 2048 bits, a multiple of 8.
void CheckWebKeySize(const PathCert &c, Reasons *out) {
  if (c.rsa_key && (c.rsa_bits < kWebMinRSABits || c.rsa_bits % 8 != 0)) out->push_back(KRYN_REASON_WEAK_RSA_KEY);
}

// CA/Browser Forum Baseline Requirements 6.1.5: no DSA keys and no P-192 curve.
void CheckWebKeyType(const PathCert &c, Reasons *out) {
  if (c.dsa_key || c.p192_key) out->push_back(KRYN_REASON_KEY_TYPE);
}

// RFC 9525 4.1 and Baseline Requirements 7.1.2.7.12: the end entity names its peers in a SAN.
void CheckWebHasSAN(const PathCert &c, Reasons *out) {
  if (!c.has_san) out->push_back(KRYN_REASON_NO_SUBJECT_ALT_NAME);
}

// Baseline Requirements 7.1.2.7.10: no anyExtendedKeyUsage on a subscriber certificate.
void CheckWebNoAnyEKU(const PathCert &c, Reasons *out) {
  if (std::find(c.eku.begin(), c.eku.end(), kAnyExtendedKeyUsage) != c.eku.end()) {
    out->push_back(KRYN_REASON_ANY_EKU_END_ENTITY);
  }
}

// RFC 5280 4.2.1.1: certificates below the anchor carry an authority key identifier.
void CheckWebHasAKI(const PathCert &c, Reasons *out) {
  if (c.aki.empty()) out->push_back(KRYN_REASON_NO_AUTHORITY_KEY_ID);
}

// RFC 5280 4.2.1.9: every CA certificate, the anchor included, carries basic constraints.
void CheckWebHasBasicConstraints(const PathCert &c, Reasons *out) {
  if (!c.has_basic_constraints) out->push_back(KRYN_REASON_NO_BASIC_CONSTRAINTS);
}

// rustls-webpki's rule: a CA certificate is not used as an end entity.
void CheckWebNotCA(const PathCert &c, Reasons *out) {
  if (c.has_basic_constraints && c.is_ca) out->push_back(KRYN_REASON_CA_AS_END_ENTITY);
}

}  // namespace krynt::path
