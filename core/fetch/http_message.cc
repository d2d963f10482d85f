/*
 * Reads the head of an HTTP answer straight from the receive buffer, as a pointer and a length,
 * since the bytes carry no terminator. Field names are passed with a leading line feed and a
 * trailing colon, which ties a match to the start of a line and to the whole name. FindHeaderEnd
 * comes first; the other readers then work on the block it measured.
 */
#include "core/fetch/http_message.h"

#include <cstring>
#include <utility>
#include <strings.h>

namespace krynt::fetch {

// Returns the offset of the body, or 0 while the end is not found. In "HTTP/1.0 200 OK\r\n\r\n"
// the line feed at 16 is followed by CR LF, which gives 19. If the last byte has not arrived yet,
// *inout_from stays at 16, so the next call tests that line feed again. A zero byte sets
// *out_stop.
std::size_t FindHeaderEnd(const unsigned char *data, std::size_t len, std::size_t *inout_from, bool *out_stop) {
  std::size_t i = *inout_from;
  for (; i < len; ++i) {
    if (data[i] == 0) {
      *out_stop = true;
      break;
    }
    if (data[i] != '\n') continue;
    if (len - i - 1 < 2) break;  // wait for two more bytes
    if (data[i + 1] == '\r' && data[i + 2] == '\n') return i + 3;
  }
  *inout_from = i;
  return 0;
}

long long ContentLength(const unsigned char *data, std::size_t len) {
  static constexpr char kName[] = "\ncontent-length:";
  constexpr std::size_t kNameLen = sizeof kName - 1;
  for (std::size_t i = 0; i + kNameLen <= len; ++i) {
    if (data[i] != '\n' || strncasecmp(reinterpret_cast<const char *>(data) + i, kName, kNameLen) != 0) continue;
    std::size_t j = i + kNameLen;
    while (j < len && (data[j] == ' ' || data[j] == '\t')) ++j;
    long long value = 0;
    std::size_t digits = 0;
    // At most 18 digits: the value never overflows.
    for (; j < len && data[j] >= '0' && data[j] <= '9'; ++j) {
      if (++digits > 18) return -1;
      value = value * 10 + (data[j] - '0');
    }
    return digits > 0 ? value : -1;
  }
  return -1;
}

namespace {

// The next field `name` of the header block whose line feed is at or after
// *inout_from: its value without the blanks around it, as [*out_begin,
// *out_end); *inout_from moves past it. False when there is none.
bool FindField(const unsigned char *data, std::size_t len, const char *name, std::size_t *inout_from,
               std::size_t *out_begin, std::size_t *out_end) {
  const std::size_t name_len = std::strlen(name);
  for (std::size_t i = *inout_from; i + name_len <= len; ++i) {
    if (data[i] != '\n' || strncasecmp(reinterpret_cast<const char *>(data) + i, name, name_len) != 0) continue;
    std::size_t j = i + name_len;
    while (j < len && (data[j] == ' ' || data[j] == '\t')) ++j;
    // The value stops before its line end, and the next search starts there, so that line feed can
    // open the following field.
    std::size_t end = j;
    while (end < len && data[end] != '\r' && data[end] != '\n') ++end;
    while (end > j && (data[end - 1] == ' ' || data[end - 1] == '\t')) --end;
    *out_begin = j;
    *out_end = end;
    *inout_from = end;
    return true;
  }
  return false;
}

}  // namespace

bool HasCoding(const unsigned char *data, std::size_t len, const char *name) {
  static constexpr char kIdentity[] = "identity";
  // Every field of that name counts: one "identity" does not hide another.
  for (std::size_t from = 0, j = 0, end = 0; FindField(data, len, name, &from, &j, &end);) {
    // An empty value or a list such as "identity, gzip" differs in length from "identity" and so
    // counts as a coding.
    if (end - j != sizeof kIdentity - 1 ||
        strncasecmp(reinterpret_cast<const char *>(data) + j, kIdentity, sizeof kIdentity - 1) != 0)
      return true;
  }
  return false;
}

// Refusing CR and LF keeps a value taken from one answer from starting a new line in a later
// request. Bytes from 0x80 up fail whether char is signed (below 0x20) or not (above 0x7E).
bool SendableValue(const std::string &value) {
  if (value.empty() || value.size() > 256) return false;
  for (const char c : value)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

bool HeaderValue(const unsigned char *data, std::size_t len, const char *name, std::string *out) {
  std::size_t from = 0, j = 0, end = 0;
  if (!FindField(data, len, name, &from, &j, &end)) return false;
  std::string value(reinterpret_cast<const char *>(data) + j, end - j);
  if (!SendableValue(value)) return false;
  *out = std::move(value);
  return true;
}

// "HTTP/1.1 200 OK" gives 200: digits, a dot, digits, one space, then three digits. Any other
// shape gives -1.
int StatusCode(const unsigned char *line, std::size_t len) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < len && line[i] >= '0' && line[i] <= '9') ++i;
    return i > from;
  };
  if (len < 5 || std::memcmp(line, "HTTP/", 5) != 0) return -1;
  i = 5;
  if (!digits() || i >= len || line[i++] != '.' || !digits()) return -1;
  if (i >= len || line[i++] != ' ') return -1;
  if (len - i < 3) return -1;
  int code = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    const unsigned char c = line[i + k];
    if (c < '0' || c > '9') return -1;
    code = code * 10 + (c - '0');
  }
  i += 3;
  // Refuses a longer number: "2000" must not be read as 200.
  if (i < len && line[i] != ' ' && line[i] != '\r' && line[i] != '\n') return -1;
  return code;
}

}  // namespace krynt::fetch
