// The parts of a PKCS#12 file that are readable without its password: the
// integrity MAC, the safes and how each is protected, and the bags of the
// safes that are not encrypted as a whole (their own protection, friendly
// names and local key ids), as the library's KRYNT_PKCS12ReadStructure
// reads them, in the forms `krynt pkcs12 info` prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace krynt::tool {

// A password-based encryption algorithm as a PFX names it.
struct P12Protection {
  std::string scheme;  // "PBES2", "pbeWithSHA1And3-KeyTripleDES-CBC", or the OID
  std::string kdf;     // PBES2 only: "PBKDF2" or the OID
  std::string cipher;  // PBES2 only: "AES-256-CBC", ...
  std::string prf;     // PBES2 with PBKDF2 only: "hmacWithSHA256", ...
  uint64_t iterations = 0;
};

struct P12Bag {
  std::string type;  // "key", "shrouded_key", "certificate", "crl", "secret", "safe_contents" or the OID
  std::optional<P12Protection> protection;  // a shrouded key's own encryption
  std::optional<std::string> friendly_name;  // UTF-8
  std::vector<unsigned char> local_key_id;
};

struct P12Safe {
  std::string type;  // "data", "encrypted_data", "enveloped_data" or the OID
  std::optional<P12Protection> protection;  // an encrypted safe's encryption
  bool bags_readable = false;               // false for an encrypted safe
  std::vector<P12Bag> bags;
};

struct P12Mac {
  std::string digest;  // "sha1", "sha256", ... or the OID
  std::size_t digest_length = 0;
  std::size_t salt_length = 0;
  uint64_t iterations = 1;
};

struct P12Structure {
  std::optional<P12Mac> mac;
  std::vector<P12Safe> safes;
};

// Reads the structure of the DER bytes of a PFX through the library; false
// when they are not a PFX of definite lengths with every part in its place.
bool ReadP12Structure(const unsigned char *der, std::size_t length, P12Structure *out);

// "PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF hmacWithSHA256", the way
// `openssl pkcs12 -info` writes it.
std::string ProtectionText(const P12Protection &p);

}  // namespace krynt::tool
