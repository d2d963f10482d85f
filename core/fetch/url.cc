#include "core/fetch/url.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// Replaces every `pattern` with "/" in `path`, again and again until none is
// left. A replacement can only create a new match that starts at most a few
// characters before it, so the search resumes there instead of at the start.
void CollapseToSlash(std::string &path, const char *pattern) {
  const std::size_t len = std::strlen(pattern);
  std::size_t from = 0;
  for (std::size_t at; (at = path.find(pattern, from)) != std::string::npos;) {
    path.replace(at, len, "/");
    from = at > len ? at - len : 0;
  }
}

// "/../" takes the segment before it along; at the start of the path it
// becomes "/". The path always begins with "/", so a segment start is found.
void RemoveDotDot(std::string &path) {
  std::size_t from = 0;
  for (std::size_t at; (at = path.find("/../", from)) != std::string::npos;) {
    if (at == 0) {
      path.replace(0, 4, "/");
      from = 0;
      continue;
    }
    const std::size_t start = path.rfind('/', at - 1);
    path.erase(start, at + 3 - start);
    from = start;
  }
}

}  // namespace

bool IsVisibleASCII(const char *text) {
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p)
    if (*p <= 0x20 || *p >= 0x7F) return false;
  return true;
}

namespace {

int ParseURL(const char *url, urlStruct *parsed) {
  const std::size_t len = std::strlen(url);
  if (len > KRYN_URL_MAX) return -1;
  // Refused before anything is formed from it: a line break or a blank would
  // end the request line or start a header of the peer's choosing.
  if (!IsVisibleASCII(url)) return -1;

  std::string work(url, len);
  for (char &c : work)
    if (c == '\\') c = '/';
  for (const char *refused : {"/mailto:", "/MAILTO:", "/javascript:"})
    if (work.find(refused) != std::string::npos) return -1;
  const std::size_t hash = work.find('#');
  if (hash != std::string::npos) {
    std::size_t cut = hash;
    while (cut > 0 && work[cut - 1] == '/') --cut;
    work.resize(cut);
  }

  std::string host = work.find("://") != std::string::npos ? work : "http://" + work;
  const std::size_t authority = host.find("://") + 3;
  std::string path = "/";
  const std::size_t slash = host.find('/', authority);
  if (slash != std::string::npos) {
    path = host.substr(slash);
    std::size_t end = slash;
    if (end > 0 && host[end - 1] == '.') --end;
    host.resize(end);
  }
  for (char &c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::size_t colon = host.find(':', authority);
  if (colon != std::string::npos) {
    const std::string port = host.substr(colon);
    if (port == ":80" || port == ":443") host.resize(colon);
  }

  RemoveDotDot(path);
  CollapseToSlash(path, "/./");
  CollapseToSlash(path, "/ ");
  CollapseToSlash(path, "//");

  if (host.size() >= sizeof parsed->host || path.size() >= sizeof parsed->path) return -1;
  std::memcpy(parsed->host, host.c_str(), host.size() + 1);
  std::memcpy(parsed->path, path.c_str(), path.size() + 1);
  return 0;
}

}  // namespace

int http_url_parse(const char *url, urlStruct *parsed) {
  if (parsed == nullptr || url == nullptr) return -1;
  try {
    return ParseURL(url, parsed);
  } catch (const std::bad_alloc &) {
    return -1;
  }
}

namespace krynt::fetch {

const char *UrlAuthority(const char *host_field) {
  const char *authority = std::strstr(host_field, "://");
  return authority != nullptr ? authority + 3 : host_field;
}

bool SplitHostPort(const char *authority, uint16_t default_port, std::size_t *out_host_len, uint16_t *out_port) {
  const char *colon = std::strchr(authority, ':');
  if (colon == nullptr) {
    *out_host_len = std::strlen(authority);
    *out_port = default_port;
    return true;
  }
  *out_host_len = static_cast<std::size_t>(colon - authority);
  unsigned long port = 0;
  const char *p = colon + 1;
  if (*p == 0) return false;
  for (; *p != 0; ++p) {
    if (*p < '0' || *p > '9') return false;
    port = port * 10 + static_cast<unsigned long>(*p - '0');
    if (port > 65535) return false;
  }
  if (port == 0) return false;
  *out_port = static_cast<uint16_t>(port);
  return true;
}

}  // namespace krynt::fetch
