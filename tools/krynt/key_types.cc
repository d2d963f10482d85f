/*
 * Maps key type and signature names to the library's codes. ParseKeyType yields the KeyType that
 * the two signature choosers take. SignatureForKey picks by key kind, and DataSignatureForKey
 * accepts more names before falling back on it for EC and Ed25519 keys. Both return 0 when no
 * scheme fits, so callers must test for that.
 */
#include "tools/krynt/key_types.h"

#include "krynt_x509.h"

namespace krynt::tool {

// The text must match a row exactly, case included. Ed25519 has one fixed size and carries 0 bits.
// On failure `*out` is unchanged.
bool ParseKeyType(const std::string &text, KeyType *out, std::string *out_error) {
  static const struct {
    const char *name;
    KeyType type;
  } kTypes[] = {
      {"rsa:2048", {KRYN_KEY_ALG_RSA, 2048}}, {"rsa:3072", {KRYN_KEY_ALG_RSA, 3072}},
      {"rsa:4096", {KRYN_KEY_ALG_RSA, 4096}}, {"ec:P-256", {KRYN_KEY_ALG_EC, 256}},
      {"ec:P-384", {KRYN_KEY_ALG_EC, 384}},   {"ec:P-521", {KRYN_KEY_ALG_EC, 521}},
      {"ed25519", {KRYN_KEY_ALG_ED25519, 0}},
  };
  for (const auto &t : kTypes) {
    if (text == t.name) {
      *out = t.type;
      return true;
    }
  }
  *out_error = "--key-type takes rsa:2048, rsa:3072, rsa:4096, ec:P-256, ec:P-384, ec:P-521 or ed25519";
  return false;
}

// Any code not listed, not only RSA's, ends up as "rsaEncryption".
const char *KeyAlgorithmName(uint32_t key_algorithm) {
  switch (key_algorithm) {
    case KRYN_KEY_ALG_EC: return "id-ecPublicKey";
    case KRYN_KEY_ALG_ED25519: return "Ed25519";
    case KRYN_KEY_ALG_ED448: return "Ed448";
    default: return "rsaEncryption";
  }
}

uint32_t PssSignature(const std::string &name) {
  if (name == "pss-sha256") return KRYN_SIG_ALG_PSS_SHA256;
  if (name == "pss-sha384") return KRYN_SIG_ALG_PSS_SHA384;
  if (name == "pss-sha512") return KRYN_SIG_ALG_PSS_SHA512;
  return 0;
}

// For an EC key an empty name picks the hash by curve: 521 bits gives SHA-512, 384 gives SHA-384,
// the rest SHA-256. A hash that is named is used with whichever curve the key has. Other keys take
// the PSS names only, so "sha256" or an empty name gives 0 for RSA.
uint32_t SignatureForKey(const std::string &name, const KeyType &key) {
  switch (key.algorithm) {
    case KRYN_KEY_ALG_EC:
      if (name.empty()) return key.bits == 521 ? KRYN_SIG_ALG_ECDSA_SHA512
                               : key.bits == 384 ? KRYN_SIG_ALG_ECDSA_SHA384
                                                 : KRYN_SIG_ALG_ECDSA_SHA256;
      if (name == "sha256") return KRYN_SIG_ALG_ECDSA_SHA256;
      if (name == "sha384") return KRYN_SIG_ALG_ECDSA_SHA384;
      if (name == "sha512") return KRYN_SIG_ALG_ECDSA_SHA512;
      return 0;
    case KRYN_KEY_ALG_ED25519: return name.empty() || name == "ed25519" ? KRYN_SIG_ALG_ED25519 : 0;
    default: return PssSignature(name);
  }
}

uint32_t DataSignatureForKey(const std::string &name, const KeyType &key) {
  static const struct {
    const char *name;
    uint32_t code;
  } kSchemes[] = {
      {"pss-sha256", KRYN_SIG_ALG_PSS_SHA256},     {"pss-sha384", KRYN_SIG_ALG_PSS_SHA384},
      {"pss-sha512", KRYN_SIG_ALG_PSS_SHA512},     {"ecdsa-sha256", KRYN_SIG_ALG_ECDSA_SHA256},
      {"ecdsa-sha384", KRYN_SIG_ALG_ECDSA_SHA384}, {"ecdsa-sha512", KRYN_SIG_ALG_ECDSA_SHA512},
      {"ed25519", KRYN_SIG_ALG_ED25519},
  };
  // A full scheme name is settled before the key is looked at, so its fit to the key is not judged
  // here.
  for (const auto &s : kSchemes)
    if (name == s.name) return s.code;
  static const struct {
    const char *name;
    uint32_t code;
  } kRsaHashes[] = {{"md5", KRYN_SIG_ALG_MD5_RSA},
                    {"sha1", KRYN_SIG_ALG_SHA1_RSA},
                    {"sha256", KRYN_SIG_ALG_SHA256_RSA},
                    {"sha384", KRYN_SIG_ALG_SHA384_RSA},
                    {"sha512", KRYN_SIG_ALG_SHA512_RSA}};
  switch (key.algorithm) {
    // An empty name means SHA-256 on all curves here, so a P-384 key gets ecdsa-sha256, where
    // SignatureForKey alone would choose SHA-384.
    case KRYN_KEY_ALG_EC: return SignatureForKey(name.empty() ? "sha256" : name, key);
    case KRYN_KEY_ALG_ED25519: return SignatureForKey(name, key);
    default:
      // An empty name matches only the SHA-256 row, which makes that the default for RSA.
      for (const auto &h : kRsaHashes)
        if (name == h.name || (name.empty() && h.code == KRYN_SIG_ALG_SHA256_RSA)) return h.code;
      return 0;
  }
}

}  // namespace krynt::tool
