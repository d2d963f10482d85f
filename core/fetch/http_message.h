// Reading the head of an HTTP/1.x answer: where its header block ends and
// what its status line says. Shared by CRL retrieval and the OCSP client.
#pragma once

#include <cstddef>
#include <string>

namespace krynt::fetch {

// The first line feed directly followed by CR LF ends the header block; the
// body starts after it. Scanning resumes at *inout_from so that an answer
// read in many pieces is scanned once. Returns the body offset, or 0 while no
// end is found (*out_stop set when a zero byte ends the search for good).
std::size_t FindHeaderEnd(const unsigned char *data, std::size_t len, std::size_t *inout_from, bool *out_stop);

// The value of the header block's Content-Length field (`len` octets from
// the status line on), or -1 when it has none or an unreadable one.
long long ContentLength(const unsigned char *data, std::size_t len);

// True when the header block (`len` octets from the status line on) has a
// field `name` (lower case, with its colon, after a line feed: "\nname:")
// whose value is other than "identity": a coding the reader would have to
// undo.
bool HasCoding(const unsigned char *data, std::size_t len, const char *name);

// The value of the header block's first field `name` (as for HasCoding:
// lower case, "\nname:"), without the blanks around it, into *out; false
// when there is none. A value holding anything but visible ASCII and blanks
// counts as none: it could never be sent back in a request.
bool HeaderValue(const unsigned char *data, std::size_t len, const char *name, std::string *out);

// True when `value` may stand in a request header: not empty, at most 256
// octets, visible ASCII and blanks only (no line ends).
bool SendableValue(const std::string &value);

// The status code of an "HTTP/<digits>.<digits> <code>" line at `line`, or -1.
int StatusCode(const unsigned char *line, std::size_t len);

}  // namespace krynt::fetch
