// Memory for large serial indexes, and the hint that keeps the decoded copy
// of a large CRL on huge pages. A look-up touches one bucket, one entry
// position and one entry, each at a random place in tens of megabytes: on
// 4 KiB pages nearly every such touch also misses the address translation
// caches, which costs more than the look-up's own work.
#pragma once

#include <cstddef>

namespace krynt::crlcache {

// Zeroed memory for `bytes`; from the heap below a few megabytes, else
// mapped and advised onto huge pages before it is first touched. Null when
// none is left. Release with FreeIndexMemory and the same size.
void *AllocateIndexMemory(std::size_t bytes);
void FreeIndexMemory(void *p, std::size_t bytes);

// Asks the kernel to back the whole 2 MiB pages inside [p, p + bytes) with
// huge pages (its background collapsing moves them). Only a hint: any
// failure leaves the memory as it was.
void AdviseHugePages(const void *p, std::size_t bytes);

}  // namespace krynt::crlcache
