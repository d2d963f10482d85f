// Purposes: the extended key usage and key usage of the end entity for the
// request's purposes, and EKU chaining through the CAs under webpki.
#pragma once

#include <string>
#include <vector>

#include "core/path/cert_checks.h"

namespace krynt::path {

// RFC 5280 4.2.1.12: the end entity's EKU, where present, includes each
// purpose (or anyExtendedKeyUsage, outside webpki); under webpki the EKU must
// be present.
void CheckEndEntityPurpose(const PathCert &c, const std::vector<std::string> &purposes, bool webpki, Reasons *out);

// RFC 5280 4.2.1.12 with 4.2.1.3: a key usage, where present, has a bit the
// purpose needs (serverAuth: digitalSignature, keyEncipherment or
// keyAgreement; clientAuth: digitalSignature or keyAgreement; ...).
void CheckPurposeKeyUsage(const PathCert &c, const std::vector<std::string> &purposes, Reasons *out);

// The EKU-chaining rule of browsers: a CA's EKU, where present, includes each
// purpose (or anyExtendedKeyUsage).
void CheckCAPurpose(const PathCert &c, const std::vector<std::string> &purposes, Reasons *out);

// The dotted OID of a purpose name (serverAuth, clientAuth, codeSigning,
// emailProtection, timeStamping, ocspSigning), or the text itself.
std::string PurposeOID(const std::string &name);

}  // namespace krynt::path
