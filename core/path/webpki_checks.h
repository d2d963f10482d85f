// The public-web rules of the webpki profile, each a small named check.
#pragma once

#include "core/path/cert_checks.h"

namespace krynt::path {

// Minimum RSA size for the public web.
inline constexpr uint32_t kWebMinRSABits = 2048;

void CheckWebKeySize(const PathCert &c, Reasons *out);
void CheckWebKeyType(const PathCert &c, Reasons *out);
void CheckWebHasSAN(const PathCert &c, Reasons *out);
void CheckWebNoAnyEKU(const PathCert &c, Reasons *out);
void CheckWebHasAKI(const PathCert &c, Reasons *out);
void CheckWebHasBasicConstraints(const PathCert &c, Reasons *out);
void CheckWebNotCA(const PathCert &c, Reasons *out);

}  // namespace krynt::path
