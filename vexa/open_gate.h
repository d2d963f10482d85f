// The gate between the provider's calls and its opening and closing.
//
// Every call passes the gate for its whole length; opening and closing shut
// it and wait until no call is inside. A pass writes only a counter of its
// own thread's lane (one cache line per lane), so calls on many threads
// share no written memory and never wait on each other; shutting the gate
// raises a flag, then waits for every lane to drain. A pass that finds the
// flag raised steps out again and waits for the opening or closing to end.
//
// A thread may pass again while inside (a call that makes another provider
// call); it must not open or close while inside.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vexa {

class OpenGate {
 public:
  constexpr OpenGate() = default;
  OpenGate(const OpenGate &) = delete;
  OpenGate &operator=(const OpenGate &) = delete;

  // One call's passage.
  class Pass {
   public:
    explicit Pass(OpenGate &gate);
    ~Pass();
    Pass(const Pass &) = delete;
    Pass &operator=(const Pass &) = delete;

   private:
    OpenGate &gate_;
    std::atomic<uint32_t> *lane_;  // null for a nested pass
  };

  // Opening or closing: no call is inside while a Shut lives.
  class Shut {
   public:
    explicit Shut(OpenGate &gate);
    ~Shut();
    Shut(const Shut &) = delete;
    Shut &operator=(const Shut &) = delete;

   private:
    OpenGate &gate_;
  };

 private:
  static constexpr std::size_t kLanes = 64;
  struct alignas(64) Lane {
    std::atomic<uint32_t> inside{0};
  };
  std::atomic<uint32_t> &LaneOfThisThread();

  Lane lanes_[kLanes];
  std::atomic<bool> shut_{false};
  // Held for the whole of an opening or closing; a call that finds the
  // gate shut waits for it.
  std::mutex shutting_;
};

}  // namespace vexa
