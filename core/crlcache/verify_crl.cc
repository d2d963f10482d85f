// Checking one decoded CRL before it is admitted.
#include "core/crlcache/crl_cache.h"
#include "core/crlcache/crl_choice.h"
#include "core/decode/cx509.h"
#include "core/frame/trace.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"
#include "provider/signature_identifiers.h"
#include "provider/vxs.h"

namespace {

const char *AlgorithmLine(uint32_t type) {
  switch (type) {
    case KRYN_SIG_ALG_MD2_RSA: return "   Algorithm is RSA MD2\n";
    case KRYN_SIG_ALG_MD5_RSA: return "   Algorithm is RSA MD5\n";
    case KRYN_SIG_ALG_SHA1_RSA: return "   Algorithm is RSA SHA1\n";
    case KRYN_SIG_ALG_SHA256_RSA: return "  Algorithm is RSA SHA 256\n";
    case KRYN_SIG_ALG_SHA384_RSA: return "  Algorithm is RSA SHA 384\n";
    case KRYN_SIG_ALG_SHA512_RSA: return "  Algorithm is RSA SHA 512\n";
    default: return nullptr;
  }
}

struct ProviderObjects {
  VEXA_HANDLE context = VEXA_NO_HANDLE;
  VEXA_HANDLE certificate = VEXA_NO_HANDLE;
  VEXA_HANDLE publicKey = VEXA_NO_HANDLE;
  ~ProviderObjects() {
    if (context == VEXA_NO_HANDLE) return;
    if (publicKey != VEXA_NO_HANDLE) VXS_DestroyObject(context, publicKey);
    if (certificate != VEXA_NO_HANDLE) VXS_DestroyObject(context, certificate);
    VXS_DestroyContext(context);
  }
};

}  // namespace

int32_t VERIFY_CRL_CACHE::verifyCRL(const unsigned char *issuerCert, uint32_t issuerCertLen, CX509 *subjectX509,
                                    CX509 *crlX509, uint32_t *reason, const KRYNT_ENHANCED_VERIFY_OPTIONS *options) {
  KTRACE("--- Entering verifyCRL\n");
  uint32_t own_reason = 0;
  if (reason == nullptr) reason = &own_reason;
  *reason = 0;
  const int32_t rc = [&]() -> int32_t {
    if (subjectX509 == nullptr || crlX509 == nullptr) {
      *reason = KRYN_REASON_GENERAL;
      return KRYN_E_BAD_PARAMETER;
    }
    // 1. The CRL must come from the subject's issuer.
    if (SEC_uniicmp(subjectX509->GetIssuerName(), crlX509->GetCRLIssuerName()) != 0) {
      KTRACE_U("ERROR: Certificate Issuer Name: %s\n", subjectX509->GetIssuerName());
      KTRACE_U("  does not match cRL Issuer Name: %s\n", crlX509->GetCRLIssuerName());
      *reason = KRYN_REASON_CRL_ISSUER;
      return KRYN_E_CRL_INVALID;
    }
    // 2. Freshness.
    if (!krynt::crlcache::IsFresh(*crlX509, options, krynt::crlcache::FreshnessTrace::kOther)) {
      *reason = KRYN_REASON_CRL_EXPIRED;
      return KRYN_E_CRL_INVALID;
    }
    // 3. to 5. The signature under the issuer certificate's key.
    ProviderObjects o;
    int32_t r = VXS_CreateContext(0, &o.context);
    if (r != 0) {
      o.context = VEXA_NO_HANDLE;
      KTRACE("ERROR: VXS_CreateContext %d\n", r);
      *reason = KRYN_REASON_GENERAL;
      return r;
    }
    r = VXS_LoadUnverifiedCertificate(o.context, issuerCert, issuerCertLen, 0, 0, &o.certificate, &o.publicKey);
    if (r != 0) {
      KTRACE("ERROR: VXS_LoadUnverifiedCertificate %d\n", r);
      *reason = KRYN_REASON_GENERAL;
      return r;
    }
    const uint32_t type = crlX509->GetCRLSignatureAlgorithmType();
    const krynt::provider::SignatureIdentifier *id = krynt::provider::SignatureIdentifierForType(type);
    const char *line = AlgorithmLine(type);
    if (id == nullptr || line == nullptr) {
      KTRACE("ERROR: Unsupported Algorithm %d\n", static_cast<int>(type));
      return KRYN_E_UNSUPPORTED_ALGORITHM;
    }
    KTRACE("%s", line);
    const VEXA_ALGORITHM algorithm{id->der, nullptr, 0};
    r = VXS_VerifyInit(o.context, &algorithm, o.publicKey);
    if (r != 0) {
      KTRACE("ERROR: VXS_VerifyInit %d\n", r);
      *reason = KRYN_REASON_GENERAL;
      return r;
    }
    r = VXS_Verify(o.context, crlX509->GetUnsignedCRL(), crlX509->GetUnsignedCRLLen(), crlX509->GetCRLSignature(),
                   crlX509->GetCRLSignatureLen());
    if (r != 0) {
      KTRACE("ERROR: VXS_Verify %d\n", r);
      *reason = KRYN_REASON_CRL_SIGNATURE;
      return r;
    }
    return 0;
  }();
  KTRACE("--- Exiting verifyCRL   ccode = %d\n", rc);
  return rc;
}
