// Revocation status of one certificate of a candidate path from the CRLs
// the caller supplied, as RFC 5280 6.3.3 describes it:
//
// - each of the certificate's distribution points (or, without the
//   extension, one point naming every reason and the certificate's issuer)
//   is matched against every complete CRL whose issuer and scope cover it:
//   the point's cRLIssuer on an indirect CRL, else the certificate's issuer;
//   distribution point names full or relative; onlyContainsUserCerts,
//   onlyContainsCACerts; never onlyContainsAttributeCerts;
// - the reasons the CRLs cover (onlySomeReasons and the point's reasons)
//   are accumulated until every reason is covered; a certificate no set of
//   usable CRLs covers for every reason has an unknown status;
// - the CRL's signer is the certificate's issuer, or another certificate
//   of the CRL issuer's name (a separate CRL-signing key, a key-rollover
//   certificate) whose own path to the same anchor validates, revocation
//   included (at most the request's signer depth below one another); its key
//   usage, where present, includes cRLSign; a DSA key without parameters
//   takes them from the signer's path;
// - a delta CRL of the same issuer and scope applies to a complete CRL
//   whose number is at least its BaseCRLNumber (and not above its own
//   number); its entries come first, removeFromCRL taking a certificate off
//   the complete CRL; a delta that applies but is stale or badly signed
//   leaves that complete CRL unusable;
// - on an indirect CRL, each entry's certificate issuer is the last
//   certificateIssuer at or before it, or the CRL issuer;
// - a CRL issued after the validation time, expired, or with a critical
//   extension not processed here is not used.
//
// Not checked: freshestCRL pointers are not followed (only supplied deltas
// are used); a delta whose complete CRL was not supplied answers nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/path/request.h"
#include "core/path/validate.h"

namespace krynt::path {

// The defaults of how many CRL-signer paths may be validated below one
// another (a signer's own status may need a CRL with another signer), and
// how many signer paths one certificate's status may build (each signer
// certificate's path is built once): the work of a status stays bounded
// whatever the pool holds. The request may set either (Inputs).
inline constexpr uint32_t kMaxSignerDepth = 2;
inline constexpr uint32_t kMaxSignerBuilds = 8;

enum class Status { kGood, kRevoked, kUnknown };

struct StatusAnswer {
  Status status = Status::kUnknown;
  // For kUnknown: the reason to give (KRYN_REASON_STATUS_UNKNOWN, or the
  // fault of the best CRL set aside: CRL signature, CRL expired, ...).
  uint32_t reason = 0;
  uint32_t crl_reason = 0;        // CRL entry reason code of a revocation
  int64_t revocation_time = 0;
};

// The status of `path[i]` (issued by `path[i + 1]`) at the validation time;
// `path` ends at its anchor.
StatusAnswer CheckCRLStatus(const Inputs &in, const std::vector<CertRef> &path, std::size_t i, const PathRole &role);

}  // namespace krynt::path
