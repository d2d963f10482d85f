// TCP connections to CRL distribution points and OCSP responders.
#pragma once

#include <cstdint>

// Results of makeConnection.
inline constexpr int KRYN_CONNECT_OK = 0;
inline constexpr int KRYN_CONNECT_UNRESOLVED = 1;  // the host name could not be resolved
inline constexpr int KRYN_CONNECT_TIMED_OUT = 3;   // no answer within the connect time limit
inline constexpr int KRYN_CONNECT_NO_SOCKET = 4;   // the socket could not be created
inline constexpr int KRYN_CONNECT_FAILED = 5;      // any other connection failure
inline constexpr int KRYN_CONNECT_REFUSED = 6;     // the peer refused the connection

// The calling thread's last system error number.
int WSAGetLastError();

// Connects an IPv4 stream socket to `host` (a dotted address or a name,
// resolved with the reentrant resolver) at `port` (host order), within the
// connect time limit of the fetch limits. On success *socket_fd holds the
// connected, blocking socket, whose sends and receives each time out after the
// receive limit; otherwise it is -1. Returns one of the results above.
int makeConnection(int *socket_fd, const char *host, uint16_t port);
