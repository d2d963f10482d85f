/*
 * Opens an IPv4 TCP socket in stages: the host is turned into an address, a non-blocking connect
 * is waited for with poll, and the connected socket goes back to blocking mode with send and
 * receive timeouts. makeConnection drives the helpers and owns the descriptor until success, when
 * the caller takes it over. System error numbers come up from FinishConnect and are mapped to the
 * KRYN_CONNECT results.
 */
#include "core/fetch/connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "core/fetch/limits.h"
#include "core/fetch/revocation_limits.h"
#include "core/frame/trace.h"

namespace {

// The first IPv4 address of `host`, in network order.
bool Resolve(const char *host, in_addr *out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *out = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

// Waits for a non-blocking connect to end; 0 or the error number.
int FinishConnect(int fd, uint32_t timeout_ms) {
  pollfd p{fd, POLLOUT, 0};
  int n;
  do {
    // poll takes an int and waits without end on a negative one, so larger limits are clamped to
    // INT32_MAX.
    n = poll(&p, 1, static_cast<int>(timeout_ms > INT32_MAX ? INT32_MAX : timeout_ms));
  } while (n < 0 && errno == EINTR);
  if (n == 0) return ETIMEDOUT;
  if (n < 0) return errno;
  int err = 0;
  socklen_t len = sizeof err;
  // POLLOUT reports the end of the attempt whether it succeeded or not; SO_ERROR tells which, with
  // 0 for a connected socket.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

// 2500 ms becomes 2 s and 500000 us; tv_usec must stay below one million, hence the split.
timeval ToTimeval(uint32_t ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return tv;
}

}  // namespace

int WSAGetLastError() { return errno; }

int makeConnection(int *socket_fd, const char *host, uint16_t port) {
  if (socket_fd != nullptr) *socket_fd = -1;
  if (socket_fd == nullptr || host == nullptr) return KRYN_CONNECT_FAILED;
  KTRACE("makeConnection -- hostname %s\n", host);
  const KRYNT_FETCH_LIMITS limits = krynt::fetch::CurrentLimits();

  in_addr address{};
  const bool dotted = inet_pton(AF_INET, host, &address) == 1;
  KTRACE("addr -- %x.\n", dotted ? address.s_addr : INADDR_NONE);
  if (!dotted && (host[0] == 0 || !Resolve(host, &address))) {
    KTRACE("gethostbyname returned NULL.");
    return KRYN_CONNECT_UNRESOLVED;
  }

  // Non-blocking, so that connect returns at once and FinishConnect can limit the wait.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    KTRACE("socket() returned -1.");
    return KRYN_CONNECT_NO_SOCKET;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  (void)bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local);

  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr = address;
  peer.sin_port = htons(port);
  int err = 0;
  if (connect(fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) != 0) {
    err = errno;
    // An interrupted connect goes on in the background like one in progress, so both are waited
    // for instead of calling connect again.
    if (err == EINPROGRESS || err == EINTR) err = FinishConnect(fd, krynt::fetch::BoundedByDeadline(limits.connectTimeoutMs));
  }
  // Back to blocking, with every send and receive bounded by the silence limit.
  if (err == 0) {
    const int flags = fcntl(fd, F_GETFL);
    const timeval tv = ToTimeval(limits.receiveTimeoutMs);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
      err = errno != 0 ? errno : EIO;
  }
  if (err != 0) {
    close(fd);
    KTRACE("connect() failed -- WSAGetLastError %d.", err);
    // close and the trace may change errno, so the cause is put back for WSAGetLastError.
    errno = err;
    if (err == ETIMEDOUT) return KRYN_CONNECT_TIMED_OUT;
    if (err == ECONNREFUSED) return KRYN_CONNECT_REFUSED;
    return KRYN_CONNECT_FAILED;
  }
  *socket_fd = fd;
  return KRYN_CONNECT_OK;
}
