// Public keys built from their decoded parts, kept for reuse.
//
// A verifier hands the provider an issuer's key as its parts (RSA modulus and
// exponent, EC point and curve, EdDSA key bytes, DSA value and domain
// parameters). Building libcrypto's key from them costs several times a
// signature check, and the same issuers come back again and again, so built
// keys are kept, keyed by every byte that names the key (kind, curve and all
// parts), least recently used first out. The cache is split into shards by
// the hash of those bytes; a shard's mutex covers one look-up or change and
// never the building of a key or any signature work. A key found is shared
// (reference counted) and only read, so many threads use it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "vexa/lru_cache.h"
#include "vexa/object.h"
#include "vexa/vxsx.h"

namespace vexa {

// A public key object (class, kind, size and libcrypto key set; no handle)
// from decoded parts. VXSX_E_BAD_ARGUMENT for a malformed record,
// VXSX_E_UNSUPPORTED_CURVE for a curve it does not name, VXSX_E_BAD_PUBLIC_KEY
// for parts that make no key (a point off the curve, an EdDSA key of the
// wrong length), VXSX_E_UNSUPPORTED_KEY for another kind.
int32_t BuildPublicKey(const VEXA_PUBLIC_KEY_DATA &data, std::shared_ptr<const Object> *out);

// The bytes that name a key: kind, curve, then each part with its length.
// False for a malformed record.
bool PublicKeyName(const VEXA_PUBLIC_KEY_DATA &data, std::string *out);

// The process-wide bound on the entries of every opening's cache.
uint32_t PublicKeyCacheLimit();
void SetPublicKeyCacheLimit(uint32_t entries);

// Built keys by PublicKeyName.
class PublicKeyCache {
 public:
  // The key named `name`, built by BuildPublicKey on a miss (outside every
  // mutex).
  int32_t Get(const VEXA_PUBLIC_KEY_DATA &data, const std::string &name, std::shared_ptr<const Object> *out);
  std::size_t Count() { return cache_.Count(); }

  static constexpr std::size_t kShards = 16;

 private:
  LruCache<std::shared_ptr<const Object>, kShards> cache_;
};

}  // namespace vexa
