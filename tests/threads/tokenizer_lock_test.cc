// SEC_unitok is called once per token: after a thread's first call it must
// not take any process-wide lock, or every tokenizing thread queues on it.
// The test counts the pthread mutex locks the calling thread takes, by
// standing in front of pthread_mutex_lock in this executable. Not under
// ThreadSanitizer, whose own pthread_mutex_lock must see every lock.
#include <gtest/gtest.h>

#if !defined(__SANITIZE_THREAD__)

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <thread>

#include "core/text/unicode.h"
#include "support/test_support.h"

namespace {

thread_local bool t_counting = false;
thread_local int t_locks = 0;

using LockFn = int (*)(pthread_mutex_t *);
std::atomic<LockFn> g_real_lock{nullptr};

}  // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t *mutex) {
  LockFn real = g_real_lock.load(std::memory_order_acquire);
  if (real == nullptr) {
    real = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    g_real_lock.store(real, std::memory_order_release);
  }
  if (t_counting) ++t_locks;
  return real(mutex);
}

namespace krynt::test {
namespace {

int LocksToTokenize(std::vector<unicode> text, const std::vector<unicode> &delimiters, int *tokens) {
  t_locks = 0;
  t_counting = true;
  *tokens = 0;
  for (unicode *t = SEC_unitok(text.data(), delimiters.data()); t != nullptr; t = SEC_unitok(nullptr, delimiters.data()))
    ++*tokens;
  t_counting = false;
  return t_locks;
}

TEST(TokenizerLocks, NoLockPerCallAfterTheFirst) {
  const std::vector<unicode> delimiters = Uni(".=");
  // The counter sees locks at all: a std::mutex goes through it.
  {
    std::mutex m;
    t_locks = 0;
    t_counting = true;
    m.lock();
    m.unlock();
    t_counting = false;
    ASSERT_EQ(t_locks, 1);
  }
  std::thread([&] {
    int tokens = 0;
    LocksToTokenize(Uni("a.b"), delimiters, &tokens);  // a new thread's first use
    EXPECT_EQ(LocksToTokenize(Uni(".CN=Jane Doe.OU=Sales.O=Example.C=US"), delimiters, &tokens), 0);
    EXPECT_EQ(tokens, 8);
  }).join();
}

}  // namespace
}  // namespace krynt::test

#endif  // !__SANITIZE_THREAD__
