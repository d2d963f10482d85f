// The per-call signature cache.
#include "core/path/signature_cache.h"

#include "core/status/signature_check.h"
#include "krynt_verify.h"
#include "krynt_x509.h"

namespace krynt::path {

namespace {

uint32_t ReasonOf(const verify::SignatureCheck &check) {
  switch (check.failed) {
    case verify::SignatureStep::kNone: return 0;
    case verify::SignatureStep::kAlgorithm: return KRYN_REASON_ALGORITHM;
    case verify::SignatureStep::kSignature: return KRYN_REASON_SIGNATURE;
    case verify::SignatureStep::kProvider: return KRYN_REASON_GENERAL;
  }
  // Reached only by a value outside the steps listed above; it must count as a failure, since 0
  // means the signature verified.
  return KRYN_REASON_GENERAL;
}

}  // namespace

uint32_t SignatureCache::Verify(const PathCert &issuer, const PathCert &subject, bool *out_checked) {
  *out_checked = false;
  // Using the key rather than the issuer certificate lets two issuer certificates with the same
  // key share one result. The subject is known by address, so it must neither move nor be freed
  // while the cache is in use.
  const auto key = std::make_pair(issuer.spki, &subject);
  const auto found = results_.find(key);
  if (found != results_.end()) return found->second;
  const CX509 &x = *subject.x509;
  if (!x.SignatureAlgorithmsMatch()) {
    // A mismatch is settled without a signature check: it is cached, but checks_ does not grow and
    // *out_checked stays false.
    results_.emplace(key, KRYN_REASON_SIGNATURE_ALGORITHM_MISMATCH);
    return KRYN_REASON_SIGNATURE_ALGORITHM_MISMATCH;
  }
  // The whole AlgorithmIdentifier goes along, so that RSASSA-PSS under
  // parameters other than the standard sets is checked as it says.
  const verify::SignatureCheck check = verify::CheckSignature(
      *issuer.x509, issuer.der.data(), static_cast<uint32_t>(issuer.der.size()), x.GetSignatureAlgorithmType(),
      x.GetSignatureAlgorithmElement(), x.GetSignatureAlgorithmElementLen(), verify::AlgorithmLines::kCertificate,
      x.GetUnsignedCertificate(), x.GetUnsignedCertificateLen(), x.GetSignature(), x.GetSignatureLen());
  ++checks_;
  *out_checked = true;
  const uint32_t reason = ReasonOf(check);
  // Failures are kept as well, a provider failure included, so the same pair is not tried again
  // during this cache's life.
  results_.emplace(key, reason);
  return reason;
}

uint32_t SignatureCache::VerifyInheritingDsa(const PathCert &issuer, const PathCert &parameters_source,
                                             const PathCert &subject, bool *out_checked) {
  *out_checked = false;
  // The parameters' source is part of the key because the same issuer key and subject can give
  // another result with parameters from another certificate. These results stay apart from those
  // of Verify.
  const auto key = std::make_pair(std::make_pair(issuer.spki, &subject), &parameters_source);
  const auto found = inherited_.find(key);
  if (found != inherited_.end()) return found->second;
  const CX509 &x = *subject.x509;
  if (!x.SignatureAlgorithmsMatch()) {
    inherited_.emplace(key, KRYN_REASON_SIGNATURE_ALGORITHM_MISMATCH);
    return KRYN_REASON_SIGNATURE_ALGORITHM_MISMATCH;
  }
  // The public key comes from the issuer, but the DSA parameters come from this other certificate.
  const CX509 &p = *parameters_source.x509;
  const verify::SignatureCheck check = verify::CheckSignatureInheritingDsa(
      issuer.x509->GetASN1SubjectPublicKeyInfo(), issuer.x509->GetASN1SubjectPublicKeyInfoLen(),
      p.GetKeyParameters(), p.GetKeyParametersLen(), x.GetSignatureAlgorithmType(),
      verify::AlgorithmLines::kCertificate, x.GetUnsignedCertificate(), x.GetUnsignedCertificateLen(),
      x.GetSignature(), x.GetSignatureLen());
  ++checks_;
  *out_checked = true;
  const uint32_t reason = ReasonOf(check);
  inherited_.emplace(key, reason);
  return reason;
}

// A DSA key may leave out its parameters and take them from the certificate above it. Such a key
// cannot verify anything alone, which is the case VerifyInheritingDsa serves.
bool SignatureCache::InheritsDsaParameters(const PathCert &c) {
  return c.x509->GetKeyAlgorithm() == KRYN_KEY_ALG_DSA && c.x509->GetKeyParametersLen() == 0;
}

}  // namespace krynt::path
