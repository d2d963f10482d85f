/*
 * Runs TLS client connections over sockets that the caller has connected. One process-wide SSL_CTX
 * is made under a mutex on first use, and each session's SSL object comes from it. Connect sets
 * the peer identity before the handshake and hands back a session only when the handshake
 * succeeds. Connect, Write and Read share one retry path: with a wait function the socket is
 * non-blocking, and a call that needs the peer waits through Retry and is then repeated.
 */
#include "provider/tls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <climits>
#include <mutex>

#include "krynt_errors.h"
#include "provider/trace.h"

namespace {

std::mutex g_ctx_mutex;
SSL_CTX *g_ctx = nullptr;          // guarded by g_ctx_mutex
// Set only after g_ctx holds a context, so that Context can take its fast path without the mutex.
std::atomic<bool> g_ctx_ready{false};

SSL_CTX *NewClientContext() {
  SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
  if (ctx == nullptr) return nullptr;
  const bool ok = SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
                  SSL_CTX_set_default_verify_paths(ctx) == 1;
  if (!ok) {
    SSL_CTX_free(ctx);
    return nullptr;
  }
  // An OpenSSL client by default carries on after a failed chain check; SSL_VERIFY_PEER makes the
  // handshake fail instead.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  return ctx;
}

SSL_CTX *Context() {
  if (g_ctx_ready.load(std::memory_order_acquire)) return g_ctx;
  std::lock_guard<std::mutex> lock(g_ctx_mutex);
  // Tested again under the lock because another thread may have made the context meanwhile. A
  // failed attempt leaves null, so the next call tries again.
  if (g_ctx == nullptr) {
    g_ctx = NewClientContext();
    if (g_ctx != nullptr) g_ctx_ready.store(true, std::memory_order_release);
  }
  return g_ctx;
}

}  // namespace

int32_t InitializeSSL() { return Context() != nullptr ? 0 : KRYN_E_TLS; }

void FinalizeSSL() {
  std::lock_guard<std::mutex> lock(g_ctx_mutex);
  g_ctx_ready.store(false, std::memory_order_release);
  // Null is accepted here. Because the pointer is cleared next, a later Context call builds a new
  // one.
  SSL_CTX_free(g_ctx);
  g_ctx = nullptr;
}

namespace krynt::provider {

// Calls SSL_shutdown once, so it does not wait for the peer's close_notify. The error queue
// belongs to the thread and SSL_get_error consults it, so leftovers could distort the next TLS
// call.
TlsSession::~TlsSession() {
  SSL *ssl = static_cast<SSL *>(ssl_);
  SSL_shutdown(ssl);
  SSL_free(ssl);
  ERR_clear_error();
}

std::unique_ptr<TlsSession> TlsSession::Connect(int fd, const char *host, int32_t *out_rc) {
  return Connect(fd, host, PeerWait(), out_rc);
}

bool TlsSession::Retry(int rc) const {
  if (!wait_) return false;
  const int error = SSL_get_error(static_cast<SSL *>(ssl_), rc);
  // Any TLS call can need either direction, so the event comes from the error and not from whether
  // the caller reads or writes.
  if (error == SSL_ERROR_WANT_READ) return wait_(POLLIN) == 0;
  if (error == SSL_ERROR_WANT_WRITE) return wait_(POLLOUT) == 0;
  return false;
}

std::unique_ptr<TlsSession> TlsSession::Connect(int fd, const char *host, PeerWait wait, int32_t *out_rc) {
  *out_rc = KRYN_E_TLS;
  if (wait) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
      Trace("sendOCSPRequest: SSL_set_fd failed %d.\n", 0);
      return nullptr;
    }
  }
  SSL_CTX *ctx = Context();
  if (ctx == nullptr) {
    Trace("sendOCSPRequest: InitializeSSL failed %d.\n", KRYN_E_TLS);
    return nullptr;
  }
  SSL *ssl = SSL_new(ctx);
  if (ssl == nullptr) {
    Trace("sendOCSPRequest: SSL_new failed %d.\n", 0);
    return nullptr;
  }
  // From here the session owns ssl, so every early return below frees it.
  std::unique_ptr<TlsSession> session(new TlsSession(ssl));
  session->wait_ = std::move(wait);
  if (SSL_set_fd(ssl, fd) != 1) {
    Trace("sendOCSPRequest: SSL_set_fd failed %d.\n", 0);
    return nullptr;
  }
  // The peer must be the host that was asked for: an address is matched
  // against the certificate's iPAddress names, a name against its DNS names
  // (and sent as SNI).
  unsigned char addr[16];
  const bool is_ip = inet_pton(AF_INET, host, addr) == 1 || inet_pton(AF_INET6, host, addr) == 1;
  bool named;
  if (is_ip) {
    named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) == 1;
  } else {
    named = SSL_set1_host(ssl, host) == 1 && SSL_set_tlsext_host_name(ssl, host) == 1;
  }
  // Going on without a name set would accept any certificate with a valid chain, whichever host it
  // was issued to.
  if (!named) {
    Trace("sendOCSPRequest: SSL_connect failed %d.\n", 0);
    return nullptr;
  }
  int rc = SSL_connect(ssl);
  while (rc <= 0 && session->Retry(rc)) rc = SSL_connect(ssl);
  if (rc <= 0) {
    const long verify = SSL_get_verify_result(ssl);
    Trace("sendOCSPRequest: SSL_connect failed %d.\n", SSL_get_error(ssl, rc));
    if (verify != X509_V_OK) {
      Trace("sendOCSPRequest: responder certificate not accepted: %s.\n", X509_verify_cert_error_string(verify));
    }
    return nullptr;
  }
  *out_rc = 0;
  return session;
}

int TlsSession::Write(const unsigned char *data, std::size_t len) {
  SSL *ssl = static_cast<SSL *>(ssl_);
  while (len > 0) {
    std::size_t written = 0;
    const int rc = SSL_write_ex(ssl, data, len, &written);
    // OpenSSL wants a repeated write to have the same arguments, so data and len move only after a
    // success.
    if (rc != 1 && Retry(rc)) continue;
    if (rc != 1) return SSL_get_error(ssl, rc);
    data += written;
    len -= written;
  }
  return 0;
}

int TlsSession::Read(unsigned char *buffer, std::size_t capacity, std::size_t *out_len, bool *out_unannounced) {
  SSL *ssl = static_cast<SSL *>(ssl_);
  *out_len = 0;
  *out_unannounced = false;
  std::size_t got = 0;
  int rc = SSL_read_ex(ssl, buffer, capacity, &got);
  while (rc != 1 && Retry(rc)) rc = SSL_read_ex(ssl, buffer, capacity, &got);
  if (rc == 1) {
    *out_len = got;
    return 0;
  }
  const int error = SSL_get_error(ssl, rc);
  // The peer's close_notify is an orderly end: 0 with *out_len still 0.
  if (error == SSL_ERROR_ZERO_RETURN) return 0;
  // A connection closed without close_notify could have been cut short; a
  // receive that timed out, or any other failure, is an error.
  if (error == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_last_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
    ERR_clear_error();
    *out_unannounced = true;
    return 0;
  }
  return error;
}

}  // namespace krynt::provider
