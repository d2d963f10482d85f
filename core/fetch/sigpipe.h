// Keeps SIGPIPE from the calling thread while it talks to a peer through a
// library that writes with write(2): a peer that resets the connection must
// end in a failed fetch, never in a signal that kills the application.
#pragma once

#include <signal.h>

namespace krynt::fetch {

class ScopedSigpipeBlock {
 public:
  // Blocks SIGPIPE on this thread, noting whether one was already pending.
  ScopedSigpipeBlock();
  // Discards a SIGPIPE raised meanwhile (one pending before is left alone),
  // then restores the thread's signal mask.
  ~ScopedSigpipeBlock();
  ScopedSigpipeBlock(const ScopedSigpipeBlock &) = delete;
  ScopedSigpipeBlock &operator=(const ScopedSigpipeBlock &) = delete;

 private:
  sigset_t old_mask_;
  bool blocked_ = false;
  bool was_pending_ = false;
};

}  // namespace krynt::fetch
