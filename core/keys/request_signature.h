// The signature algorithm identifiers written into the requests this library
// builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace krynt::keys {

// The complete DER AlgorithmIdentifier (30 len 06 len OID 05 00) that a
// request signed under `code` carries: SHA-1 with the PKCS#1 identifier, the
// SHA-2 codes with the private-arc identifiers, or with the PKCS#1 ones when
// KRYN_SIG_ALG_STANDARD_IDS is added. Empty for any other code.
std::span<const unsigned char> RequestSignatureAlgorithm(uint32_t code);

// The code without KRYN_SIG_ALG_STANDARD_IDS: the type the signing helper
// takes.
uint32_t SignatureType(uint32_t code);

}  // namespace krynt::keys
