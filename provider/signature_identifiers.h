// The signature algorithm identifiers: one DER OBJECT IDENTIFIER per
// supported signature algorithm type, as the signing and verification
// helpers hand them to the provider.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "krynt_x509.h"
#include "vexa/vxsx.h"

namespace krynt::provider {

struct SignatureIdentifier {
  uint32_t type;             // KRYN_SIG_ALG_...
  const unsigned char *der;  // 06, length, contents
  std::size_t length;
  const char *name;
  // RSASSA-PSS: the DER RSASSA-PSS-params of the type; else null.
  const unsigned char *parameters = nullptr;
  std::size_t parameters_length = 0;
};

// The provider descriptor of one signature, with room for its parameters.
struct SignatureDescriptor {
  VEXA_PARAMETER_DATA parameters{};
  VEXA_ALGORITHM algorithm{};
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

// The identifier for a signature algorithm type: the table's, or one of the
// other schemes (ECDSA, RSASSA-PSS with the standard parameters, Ed25519,
// Ed448, DSA). Null for type 3, KRYN_SIG_ALG_RSA_PSS (whose parameters the
// type does not say) and every other value.
const SignatureIdentifier *SignatureIdentifierForType(uint32_t type);

// `*out` set up for the identifier: its OID, and its PSS parameters when it
// has them. `out` must outlive the use of out->algorithm.
void DescribeSignature(const SignatureIdentifier &id, SignatureDescriptor *out);

// `*out` set up for the whole DER AlgorithmIdentifier `alg_id` (`len`
// bytes): any identifier FindSignatureIdentifier knows, with RSASSA-PSS
// taking the parameters it carries. The descriptor points into `alg_id`.
// False when the identifier is malformed or unknown.
bool DescribeAlgorithmIdentifier(const unsigned char *alg_id, std::size_t len, SignatureDescriptor *out);

// The recognised identifier equal to the DER OID at `der`: the table's
// entries in table order, then the PKCS#1 SHA-2 identifiers
// (1.2.840.113549.1.1.11 to .13), which real peers write. The comparison
// covers the identifier's own length (from its header octets), so a shorter
// identifier is never read past its end. ECDSA, Ed25519, Ed448 and DSA
// identifiers are found too; RSASSA-PSS, which needs its parameters, is not
// (see DescribeAlgorithmIdentifier). Null when none matches.
const SignatureIdentifier *FindSignatureIdentifier(const unsigned char *der);

}  // namespace krynt::provider
