// The object identifiers the provider knows, and the reading of algorithm
// descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vexa/vxsx.h"

namespace vexa {

enum class Digest { kMd2, kMd5, kSha1, kSha256, kSha384, kSha512, kCount };

enum class OidRole {
  kDigest,        // a digest algorithm
  kRsaSignature,  // RSA PKCS#1 v1.5 with a digest
  kRsaKey,        // rsaEncryption
  kStorageKey,    // algorithm of a storage key (DES or triple-DES)
  kWrap,          // wrap mechanism under a storage key
  kEcdsaSignature,  // ECDSA with a digest
  kPssSignature,    // RSASSA-PSS (its digest is in its parameters)
  kEdSignature,     // Ed25519 or Ed448 (key_type tells which)
  kDsaSignature,    // DSA with a digest, verification only
  kPublicKey,       // a key algorithm other than rsaEncryption (key_type tells which)
};

enum class Scheme { kRsaPkcs1, kRsaPss, kEcdsa, kEd25519, kEd448, kDsa };

// How one signature is made or checked (vexa/schemes.h).
struct SignatureSetup {
  Scheme scheme = Scheme::kRsaPkcs1;
  Digest digest = Digest::kSha256;  // the message digest; unused by EdDSA
  Digest mgf1 = Digest::kSha256;    // RSASSA-PSS: the mask generation digest
  int salt_length = 0;              // RSASSA-PSS
};

struct KnownOid {
  std::span<const unsigned char> der;  // complete element
  OidRole role;
  Digest digest;       // kDigest, kRsaSignature
  uint32_t key_type;   // kStorageKey, kWrap: VEXA_KEY_TYPE_DES or _DES3
  const char *name;
};

// The element length (header included) of a DER OBJECT IDENTIFIER at `der`,
// read from its own two header octets; 0 when it is not one.
std::size_t OidLength(const unsigned char *der);
// The entry for the identifier at `der`, or null.
const KnownOid *FindOid(const unsigned char *der);
// The entry for an identifier of the given role, or null.
const KnownOid *FindOid(const unsigned char *der, OidRole role);

// DER identifiers the provider writes.
extern const std::span<const unsigned char> kOidRsaEncryption;
extern const std::span<const unsigned char> kOidDesEde3CbcIv8;
// The key algorithm identifier of a VEXA_KEY_TYPE_...; empty when unknown.
std::span<const unsigned char> KeyAlgorithmOid(uint32_t key_type);

// The parameters of a descriptor, checked against the byte length given with
// them. An absent block yields an empty span.
int32_t ReadParameters(const VEXA_ALGORITHM &algorithm, std::span<const VEXA_PARAMETER> *out);

// OpenSSL's name for a digest.
const char *DigestName(Digest d);

}  // namespace vexa
