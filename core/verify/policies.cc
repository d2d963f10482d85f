// The certificate-policy match of a subject under an issuer whose policies
// extension is critical.
#include "core/decode/cx509.h"
#include "core/frame/trace.h"
#include "core/text/unicode.h"
#include "core/verify/cverifycert.h"
#include "krynt_errors.h"

namespace {

// anyPolicy, as the decoder writes policy identifiers.
const unicode kAnyPolicy[] = {'{', '2', ' ', '5', ' ', '2', '9', ' ', '3', '2', ' ', '0', '}', 0};

}  // namespace

// Returns 0 or KRYN_E_CERT_INVALID and explains a failure only through `reason`; recording it on a
// chain node is left to the caller. A critical extension with no policies in it passes, because
// the matching loop then has nothing to reject.
int32_t CVERIFYCERT::checkCertificatePolicies(CX509 *issuerX509, CX509 *subjectX509, uint32_t *reason) {
  KTRACE("--- Entering checkCertificatePolicies\n");
  uint32_t own_reason = 0;
  // Redirecting a null pointer to a local lets the code below write the reason without testing for
  // null.
  if (reason == nullptr) reason = &own_reason;
  int32_t result = 0;
  // The lambda lets every early return still reach the exit trace; it sets `result` and the reason
  // by reference.
  [&] {
    // 1. The subject must carry a critical policies extension.
    *reason = KRYN_REASON_NO_POLICY;
    bool critical_found = false;
    unsigned char critical = 0;
    // The reason starts as KRYN_REASON_NO_POLICY and keeps that value when no policies extension
    // turns up. A non-critical one changes the reason, but the search goes on, and a later
    // critical one clears it to 0.
    for (CX509::ExtensionType type = subjectX509->GetFirstExtension(nullptr, &critical, nullptr, nullptr);
         type != CX509::kExtNone; type = subjectX509->GetNextExtension(nullptr, &critical, nullptr, nullptr)) {
      if (type != CX509::kExtCertificatePolicies) continue;
      if (critical != 0) {
        *reason = 0;
        KTRACE("  Certificate Policies on Subject are critical. \n");
        critical_found = true;
        break;
      }
      KTRACE("ERROR: Certificate Policies on Subject are not critical. \n");
      *reason = KRYN_REASON_POLICY_NOT_CRITICAL;
    }
    if (!critical_found) {
      result = KRYN_E_CERT_INVALID;
      return;
    }

    // 2. and 3. Every subject policy must be among the issuer's, unless the
    // issuer allows any policy.
    const uint32_t subject_count = subjectX509->GetNumberOfCertificatePolicies();
    const uint32_t issuer_count = issuerX509->GetNumberOfCertificatePolicies();
    for (uint32_t i = 0; i < subject_count; ++i) {
      const unicode *subject_policy = nullptr;
      int32_t rc = subjectX509->GetCertificatePolicy(i, &subject_policy, nullptr);
      if (rc != 0) {
        KTRACE("ERROR: %d getting Subject CertificatePolicy #%d. \n", rc, static_cast<int>(i));
        *reason = KRYN_REASON_GENERAL;
        result = KRYN_E_CERT_INVALID;
        return;
      }
      KTRACE_U("  Checking Subject Certificate Policy %s... \n", subject_policy);
      bool matched = false;
      // An issuer without policies skips this loop, so the first subject policy ends as a
      // mismatch.
      for (uint32_t j = 0; j < issuer_count && !matched; ++j) {
        const unicode *issuer_policy = nullptr;
        rc = issuerX509->GetCertificatePolicy(j, &issuer_policy, nullptr);
        if (rc != 0) {
          KTRACE("ERROR: %d getting Issuer CertificatePolicy #%d. \n", rc, static_cast<int>(j));
          *reason = KRYN_REASON_GENERAL;
          result = KRYN_E_CERT_INVALID;
          return;
        }
        // This return leaves the whole check with result 0, not just the current policy. With
        // issuer policies A and anyPolicy and subject policies A and B, A matches at j = 0; B
        // fails there, then meets anyPolicy at j = 1 and the check succeeds.
        if (SEC_uniicmp(issuer_policy, kAnyPolicy) == 0) {
          KTRACE_U("  Issuer Certificate Policy %s matchs because it is anyPolicy. \n", issuer_policy);
          return;
        }
        if (SEC_uniicmp(issuer_policy, subject_policy) == 0) {
          KTRACE_U("  Issuer Certificate Policy %s matches. \n", issuer_policy);
          matched = true;
        } else {
          KTRACE_U("   Issuer Certificate Policy %s does not match. \n", issuer_policy);
        }
      }
      if (!matched) {
        *reason = KRYN_REASON_POLICY_MISMATCH;
        KTRACE("ERROR: No Issuer Certificate Policy matches -- invalidity reason set to %d. \n",
               static_cast<int>(*reason));
        result = KRYN_E_CERT_INVALID;
        return;
      }
    }
  }();
  KTRACE("--- Exiting checkCertificatePolicies with ccode = %d\n", result);
  return result;
}
