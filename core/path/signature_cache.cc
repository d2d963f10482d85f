// The per-call signature cache.
#include "core/path/signature_cache.h"

#include "core/status/signature_check.h"
#include "krynt_verify.h"

namespace krynt::path {

uint32_t SignatureCache::Verify(const PathCert &issuer, const PathCert &subject, bool *out_checked) {
  *out_checked = false;
  const auto key = std::make_pair(issuer.spki, &subject);
  const auto found = results_.find(key);
  if (found != results_.end()) return found->second;
  const CX509 &x = *subject.x509;
  const verify::SignatureCheck check = verify::CheckSignature(
      issuer.der.data(), static_cast<uint32_t>(issuer.der.size()), x.GetSignatureAlgorithmType(),
      verify::AlgorithmLines::kCertificate, x.GetUnsignedCertificate(), x.GetUnsignedCertificateLen(),
      x.GetSignature(), x.GetSignatureLen());
  ++checks_;
  *out_checked = true;
  uint32_t reason = 0;
  switch (check.failed) {
    case verify::SignatureStep::kNone: break;
    case verify::SignatureStep::kAlgorithm: reason = KRYN_REASON_ALGORITHM; break;
    case verify::SignatureStep::kSignature: reason = KRYN_REASON_SIGNATURE; break;
    case verify::SignatureStep::kProvider: reason = KRYN_REASON_GENERAL; break;
  }
  results_.emplace(key, reason);
  return reason;
}

}  // namespace krynt::path
