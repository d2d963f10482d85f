// The CRL cache's admission path without the signature check: the input is
// handed over as a fetched CRL node, decoded, classified and indexed; then
// every entry's serial must be found again, at an index whose entry carries
// that serial, and a serial no entry carries must not be found. The entry is
// freed the way the cache frees its entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/crlcache/admission.h"
#include "core/crlcache/crl_choice.h"
#include "core/crlcache/crl_cache.h"
#include "core/crlcache/serial_index.h"
#include "core/decode/crl_types.h"
#include "core/decode/cx509.h"
#include "krynt_errors.h"

namespace {

bool SameSerial(const CRLEntryView &a, const CRLEntryView &b) {
  return a.serialLength == b.serialLength && std::memcmp(a.serial, b.serial, a.serialLength) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  auto *entry = static_cast<crl_List *>(std::calloc(1, sizeof(crl_List)));
  auto *node = static_cast<CRL_NODE *>(std::calloc(1, sizeof(CRL_NODE)));
  node->buffer = static_cast<unsigned char *>(std::malloc(size == 0 ? 1 : size));
  if (size != 0) std::memcpy(node->buffer, data, size);
  node->crl = node->buffer;
  node->crlLen = static_cast<uint32_t>(size);
  entry->crls = node;

  CX509 *crl = nullptr;
  int32_t rc = krynt::crlcache::DecodeCRLNode(node, &crl);
  if (rc == 0) rc = krynt::crlcache::ClassifyCRL(*crl, node);
  if (rc == 0) {
    // Classification sets only the known bits (the six kinds, attribute
    // certificates only, another scope).
    constexpr uint32_t kKnown = 63u | KRYNx509CRL_OnlyAttributeCertsType | KRYNx509CRL_OtherScopeType;
    if ((node->type & ~kKnown) != 0 || node->type == 0) __builtin_trap();
    krynt::crlcache::ReleaseFetchedDER(node);
    rc = krynt::crlcache::IndexCRLNode(*crl, node);
    if (rc != 0 && rc != KRYN_E_NO_MEMORY) __builtin_trap();
  }
  if (rc == 0) {
    const uint32_t n = crl->GetNumberOfCRLEntries();
    for (uint32_t i = 0; i < n; ++i) {
      CRLEntryView view, found;
      if (crl->CRLEntryAt(i, &view) != 0) __builtin_trap();
      const uint32_t hit = krynt::crlcache::FindSerial(*crl, node, view.serial, view.serialLength, &found);
      // The lowest index carrying the serial: never above this one.
      if (hit == 0 || hit > i + 1 || !SameSerial(view, found)) __builtin_trap();
      (void)krynt::crlcache::ReadEntryDetails(view);
    }
    // 33 octets: longer than any serial a hash key keeps.
    unsigned char absent[33];
    std::memset(absent, 0xA5, sizeof absent);
    CRLEntryView view;
    const uint32_t hit = krynt::crlcache::FindSerial(*crl, node, absent, sizeof absent, &view);
    if (hit != 0 && (view.serialLength != sizeof absent || std::memcmp(view.serial, absent, sizeof absent) != 0))
      __builtin_trap();
  }
  krynt::crlcache::FreeCacheEntry(entry);
  return 0;
}
