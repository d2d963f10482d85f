/*
 * Fetches a CRL with an HTTP/1.0 GET and hands the body over as a crl_List of one node.
 * readCRLWithHTTP parses the URL; ReadURL forms the request, connects, runs Exchange on the socket
 * and turns the receive buffer into the node's buffer. The answer is read until the peer closes,
 * and the body is checked against Content-Length when one was announced. Two thread-local
 * pointers, set by FetchWatch and Revalidation while they live, let a caller observe the exchange
 * or make it conditional without extra parameters.
 */
#include "core/fetch/http_fetch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <string>

#include "core/fetch/connection.h"
#include "core/fetch/crl_list.h"
#include "core/fetch/http_message.h"
#include "core/fetch/limits.h"
#include "core/fetch/progress.h"
#include "core/fetch/socket_io.h"
#include "core/fetch/url.h"
#include "core/frame/trace.h"
#include "krynt_errors.h"

namespace {

constexpr std::size_t kChunk = 30720;

thread_local HttpFetchWatch *t_watch = nullptr;
thread_local HttpRevalidation *t_revalidation = nullptr;

// Ends an exchange whose answer was 304 Not Modified to a conditional GET.
constexpr int32_t kNotModified = -304;

// True when the thread's requests carry a conditional field.
bool Asking() {
  // Repeats the tests by which FormRequest adds its fields, so both agree on whether the request
  // was conditional; a 304 is accepted on that ground alone.
  return t_revalidation != nullptr && (krynt::fetch::SendableValue(t_revalidation->ifModifiedSince) ||
                                       krynt::fetch::SendableValue(t_revalidation->ifNoneMatch));
}

// A growing receive buffer: doubling keeps the copying linear in the size of
// the response.
struct Received {
  unsigned char *data = nullptr;
  std::size_t len = 0;
  std::size_t capacity = 0;
  // Covers each early return; ReadURL sets data to null once the buffer has another owner.
  ~Received() { std::free(data); }

  bool Reserve(std::size_t more) {
    if (capacity - len >= more) return true;
    // With 30720 bytes allocated and 1000 used, 29720 are free, so a request for 30720 doubles the
    // capacity to 61440.
    std::size_t next = capacity != 0 ? capacity : kChunk;
    while (next - len < more) next *= 2;
    auto *grown = static_cast<unsigned char *>(std::realloc(data, next));
    if (grown == nullptr) return false;
    data = grown;
    capacity = next;
    return true;
  }
};


// Sends the request and reads the answer, up to the header end and then to the
// close of the connection. Fills `in` and *out_body; reports the body's
// progress to `progress`.
int32_t Exchange(int fd, const char *request, Received &in, std::size_t *out_body, krynt::fetch::Progress &progress) {
  const KRYNT_FETCH_LIMITS limits = krynt::fetch::CurrentLimits();
  const krynt::fetch::PeerTimer timer(limits);
  if (const int rc = krynt::fetch::SendAll(fd, request, std::strlen(request), timer); rc != 0) {
    KTRACE("ERROR: send failed %d\n", rc);
    return rc;
  }
  std::size_t body = 0;
  std::size_t scan = 0;
  bool stop = false;
  uint64_t total = 0;
  long long length = -1;  // the announced Content-Length, when there is one
  for (;;) {
    if (!in.Reserve(kChunk)) return KRYN_E_NO_MEMORY;
    std::size_t n = 0;
    if (const int rc = krynt::fetch::ReceiveSome(fd, in.data + in.len, kChunk, &n, timer); rc != 0) {
      KTRACE("ERROR: recv failed %d\n", rc);
      return rc;
    }
    if (n == 0) break;
    // Written as a subtraction that cannot wrap: with a limit of 1000 and 900 bytes held, 100 more
    // pass and 101 fail.
    if (n > limits.maxResponseBytes - std::min<std::size_t>(in.len, limits.maxResponseBytes)) {
      KTRACE("ERROR: the response exceeds %u bytes\n", limits.maxResponseBytes);
      return EFBIG;
    }
    in.len += n;
    if (t_watch != nullptr) t_watch->received += n;
    progress.AddWireBytes(n);
    if (body == 0 && !stop) {
      body = krynt::fetch::FindHeaderEnd(in.data, in.len, &scan, &stop);
      if (body != 0) {
        // Judged as soon as the headers are in: the body of a refusal is never read.
        const int code = krynt::fetch::StatusCode(in.data, body);
        if (t_watch != nullptr) t_watch->status = code;
        progress.SetHttpStatus(code);
        if (code == 304 && Asking()) {
          KTRACE("  HTTP answer 304: the CRL held is unchanged\n");
          return kNotModified;
        }
        if (code != 200) {
          KTRACE("ERROR: HTTP answer %d, not 200\n", code);
          return -1;
        }
        // A coded body is not a CRL: refused here, with the fetch's own
        // code, before anything reaches the decoder.
        if (krynt::fetch::HasCoding(in.data, body, "\ntransfer-encoding:") ||
            krynt::fetch::HasCoding(in.data, body, "\ncontent-encoding:")) {
          KTRACE("ERROR: the HTTP answer is coded (transfer or content coding)\n");
          return KRYN_E_HTTP_CODING;
        }
        if (t_revalidation != nullptr) {
          (void)krynt::fetch::HeaderValue(in.data, body, "\nlast-modified:", &t_revalidation->lastModified);
          (void)krynt::fetch::HeaderValue(in.data, body, "\netag:", &t_revalidation->etag);
        }
        const long long announced = krynt::fetch::ContentLength(in.data, body);
        // total stays 0 both without a usable length and for an announced 0; length tells the two
        // apart as -1 and 0.
        if (announced > 0) total = static_cast<uint64_t>(announced);
        if (announced >= 0) {
          length = announced;
          // body counts the header octets, so headers and announced body together must fit the
          // limit; an oversized answer is refused before the rest of it is read.
          if (static_cast<uint64_t>(announced) > limits.maxResponseBytes - std::min<uint64_t>(body, limits.maxResponseBytes)) {
            KTRACE("ERROR: the response exceeds %u bytes\n", limits.maxResponseBytes);
            return EFBIG;
          }
        }
      } else if (stop || in.len > KRYN_HTTP_HEADER_MAX) {
        break;
      }
    }
    if (body != 0) {
      progress.Update(in.len - body, total);
      // Bytes past the announced length are never kept: the answer fails.
      if (length >= 0 && in.len - body > static_cast<uint64_t>(length)) {
        KTRACE("ERROR: the HTTP body is longer than its Content-Length %lld\n", length);
        return KRYN_E_HTTP_LENGTH;
      }
    }
  }
  if (body == 0) {
    KTRACE("ERROR: no end of the HTTP header\n");
    return -1;
  }
  // Without this, a connection cut early would pass for a complete answer: 1000 bytes announced
  // and 700 received at the close fail here.
  if (length >= 0 && in.len - body != static_cast<uint64_t>(length)) {
    KTRACE("ERROR: the HTTP body is shorter than its Content-Length %lld\n", length);
    return KRYN_E_HTTP_LENGTH;
  }
  *out_body = body;
  return 0;
}

}  // namespace

char *FormTheRequest(const char *host, const char *path) {
  if (host == nullptr || path == nullptr || !IsVisibleASCII(host) || !IsVisibleASCII(path)) return nullptr;
  static constexpr char kFormat[] = "GET %s HTTP/1.0\r\nPragma: no-cache\r\nHost: %s\r\n\r\n";
  // The fixed text takes 43 characters and the terminator one, so 100 leaves room.
  const std::size_t size = std::strlen(host) + std::strlen(path) + 100;
  auto *request = static_cast<char *>(std::malloc(size));
  if (request == nullptr) return nullptr;
  std::snprintf(request, size, kFormat, path, host);
  return request;
}

namespace {

// FormTheRequest with the conditional fields of the thread's revalidation.
char *FormRequest(const char *host, const char *path) {
  char *request = FormTheRequest(host, path);
  if (request == nullptr || t_revalidation == nullptr) return request;
  std::string fields;
  if (krynt::fetch::SendableValue(t_revalidation->ifModifiedSince))
    fields += "If-Modified-Since: " + t_revalidation->ifModifiedSince + "\r\n";
  if (krynt::fetch::SendableValue(t_revalidation->ifNoneMatch))
    fields += "If-None-Match: " + t_revalidation->ifNoneMatch + "\r\n";
  if (fields.empty()) return request;
  // Before the empty line that ends the request's head.
  const std::size_t head = std::strlen(request) - 2;
  // head leaves out the final CR LF; the 3 extra bytes hold that pair, written again after the
  // fields, and the terminator.
  auto *grown = static_cast<char *>(std::realloc(request, head + fields.size() + 3));
  if (grown == nullptr) {
    std::free(request);
    return nullptr;
  }
  std::memcpy(grown + head, fields.data(), fields.size());
  std::memcpy(grown + head + fields.size(), "\r\n", 3);
  return grown;
}

}  // namespace

int32_t ReadURL(const char *host, const char *path, crl_List **entry) {
  if (entry == nullptr) return -1;
  *entry = nullptr;
  if (host == nullptr || path == nullptr) return -1;
  const char *authority = krynt::fetch::UrlAuthority(host);
  char host_port[1024] = {};
  if (std::strlen(authority) >= sizeof host_port) return -1;
  std::strcpy(host_port, authority);
  std::size_t host_len = 0;
  uint16_t port = 80;
  if (!krynt::fetch::SplitHostPort(host_port, 80, &host_len, &port)) {
    KTRACE("ERROR: bad port in %s\n", host_port);
    return -1;
  }
  // Formed before host_port is cut at host_len: the Host field keeps the port, while
  // makeConnection gets the bare host.
  char *request = FormRequest(host_port, path);
  if (request == nullptr) return -1;
  host_port[host_len] = 0;

  krynt::fetch::Progress progress(host, path);
  int fd = -1;
  int32_t rc = makeConnection(&fd, host_port, port);
  Received in;
  std::size_t body = 0;
  if (rc == 0) rc = Exchange(fd, request, in, &body, progress);
  if (fd >= 0) close(fd);
  std::free(request);
  // kNotModified stays internal and becomes 0 here. Exchange returns it just when Asking() held,
  // so t_revalidation is not null.
  if (rc == kNotModified) {
    progress.Done(0);
    t_revalidation->notModified = true;
    return 0;
  }
  // An empty body has to stop here, because the realloc below must not be given size 0.
  if (rc == 0 && body == in.len) {
    KTRACE("ERROR: empty HTTP body\n");
    rc = -1;
  }
  progress.Done(rc);
  if (rc != 0) return rc;

  // The body becomes the node's buffer: moved to the front, the rest released.
  const std::size_t len = in.len - body;
  std::memmove(in.data, in.data + body, len);
  unsigned char *buffer = static_cast<unsigned char *>(std::realloc(in.data, len));
  if (buffer == nullptr) buffer = in.data;
  // Ownership leaves `in`, whose destructor would otherwise free the buffer that the list holds.
  in.data = nullptr;
  crl_List *list = krynt::fetch::NewCRLList();
  if (list == nullptr) {
    std::free(buffer);
    return KRYN_E_NO_MEMORY;
  }
  CRL_NODE *tail = nullptr;
  if (krynt::fetch::AppendCRL(list, &tail, buffer, len) != 0) {
    // AppendCRL has already freed the buffer on failure, so just the list is released.
    krynt::fetch::FreeCRLList(list);
    return KRYN_E_NO_MEMORY;
  }
  *entry = list;
  return 0;
}

// Clears the out fields, so that an earlier answer is not taken for this one, and leaves the in
// fields alone. The destructor restores the previous pointer, so guards nest; they must end in
// reverse order of creation and on the same thread. `state` must not be null and must outlive the
// guard.
Revalidation::Revalidation(HttpRevalidation *state) : previous_(t_revalidation) {
  state->notModified = false;
  state->lastModified.clear();
  state->etag.clear();
  t_revalidation = state;
}
Revalidation::~Revalidation() { t_revalidation = previous_; }

// Does not reset its record, unlike Revalidation: `received` adds up over the exchanges made while
// it lives, and `status` keeps the latest one. A null `into` turns watching off for the scope.
FetchWatch::FetchWatch(HttpFetchWatch *into) : previous_(t_watch) { t_watch = into; }
FetchWatch::~FetchWatch() { t_watch = previous_; }

int32_t readCRLWithHTTP(const char *url, crl_List **entry) {
  if (url == nullptr || entry == nullptr) return -1;
  *entry = nullptr;
  urlStruct parsed{};
  if (http_url_parse(url, &parsed) != 0) {
    KTRACE("ERROR: URL refused\n");
    return -1;
  }
  return ReadURL(parsed.host, parsed.path, entry);
}
