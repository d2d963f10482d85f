// The key identifiers every certificate of the provider carries, so that
// strict path builders can link a certificate to its issuer.
#pragma once

#include <openssl/x509.h>

namespace vexa {

// Adds a subjectKeyIdentifier (the SHA-1 of the subject key's BIT STRING
// contents) unless `x` has one already, and, for a certificate under
// `issuer_certificate` (null: self-signed, nothing added), an
// authorityKeyIdentifier with the issuer's own subjectKeyIdentifier, or the
// SHA-1 of the issuer's key when its certificate has none, unless `x` has one
// already. Both are non-critical and go after the extensions `x` has.
// False when libcrypto fails.
bool AddKeyIdentifiers(X509 *x, const X509 *issuer_certificate);

}  // namespace vexa
