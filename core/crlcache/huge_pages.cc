#include "core/crlcache/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace krynt::crlcache {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this an index is small enough for the heap and the caches.
constexpr std::size_t kMappedFrom = std::size_t{4} << 20;

std::size_t RoundUp(std::size_t n) { return (n + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void *AllocateIndexMemory(std::size_t bytes) {
  if (bytes < kMappedFrom) return std::calloc(1, bytes == 0 ? 1 : bytes);
  void *p = mmap(nullptr, RoundUp(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  (void)madvise(p, RoundUp(bytes), MADV_HUGEPAGE);
  return p;
}

void FreeIndexMemory(void *p, std::size_t bytes) {
  if (p == nullptr) return;
  if (bytes < kMappedFrom) {
    std::free(p);
    return;
  }
  munmap(p, RoundUp(bytes));
}

void AdviseHugePages(const void *p, std::size_t bytes) {
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t first = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  const uintptr_t last = (start + bytes) & ~(uintptr_t{kHugePage} - 1);
  if (p == nullptr || last <= first) return;
  // Collapsing at once would copy the whole range during the admission; the
  // kernel's background collapsing does it later at no cost to the caller.
  (void)madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace krynt::crlcache
