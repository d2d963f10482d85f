// The signature algorithm identifiers: one DER OBJECT IDENTIFIER per
// supported signature algorithm type, as the signing and verification
// helpers hand them to the provider.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "krynt_x509.h"

namespace krynt::provider {

struct SignatureIdentifier {
  uint32_t type;             // KRYN_SIG_ALG_...
  const unsigned char *der;  // 06, length, contents
  std::size_t length;
  const char *name;
};

// The table entries. The SHA-2 ones are on the provider's private arc.
extern const unsigned char Md2WithRsaEncryption[11];     // 1.2.840.113549.1.1.2
extern const unsigned char Md5WithRsaEncryption[11];     // 1.2.840.113549.1.1.4
extern const unsigned char Sha1WithRsaEncryption[11];    // 1.2.840.113549.1.1.5
extern const unsigned char Sha256WithRsaEncryption[13];  // 2.16.840.1.246813.1.2.8.101
extern const unsigned char Sha384WithRsaEncryption[13];  // 2.16.840.1.246813.1.2.8.102
extern const unsigned char Sha512WithRsaEncryption[13];  // 2.16.840.1.246813.1.2.8.103

// The table, in its order: MD2, MD5, SHA-1, SHA-256, SHA-384, SHA-512.
std::span<const SignatureIdentifier> SignatureIdentifiers();

// The table's identifier for a signature algorithm type; null for type 3
// and every other value not in the table.
const SignatureIdentifier *SignatureIdentifierForType(uint32_t type);

// The recognised identifier equal to the DER OID at `der`: the table's
// entries in table order, then the PKCS#1 SHA-2 identifiers
// (1.2.840.113549.1.1.11 to .13), which real peers write. The comparison
// covers the identifier's own length (from its header octets), so a shorter
// identifier is never read past its end. Null when none matches.
const SignatureIdentifier *FindSignatureIdentifier(const unsigned char *der);

}  // namespace krynt::provider
