// Private keys of the other kinds in their clear forms: which kind a
// PrivateKeyInfo holds, and the SEC 1 ECPrivateKey form of an EC key.
//
//   ECPrivateKey ::= SEQUENCE { version INTEGER (1), privateKey OCTET STRING,
//                               parameters [0] ECParameters OPTIONAL,
//                               publicKey [1] BIT STRING OPTIONAL }
#pragma once

#include <cstdint>
#include <span>

#include "core/keys/secret.h"

namespace krynt::keys {

// The KRYN_KEY_ALG_... of a PrivateKeyInfo holding an EC key on P-256,
// P-384 or P-521 (named curve), an Ed25519 or an Ed448 key; 0 for any other
// (RSA included) or a malformed one.
uint32_t OtherPrivateKeyKind(std::span<const unsigned char> private_key_info);

// The SEC 1 form of the EC key in `private_key_info`, with its named curve
// in [0]. KRYN_E_NOT_SUPPORTED for a key of another kind; KRYN_E_DECODE when
// malformed.
int32_t Sec1FromPrivateKeyInfo(std::span<const unsigned char> private_key_info, SecretBuffer *out);

// The PrivateKeyInfo of a SEC 1 ECPrivateKey, which must name its curve (one
// of the three) in [0]. KRYN_E_DECODE when malformed; KRYN_E_NOT_SUPPORTED
// for another curve or none.
int32_t PrivateKeyInfoFromSec1(std::span<const unsigned char> sec1, SecretBuffer *out);

}  // namespace krynt::keys
