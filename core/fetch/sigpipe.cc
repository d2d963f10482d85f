/*
 * Blocks SIGPIPE for the calling thread during a scope and, on leaving, takes back a signal that
 * arrived meanwhile before restoring the old mask.
 */
#include "core/fetch/sigpipe.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace krynt::fetch {
namespace {

sigset_t PipeSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

bool Pending() {
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

ScopedSigpipeBlock::ScopedSigpipeBlock() {
  was_pending_ = Pending();
  const sigset_t set = PipeSet();
  blocked_ = pthread_sigmask(SIG_BLOCK, &set, &old_mask_) == 0;
}

ScopedSigpipeBlock::~ScopedSigpipeBlock() {
  if (!blocked_) return;
  if (!was_pending_ && Pending()) {
    const sigset_t set = PipeSet();
    const timespec zero{0, 0};
    // Must come before the mask is restored, or the signal would be delivered then; the zero
    // timeout keeps this from waiting.
    while (sigtimedwait(&set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

}  // namespace krynt::fetch
