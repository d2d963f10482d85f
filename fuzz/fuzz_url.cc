// The URL parser on arbitrary text. Whatever it accepts must be safe to put
// into a request line and a Host header: visible ASCII only, a scheme and
// "://" in front of a lower-case host, a path that starts with "/" and holds
// no "//", "/./" or "/../". What it refuses must have been refusable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/fetch/http_fetch.h"
#include "core/fetch/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string url(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
  urlStruct parsed;
  std::memset(&parsed, 0x5A, sizeof parsed);
  std::memset(parsed.host, 0, sizeof parsed.host);
  std::memset(parsed.path, 0, sizeof parsed.path);
  const int rc = http_url_parse(url.c_str(), &parsed);
  if (rc == -1) {
    if (parsed.host[0] != 0 || parsed.path[0] != 0) abort();  // nothing written on refusal
    return 0;
  }
  if (rc != 0) abort();
  if (url.size() > KRYN_URL_MAX || !IsVisibleASCII(url.c_str())) abort();
  if (strnlen(parsed.host, sizeof parsed.host) == sizeof parsed.host) abort();
  if (strnlen(parsed.path, sizeof parsed.path) == sizeof parsed.path) abort();
  const std::string host = parsed.host;
  const std::string path = parsed.path;
  if (!IsVisibleASCII(host.c_str()) || !IsVisibleASCII(path.c_str())) abort();
  const std::size_t sep = host.find("://");
  if (sep == std::string::npos || host.find('/', sep + 3) != std::string::npos) abort();
  for (char c : host)
    if (c >= 'A' && c <= 'Z') abort();
  if (path.empty() || path[0] != '/') abort();
  for (const char *left : {"//", "/./", "/../", "#"})
    if (path.find(left) != std::string::npos) abort();
  char *request = FormTheRequest(host.c_str() + sep + 3, path.c_str());
  if (request == nullptr) abort();
  const std::string r = request;
  std::free(request);
  // Exactly the four line ends of the request's own lines.
  std::size_t breaks = 0;
  for (std::size_t at = r.find("\r\n"); at != std::string::npos; at = r.find("\r\n", at + 2)) ++breaks;
  if (breaks != 4 || r.find('\n') != r.find("\r\n") + 1) abort();
  return 0;
}
