// Purpose checks.
#include "core/path/purpose.h"

#include <algorithm>

#include "core/path/request.h"
#include "krynt_encode.h"
#include "krynt_verify.h"

namespace krynt::path {
namespace {

struct PurposeUsage {
  const char *name;
  const char *oid;
  uint16_t usages;  // any one of these key usage bits fits the purpose
};

constexpr PurposeUsage kPurposes[] = {
    {"serverAuth", "1.3.6.1.5.5.7.3.1", KRYN_KU_DIGITAL_SIGNATURE | KRYN_KU_KEY_ENCIPHERMENT | KRYN_KU_KEY_AGREEMENT},
    {"clientAuth", "1.3.6.1.5.5.7.3.2", KRYN_KU_DIGITAL_SIGNATURE | KRYN_KU_KEY_AGREEMENT},
    {"codeSigning", "1.3.6.1.5.5.7.3.3", KRYN_KU_DIGITAL_SIGNATURE},
    {"emailProtection", "1.3.6.1.5.5.7.3.4",
     KRYN_KU_DIGITAL_SIGNATURE | KRYN_KU_NON_REPUDIATION | KRYN_KU_KEY_ENCIPHERMENT | KRYN_KU_KEY_AGREEMENT},
    {"timeStamping", "1.3.6.1.5.5.7.3.8", KRYN_KU_DIGITAL_SIGNATURE | KRYN_KU_NON_REPUDIATION},
    {"ocspSigning", "1.3.6.1.5.5.7.3.9", KRYN_KU_DIGITAL_SIGNATURE | KRYN_KU_NON_REPUDIATION},
};

bool Contains(const std::vector<std::string> &v, const std::string &s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

// Names match exactly, case included. Other text comes back unchanged, so a dotted OID can be
// passed in directly.
std::string PurposeOID(const std::string &name) {
  for (const PurposeUsage &p : kPurposes) {
    if (name == p.name) return p.oid;
  }
  return name;
}

void CheckEndEntityPurpose(const PathCert &c, const std::vector<std::string> &purposes, bool webpki, Reasons *out) {
  // With no purpose requested nothing is checked, not even the presence of an EKU under webpki.
  if (purposes.empty()) return;
  if (!c.has_eku) {
    if (webpki) out->push_back(KRYN_REASON_PURPOSE);
    return;
  }
  // Under webpki anyExtendedKeyUsage counts for nothing, so each purpose must be listed by its own
  // OID.
  const bool any = !webpki && Contains(c.eku, kAnyExtendedKeyUsage);
  for (const std::string &p : purposes) {
    if (!any && !Contains(c.eku, p)) {
      // One missing purpose settles the matter; the reason is added once, however many are
      // missing.
      out->push_back(KRYN_REASON_PURPOSE);
      return;
    }
  }
}

void CheckPurposeKeyUsage(const PathCert &c, const std::vector<std::string> &purposes, Reasons *out) {
  if (!c.has_key_usage) return;
  for (const std::string &p : purposes) {
    for (const PurposeUsage &known : kPurposes) {
      // Purposes are compared as dotted OIDs, so names must have gone through PurposeOID first. An
      // OID outside the table sets no key usage demand. Example: a key usage of keyEncipherment
      // alone fits serverAuth but fails clientAuth.
      if (p == known.oid && (c.key_usage & known.usages) == 0) {
        out->push_back(KRYN_REASON_PURPOSE_KEY_USAGE);
        return;
      }
    }
  }
}

void CheckCAPurpose(const PathCert &c, const std::vector<std::string> &purposes, Reasons *out) {
  // A CA without an EKU is unrestricted, and anyExtendedKeyUsage is accepted here, unlike for the
  // end entity under webpki.
  if (!c.has_eku || Contains(c.eku, kAnyExtendedKeyUsage)) return;
  for (const std::string &p : purposes) {
    if (!Contains(c.eku, p)) {
      out->push_back(KRYN_REASON_EKU_CHAINING);
      return;
    }
  }
}

}  // namespace krynt::path
