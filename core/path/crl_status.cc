// Revocation from supplied CRLs.
#include "core/path/crl_status.h"

#include "core/crlcache/crl_cache.h"
#include "krynt_encode.h"
#include "krynt_verify.h"

namespace krynt::path {
namespace {

constexpr uint32_t kRemoveFromCRL = 8;

// RFC 5280 5.2 and 5.3: a CRL or entry extension that is critical and not
// processed here makes the CRL unusable; scope-limiting extensions
// (issuing distribution point, delta CRL indicator) are not processed yet.
bool HasUnprocessedExtension(const CX509 &crl) {
  for (const extensionStruct *e = crl.GetCRLExtensionRecords(); e != nullptr; e = e->next) {
    const CX509::ExtensionType type = CX509::getExtensionType(e->extnID.data, e->extnID.length);
    if (type == CX509::kExtIssuingDistributionPoint || type == CX509::kExtDeltaCRLIndicator) return true;
    if (e->criticalFlag == 0) continue;
    if (type != CX509::kExtCRLNumber && type != CX509::kExtAuthorityKeyId) return true;
  }
  return false;
}

// An entry extension that is critical, or a certificateIssuer (indirect CRL),
// makes the CRL unusable here.
bool EntryHasUnprocessedExtension(CX509 &crl, uint32_t index) {
  uint32_t count = 0;
  if (crl.CRLEntryInfo(index, nullptr, nullptr, nullptr, nullptr, &count) != 0) return true;
  for (uint32_t k = 0; k < count; ++k) {
    CX509::ExtensionType type = CX509::kExtNone;
    unsigned char critical = 0;
    if (crl.CRLEntryExtensionInfo(k, &type, nullptr, &critical, nullptr, nullptr) != 0) return true;
    if (type == CX509::kExtCertificateIssuer) return true;
    if (critical != 0 && type != CX509::kExtReasonCode && type != CX509::kExtInvalidityDate) return true;
  }
  return false;
}

bool IsDelta(const CX509 &crl) {
  for (const extensionStruct *e = crl.GetCRLExtensionRecords(); e != nullptr; e = e->next) {
    if (CX509::getExtensionType(e->extnID.data, e->extnID.length) == CX509::kExtDeltaCRLIndicator) return true;
  }
  return false;
}

bool AnyEntryUnprocessed(CX509 &crl) {
  for (uint32_t i = 0; i < crl.GetNumberOfCRLEntries(); ++i) {
    if (EntryHasUnprocessedExtension(crl, i)) return true;
  }
  return false;
}

}  // namespace

StatusAnswer CheckCRLStatus(const Inputs &in, const PathCert &cert, const PathCert &issuer) {
  StatusAnswer answer;
  answer.reason = KRYN_REASON_STATUS_UNKNOWN;
  bool delta_seen = false;
  StatusAnswer good{Status::kGood, 0, 0, 0};
  bool good_found = false;
  for (const SuppliedCRL &s : in.crls) {
    CX509 &crl = *s.crl;
    // RFC 5280 6.3.3(b)(1): the CRL issuer is the certificate's issuer.
    if (s.issuer_key != cert.issuer_key) continue;
    // RFC 5280 6.3.3(f): the issuer's key usage, where present, allows CRL signing.
    if (issuer.has_key_usage && (issuer.key_usage & KRYN_KU_CRL_SIGN) == 0) continue;
    // RFC 5280 6.3.3(a)(2), (g): the CRL cache's own admission check, at the
    // validation time: issuer name, freshness, signature under the issuer's key.
    uint32_t refused = 0;
    if (VERIFY_CRL_CACHE::verifyCRL(issuer.der.data(), static_cast<uint32_t>(issuer.der.size()), cert.x509.get(),
                                    &crl, &refused, nullptr, in.time) != 0) {
      if (refused == KRYN_REASON_CRL_SIGNATURE) {
        answer.reason = KRYN_REASON_CRL_SIGNATURE;
      } else if (refused == KRYN_REASON_CRL_EXPIRED && answer.reason != KRYN_REASON_CRL_SIGNATURE) {
        answer.reason = KRYN_REASON_CRL_EXPIRED;
      }
      continue;
    }
    // RFC 5280 5.2.4: a delta CRL of this issuer may revoke what the complete
    // CRL does not list yet; until deltas are applied, its presence leaves
    // the status unknown rather than answered by the complete CRL alone.
    if (IsDelta(crl)) {
      delta_seen = true;
      continue;
    }
    // RFC 5280 5.2, 5.3: unprocessed critical extensions and scopes.
    if (HasUnprocessedExtension(crl) || AnyEntryUnprocessed(crl)) continue;
    // RFC 5280 5.1.2.4: a CRL issued after the validation time does not speak for it.
    if (crl.GetThisUpdateTime64() > in.time) continue;
    // RFC 5280 6.3.3(i): the serial number among the entries.
    uint32_t at = 0;
    const unsigned char *serial = cert.x509->GetSerialNumber();
    if (crl.FindCRLEntry(serial, cert.x509->GetSerialNumberLen(), &at) == 0) {
      uint32_t reason = 0;
      crl.CRLEntryInfo(at, nullptr, nullptr, nullptr, nullptr, nullptr);
      if (crl.CRLReasonCodeInfo(&reason) != 0) reason = 0;
      if (reason == kRemoveFromCRL) {
        good_found = true;
        continue;
      }
      answer.status = Status::kRevoked;
      answer.reason = KRYN_REASON_REVOKED;
      answer.crl_reason = reason;
      answer.revocation_time = crl.GetCurrentCRLEntryTime64();
      return answer;
    }
    good_found = true;
  }
  if (good_found && !delta_seen) return good;
  return answer;
}

}  // namespace krynt::path
