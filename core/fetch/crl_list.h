// Building and releasing the record in which fetched CRLs are handed over: a
// crl_List allocated with calloc, one CRL_NODE per CRL, each node's `crl` and
// `buffer` the same malloc'ed copy of the DER (see inc/krynt_crlcache.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "krynt_crlcache.h"

namespace krynt::fetch {

// A new, zeroed list, or null when memory runs out.
crl_List *NewCRLList();

// Appends a node holding `buffer` (malloc'ed, `len` bytes, at most
// UINT32_MAX) at the end of `list`; the node takes the buffer. `inout_tail`
// caches the last node so appending stays linear (null on the first call).
// Returns 0, or KRYN_E_NO_MEMORY, in which case the buffer is freed.
int32_t AppendCRL(crl_List *list, CRL_NODE **inout_tail, unsigned char *buffer, std::size_t len);

// As AppendCRL, with a fresh copy of `data`.
int32_t AppendCRLCopy(crl_List *list, CRL_NODE **inout_tail, const unsigned char *data, std::size_t len);

// Frees a handed-over list: every node with its buffer, then the list. Null is
// ignored.
void FreeCRLList(crl_List *list);

// The number of nodes of a list.
std::size_t CountCRLs(const crl_List *list);

}  // namespace krynt::fetch
