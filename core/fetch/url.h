// The URL parser shared by CRL retrieval and the OCSP client.
#pragma once

#include <cstddef>
#include <cstdint>

// A parsed URL. The caller provides it zero-filled.
struct urlStruct {
  char host[1024];  // scheme, "://", lower-cased host, optionally ":" and a port; 0-terminated
  char path[1024];  // normalised path, always beginning with "/"; 0-terminated
};

// The longest URL accepted, in bytes.
inline constexpr std::size_t KRYN_URL_MAX = 1017;

// True when every byte of `text` is a visible ASCII character (0x21..0x7E):
// no control character, no blank, no byte above 0x7E. Such a text cannot
// carry a header line, a second request or a changed search into a request.
bool IsVisibleASCII(const char *text);

// Fills `parsed` from `url`: the scheme ("http://" when none is given) and the
// host, lower-cased, without a ":80" or ":443" port; the path with "\" read as
// "/", a fragment and the slashes before it removed, and "/../", "/./" and "//"
// resolved. Returns 0, or -1 for a null argument, a URL longer than
// KRYN_URL_MAX, one holding anything but visible ASCII, a "/mailto:",
// "/MAILTO:" or "/javascript:" URL, or a host part that does not fit.
int http_url_parse(const char *url, urlStruct *parsed);

namespace krynt::fetch {

// The authority of a parsed URL's host field: what follows its "://", or the
// whole field when it has none.
const char *UrlAuthority(const char *host_field);

// Splits an authority "host[:port]" at its first ":": the host's length, and
// the port after the ":" (all digits, 1 to 65535) or `default_port` when
// there is none. False for any other port text; the host may be empty.
bool SplitHostPort(const char *authority, uint16_t default_port, std::size_t *out_host_len, uint16_t *out_port);

}  // namespace krynt::fetch
