/*
 * Copies what the library can tell about a PKCS#12 file without its password into plain structs
 * that own their data. ReadP12Structure makes a temporary context, and Read walks the MAC, the
 * safes and the bags of each safe through it, translating type codes to names on the way. The
 * result no longer depends on the context, which is freed before the return. ProtectionText turns
 * one protection record into a line of text.
 */
#include "tools/krynt/p12_structure.h"

#include "krynt_errors.h"
#include "krynt_pkcs12.h"
#include "tools/krynt/text.h"

namespace krynt::tool {

namespace {

// Building a std::string from a null pointer is undefined, so null becomes an empty string here.
std::string Text(const char *s) { return s != nullptr ? s : ""; }

std::optional<P12Protection> Protection(const KRYN_PKCS12Protection &p) {
  if (p.present == 0) return std::nullopt;
  P12Protection out;
  out.scheme = Text(p.scheme);
  out.kdf = Text(p.kdf);
  out.cipher = Text(p.cipher);
  out.prf = Text(p.prf);
  out.iterations = p.iterations;
  return out;
}

// The names the --json documents give the safe and bag types.
std::string SafeType(const KRYN_PKCS12Safe &s) {
  // A type without a name of its own is shown by its OID.
  switch (s.type) {
    case KRYN_PKCS12_SAFE_DATA: return "data";
    case KRYN_PKCS12_SAFE_ENCRYPTED_DATA: return "encrypted_data";
    case KRYN_PKCS12_SAFE_ENVELOPED_DATA: return "enveloped_data";
    default: return Text(s.typeOID);
  }
}

std::string BagType(const KRYN_PKCS12Bag &b) {
  switch (b.type) {
    case KRYN_PKCS12_BAG_KEY: return "key";
    case KRYN_PKCS12_BAG_SHROUDED_KEY: return "shrouded_key";
    case KRYN_PKCS12_BAG_CERTIFICATE: return "certificate";
    case KRYN_PKCS12_BAG_CRL: return "crl";
    case KRYN_PKCS12_BAG_SECRET: return "secret";
    case KRYN_PKCS12_BAG_SAFE_CONTENTS: return "safe_contents";
    default: return Text(b.typeOID);
  }
}

// The structure must be read into h before its safes and bags can be fetched by index. On false,
// out may be partly filled; the caller clears it.
bool Read(uint32_t h, const unsigned char *der, std::size_t length, P12Structure *out) {
  KRYN_PKCS12Structure info{};
  info.size = sizeof info;
  // The length is checked before the cast, which would otherwise turn 0x100000000 into 0.
  if (length > 0xFFFFFFFFu || KRYNT_PKCS12ReadStructure(h, der, static_cast<uint32_t>(length), &info) != 0) {
    return false;
  }
  if (info.macPresent != 0) {
    P12Mac m;
    m.digest = Text(info.macDigest);
    m.digest_length = info.macLength;
    m.salt_length = info.macSaltLength;
    m.iterations = info.macIterations;
    out->mac = m;
  }
  for (uint32_t i = 0; i < info.safeCount; ++i) {
    KRYN_PKCS12Safe s{};
    s.size = sizeof s;
    if (KRYNT_PKCS12SafeAt(h, i, &s) != 0) return false;
    P12Safe safe;
    safe.type = SafeType(s);
    safe.protection = Protection(s.protection);
    safe.bags_readable = s.bagsReadable != 0;
    for (uint32_t k = 0; k < s.bagCount; ++k) {
      KRYN_PKCS12Bag b{};
      b.size = sizeof b;
      if (KRYNT_PKCS12BagAt(h, i, k, &b) != 0) return false;
      P12Bag bag;
      bag.type = BagType(b);
      bag.protection = Protection(b.protection);
      // A null name leaves the optional unset, which keeps it apart from an empty one.
      if (b.friendlyName != nullptr) bag.friendly_name = Utf8(b.friendlyName);
      if (b.localKeyId != nullptr) bag.local_key_id.assign(b.localKeyId, b.localKeyId + b.localKeyIdLength);
      safe.bags.push_back(std::move(bag));
    }
    out->safes.push_back(std::move(safe));
  }
  return true;
}

}  // namespace

bool ReadP12Structure(const unsigned char *der, std::size_t length, P12Structure *out) {
  *out = P12Structure();
  // Reading the structure needs neither a password nor a provider context.
  uint32_t h = 0;
  if (KRYNT_PKCS12CreateContext(&h, 0, nullptr) != 0) return false;
  const bool ok = Read(h, der, length, out);
  KRYNT_PKCS12FreeContext(h);
  // Drops the safes gathered before the failure, so callers see a full structure or an empty one.
  if (!ok) *out = P12Structure();
  return ok;
}

// Empty parts and a zero count are left out together with their commas: a scheme X with 2048
// iterations and nothing else gives "X, Iteration 2048".
std::string ProtectionText(const P12Protection &p) {
  std::string t = p.scheme;
  if (!p.kdf.empty()) t += ", " + p.kdf;
  if (!p.cipher.empty()) t += ", " + p.cipher;
  if (p.iterations != 0) t += ", Iteration " + std::to_string(p.iterations);
  if (!p.prf.empty()) t += ", PRF " + p.prf;
  return t;
}

}  // namespace krynt::tool
