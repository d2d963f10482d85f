// The path builder.
#include "core/path/builder.h"

#include "krynt_x509.h"

#include <algorithm>
#include <unordered_map>

#include "core/path/signature_cache.h"
#include "core/path/validate.h"
#include "krynt_verify.h"

namespace krynt::path {
namespace {

class Builder {
 public:
  Builder(const Inputs &in, const PathCert &leaf, const PathCert *anchor, PathRole role)
      : in_(in), leaf_(leaf), anchor_(anchor), role_(role) {
    for (std::size_t i = 0; i < in.pool.size(); ++i) {
      pool_by_subject_.emplace(in.pool[i].subject_key, i);
      if (!in.pool[i].ski.empty()) pool_by_ski_.emplace(in.pool[i].ski, i);
    }
  }

  BuildOutcome Run() {
    std::vector<CertRef> path{CertRef{Source::kLeaf, 0, &leaf_}};
    Extend(&path);
    if (out_.work_exhausted && !out_.valid) {
      // The bound ended the search: say so on the top of the reported candidate.
      if (out_.path.empty()) {
        out_.path = path;
        out_.findings.reasons.assign(path.size(), {});
      }
      std::size_t top = out_.path.size() - 1;
      if (out_.reached_anchor && top > 0) --top;
      out_.findings.reasons[top].push_back(KRYN_REASON_WORK_LIMIT);
    }
    out_.work = work_;
    return std::move(out_);
  }

 private:
  struct Candidate {
    CertRef ref;
    int rank;  // lower first
  };
  static constexpr int kNameMismatchRank = 100;

  // The issuers named by `c`, best first: a key identifier that matches, then
  // none to compare, then one that differs; then certificates valid at the
  // validation time; anchors before pool certificates.
  std::vector<Candidate> Issuers(const PathCert &c) const {
    std::vector<Candidate> found;
    const auto rank_of = [&](const PathCert &cand, bool anchor) {
      int key_rank = 1;
      if (!c.aki.empty() && !cand.ski.empty()) key_rank = c.aki == cand.ski ? 0 : 2;
      const bool current = in_.time >= cand.not_before && in_.time <= cand.not_after;
      return key_rank * 4 + (current ? 0 : 2) + (anchor ? 0 : 1);
    };
    const auto anchors = in_.anchors->by_subject.equal_range(c.issuer_key);
    for (auto it = anchors.first; it != anchors.second; ++it) {
      const PathCert &a = *in_.anchors->anchors[it->second];
      if (anchor_ != nullptr && &a != anchor_) continue;
      found.push_back(Candidate{CertRef{Source::kAnchor, it->second, &a}, rank_of(a, true)});
    }
    const auto pool = pool_by_subject_.equal_range(c.issuer_key);
    for (auto it = pool.first; it != pool.second; ++it) {
      const PathCert &p = in_.pool[it->second];
      found.push_back(Candidate{CertRef{Source::kPool, it->second, &p}, rank_of(p, false)});
    }
    // Certificates whose key identifier is the one `c` names but whose
    // subject is not its issuer name: tried last, so that a path whose names
    // do not chain is reported as such (the name check refuses it) rather
    // than as having no issuer.
    const auto by_key = [&](const std::unordered_multimap<std::string, std::size_t> &index, Source source,
                            const auto &at) {
      if (c.aki.empty()) return;
      const auto range = index.equal_range(c.aki);
      for (auto it = range.first; it != range.second; ++it) {
        const PathCert &k = at(it->second);
        if (k.subject_key == c.issuer_key) continue;  // already found by name
        found.push_back(Candidate{CertRef{source, it->second, &k}, kNameMismatchRank});
      }
    };
    if (anchor_ == nullptr) {
      by_key(in_.anchors->by_ski, Source::kAnchor,
             [&](std::size_t i) -> const PathCert & { return *in_.anchors->anchors[i]; });
    }
    by_key(pool_by_ski_, Source::kPool, [&](std::size_t i) -> const PathCert & { return in_.pool[i]; });
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate &a, const Candidate &b) { return a.rank < b.rank; });
    return found;
  }

  // A certificate of the same subject and key is already on the path.
  static bool OnPath(const std::vector<CertRef> &path, const PathCert &cand) {
    for (const CertRef &r : path) {
      if (r.cert == &cand || (r.cert->subject_key == cand.subject_key && r.cert->spki == cand.spki)) return true;
    }
    return false;
  }

  bool Spent() {
    if (work_ >= in_.max_work) out_.work_exhausted = true;
    return out_.work_exhausted;
  }

  // Keeps `findings` on `path` when it beats the best failing candidate so
  // far: one that reached an anchor, then the longer, then fewer reasons.
  void Consider(const std::vector<CertRef> &path, PathFindings findings, bool reached) {
    ++out_.candidates;
    const auto better = [&]() {
      if (out_.path.empty()) return true;
      if (reached != out_.reached_anchor) return reached;
      if (path.size() != out_.path.size()) return path.size() > out_.path.size();
      return findings.ReasonCount() < out_.findings.ReasonCount();
    };
    if (!better()) return;
    out_.path = path;
    out_.findings = std::move(findings);
    out_.reached_anchor = reached;
  }

  // A candidate that stops here with `reason` on its top certificate.
  void DeadEnd(const std::vector<CertRef> &path, uint32_t reason) {
    PathFindings f;
    f.reasons.assign(path.size(), {});
    f.reasons.back().push_back(reason);
    Consider(path, std::move(f), false);
  }

  // The signatures made under keys that inherit DSA domain parameters, now
  // that `path` reaches an anchor: each under the parameters of the nearest
  // certificate above its issuer whose DSA key has them (none, or a key of
  // another kind first: the signature cannot verify). False, with the
  // candidate considered, when one fails.
  bool CheckInherited(const std::vector<CertRef> &path, bool anchor) {
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      const PathCert &issuer = *path[i + 1].cert;
      if (!SignatureCache::InheritsDsaParameters(issuer)) continue;
      const PathCert *source = nullptr;
      for (std::size_t j = i + 2; j < path.size() && source == nullptr; ++j) {
        const CX509 &x = *path[j].cert->x509;
        if (x.GetKeyAlgorithm() != KRYN_KEY_ALG_DSA) break;
        if (x.GetKeyParametersLen() != 0) source = path[j].cert;
      }
      bool checked = false;
      const uint32_t sig = source != nullptr
                               ? signatures_.VerifyInheritingDsa(issuer, *source, *path[i].cert, &checked)
                               : KRYN_REASON_SIGNATURE;
      if (checked) ++work_;
      if (sig != 0) {
        PathFindings f;
        f.reasons.assign(path.size(), {});
        f.reasons[i].push_back(sig);
        Consider(path, std::move(f), anchor);
        return false;
      }
    }
    return true;
  }

  // Returns true when a valid path was found (it is then in out_).
  bool Extend(std::vector<CertRef> *path) {
    const PathCert &top = *path->back().cert;
    const std::vector<Candidate> issuers = Issuers(top);
    bool any_tried = false;
    for (const Candidate &cand : issuers) {
      if (Spent()) return false;
      ++work_;
      const bool anchor = cand.ref.source == Source::kAnchor;
      if (!anchor && OnPath(*path, *cand.ref.cert)) continue;  // a loop
      any_tried = true;
      if (!anchor && path->size() > in_.max_intermediates) {
        DeadEnd(*path, KRYN_REASON_DEPTH_LIMIT);
        continue;
      }
      // An issuer whose DSA key inherits its domain parameters can be
      // checked only once the certificates above it are on the path: its
      // signature waits for the anchor (CheckInherited).
      bool checked = false;
      const uint32_t sig = SignatureCache::InheritsDsaParameters(*cand.ref.cert)
                               ? 0
                               : signatures_.Verify(*cand.ref.cert, top, &checked);
      if (checked) ++work_;
      path->push_back(cand.ref);
      if (sig != 0) {
        PathFindings f;
        f.reasons.assign(path->size(), {});
        f.reasons[path->size() - 2].push_back(sig);
        Consider(*path, std::move(f), anchor);
        path->pop_back();
        continue;
      }
      if (anchor && !CheckInherited(*path, anchor)) {
        path->pop_back();
        continue;
      }
      if (anchor) {
        // Validating a candidate checks up to one CRL signature per certificate: counted as work.
        work_ += static_cast<uint32_t>(path->size());
        PathFindings f = ValidateCandidate(in_, *path, role_);
        if (f.Valid()) {
          ++out_.candidates;
          out_.valid = true;
          out_.path = *path;
          out_.findings = std::move(f);
          out_.reached_anchor = true;
          return true;
        }
        Consider(*path, std::move(f), true);
      } else if (Extend(path)) {
        return true;
      }
      path->pop_back();
    }
    if (!any_tried && !Spent()) {
      DeadEnd(*path, top.self_issued ? KRYN_REASON_UNTRUSTED_ROOT : KRYN_REASON_NO_ISSUER);
    }
    return false;
  }

  const Inputs &in_;
  const PathCert &leaf_;
  const PathCert *anchor_;  // the only anchor a signer's path may end at
  PathRole role_;
  std::unordered_multimap<std::string, std::size_t> pool_by_subject_;
  std::unordered_multimap<std::string, std::size_t> pool_by_ski_;
  SignatureCache signatures_;
  BuildOutcome out_;
  uint32_t work_ = 0;
};

}  // namespace

BuildOutcome BuildPath(const Inputs &in) { return Builder(in, in.leaf, nullptr, PathRole{}).Run(); }

BuildOutcome BuildSignerPath(const Inputs &in, const PathCert &signer, const PathCert &anchor, uint32_t depth) {
  return Builder(in, signer, &anchor, PathRole{true, depth}).Run();
}

}  // namespace krynt::path
