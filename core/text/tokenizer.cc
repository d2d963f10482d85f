// SEC_unitok: a strtok for unicode strings whose saved position is kept per
// thread, so threads may tokenize different strings at the same time.
#include <pthread.h>

#include <cstdlib>
#include <mutex>

#include "core/text/unicode.h"

namespace {

// The thread-specific key is created once per process, by the first call of
// any thread; later calls only read it, taking no lock. Each thread's slot is
// one heap cell holding its saved position; the key's destructor frees it
// when the thread ends.
std::once_flag g_key_once;
bool g_key_created = false;
pthread_key_t g_key;

bool EnsureKey() {
  std::call_once(g_key_once, [] { g_key_created = pthread_key_create(&g_key, std::free) == 0; });
  return g_key_created;
}

// The calling thread's slot, allocated (and set to null) on its first call;
// null when the key or the slot cannot be had.
unicode **ThreadSlot() {
  if (!EnsureKey()) return nullptr;
  auto *slot = static_cast<unicode **>(pthread_getspecific(g_key));
  if (slot != nullptr) return slot;
  slot = static_cast<unicode **>(std::malloc(sizeof(unicode *)));
  if (slot == nullptr) return nullptr;
  *slot = nullptr;
  if (pthread_setspecific(g_key, slot) != 0) {
    std::free(slot);
    return nullptr;
  }
  return slot;
}

bool IsDelimiter(unicode u, const unicode *delimiters) {
  for (const unicode *d = delimiters; *d != 0; ++d)
    if (*d == u) return true;
  return false;
}

}  // namespace

// Returns null, without touching `s`, when the thread's slot cannot be
// allocated, and null when continuing (s null) on a thread with no saved
// position.
unicode *SEC_unitok(unicode *s, const unicode *delimiters) {
  unicode **slot = ThreadSlot();
  if (slot == nullptr) return nullptr;
  unicode *p = s != nullptr ? s : *slot;
  if (p == nullptr) return nullptr;

  while (*p != 0 && IsDelimiter(*p, delimiters)) ++p;
  if (*p == 0) {
    *slot = p;
    return nullptr;
  }
  unicode *token = p;
  while (*p != 0 && !IsDelimiter(*p, delimiters)) ++p;
  if (*p != 0) {
    *p = 0;
    *slot = p + 1;
  } else {
    *slot = p;
  }
  return token;
}
