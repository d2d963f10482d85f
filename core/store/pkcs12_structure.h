// The parts of a PKCS#12 file (PFX) that are readable without its password:
// the integrity MAC, the safes of the authenticated safe and how each is
// protected, and the bags of the safes that are not encrypted as a whole
// (their types, a shrouded key's own encryption, friendly names and local
// key ids). Nothing is decrypted and no key derivation runs.
//
// The reader takes definite lengths only and wants every part in its place
// (a PFX of version 3 whose authSafe is data); what it does not read (an
// enveloped safe's contents, attributes other than the two it names) it
// passes over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "krynt_base.h"

namespace krynt::store {

// A password-based encryption algorithm as a PFX names it. Names are the
// algorithms' usual short names ("PBES2", "pbeWithSHA1And3-KeyTripleDES-CBC",
// "AES-256-CBC", "hmacWithSHA256"), or the dotted OID of one outside the
// table; empty where the scheme has no such part.
struct Pkcs12Protection {
  std::string scheme, scheme_oid;  // scheme_oid dotted
  std::string kdf;                 // PBES2 only
  std::string cipher;              // PBES2 only
  std::string prf;                 // PBES2 with PBKDF2 only (hmacWithSHA1 when the PRF is left out)
  uint64_t iterations = 0;         // 0 where it was not read (a PBES2 key derivation other than PBKDF2)
};

enum class Pkcs12SafeType : uint32_t { kOther = 0, kData = 1, kEncryptedData = 2, kEnvelopedData = 3 };
enum class Pkcs12BagType : uint32_t {
  kOther = 0,
  kKey = 1,
  kShroudedKey = 2,
  kCertificate = 3,
  kCrl = 4,
  kSecret = 5,
  kSafeContents = 6,
};

struct Pkcs12BagView {
  Pkcs12BagType type = Pkcs12BagType::kOther;
  std::string type_oid;  // dotted
  bool has_protection = false;
  Pkcs12Protection protection;  // a shrouded key's own encryption
  bool has_friendly_name = false;
  std::vector<unicode> friendly_name;  // 0-terminated units of the BMPString
  std::vector<unsigned char> local_key_id;
};

struct Pkcs12SafeView {
  Pkcs12SafeType type = Pkcs12SafeType::kOther;
  std::string type_oid;  // dotted
  bool has_protection = false;
  Pkcs12Protection protection;  // an encrypted safe's encryption
  bool bags_readable = false;   // true for a data safe only
  std::vector<Pkcs12BagView> bags;
};

struct Pkcs12Structure {
  bool has_mac = false;
  std::string mac_digest, mac_digest_oid;  // "sha256" (or the dotted OID), dotted
  std::size_t mac_length = 0, mac_salt_length = 0;
  uint64_t mac_iterations = 1;
  std::vector<Pkcs12SafeView> safes;
};

// Reads the structure of the `length` DER bytes at `der` (the PFX and
// nothing after it). 0, or KRYN_E_DECODE when they are not a PFX of that
// layout (`out` is then empty).
int32_t ReadPkcs12Structure(const unsigned char *der, std::size_t length, Pkcs12Structure *out);

}  // namespace krynt::store
