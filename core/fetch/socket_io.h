// Bounded sends and receives on a connected socket: every wait on the peer
// ends after the receive limit, and the whole exchange at a deadline, so a
// silent or trickling peer cannot hold the calling thread.
#pragma once

#include <chrono>
#include <cstddef>

#include "krynt_fetch.h"

namespace krynt::fetch {

class PeerTimer {
 public:
  // Starts the exchange's clock with the limits of this fetch; the deadline
  // is the earlier of the total limit and the verification's deadline.
  explicit PeerTimer(const KRYNT_FETCH_LIMITS &limits);

  // Waits until `fd` is ready for `events` (POLLIN or POLLOUT). 0, ETIMEDOUT
  // when the peer stayed silent for the receive limit or the exchange reached
  // its deadline, or the system error number.
  int Wait(int fd, short events) const;

  // For a blocking socket read and written by another library (TLS): sets
  // its receive and send time-outs to the receive limit or the time left
  // before the deadline, the shorter, so that the next call on it ends by
  // then. 0, ETIMEDOUT once the deadline has passed, or the system error.
  int ArmBlockingSocket(int fd) const;

 private:
  uint32_t idle_ms_;
  std::chrono::steady_clock::time_point deadline_;
};

// Writes all `len` bytes, looping over partial writes. 0, ETIMEDOUT, or the
// system error number (EPIPE when the peer closed: no signal is raised).
int SendAll(int fd, const void *data, std::size_t len, const PeerTimer &timer);

// Receives at most `capacity` bytes into `buffer`; *out_len = 0 means the peer
// closed the connection. 0, ETIMEDOUT, or the system error number.
int ReceiveSome(int fd, void *buffer, std::size_t capacity, std::size_t *out_len, const PeerTimer &timer);

}  // namespace krynt::fetch
