// `krynt ocsp serve`: an OCSP responder over HTTP on 127.0.0.1 (or --bind),
// one connection at a time in this thread: POST bodies and GET paths (Base64)
// answered as `krynt ocsp respond` answers; SIGTERM or SIGINT stops it
// cleanly between connections. Each connection is bounded in time and size.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "krynt_cache.h"
#include "krynt_errors.h"
#include "tools/krynt/json.h"
#include "tools/krynt/key_report.h"
#include "tools/krynt/ocsp_source.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

// The Base64 of a GET path, decoded strictly by the library's PEM reader
// (the text framed as one block).
bool DecodeBase64(const std::string &encoded, std::vector<unsigned char> *out) {
  // The PEM reader expects a complete block, so the bare Base64 gets a BEGIN and an END line
  // around it.
  const std::string text = "-----BEGIN OCSP REQUEST-----\n" + encoded + "\n-----END OCSP REQUEST-----\n";
  if (text.size() > UINT32_MAX) return false;
  uint32_t cache = 0;
  if (KRYNT_CacheCreateContext(&cache) != 0) return false;
  uint32_t type = 0;
  const unsigned char *der = nullptr;
  uint32_t length = 0;
  const bool ok = KRYNT_CachePemBlock(cache, reinterpret_cast<const unsigned char *>(text.data()),
                                      static_cast<uint32_t>(text.size()), 0, &type, &der, &length) == 0;
  // Copied before the context is freed below, since `der` was handed out by that context.
  if (ok) out->assign(der, der + length);
  KRYNT_CacheFreeContext(cache);
  return ok;
}

// Limits of one connection: its header, its body, and each read or write.
constexpr std::size_t kMaxHeader = 16384;
// Applies to the length a POST declares, so a larger body is refused before the rest of it is
// read.
constexpr std::size_t kMaxBody = 65536;
// Set by Serve as both the receive and the send timeout of the socket; a call that runs out of
// time fails, and the connection is given up.
constexpr int kIoTimeoutSeconds = 5;
// How often the loop looks at the stop flag while no one connects.
constexpr int kPollMilliseconds = 200;

// This type can be written by a signal handler and read by the loop; volatile makes the loop read
// it again on each round.
volatile std::sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

// Sends all n bytes, going on after a partial send or an interrupting signal. MSG_NOSIGNAL turns a
// peer that has gone away into an error return; without it SIGPIPE would end the whole server.
bool WriteAll(int fd, const void *data, std::size_t n) {
  const char *p = static_cast<const char *>(data);
  while (n > 0) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Sends a complete answer with its exact length and announces the close. A body of 0 octets may be
// null, as it is then not touched. Write errors are dropped, since nothing more can be told to
// that client.
void Reply(int fd, const char *status, const unsigned char *body, std::size_t n, const char *type) {
  const std::string head = std::string("HTTP/1.0 ") + status + "\r\nContent-Type: " + type +
                           "\r\nContent-Length: " + std::to_string(n) + "\r\nConnection: close\r\n\r\n";
  if (WriteAll(fd, head.data(), head.size()) && n != 0) WriteAll(fd, body, n);
}

// Percent-decoding of a GET path segment.
std::string Unescape(const std::string &s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Two characters must follow the percent sign: in "%2B" the test is 0 + 2 < 3 and the result
    // is "+", while in a trailing "%4" the sign is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      const std::string hex = s.substr(i + 1, 2);
      char *end = nullptr;
      const long v = std::strtol(hex.c_str(), &end, 16);
      // The conversion must use up both characters; "%zz" fails here and stays literal.
      if (hex.size() == 2 && *end == 0) {
        out += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Reads one HTTP request's OCSP request: false for a request that is not
// one (the reply then is 400).
bool ReadRequest(int fd, std::vector<unsigned char> *out) {
  std::string data;
  char buf[4096];
  std::size_t header_end = std::string::npos;
  // The header may arrive in several pieces, so the search is repeated after each one. A closed
  // connection, an error or a timeout before the blank line makes the request invalid.
  while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > kMaxHeader) return false;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.append(buf, static_cast<std::size_t>(n));
  }
  const std::string head = data.substr(0, header_end);
  // The last recv of the header may already have brought the start of the body; those bytes are
  // kept here.
  std::string body = data.substr(header_end + 4);
  const std::size_t line_end = head.find("\r\n");
  // With no header fields line_end is npos, and substr then takes the whole head as the request
  // line.
  const std::string line = head.substr(0, line_end);
  if (line.rfind("GET ", 0) == 0) {
    const std::size_t path_end = line.find(' ', 4);
    if (path_end == std::string::npos) return false;
    const std::string path = line.substr(4, path_end - 4);
    // The last path segment is cut out before unescaping, so an escaped slash does not split it:
    // "/ocsp/AB%2FC" gives "AB%2FC" and then "AB/C". A path without a slash is taken whole, as
    // npos + 1 is 0.
    const std::string encoded = Unescape(path.substr(path.rfind('/') + 1));
    return DecodeBase64(encoded, out) && !out->empty();
  }
  if (line.rfind("POST ", 0) != 0) return false;
  // npos marks that no Content-Length has been seen, which is refused below for a POST.
  std::size_t length = std::string::npos;
  for (std::size_t at = 0; at < head.size();) {
    const std::size_t end = head.find("\r\n", at);
    std::string field = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Header names are not case-sensitive, so the field is lowered before the comparison.
    for (char &c : field) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The name with its colon is 15 characters long; strtoul skips the blanks after it, so
    // "content-length: 70" gives 70.
    if (field.rfind("content-length:", 0) == 0) length = std::strtoul(field.c_str() + 15, nullptr, 10);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  // Bytes beyond the declared length are refused too, which also keeps length - body.size() below
  // from wrapping around.
  if (length == std::string::npos || length == 0 || length > kMaxBody || body.size() > length) return false;
  while (body.size() < length) {
    // Asks for no more than is still missing: with 70 declared and 30 already here, at most 40
    // bytes are read, so the body ends at exactly its length.
    const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, length - body.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    body.append(buf, static_cast<std::size_t>(n));
  }
  out->assign(body.begin(), body.end());
  return true;
}

// Handles one connection from reading to reply; the caller keeps ownership of fd and closes it.
void Serve(int fd, OcspSource &source) {
  // The timeouts must be in place before ReadRequest, or a silent client would hold up this single
  // thread for good.
  timeval tv{kIoTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  std::vector<unsigned char> request;
  if (!ReadRequest(fd, &request)) {
    Reply(fd, "400 Bad Request", nullptr, 0, "text/plain");
    return;
  }
  const unsigned char *response = nullptr;
  uint32_t length = 0, status = 0;
  // When no answer can be made, an OCSP internalError response is tried instead, and it goes out
  // with HTTP status 200 like a normal answer. HTTP 500 remains for the case where that fails as
  // well.
  if (source.Answer(request.data(), static_cast<uint32_t>(request.size()), &response, &length, &status) != 0 &&
      source.Error(KRYN_OCSP_INTERNAL_ERROR, &response, &length) != 0) {
    Reply(fd, "500 Internal Server Error", nullptr, 0, "text/plain");
    return;
  }
  Reply(fd, "200 OK", response, length, "application/ocsp-response");
}

}  // namespace

// Options and the answering source are settled before the socket is opened, so a configuration
// error ends the verb without a port having been opened.
int RunOcspServe(const Args &given) {
  Args args = given;
  const VerbReport report("ocsp serve", &args);
  std::set<std::string> valued = OcspSource::Valued();
  valued.insert({"--port", "--bind"});
  IssueOptions options;
  std::string error;
  if (!options.Parse(args, valued, OcspSource::Repeated(), OcspSource::Switches(), &error)) return report.Usage(error);
  if (!options.Has("--port")) return report.Usage("--port is required");
  uint64_t port = 0;
  // The range is checked on the 64-bit value, because the later cast to 16 bits would turn 65536
  // into 0. Port 0 is allowed and lets the system choose a free port.
  if (!options.Number("--port", 0, &port, &error) || port > 65535) return report.Usage("--port takes 0 to 65535");
  const std::string bind_to = options.Get("--bind", "127.0.0.1");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // inet_pton returns 1 just for a dotted IPv4 address; a host name such as "localhost" ends as a
  // usage error.
  if (::inet_pton(AF_INET, bind_to.c_str(), &address.sin_addr) != 1) return report.Usage("--bind takes an IPv4 address");

  OcspSource source;
  int32_t rc = 0;
  if (!source.Load(options, &rc, &error)) {
    if (rc == KRYN_E_BAD_PARAMETER) return report.Usage(error);
    return report.Fail(rc, error);
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  if (listener < 0) return report.Fail(KRYN_E_NOT_SUPPORTED, std::string("socket: ") + std::strerror(errno));
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Up to about 16 connections can wait in the queue while one is being served.
  if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
    // The text is taken before close, which may overwrite errno.
    const std::string why = std::strerror(errno);
    ::close(listener);
    return report.Fail(KRYN_E_NOT_SUPPORTED, bind_to + ":" + std::to_string(port) + ": " + why);
  }
  // Reads back the address really bound, so that with --port 0 the chosen port can be reported.
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);

  // The empty braces also clear sa_flags, so system calls are not restarted after the signal. A
  // recv or send in progress returns EINTR and is repeated, which lets the current connection
  // finish before the loop sees the flag.
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  // The earlier handlers are kept and put back after the loop.
  struct sigaction old_term {}, old_int {};
  ::sigaction(SIGTERM, &stop, &old_term);
  ::sigaction(SIGINT, &stop, &old_int);
  const unsigned bound = ntohs(address.sin_port);
  if (report.json()) {
    // One document, printed before serving starts, so a starter can read the port.
    Json j;
    j.BeginObject().Key("listening").BeginObject().Field("address", bind_to).Field("port", static_cast<uint32_t>(bound));
    j.EndObject().EndObject().Print();
  } else {
    std::printf("listening on %s:%u\n", bind_to.c_str(), bound);
  }
  // Output to a pipe or file is buffered; without the flush a starter waiting for the port would
  // see nothing while the server runs.
  std::fflush(stdout);

  uint64_t answered = 0;
  while (g_stop == 0) {
    pollfd p{listener, POLLIN, 0};
    // The timeout covers a signal that lands between the flag test and this call: the flag is then
    // seen after 200 ms at the latest, even if no one connects.
    const int ready = ::poll(&p, 1, kPollMilliseconds);
    if (ready <= 0) continue;  // a timeout, or a signal: look at the flag again
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // A client may have gone away between poll and accept; that does not stop the server.
    if (fd < 0) continue;
    Serve(fd, source);
    ::close(fd);
    // Counts connections handled, including those answered with 400 or 500.
    ++answered;
  }
  ::close(listener);
  ::sigaction(SIGTERM, &old_term, nullptr);
  ::sigaction(SIGINT, &old_int, nullptr);
  // Left out under --json, where the listening document must remain the only output.
  if (!report.json()) std::printf("stopped after %llu requests\n", static_cast<unsigned long long>(answered));
  return 0;
}

}  // namespace krynt::tool
