// The records a cache holds and hands around: entry names, freeing fetched
// and cached entries, and the pending-error list of an admission.
#include <cstdlib>
#include <new>

#include "core/crlcache/crl_cache.h"
#include "core/crlcache/serial_index.h"
#include "core/decode/cx509.h"
#include "krynt_errors.h"

namespace krynt::crlcache {

bool NameFits(const unicode *name) {
  if (name == nullptr) return false;
  // The bound is inclusive: a name of exactly KRYN_CRL_NAME_MAX units has its terminator at that
  // index, and no unit beyond it is read.
  for (std::size_t i = 0; i <= KRYN_CRL_NAME_MAX; ++i)
    if (name[i] == 0) return true;
  return false;
}

int32_t SetEntryName(crl_List *entry, const unicode *name) {
  if (entry == nullptr || !NameFits(name)) return KRYN_E_BAD_PARAMETER;
  std::size_t i = 0;
  for (; name[i] != 0; ++i) entry->name[i] = name[i];
  entry->name[i] = 0;
  return 0;
}

void FreeCRLNodes(CRL_NODE *node) {
  while (node != nullptr) {
    CRL_NODE *next = node->next;
    // The index and the decoded CRL go first, as both are reached through fields of the node that
    // is freed last.
    FreeSerialIndex(node);
    delete static_cast<CX509 *>(node->decodedCRL);
    std::free(node->buffer);
    std::free(node);
    node = next;
  }
}

void FreeCacheEntry(crl_List *entry) {
  if (entry == nullptr) return;
  FreeCRLNodes(entry->crls);
  std::free(entry->issuerCert);
  std::free(entry);
}

bool AppendPendingError(KRYN_ERROR **errors, uint32_t reason) {
  // A caller that passes no list wants no records, which counts as success; false means only that
  // the allocation failed.
  if (errors == nullptr) return true;
  auto *record = new (std::nothrow) KRYN_ERROR{};
  if (record == nullptr) return false;
  record->reason = reason;
  // Walking the links rather than the records lets an empty list and a filled one take the same
  // store.
  KRYN_ERROR **tail = errors;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = record;
  return true;
}

void FreePendingErrors(KRYN_ERROR **errors) {
  if (errors == nullptr) return;
  while (*errors != nullptr) {
    KRYN_ERROR *next = (*errors)->next;
    delete *errors;
    *errors = next;
  }
}

}  // namespace krynt::crlcache
