// Peak heap accounting for the benchmarks that set our decoders beside
// OpenSSL: our code's allocations are counted through the global operator
// new and delete, OpenSSL's through its memory functions, both with
// malloc_usable_size. Counting is on only while a peak is measured, so the
// timed loops run on the plain allocator for both sides.
//
// Include this header in the one source file of a benchmark executable (it
// replaces the global operator new and delete), and call
// InstallOpenSSLHeapCounting() first thing in main, before OpenSSL allocates
// anything.
#pragma once

#include <malloc.h>
#include <openssl/crypto.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench_heap {

inline std::atomic<bool> g_counting{false};

struct HeapCounter {
  std::atomic<int64_t> live{0};
  std::atomic<int64_t> peak{0};
  void Add(void *p) {
    if (p == nullptr || !g_counting.load(std::memory_order_relaxed)) return;
    const int64_t size = static_cast<int64_t>(malloc_usable_size(p));
    const int64_t now = live.fetch_add(size) + size;
    int64_t old = peak.load();
    while (now > old && !peak.compare_exchange_weak(old, now)) {
    }
  }
  void Remove(void *p) {
    if (p != nullptr && g_counting.load(std::memory_order_relaxed))
      live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
  }
};

inline HeapCounter g_ours;
inline HeapCounter g_openssl;

inline void *CountingMalloc(size_t n, const char *, int) {
  void *p = std::malloc(n);
  g_openssl.Add(p);
  return p;
}
inline void *CountingRealloc(void *p, size_t n, const char *, int) {
  g_openssl.Remove(p);
  void *q = std::realloc(p, n);
  g_openssl.Add(q != nullptr ? q : (n == 0 ? nullptr : p));
  return q;
}
inline void CountingFree(void *p, const char *, int) {
  g_openssl.Remove(p);
  std::free(p);
}

inline void InstallOpenSSLHeapCounting() { CRYPTO_set_mem_functions(CountingMalloc, CountingRealloc, CountingFree); }

// The replaced operator new and delete pair malloc with free themselves,
// which GCC cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
inline void *OurNew(std::size_t n) {
  void *p = std::malloc(n == 0 ? 1 : n);
  g_ours.Add(p);
  return p;
}
inline void OurDelete(void *p) {
  g_ours.Remove(p);
  std::free(p);
}
#pragma GCC diagnostic pop

// The peak heap bytes `fn` holds above what was live when it started. `fn`
// must release what it allocates (each measured body does).
template <typename Fn>
int64_t PeakBytes(HeapCounter &counter, Fn &&fn) {
  counter.live.store(0);
  counter.peak.store(0);
  g_counting.store(true);
  fn();
  g_counting.store(false);
  return counter.peak.load();
}

}  // namespace bench_heap

void *operator new(std::size_t n) {
  void *p = bench_heap::OurNew(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void *operator new[](std::size_t n) {
  void *p = bench_heap::OurNew(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return bench_heap::OurNew(n); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return bench_heap::OurNew(n); }
void operator delete(void *p) noexcept { bench_heap::OurDelete(p); }
void operator delete[](void *p) noexcept { bench_heap::OurDelete(p); }
void operator delete(void *p, std::size_t) noexcept { bench_heap::OurDelete(p); }
void operator delete[](void *p, std::size_t) noexcept { bench_heap::OurDelete(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { bench_heap::OurDelete(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { bench_heap::OurDelete(p); }
