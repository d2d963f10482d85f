// The PFX structure reader (KRYNT_PKCS12ReadStructure) on arbitrary bytes:
// 0 or KRYN_E_DECODE and nothing else; on success every safe and bag it
// counts is there to be read, a readable safe is a data safe, and every
// protection names its scheme. Seeds: the PFX files of fuzz/corpus/pkcs12
// (openssl pkcs12 -export, OpenSSL 3.0.19: legacy, the default, certificates
// only, without a MAC) and one without any encryption (-keypbe NONE
// -certpbe NONE, a friendly name).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/store/pkcs12_structure.h"
#include "krynt_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  krynt::store::Pkcs12Structure s;
  const int32_t rc = krynt::store::ReadPkcs12Structure(data, size, &s);
  if (rc != 0) {
    if (rc != KRYN_E_DECODE || !s.safes.empty() || s.has_mac) abort();
    return 0;
  }
  if (s.has_mac && s.mac_digest.empty()) abort();
  for (const krynt::store::Pkcs12SafeView &safe : s.safes) {
    if (safe.type_oid.empty()) abort();
    if (safe.bags_readable != (safe.type == krynt::store::Pkcs12SafeType::kData)) abort();
    if (!safe.bags_readable && !safe.bags.empty()) abort();
    if (safe.has_protection && safe.protection.scheme.empty()) abort();
    for (const krynt::store::Pkcs12BagView &bag : safe.bags) {
      if (bag.type_oid.empty()) abort();
      if (bag.has_protection != (bag.type == krynt::store::Pkcs12BagType::kShroudedKey)) abort();
      if (bag.has_friendly_name && (bag.friendly_name.empty() || bag.friendly_name.back() != 0)) abort();
    }
  }
  return 0;
}
