// The key kinds and signature schemes the tool names: `--key-type` of
// create (rsa:2048|rsa:3072|rsa:4096|ec:P-256|ec:P-384|ec:P-521|ed25519) and
// the PSS names of `--sig` (pss-sha256|pss-sha384|pss-sha512).
#pragma once

#include <cstdint>
#include <string>

namespace krynt::tool {

struct KeyType {
  uint32_t algorithm;  // KRYN_KEY_ALG_...
  uint32_t bits;       // RSA modulus, EC curve size; 0 for Ed25519
};

// False (with the message) for a name outside the list.
bool ParseKeyType(const std::string &text, KeyType *out, std::string *out_error);

// The signature type for a `--sig` name under a key kind: the hash names
// (sha1 ... sha512) are RSA PKCS#1 v1.5 under RSA keys and ECDSA with that
// hash under EC keys; pss-sha256/384/512 are RSASSA-PSS (RSA keys only);
// an Ed25519 key takes only its own scheme (an absent --sig or "ed25519").
// 0 when the name does not fit the key.
uint32_t SignatureForKey(const std::string &name, const KeyType &key);

// The signature type of the data-signing verbs (signdata, verifydata) for a
// `--sig` name (empty: absent, sha256) under a key of that kind: the hash
// names are RSA PKCS#1 v1.5 under RSA keys (md5 allowed) and ECDSA under EC
// keys, as `openssl dgst -sha256 -sign` signs with either; an Ed25519 key
// takes only its own scheme (absent or "ed25519"); the explicit
// scheme names (pss-sha*, ecdsa-sha*, ed25519) stand for themselves. 0 when
// the name is unknown; a name that does not fit the key is left to the
// provider to refuse.
uint32_t DataSignatureForKey(const std::string &name, const KeyType &key);

// The name of a request's key algorithm (KRYN_KEY_ALG_...): rsaEncryption,
// id-ecPublicKey, Ed25519, Ed448.
const char *KeyAlgorithmName(uint32_t key_algorithm);

// The RSASSA-PSS type of a pss-sha* name, or 0.
uint32_t PssSignature(const std::string &name);

}  // namespace krynt::tool
