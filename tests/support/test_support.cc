/*
 * Converts test data between bytes and hex, Base64, DER and UTF-16 text, and gives tests access to
 * files, shell commands and temporary directories. Join builds its header through Tlv, while
 * Children reads headers through HeaderAndLength, so an element can be split, edited and wrapped
 * again with a correct length. TempDir creates its directory on construction and deletes it
 * through Run on destruction. Failures show in different ways: Hex throws, ReadFile returns no
 * bytes, Run returns -1 and TempDir keeps an empty path.
 */
#include "support/test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <sys/wait.h>

namespace krynt::test {

Bytes Hex(std::string_view hex) {
  Bytes out;
  // The pending high digit, or -1 between bytes. Separators leave it alone, so "3 0" still gives
  // the single byte 0x30.
  int hi = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c == ' ' || c == ':' || c == '\n') continue;
    else throw std::invalid_argument("bad hex digit");
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<unsigned char>(hi * 16 + v));
      hi = -1;
    }
  }
  // A digit left pending means the text held an odd number of digits.
  if (hi >= 0) throw std::invalid_argument("odd hex length");
  return out;
}

std::string ToHex(const unsigned char *data, std::size_t len) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < len; ++i) {
    if (i) s += ' ';
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

Bytes Tlv(unsigned char tag, const Bytes &contents, bool long_form) {
  const std::size_t n = contents.size();
  // Room for the tag, the first length octet and as many further octets as a size_t can need.
  unsigned char header[2 + sizeof(std::size_t)] = {tag};
  std::size_t header_len = 2;
  if (n < 0x80 && !long_form) {
    header[1] = static_cast<unsigned char>(n);
  } else {
    std::size_t octets = 0;
    for (std::size_t v = n; v != 0; v >>= 8) ++octets;
    // Zero has no significant octets, yet the long form needs one: empty contents become 81 00
    // after the tag.
    if (octets == 0) octets = 1;
    header[1] = static_cast<unsigned char>(0x80 | octets);
    // Most significant octet first: 300 bytes (0x012C) give 82 01 2C.
    for (std::size_t i = 0; i < octets; ++i) header[2 + i] = static_cast<unsigned char>(n >> (8 * (octets - 1 - i)));
    header_len += octets;
  }
  // Sized once: GCC's bounds analysis misreads growing inserts here.
  Bytes out(header_len + n);
  std::copy(header, header + header_len, out.begin());
  std::copy(contents.begin(), contents.end(), out.begin() + static_cast<std::ptrdiff_t>(header_len));
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

namespace {

// Header length and contents length of the element at `p`.
std::pair<std::size_t, std::size_t> HeaderAndLength(const unsigned char *p) {
  // Assumes a one-octet tag. Length octets 82 01 2C give a header of 4 and a length of 300.
  std::size_t header = 2, length = p[1];
  if (length & 0x80) {
    const std::size_t n = length & 0x7F;
    length = 0;
    for (std::size_t i = 0; i < n; ++i) length = (length << 8) | p[2 + i];
    header += n;
  }
  return {header, length};
}

}  // namespace

std::vector<Bytes> Children(const Bytes &element) {
  const auto [header, length] = HeaderAndLength(element.data());
  std::vector<Bytes> out;
  // Stops at the end of the outer contents, so bytes after the element are ignored.
  for (std::size_t at = header; at < header + length;) {
    const auto [h, l] = HeaderAndLength(element.data() + at);
    out.emplace_back(element.begin() + static_cast<long>(at), element.begin() + static_cast<long>(at + h + l));
    at += h + l;
  }
  return out;
}

Bytes Join(unsigned char tag, const std::vector<Bytes> &parts) {
  Bytes all;
  for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
  // The length is computed afresh in minimal form, even if the parts came from an element in long
  // form.
  return Tlv(tag, all);
}

std::vector<unicode> Uni(std::string_view utf8) {
  std::vector<unicode> out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp;
    std::size_t n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
    else { cp = c & 0x07; n = 4; }
    // A sequence cut off by the end of the text uses the bytes present; adding n below then ends
    // the outer loop.
    for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
      out.push_back(static_cast<unicode>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<unicode>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<unicode>(cp));
    }
    i += n;
  }
  out.push_back(0);
  return out;
}

std::string Utf8(const unicode *s) {
  std::string out;
  for (; s != nullptr && *s != 0; ++s) {
    uint32_t u = *s;
    // Reading s[1] stays inside the string, because the current unit is not 0 and s[1] is at worst
    // the terminator.
    if (u >= 0xD800 && u <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (s[1] - 0xDC00u);
      ++s;
    }
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {  // an unpaired surrogate shows as its own three bytes
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

Bytes ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string DataPath(const std::string &name) { return std::string(KRYNT_TEST_DATA) + "/" + name; }

std::string Base64(const Bytes &b) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < b.size(); i += 3) {
    // Missing bytes count as zero bits: "M" becomes 0x4D0000, whose first two symbols are T and Q,
    // and padding fills the rest.
    const uint32_t v = (uint32_t{b[i]} << 16) | (i + 1 < b.size() ? uint32_t{b[i + 1]} << 8 : 0) |
                       (i + 2 < b.size() ? b[i + 2] : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < b.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < b.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

int Run(const std::string &command, std::string *out_stdout) {
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  std::string captured;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) captured.append(buf, n);
  // Output is read to its end first, so a command that writes a lot cannot block on a full pipe
  // while this waits.
  int status = pclose(p);
  if (out_stdout) *out_stdout = std::move(captured);
  // Also -1 when the shell did not exit normally, for instance when a signal ended it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TempDir::TempDir() {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/krynt-test.XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  if (!path_.empty()) Run("rm -rf '" + path_ + "'");
}

}  // namespace krynt::test
