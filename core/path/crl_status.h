// Revocation status of one certificate from the CRLs the caller supplied.
//
// A CRL answers for a certificate only when it is complete and of full scope
// as far as this code can tell: issued under the certificate's issuer name,
// signed by the issuer's key, inside its validity at the validation time,
// without an issuing distribution point, delta indicator or any critical
// extension (of the CRL or of an entry) this code does not process. Every
// other CRL is set aside, so a CRL whose scope is not understood never
// vouches for a certificate. A signed delta CRL of the issuer among the
// supplied ones leaves a certificate that no CRL lists as revoked with an
// unknown status, since deltas are not applied yet. Any usable CRL that lists
// the certificate revokes it.
#pragma once

#include <cstdint>

#include "core/path/request.h"

namespace krynt::path {

enum class Status { kGood, kRevoked, kUnknown };

struct StatusAnswer {
  Status status = Status::kUnknown;
  // For kUnknown: the reason to give (KRYN_REASON_STATUS_UNKNOWN, or the
  // fault of the best CRL set aside: CRL signature, CRL expired).
  uint32_t reason = 0;
  uint32_t crl_reason = 0;        // CRL entry reason code of a revocation
  int64_t revocation_time = 0;
};

// The status of `cert` issued by `issuer` at `time`.
StatusAnswer CheckCRLStatus(const Inputs &in, const PathCert &cert, const PathCert &issuer);

}  // namespace krynt::path
