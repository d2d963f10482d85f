// TLS client connections for the library's HTTPS peers (OCSP responders),
// over a socket the caller has connected.
//
// The process-wide client context is made on first use and released when the
// library unloads. It authenticates every peer: the certificate chain must
// verify against the system's trust store (OpenSSL's default paths, so
// SSL_CERT_FILE and SSL_CERT_DIR apply), the certificate must name the host
// (or IP address) that was asked for, SNI carries a host name, and only TLS
// 1.2 or later with OpenSSL's default ciphers is spoken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// 0, or KRYN_E_TLS when the context cannot be made. Made once, also when
// several threads ask at the same time.
int32_t InitializeSSL();
// Releases the client context (only ours: the TLS library's own state stays).
void FinalizeSSL();

namespace krynt::provider {

// One TLS connection over a connected socket, which stays the caller's.
class TlsSession {
 public:
  ~TlsSession();
  TlsSession(const TlsSession &) = delete;
  TlsSession &operator=(const TlsSession &) = delete;

  // Runs the handshake with `host` (a name or a dotted IPv4 address) on
  // `fd`. Null, with *out_rc KRYN_E_TLS, when the context cannot be made,
  // the handshake fails or the peer is not authenticated.
  static std::unique_ptr<TlsSession> Connect(int fd, const char *host, int32_t *out_rc);

  // Waits until the socket is ready for `events` (POLLIN, POLLOUT): 0, or a
  // system error number (ETIMEDOUT) that ends the call waiting.
  using PeerWait = std::function<int(short events)>;
  // The same over a socket put in non-blocking mode: every wait for the
  // peer, in the handshake, in Write and in Read, goes through `wait`, so a
  // peer that sends a single record one byte at a time cannot hold one call
  // past the caller's deadline. A call that `wait` ends fails with
  // SSL_ERROR_WANT_READ or SSL_ERROR_WANT_WRITE.
  static std::unique_ptr<TlsSession> Connect(int fd, const char *host, PeerWait wait, int32_t *out_rc);

  // Writes all bytes; 0 or the TLS library's error code (SSL_get_error).
  int Write(const unsigned char *data, std::size_t len);
  // Reads at most `capacity` bytes; *out_len 0 means the peer closed the
  // connection. A close without the TLS close_notify (as many HTTP/1.0
  // servers do it) sets *out_unannounced: the caller must then know from the
  // content itself that nothing is missing. 0 or the TLS library's error code.
  int Read(unsigned char *buffer, std::size_t capacity, std::size_t *out_len, bool *out_unannounced);

 private:
  explicit TlsSession(void *ssl) : ssl_(ssl) {}
  // For a call that returned `rc`: true when it should be repeated after a
  // wait for the peer that succeeded.
  bool Retry(int rc) const;
  void *ssl_;
  PeerWait wait_;  // empty: the socket blocks
};

}  // namespace krynt::provider
