// The RFC 5280 checks of one certificate of a path, each a small named
// check that appends its reason to `out` when the rule is broken.
#pragma once

#include <cstdint>
#include <vector>

#include "core/path/path_cert.h"

namespace krynt::path {

using Reasons = std::vector<uint32_t>;

void CheckValidityPeriod(const PathCert &c, int64_t time, Reasons *out);
void CheckIssuerName(const PathCert &c, const PathCert &issuer, Reasons *out);
void CheckIsCA(const PathCert &c, Reasons *out);
void CheckKeyCertSign(const PathCert &c, Reasons *out);
// `max_path_length` is the running counter of RFC 5280 6.1.2(k), updated here.
void CheckPathLength(const PathCert &c, uint32_t *max_path_length, Reasons *out);
void CheckCriticalExtensions(const PathCert &c, Reasons *out);
void CheckExtensionsWellFormed(const PathCert &c, Reasons *out);

}  // namespace krynt::path
