#include "core/ocsp/transport.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/fetch/connection.h"
#include "core/fetch/http_message.h"
#include "core/fetch/limits.h"
#include "core/fetch/progress.h"
#include "core/fetch/sigpipe.h"
#include "core/fetch/socket_io.h"
#include "core/fetch/url.h"
#include "core/frame/trace.h"
#include "krynt_errors.h"
#include "provider/tls.h"

namespace krynt::ocsp {

namespace {

constexpr std::size_t kChunk = 30720;
// Traced for a TLS connection that was closed without close_notify where
// nothing shows the answer complete.
constexpr int SSL_ERROR_SSL_UNANNOUNCED_CLOSE = 1;

// The connected socket of one exchange, closed on every way out.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

// The host and port of a parsed URL's "scheme://host[:port]" field; the
// port is 443 for TLS and 80 otherwise when the field names none.
bool HostAndPort(const char *field, bool tls, std::string *out_host, uint16_t *out_port) {
  const char *authority = fetch::UrlAuthority(field);
  std::size_t host_len = 0;
  if (!fetch::SplitHostPort(authority, tls ? 443 : 80, &host_len, out_port)) return false;
  // The authority text runs on past the host, so the copy is cut at host_len. The port therefore
  // stays out of the name that is later used to connect and to open the TLS session.
  out_host->assign(authority, host_len);
  return !out_host->empty();
}

// The Content-Length of the header block, or -1 when it has none (or an
// unreadable one).
long long ContentLength(const std::vector<unsigned char> &data, std::size_t header_len) {
  // The leading line feed ties the match to the start of a header line, so "X-Content-Length:"
  // does not match. The status line has no line feed before it and is passed over.
  static constexpr char kName[] = "\ncontent-length:";
  const std::size_t name_len = sizeof kName - 1;
  for (std::size_t i = 0; i + name_len <= header_len; ++i) {
    if (strncasecmp(reinterpret_cast<const char *>(data.data()) + i, kName, name_len) != 0) continue;
    std::size_t j = i + name_len;
    while (j < header_len && data[j] == ' ') ++j;
    long long value = 0;
    std::size_t digits = 0;
    // Stopping at 12 digits keeps the value below 10^12, so the multiplication cannot overflow.
    // For "1256" the value runs 1, 12, 125, 1256; for "-5" no digit is read and the result is -1,
    // as if the field were absent.
    for (; j < header_len && data[j] >= '0' && data[j] <= '9' && digits < 12; ++j, ++digits) {
      value = value * 10 + (data[j] - '0');
    }
    return digits > 0 ? value : -1;
  }
  return -1;
}

// Reads the answer with `receive` (0, or an error; a zero length means the
// peer closed) until the peer closes, within the size limit.
template <typename Receive>
int32_t ReadAnswer(uint32_t max_bytes, std::vector<unsigned char> *in, Receive receive, int32_t *out_read_error) {
  unsigned char chunk[kChunk];
  for (;;) {
    std::size_t n = 0;
    const int rc = receive(chunk, sizeof chunk, &n);
    if (rc != 0) {
      *out_read_error = rc;
      return rc;
    }
    if (n == 0) return 0;
    // The room left is computed without unsigned wrap-around, since the subtrahend is capped at
    // max_bytes. With a limit of 1000 and 900 bytes held, 100 more are accepted and 101 are
    // refused before anything is stored.
    if (n > max_bytes - std::min<std::size_t>(in->size(), max_bytes)) {
      KTRACE("sendOCSPRequest: the response exceeds %u bytes.\n", max_bytes);
      return EFBIG;
    }
    in->insert(in->end(), chunk, chunk + n);
  }
}

}  // namespace

char *FormOCSPRequestHeader(const char *path, uint32_t contentLength) {
  // A space or line break in the path would end the request target early or start a new header
  // line, so such a path is refused rather than escaped.
  if (path == nullptr || !IsVisibleASCII(path)) return nullptr;
  // HTTP/1.0 without keep-alive makes the responder close after its answer, which is the end
  // ReadAnswer waits for. It also rules out chunked coding, so the body is simply the bytes after
  // the header.
  static constexpr char kFormat[] =
      "POST %s HTTP/1.0\r\nContent-Type: application/ocsp-request\r\nContent-Transfer-Encoding: Binary\r\n"
      "Content-Length: %d\r\nCache-Control: no-cache\r\n\r\n";
  // sizeof already counts the terminating zero and the four characters of "%s" and "%d"; the 16
  // extra bytes hold the number, at most 11 characters for an int.
  const std::size_t size = std::strlen(path) + sizeof kFormat + 16;
  char *header = new (std::nothrow) char[size];
  if (header == nullptr) return nullptr;
  std::snprintf(header, size, kFormat, path, static_cast<int>(contentLength));
  return header;
}

namespace {

// One exchange; what it saw of the responder goes to `seen`.
int32_t Exchange(const char *url, uint32_t requestLen, const unsigned char *request, uint32_t *responseLen,
                 unsigned char **response, fetch::Progress *seen) {
  try {
    const bool tls = strncasecmp(url, "https", 5) == 0;
    if (tls) KTRACE("sendOCSPRequest: Using SSL.\n");
    urlStruct parsed{};
    if (const int rc = http_url_parse(url, &parsed); rc != 0) {
      KTRACE("sendOCSPRequest: http_url_parse error %d.\n", rc);
      return rc;
    }
    std::string host;
    uint16_t port = 0;
    if (!HostAndPort(parsed.host, tls, &host, &port)) {
      KTRACE("sendOCSPRequest: http_url_parse error %d.\n", -1);
      return -1;
    }
    std::unique_ptr<char[]> header(FormOCSPRequestHeader(parsed.path, requestLen));
    if (header == nullptr) {
      KTRACE("sendOCSPRequest: FormOCSPRequestHeader %d.\n", KRYN_E_BAD_ARGUMENT);
      return KRYN_E_BAD_ARGUMENT;
    }
    Socket socket;
    if (const int rc = makeConnection(&socket.fd, host.c_str(), port); rc != 0) {
      KTRACE("sendOCSPRequest: makeConnection failed %d.\n", rc);
      return rc;
    }

    const KRYNT_FETCH_LIMITS limits = fetch::CurrentLimits();
    const fetch::PeerTimer timer(limits);
    std::vector<unsigned char> in;
    // What arrived, said even when the responder then resets the connection:
    // the octets and, once the header is whole, the status.
    const auto note = [&] {
      seen->AddWireBytes(in.size());
      std::size_t from = 0;
      bool stop = false;
      if (const std::size_t end = fetch::FindHeaderEnd(in.data(), in.size(), &from, &stop); end != 0)
        seen->SetHttpStatus(fetch::StatusCode(in.data(), end));
    };
    const auto *head = reinterpret_cast<const unsigned char *>(header.get());
    const std::size_t head_len = std::strlen(header.get());
    int32_t read_error = 0;
    if (tls) {
      // The TLS library writes with write(2): a responder that resets the
      // connection must end in a failed request, not in SIGPIPE.
      const fetch::ScopedSigpipeBlock no_sigpipe;
      int32_t rc = 0;
      // The socket does not block: every wait of the TLS library for the
      // responder is the exchange's own, so the whole exchange ends at its
      // deadline as a plain one does, however the responder cuts its records.
      std::unique_ptr<provider::TlsSession> session = provider::TlsSession::Connect(
          socket.fd, host.c_str(), [&](short events) { return timer.Wait(socket.fd, events); }, &rc);
      if (session == nullptr) return KRYN_E_TLS;
      if (const int e = session->Write(head, head_len); e != 0) {
        KTRACE("sendOCSPRequest: Initial SSL_write failed %d.\n", e);
        return KRYN_E_TLS;
      }
      if (const int e = session->Write(request, requestLen); e != 0) {
        KTRACE("sendOCSPRequest: SSL_write failed %d.\n", e);
        return KRYN_E_TLS;
      }
      bool unannounced = false;
      rc = ReadAnswer(limits.maxResponseBytes, &in,
                      [&](unsigned char *b, std::size_t cap, std::size_t *n) {
                        return session->Read(b, cap, n, &unannounced);
                      },
                      &read_error);
      note();
      if (read_error != 0) {
        KTRACE("sendOCSPRequest: SSL_read failed %d.\n", read_error);
        return KRYN_E_TLS;
      }
      if (rc != 0) return rc;
      if (unannounced) {
        // Without close_notify only a complete Content-Length proves the
        // answer whole.
        std::size_t from = 0;
        bool stop = false;
        const std::size_t body = fetch::FindHeaderEnd(in.data(), in.size(), &from, &stop);
        if (body == 0 || ContentLength(in, body) < 0) {
          KTRACE("sendOCSPRequest: SSL_read failed %d.\n", SSL_ERROR_SSL_UNANNOUNCED_CLOSE);
          return KRYN_E_TLS;
        }
      }
    } else {
      if (const int e = fetch::SendAll(socket.fd, head, head_len, timer); e != 0) {
        KTRACE("sendOCSPRequest: Initial send failed %d.\n", e);
        return e;
      }
      if (const int e = fetch::SendAll(socket.fd, request, requestLen, timer); e != 0) {
        KTRACE("sendOCSPRequest: send failed %d.\n", e);
        return e;
      }
      const int32_t rc = ReadAnswer(
          limits.maxResponseBytes, &in,
          [&](unsigned char *b, std::size_t cap, std::size_t *n) { return fetch::ReceiveSome(socket.fd, b, cap, n, timer); },
          &read_error);
      note();
      if (read_error != 0) {
        KTRACE("sendOCSPRequest: recv failed %d.\n", read_error);
        return read_error;
      }
      if (rc != 0) return rc;
    }

    std::size_t scan = 0;
    bool stop = false;
    const std::size_t body = fetch::FindHeaderEnd(in.data(), in.size(), &scan, &stop);
    if (body == 0) {
      KTRACE("sendOCSPRequest: Couldn't find the end of the header %d.\n", KRYN_E_NOT_PRESENT);
      return KRYN_E_NOT_PRESENT;
    }
    if (fetch::StatusCode(in.data(), body) != 200) {
      KTRACE("sendOCSPRequest: the responder did not answer 200.\n");
      return KRYN_E_NOT_PRESENT;
    }
    if (const long long declared = ContentLength(in, body);
        declared >= 0 && static_cast<unsigned long long>(declared) != in.size() - body) {
      KTRACE("sendOCSPRequest: the body has %zu bytes, the header announced %lld.\n", in.size() - body, declared);
      return KRYN_E_NOT_PRESENT;
    }
    if (body >= in.size()) {
      KTRACE("sendOCSPRequest: ocspResponseLen <= 0.\n");
      return KRYN_E_NOT_PRESENT;
    }
    const std::size_t len = in.size() - body;
    auto *copy = static_cast<unsigned char *>(std::malloc(len));
    if (copy == nullptr) return KRYN_E_NO_MEMORY;
    std::memcpy(copy, in.data() + body, len);
    *response = copy;
    *responseLen = static_cast<uint32_t>(len);
    return 0;
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  }
}

}  // namespace

int32_t sendOCSPRequest(const char *url, uint32_t requestLen, const unsigned char *request, uint32_t *responseLen,
                        unsigned char **response) {
  if (responseLen != nullptr) *responseLen = 0;
  if (response != nullptr) *response = nullptr;
  KTRACE("Entering sendOCSPRequest \n");
  if (url == nullptr || request == nullptr || responseLen == nullptr || response == nullptr) {
    return KRYN_E_BAD_ARGUMENT;
  }
  KTRACE("Responder URI -- %s.\n", url);
  // The fetch reports say how the exchange ended, as they say a CRL fetch's.
  fetch::Progress report(url, fetch::Progress::OcspExchange{});
  const int32_t rc = Exchange(url, requestLen, request, responseLen, response, &report);
  report.Done(rc);
  return rc;
}

}  // namespace krynt::ocsp
