/*
 * Moves bytes over a connected socket without waiting longer than the receive limit or past a
 * fixed deadline. PeerTimer sets that deadline once, when made; SendAll and ReceiveSome then call
 * Wait before each non-blocking attempt and go round again if the socket was not ready after all.
 * Results are 0 or an errno value.
 */
#include "core/fetch/socket_io.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "core/fetch/revocation_limits.h"

namespace krynt::fetch {

PeerTimer::PeerTimer(const KRYNT_FETCH_LIMITS &limits)
    : idle_ms_(limits.receiveTimeoutMs),
      deadline_(std::min(std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.totalTimeoutMs),
                         CurrentDeadline())) {}

// The time-outs come from the time left now, so this must be called again before each later call
// on the socket.
int PeerTimer::ArmBlockingSocket(int fd) const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
  if (left.count() <= 0) return ETIMEDOUT;
  const long long ms = std::min<long long>(left.count(), idle_ms_);
  timeval tv{};
  // 2500 ms becomes 2 s and 500000 us.
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  // A zero timeval would switch the time-out off and let the call block without end; 1 ms is used
  // instead.
  if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1000;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
    return errno;
  return 0;
}

int PeerTimer::Wait(int fd, short events) const {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    const auto wait_ms = std::min<long long>(left.count(), idle_ms_);
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(wait_ms));
    if (n > 0) return 0;  // ready, or an error the next call reports
    if (n == 0) return ETIMEDOUT;
    // After a signal the loop works out the time left again, so interruptions cannot move the
    // deadline.
    if (errno != EINTR) return errno;
  }
}

int SendAll(int fd, const void *data, std::size_t len, const PeerTimer &timer) {
  const auto *p = static_cast<const unsigned char *>(data);
  while (len > 0) {
    if (const int rc = timer.Wait(fd, POLLOUT); rc != 0) return rc;
    const ssize_t n = send(fd, p, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return errno;
    }
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return 0;
}

int ReceiveSome(int fd, void *buffer, std::size_t capacity, std::size_t *out_len, const PeerTimer &timer) {
  *out_len = 0;
  for (;;) {
    if (const int rc = timer.Wait(fd, POLLIN); rc != 0) return rc;
    // `capacity` must be above 0, or the resulting 0 would read as a closed connection.
    const ssize_t n = recv(fd, buffer, capacity, MSG_DONTWAIT);
    if (n >= 0) {
      *out_len = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
  }
}

}  // namespace krynt::fetch
