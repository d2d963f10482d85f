/*
 * Keeps CRLs in a singly linked list of C-allocated nodes, in the order they were appended. A
 * buffer given to AppendCRL belongs to the list from the call on, even if the call fails, and
 * FreeCRLList releases everything together.
 */
#include "core/fetch/crl_list.h"

#include <cstdlib>
#include <cstring>

#include "krynt_errors.h"

namespace krynt::fetch {

crl_List *NewCRLList() { return static_cast<crl_List *>(std::calloc(1, sizeof(crl_List))); }

int32_t AppendCRL(crl_List *list, CRL_NODE **inout_tail, unsigned char *buffer, std::size_t len) {
  if (len > UINT32_MAX) {
    std::free(buffer);
    return KRYN_E_BAD_PARAMETER;
  }
  auto *node = static_cast<CRL_NODE *>(std::calloc(1, sizeof(CRL_NODE)));
  if (node == nullptr) {
    std::free(buffer);
    return KRYN_E_NO_MEMORY;
  }
  node->crl = buffer;
  node->buffer = buffer;
  node->crlLen = static_cast<uint32_t>(len);
  CRL_NODE *tail = *inout_tail;
  // Without a cached tail the list is walked to its end, so existing nodes are kept.
  if (tail == nullptr) {
    tail = list->crls;
    while (tail != nullptr && tail->next != nullptr) tail = tail->next;
  }
  if (tail == nullptr) {
    list->crls = node;
  } else {
    tail->next = node;
  }
  *inout_tail = node;
  return 0;
}

int32_t AppendCRLCopy(crl_List *list, CRL_NODE **inout_tail, const unsigned char *data, std::size_t len) {
  // malloc(0) may return null, which would look like exhausted memory, so an empty CRL gets one
  // byte.
  auto *copy = static_cast<unsigned char *>(std::malloc(len != 0 ? len : 1));
  if (copy == nullptr) return KRYN_E_NO_MEMORY;
  if (len != 0) std::memcpy(copy, data, len);
  return AppendCRL(list, inout_tail, copy, len);
}

void FreeCRLList(crl_List *list) {
  if (list == nullptr) return;
  CRL_NODE *node = list->crls;
  while (node != nullptr) {
    CRL_NODE *next = node->next;
    // `crl` points to the same block, so only `buffer` is freed.
    std::free(node->buffer);
    std::free(node);
    node = next;
  }
  std::free(list->issuerCert);
  std::free(list);
}

std::size_t CountCRLs(const crl_List *list) {
  std::size_t n = 0;
  for (const CRL_NODE *node = list != nullptr ? list->crls : nullptr; node != nullptr; node = node->next) ++n;
  return n;
}

}  // namespace krynt::fetch
