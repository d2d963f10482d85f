// Checking one decoded CRL before it is admitted.
#include "core/crlcache/crl_cache.h"
#include "core/crlcache/crl_choice.h"
#include "core/decode/cx509.h"
#include "core/frame/trace.h"
#include "core/text/unicode.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "core/status/signature_check.h"

// Runs the checks in a fixed order and stops at the first that fails, so the public-key operation
// on the signature is reached only by a CRL that passed the others. With issuer_name_checked true
// the name comparison is skipped, and the caller must have matched the names itself.
int32_t VERIFY_CRL_CACHE::verifyCRL(const unsigned char *issuerCert, uint32_t issuerCertLen, CX509 *subjectX509,
                                    CX509 *crlX509, uint32_t *reason, const KRYNT_ENHANCED_VERIFY_OPTIONS *options,
                                    int64_t at, bool issuer_name_checked) {
  KTRACE("--- Entering verifyCRL\n");
  uint32_t own_reason = 0;
  // Lets the checks below write *reason without testing for null; a caller that passed null just
  // loses the value.
  if (reason == nullptr) reason = &own_reason;
  *reason = 0;
  // The checks sit in a lambda so that each early return still passes the exit trace with its
  // code.
  const int32_t rc = [&]() -> int32_t {
    // The subject is needed even when issuer_name_checked is true, although only the name
    // comparison reads it.
    if (subjectX509 == nullptr || crlX509 == nullptr) {
      *reason = KRYN_REASON_GENERAL;
      return KRYN_E_BAD_PARAMETER;
    }
    // 1. The CRL must come from the subject's issuer.
    if (!issuer_name_checked && SEC_uniicmp(subjectX509->GetIssuerName(), crlX509->GetCRLIssuerName()) != 0) {
      KTRACE_U("ERROR: Certificate Issuer Name: %s\n", subjectX509->GetIssuerName());
      KTRACE_U("  does not match cRL Issuer Name: %s\n", crlX509->GetCRLIssuerName());
      *reason = KRYN_REASON_CRL_ISSUER;
      return KRYN_E_CRL_INVALID;
    }
    // 2. Freshness.
    if (!krynt::crlcache::IsFresh(*crlX509, options, krynt::crlcache::FreshnessTrace::kOther, at)) {
      *reason = KRYN_REASON_CRL_EXPIRED;
      return KRYN_E_CRL_INVALID;
    }
    // A critical extension that is not processed makes the CRL unusable.
    if (crlX509->HasUnprocessedCriticalExtension()) {
      KTRACE("ERROR: the CRL or one of its entries has a critical extension that is not processed\n");
      *reason = KRYN_REASON_CRL_CRITICAL_EXTENSION;
      return KRYN_E_CRL_INVALID;
    }
    // The signer's key must be one for signing CRLs.
    {
      CX509 signer;
      // Rejects only a certificate that decodes, carries a key usage and lacks the cRLSign bit.
      // Without a key usage extension the key is not restricted; a null or undecodable issuer also
      // goes on, to the signature check, which gets the same bytes.
      if (issuerCert != nullptr && signer.Decode(issuerCert, issuerCertLen) == 0 && signer.GetKeyUsagePresent() != 0 &&
          (signer.GetKeyUsage() & KRYN_KU_CRL_SIGN) == 0) {
        KTRACE("ERROR: the CRL signer's key usage does not include cRLSign\n");
        *reason = KRYN_REASON_CRL_SIGNER_KEY_USAGE;
        return KRYN_E_CRL_INVALID;
      }
    }
    // 3. to 5. The signature under the issuer certificate's key.
    const krynt::verify::SignatureCheck check = krynt::verify::CheckSignatureDecodingIssuer(
        issuerCert, issuerCertLen, crlX509->GetCRLSignatureAlgorithmType(), crlX509->GetCRLSignatureAlgorithmElement(),
        crlX509->GetCRLSignatureAlgorithmElementLen(), krynt::verify::AlgorithmLines::kCRL,
        crlX509->GetUnsignedCRL(), crlX509->GetUnsignedCRLLen(), crlX509->GetCRLSignature(),
        crlX509->GetCRLSignatureLen());
    // The switch only picks the reason; the result is check.code in each case. A kAlgorithm
    // failure leaves *reason at 0, so callers must judge by the return code.
    switch (check.failed) {
      case krynt::verify::SignatureStep::kNone: break;
      case krynt::verify::SignatureStep::kProvider: *reason = KRYN_REASON_GENERAL; break;
      case krynt::verify::SignatureStep::kAlgorithm: break;
      case krynt::verify::SignatureStep::kSignature: *reason = KRYN_REASON_CRL_SIGNATURE; break;
    }
    return check.code;
  }();
  KTRACE("--- Exiting verifyCRL   ccode = %d\n", rc);
  return rc;
}
