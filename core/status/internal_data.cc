/*
 * Releases the working data and the nodes of a chain, with both full type definitions included so
 * that each `delete` runs the real destructor.
 */
#include "core/status/internal_data.h"

#include "core/decode/cx509.h"
#include "core/status/ocsp_status.h"

void free_InternalData(KRYN_CertChain *node) {
  if (node == nullptr || node->internal == nullptr) return;
  InternalData *data = node->internal;
  delete data->x509;
  delete data->ocspStatus;
  delete data;
  node->internal = nullptr;
}

void free_InternalDataFromKRYN_CertChain(KRYN_CertChain *first) {
  for (KRYN_CertChain *node = first; node != nullptr; node = node->next) free_InternalData(node);
}

void free_KRYN_CertChain(KRYN_CertChain **list) {
  if (list == nullptr) return;
  while (*list != nullptr) {
    // The head moves on first, because `next` cannot be read once the node is deleted.
    KRYN_CertChain *node = *list;
    *list = node->next;
    free_InternalData(node);
    delete node;
  }
}
