// CRL retrieval with an HTTP/1.0 GET over the library's own socket code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "krynt_crlcache.h"

// Results of the HTTP path beyond 0: -1 (null argument, URL refused, request
// not formed, response without a header end, answer other than 200, empty
// body), KRYN_E_NO_MEMORY, a makeConnection result (1 to 6), or a positive
// system error number: ETIMEDOUT when the server stayed silent past the
// receive limit or the exchange passed its deadline, EFBIG when the response
// grew past the size limit, or what send or recv reported.

// The header block may not grow past this many bytes: a server that never
// ends its headers is cut off early.
inline constexpr std::size_t KRYN_HTTP_HEADER_MAX = 65536;

// "GET <path> HTTP/1.0" with "Pragma: no-cache" and "Host: <host>", in a new
// allocation released with free. Null when memory runs out, or when `host` or
// `path` hold anything but visible ASCII (nothing of them can start a line).
char *FormTheRequest(const char *host, const char *path);

// GETs `path` from `host` (the host field of a urlStruct: scheme, "://",
// host, optional ":" and port) and, for a 200 answer with a body, stores a
// new crl_List holding the body in *entry. *entry is null on failure.
int32_t ReadURL(const char *host, const char *path, crl_List **entry);

// What the HTTP exchanges of the calling thread saw, while a FetchWatch
// lives on it: the status of the last answer whose headers arrived (0 before
// one) and the octets received. For callers that explain a failed fetch.
struct HttpFetchWatch {
  int status = 0;
  uint64_t received = 0;
};
class FetchWatch {
 public:
  explicit FetchWatch(HttpFetchWatch *into);
  ~FetchWatch();
  FetchWatch(const FetchWatch &) = delete;
  FetchWatch &operator=(const FetchWatch &) = delete;

 private:
  HttpFetchWatch *previous_;
};

// Asking whether a CRL fetched before changed. While a Revalidation lives
// on a thread, its HTTP GETs send the validators given (If-Modified-Since,
// If-None-Match; each only when sendable) and record what came back: a 304
// answer to a request that carried one ends the exchange as a success
// without a list (*entry null, `notModified` set), and a 200 answer's
// Last-Modified and ETag are kept for the next question. Otherwise a 304 is
// a failed fetch, as every answer but 200 is.
struct HttpRevalidation {
  std::string ifModifiedSince;  // in: the Last-Modified value of the copy held
  std::string ifNoneMatch;      // in: its ETag value
  bool notModified = false;     // out: the server answered 304
  std::string lastModified;     // out: of a 200 answer
  std::string etag;             // out: of a 200 answer
};
class Revalidation {
 public:
  explicit Revalidation(HttpRevalidation *state);
  ~Revalidation();
  Revalidation(const Revalidation &) = delete;
  Revalidation &operator=(const Revalidation &) = delete;

 private:
  HttpRevalidation *previous_;
};

// Parses `url` with http_url_parse and reads it with ReadURL.
int32_t readCRLWithHTTP(const char *url, crl_List **entry);
