#include "vexa/open_gate.h"

#include <chrono>
#include <thread>

namespace vexa {

namespace {

// Passes this thread holds, for nesting.
thread_local uint32_t t_depth = 0;
// This thread's lane, chosen once, in turn, so threads spread over lanes.
thread_local std::size_t t_lane = SIZE_MAX;
constinit std::atomic<std::size_t> g_next_lane{0};

}  // namespace

// Memory order: a pass raises its lane, then reads the flag; a shut raises
// the flag, then reads the lanes. With both sequentially consistent, either
// the pass sees the flag (and steps out) or the shut sees the lane (and
// waits): no call is ever inside with the gate shut. The lane's release on
// leaving and the shut's acquire reads order a call's work before the
// closing that follows it.

std::atomic<uint32_t> &OpenGate::LaneOfThisThread() {
  if (t_lane == SIZE_MAX) t_lane = g_next_lane.fetch_add(1, std::memory_order_relaxed) % kLanes;
  return lanes_[t_lane].inside;
}

OpenGate::Pass::Pass(OpenGate &gate) : gate_(gate), lane_(nullptr) {
  if (t_depth++ > 0) return;  // inside already: the gate cannot shut under us
  std::atomic<uint32_t> &lane = gate_.LaneOfThisThread();
  for (;;) {
    lane.fetch_add(1, std::memory_order_seq_cst);
    if (!gate_.shut_.load(std::memory_order_seq_cst)) break;
    lane.fetch_sub(1, std::memory_order_release);
    // Sleeps until the opening or closing is over.
    std::lock_guard<std::mutex> wait(gate_.shutting_);
  }
  lane_ = &lane;
}

OpenGate::Pass::~Pass() {
  --t_depth;
  if (lane_ != nullptr) lane_->fetch_sub(1, std::memory_order_release);
}

OpenGate::Shut::Shut(OpenGate &gate) : gate_(gate) {
  gate_.shutting_.lock();
  gate_.shut_.store(true, std::memory_order_seq_cst);
  for (Lane &lane : gate_.lanes_) {
    // Calls are short, but one may be deriving a PKCS#12 key: after a
    // while the wait sleeps rather than spins.
    for (unsigned spins = 0; lane.inside.load(std::memory_order_seq_cst) != 0; ++spins) {
      if (spins < 1000) std::this_thread::yield();
      else std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
}

OpenGate::Shut::~Shut() {
  gate_.shut_.store(false, std::memory_order_seq_cst);
  gate_.shutting_.unlock();
}

}  // namespace vexa
