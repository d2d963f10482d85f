// The list of distribution-point names some thread is fetching.
#include <chrono>
#include <new>

#include "core/crlcache/crl_cache.h"
#include "core/crlcache/rw_guard.h"
#include "core/frame/trace.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"

using krynt::crlcache::PendingEntry;
using krynt::crlcache::PendingTicket;
using krynt::crlcache::RWGuard;

namespace {

// The caller must hold pendingLock, and the result is valid only until that lock is released.
PendingEntry *Find(PendingEntry *list, const unicode *name) {
  for (PendingEntry *p = list; p != nullptr; p = p->next)
    if (SEC_uniicmp(p->name, name) == 0) return p;
  return nullptr;
}

}  // namespace

int32_t VERIFY_CRL_CACHE::checkPendingList(const unicode *name, bool add, uint32_t *notPending,
                                           PendingTicket *out_ticket) {
  uint32_t own = 0;
  if (notPending == nullptr) notPending = &own;
  // The outputs are set before the name is checked, so a refused name leaves ticket 0 and
  // notPending 1.
  if (out_ticket != nullptr) *out_ticket = 0;
  *notPending = 1;
  if (!krynt::crlcache::NameFits(name)) {
    KTRACE("ERROR: checkPendingList: distribution point name missing or longer than %d characters\n",
           KRYN_CRL_NAME_MAX);
    return KRYN_E_BAD_PARAMETER;
  }
  KTRACE_U("--- Entering checkPendingList -- %s\n", name);
  bool found = false;
  {
    RWGuard lock(pendingLock, false);
    // A lock that cannot be taken counts as not found, so the caller is not told to wait.
    found = lock.held() && Find(pending, name) != nullptr;
  }
  if (found) {
    KTRACE("  Found Entry -- Another process is getting the CRL\n");
    *notPending = 0;
  } else {
    KTRACE_U("  Adding %s to PendingList \n", name);
    if (add) {
      RWGuard lock(pendingLock, true);
      if (lock.held()) {
        // Another thread may have registered the name between the two locks, so the look is
        // repeated under the exclusive one. If two threads both miss in the first look, one adds
        // the name and the other gets notPending 0. If the allocation fails, notPending stays 1
        // with ticket 0.
        if (Find(pending, name) != nullptr) {
          *notPending = 0;
        } else if (auto *p = new (std::nothrow) PendingEntry{}) {
          std::size_t i = 0;
          for (; name[i] != 0; ++i) p->name[i] = name[i];
          p->name[i] = 0;
          // Incremented before use, so the first ticket is 1 and 0 stays free to mean none.
          p->ticket = ++lastTicket;
          p->next = pending;
          pending = p;
          if (out_ticket != nullptr) *out_ticket = p->ticket;
        }
      }
    }
  }
  KTRACE("--- Exiting checkPendingList\n");
  return 0;
}

void VERIFY_CRL_CACHE::deleteFromPendingList(const unicode *name, PendingTicket ticket) {
  if (!krynt::crlcache::NameFits(name)) return;
  KTRACE_U("--- Entering deleteFromPendingList -- %s\n", name);
  bool removed = false;
  {
    RWGuard lock(pendingLock, true);
    if (lock.held() && ticket != 0) {
      for (PendingEntry **link = &pending; *link != nullptr; link = &(*link)->next) {
        PendingEntry *p = *link;
        if (p->ticket != ticket || SEC_uniicmp(p->name, name) != 0) continue;
        if (link == &pending) KTRACE("   Found Entry -- deleteing\n");
        *link = p->next;
        delete p;
        removed = true;
        break;
      }
    }
  }
  if (removed) {
    // Taken after pendingLock is released: a waiter holds pendingWaitMutex
    // while it looks at the list, so this signal cannot fall between its
    // look and its wait.
    std::lock_guard<std::mutex> wake(pendingWaitMutex);
    // Waiters share one condition whatever their name, so all must wake and look for their own.
    pendingDone.notify_all();
  } else if (ticket == 0) {
    KTRACE("   No entry of this caller -- nothing deleted\n");
  }
  KTRACE("--- Exiting deleteFromPendingList\n");
}

bool VERIFY_CRL_CACHE::IsPending(const unicode *name) {
  RWGuard lock(pendingLock, false);
  return lock.held() && Find(pending, name) != nullptr;
}

bool VERIFY_CRL_CACHE::waitForPendingFetch(const unicode *name, uint32_t timeout_ms) {
  if (!krynt::crlcache::NameFits(name)) return true;
  // One deadline covers the whole wait, so wake-ups for other names do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // IsPending takes pendingLock while this mutex is held; deleteFromPendingList releases
  // pendingLock before taking the mutex, so the two cannot deadlock.
  std::unique_lock<std::mutex> lock(pendingWaitMutex);
  while (IsPending(name)) {
    // A removal may coincide with the time-out, so the list is looked at once more.
    if (pendingDone.wait_until(lock, deadline) == std::cv_status::timeout) return !IsPending(name);
  }
  return true;
}
