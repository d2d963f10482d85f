// Signature results within one path validation, kept per (issuer key,
// certificate) so that no signature is checked twice in one call however
// many candidate paths share it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "core/path/path_cert.h"

namespace krynt::path {

class SignatureCache {
 public:
  // 0 when `subject`'s signature verifies under `issuer`'s public key, else
  // the reason (KRYN_REASON_SIGNATURE, KRYN_REASON_ALGORITHM, or
  // KRYN_REASON_GENERAL for a provider failure). `*out_checked` is set when
  // a check ran (the result was not cached).
  uint32_t Verify(const PathCert &issuer, const PathCert &subject, bool *out_checked);

  std::size_t Checks() const { return checks_; }

 private:
  // Keyed by the issuer's SubjectPublicKeyInfo and the subject's address
  // (certificates live as long as the call).
  std::map<std::pair<std::string, const PathCert *>, uint32_t> results_;
  std::size_t checks_ = 0;
};

}  // namespace krynt::path
