// Revocation from supplied CRLs.
#include "core/path/crl_status.h"

#include <cstring>
#include <map>
#include <string>

#include "core/crlcache/crl_choice.h"
#include "core/crlcache/crl_scope.h"
#include "core/decode/crl_types.h"
#include "core/decode/validity.h"
#include "core/path/builder.h"
#include "core/path/signature_cache.h"
#include "core/status/signature_check.h"
#include "krynt_encode.h"
#include "krynt_verify.h"

namespace krynt::path {
namespace {

using crlcache::CertDistributionPoint;
using crlcache::IssuingScope;

constexpr uint32_t kRemoveFromCRL = 8;

// The faults of the CRLs set aside, the most telling kept.
class Faults {
 public:
  void Note(uint32_t reason) {
    if (Rank(reason) > Rank(reason_)) reason_ = reason;
  }
  uint32_t Reason() const { return reason_; }

 private:
  static int Rank(uint32_t r) {
    switch (r) {
      // A key that did sign the CRL but has no valid path says more than
      // the issuer's key that did not sign it.
      case KRYN_REASON_CRL_SIGNER_PATH: return 6;
      case KRYN_REASON_CRL_SIGNATURE: return 5;
      case KRYN_REASON_CRL_EXPIRED: return 4;
      case KRYN_REASON_CRL_SIGNER_KEY_USAGE: return 3;
      case KRYN_REASON_CRL_CRITICAL_EXTENSION: return 2;
      default: return r == KRYN_REASON_STATUS_UNKNOWN ? 1 : 0;
    }
  }
  uint32_t reason_ = KRYN_REASON_STATUS_UNKNOWN;
};

// The signature of `crl` under `signer`'s key; a DSA key without domain
// parameters takes them from the nearest certificate of `above` (the
// signer's path above it) whose DSA key carries them.
bool SignedBy(const CX509 &crl, const PathCert &signer, const std::vector<const PathCert *> &above) {
  if (SignatureCache::InheritsDsaParameters(signer)) {
    const PathCert *source = nullptr;
    for (const PathCert *p : above) {
      if (p->x509->GetKeyAlgorithm() != KRYN_KEY_ALG_DSA) break;
      if (p->x509->GetKeyParametersLen() != 0) {
        source = p;
        break;
      }
    }
    if (source == nullptr) return false;
    const CX509 &x = *signer.x509;
    return verify::CheckSignatureInheritingDsa(
               x.GetASN1SubjectPublicKeyInfo(), x.GetASN1SubjectPublicKeyInfoLen(), source->x509->GetKeyParameters(),
               source->x509->GetKeyParametersLen(), crl.GetCRLSignatureAlgorithmType(), verify::AlgorithmLines::kCRL,
               crl.GetUnsignedCRL(), crl.GetUnsignedCRLLen(), crl.GetCRLSignature(), crl.GetCRLSignatureLen())
               .failed == verify::SignatureStep::kNone;
  }
  return verify::CheckSignature(signer.der.data(), static_cast<uint32_t>(signer.der.size()),
                                crl.GetCRLSignatureAlgorithmType(), crl.GetCRLSignatureAlgorithmElement(),
                                crl.GetCRLSignatureAlgorithmElementLen(), verify::AlgorithmLines::kCRL,
                                crl.GetUnsignedCRL(), crl.GetUnsignedCRLLen(), crl.GetCRLSignature(),
                                crl.GetCRLSignatureLen())
             .failed == verify::SignatureStep::kNone;
}

// A CRL's signer, found and its path validated.
struct Signer {
  const PathCert *cert = nullptr;
  std::vector<const PathCert *> above;  // its path above it, to the anchor
};

class StatusCheck {
 public:
  StatusCheck(const Inputs &in, const std::vector<CertRef> &path, std::size_t i, const PathRole &role)
      : in_(in), path_(path), i_(i), role_(role), cert_(*path[i].cert) {}

  StatusAnswer Run() {
    StatusAnswer answer;
    std::vector<CertDistributionPoint> points;
    if (!crlcache::ReadCertDistributionPoints(*cert_.x509, false, &points)) return Unknown();
    const bool is_ca = cert_.has_basic_constraints && cert_.is_ca;
    uint32_t mask = 0;
    for (const CertDistributionPoint &point : points) {
      for (const SuppliedCRL &s : in_.crls) {
        if (mask == crlcache::kAllReasons) break;
        CX509 &crl = *s.crl;
        if (crl.HasCRLExtension(CX509::kExtDeltaCRLIndicator)) continue;
        IssuingScope scope;
        if (!crlcache::ReadIssuingScope(crl, &scope)) continue;
        if (!crlcache::ScopeCovers(point, scope, s.issuer_key, cert_.issuer_key, is_ca)) continue;
        const uint32_t interim = crlcache::InterimReasons(point, scope);
        if ((interim & ~mask) == 0) continue;  // (e): nothing new
        Signer signer;
        const SuppliedCRL *delta = nullptr;
        if (!Usable(s, &signer) || !ChooseDelta(s, signer, &delta)) continue;
        // (i), (j): the delta's entries first, then the complete CRL's.
        if (delta != nullptr) {
          const Lookup d = Find(*delta->crl, scope.indirect, delta->issuer_key);
          if (d.found && d.reason == kRemoveFromCRL) {
            mask |= interim;
            continue;
          }
          if (d.found) return Revoked(d);
        }
        const Lookup c = Find(crl, scope.indirect, s.issuer_key);
        if (c.found && c.reason != kRemoveFromCRL) return Revoked(c);
        mask |= interim;  // (k)
      }
    }
    if (mask == crlcache::kAllReasons) {
      answer.status = Status::kGood;
      return answer;
    }
    return Unknown();
  }

 private:
  struct Lookup {
    bool found = false;
    uint32_t reason = 0;
    int64_t time = 0;
  };

  StatusAnswer Unknown() const {
    StatusAnswer a;
    a.reason = faults_.Reason();
    return a;
  }

  static StatusAnswer Revoked(const Lookup &l) {
    StatusAnswer a;
    a.status = Status::kRevoked;
    a.reason = KRYN_REASON_REVOKED;
    a.crl_reason = l.reason;
    a.revocation_time = l.time;
    return a;
  }

  // (a), (f), (g) and RFC 5280 5.2, 5.1.2.4: a CRL that may be relied on at
  // the validation time, with its signer.
  bool Usable(const SuppliedCRL &s, Signer *out) {
    const CX509 &crl = *s.crl;
    if (crl.GetThisUpdateTime64() > in_.time) return false;
    if (crl.HasUnprocessedCriticalExtension()) {
      faults_.Note(KRYN_REASON_CRL_CRITICAL_EXTENSION);
      return false;
    }
    if (!FindSigner(s, out)) return false;
    if (!crlcache::IsFresh(crl, nullptr, crlcache::FreshnessTrace::kOther, in_.time)) {
      faults_.Note(KRYN_REASON_CRL_EXPIRED);
      return false;
    }
    return true;
  }

  // (f): the certificates of the path from `path_[i_]` up whose name is the
  // CRL issuer's (the issuer first; the certificate itself, when the CRL is
  // signed under the key it certifies), then the pool's, each under the
  // same anchor.
  bool FindSigner(const SuppliedCRL &s, Signer *out) {
    const CX509 &crl = *s.crl;
    const std::size_t n = path_.size();
    const auto try_on_path = [&](std::size_t j) {
      const PathCert &c = *path_[j].cert;
      if (c.subject_key != s.issuer_key) return false;
      if (!AllowsCRLSign(c)) return false;
      std::vector<const PathCert *> above;
      for (std::size_t k = j + 1; k < n; ++k) above.push_back(path_[k].cert);
      if (!SignedBy(crl, c, above)) {
        faults_.Note(KRYN_REASON_CRL_SIGNATURE);
        return false;
      }
      out->cert = &c;
      out->above = std::move(above);
      return true;
    };
    if (i_ + 1 < n && try_on_path(i_ + 1)) return true;
    for (std::size_t j = i_ + 2; j < n; ++j) {
      if (try_on_path(j)) return true;
    }
    if (try_on_path(i_)) return true;
    if (role_.signer_depth >= in_.max_signer_depth) return false;
    const PathCert &anchor = *path_.back().cert;
    for (const PathCert &c : in_.pool) {
      if (c.subject_key != s.issuer_key || OnPath(c) || !AllowsCRLSign(c)) continue;
      // The signature first, when the key alone can check it: a path is
      // built only for the key that signed.
      const bool inherits = SignatureCache::InheritsDsaParameters(c);
      if (!inherits && !SignedBy(crl, c, {})) {
        faults_.Note(KRYN_REASON_CRL_SIGNATURE);
        continue;
      }
      const SignerPath &signer_path = PathOf(c, anchor);
      if (!signer_path.valid) {
        faults_.Note(KRYN_REASON_CRL_SIGNER_PATH);
        continue;
      }
      std::vector<const PathCert *> above = signer_path.above;
      if (inherits && !SignedBy(crl, c, above)) {
        faults_.Note(KRYN_REASON_CRL_SIGNATURE);
        continue;
      }
      out->cert = &c;
      out->above = std::move(above);
      return true;
    }
    return false;
  }

  struct SignerPath {
    bool valid = false;
    std::vector<const PathCert *> above;
  };

  // The path of a signer certificate, built once per check; past the
  // request's signer builds, none is valid.
  const SignerPath &PathOf(const PathCert &c, const PathCert &anchor) {
    const auto found = signer_paths_.find(&c);
    if (found != signer_paths_.end()) return found->second;
    SignerPath &p = signer_paths_[&c];
    if (builds_ >= in_.max_signer_builds) return p;
    ++builds_;
    const BuildOutcome built = BuildSignerPath(in_, c, anchor, role_.signer_depth + 1);
    p.valid = built.valid;
    for (std::size_t k = 1; built.valid && k < built.path.size(); ++k) p.above.push_back(built.path[k].cert);
    return p;
  }

  bool AllowsCRLSign(const PathCert &c) {
    if (!c.has_key_usage || (c.key_usage & KRYN_KU_CRL_SIGN) != 0) return true;
    faults_.Note(KRYN_REASON_CRL_SIGNER_KEY_USAGE);
    return false;
  }

  bool OnPath(const PathCert &c) const {
    for (const CertRef &r : path_) {
      if (r.cert == &c || (r.cert->subject_key == c.subject_key && r.cert->spki == c.spki)) return true;
    }
    return false;
  }

  // RFC 5280 5.2.4 and 6.3.3(c), (h): the newest usable delta of the
  // complete CRL `s` (null when none applies). False when a delta applies
  // but none can be used.
  bool ChooseDelta(const SuppliedCRL &s, const Signer &signer, const SuppliedCRL **out) {
    *out = nullptr;
    const unsigned char *number = nullptr;
    uint32_t number_len = 0;
    if (!crlcache::CRLNumberOf(*s.crl, false, &number, &number_len)) return true;  // no delta can name it as a base
    bool applies = false;
    const unsigned char *best = nullptr;
    uint32_t best_len = 0;
    for (const SuppliedCRL &d : in_.crls) {
      CX509 &delta = *d.crl;
      if (&d == &s || d.issuer_key != s.issuer_key || !crlcache::DeltaAppliesTo(delta, *s.crl)) continue;
      const unsigned char *own = nullptr;
      uint32_t own_len = 0;
      (void)crlcache::CRLNumberOf(delta, false, &own, &own_len);
      if (delta.GetThisUpdateTime64() > in_.time) continue;
      applies = true;
      if (delta.HasUnprocessedCriticalExtension()) {
        faults_.Note(KRYN_REASON_CRL_CRITICAL_EXTENSION);
        continue;
      }
      if (!SignedBy(delta, *signer.cert, signer.above)) {
        faults_.Note(KRYN_REASON_CRL_SIGNATURE);
        continue;
      }
      if (!crlcache::IsFresh(delta, nullptr, crlcache::FreshnessTrace::kOther, in_.time)) {
        faults_.Note(KRYN_REASON_CRL_EXPIRED);
        continue;
      }
      if (*out != nullptr && own != nullptr && best != nullptr &&
          crlcache::CompareCRLNumbers(own, own_len, best, best_len) <= 0)
        continue;
      *out = &d;
      best = own;
      best_len = own_len;
    }
    return !applies || *out != nullptr;
  }

  // The entry of `crl` for the certificate. On an indirect CRL the entries
  // are read in their order, each one's certificate issuer being the last
  // certificateIssuer named at or before it (the CRL issuer before any).
  Lookup Find(CX509 &crl, bool indirect, const std::string &crl_issuer_key) {
    Lookup l;
    const unsigned char *serial = cert_.x509->GetSerialNumber();
    const uint32_t serial_len = cert_.x509->GetSerialNumberLen();
    CRLEntryView view{};
    if (!indirect) {
      uint32_t at = 0;
      if (crl.FindCRLEntry(serial, serial_len, &at) != 0 || crl.CRLEntryAt(at, &view) != 0) return l;
      return Found(view);
    }
    std::vector<std::string> current{crl_issuer_key};
    for (uint32_t k = crl.GetNumberOfCRLEntries(); k-- > 0;) {  // index 0 is the last entry
      if (crl.CRLEntryAt(k, &view) != 0) return l;
      std::vector<std::string> named;
      if (crlcache::ReadCertificateIssuer(view.extensions, view.extensionsLength, &named)) current = std::move(named);
      if (view.serialLength != serial_len || std::memcmp(view.serial, serial, serial_len) != 0) continue;
      for (const std::string &key : current) {
        if (key == cert_.issuer_key) return Found(view);
      }
    }
    return l;
  }

  static Lookup Found(const CRLEntryView &view) {
    Lookup l;
    l.found = true;
    const crlcache::RevocationEntryDetails d = crlcache::ReadEntryDetails(view);
    l.reason = d.hasReason ? d.reason : 0;
    decode::DecodedTime t;
    if (decode::ReadTime(view.revocationDate, view.revocationDateLength, &t)) l.time = t.seconds64;
    return l;
  }

  const Inputs &in_;
  const std::vector<CertRef> &path_;
  std::size_t i_;
  PathRole role_;
  const PathCert &cert_;
  Faults faults_;
  std::map<const PathCert *, SignerPath> signer_paths_;
  uint32_t builds_ = 0;
};

}  // namespace

StatusAnswer CheckCRLStatus(const Inputs &in, const std::vector<CertRef> &path, std::size_t i, const PathRole &role) {
  return StatusCheck(in, path, i, role).Run();
}

}  // namespace krynt::path
