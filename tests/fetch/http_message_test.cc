// Reading the fields of an HTTP header block: the codings the fetch refuses
// (every field of a name counts) and the validators a refresh sends back
// (only values that can stand in a request).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/fetch/http_message.h"

namespace krynt::test {
namespace {

// Feeds small response heads to HasCoding and HeaderValue and compares the findings with a table.
// Both search for a lower-case key that begins with a newline and ends with a colon, so a name
// counts only at the start of a line: X-Transfer-Encoding is not taken for Transfer-Encoding. The
// helper here only recasts a string's bytes, so the string has to outlive the call.
const unsigned char *Bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

TEST(HttpMessage, CodingsOfEveryFieldOfTheName) {
  // Any value other than identity counts as a coding, even an empty one; case and surrounding
  // blanks do not matter.
  struct Case {
    const char *head;
    bool coded;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n", false},
      {"HTTP/1.0 200 OK\r\nTransfer-Encoding: identity\r\n\r\n", false},
      {"HTTP/1.0 200 OK\r\ntransfer-encoding:  Identity \r\n\r\n", false},
      {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", true},
      {"HTTP/1.0 200 OK\r\nTransfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n\r\n", true},
      {"HTTP/1.0 200 OK\r\nTransfer-Encoding:\r\n\r\n", true},
      {"HTTP/1.0 200 OK\r\nX-Transfer-Encoding: chunked\r\n\r\n", false},
  };
  for (const Case &c : cases) {
    const std::string head = c.head;
    EXPECT_EQ(fetch::HasCoding(Bytes(head), head.size(), "\ntransfer-encoding:"), c.coded) << c.head;
  }
}

TEST(HttpMessage, ValidatorsThatCanBeSentBack) {
  // The first field wins, outer blanks are trimmed and inner ones kept. Control and non-ASCII
  // bytes make the value unusable.
  struct Case {
    const char *head;
    const char *etag;  // null: none found
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nETag: \"5f-1a\"\r\n\r\n", "\"5f-1a\""},
      {"HTTP/1.0 200 OK\r\netag:   W/\"x y\"  \r\n\r\n", "W/\"x y\""},
      {"HTTP/1.0 200 OK\r\nETag: \"first\"\r\nETag: \"second\"\r\n\r\n", "\"first\""},
      {"HTTP/1.0 200 OK\r\nETag:\r\n\r\n", nullptr},
      {"HTTP/1.0 200 OK\r\nETag: \"a\x01\"\r\n\r\n", nullptr},
      {"HTTP/1.0 200 OK\r\nETag: \"\xC3\xA9\"\r\n\r\n", nullptr},
      {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", nullptr},
  };
  for (const Case &c : cases) {
    const std::string head = c.head;
    // A failed search must leave the caller's string as it was.
    std::string value = "untouched";
    const bool found = fetch::HeaderValue(Bytes(head), head.size(), "\netag:", &value);
    EXPECT_EQ(found, c.etag != nullptr) << c.head;
    EXPECT_EQ(value, c.etag != nullptr ? c.etag : "untouched") << c.head;
  }
  // The longest value that may be sent back is 256 characters.
  EXPECT_FALSE(fetch::SendableValue(std::string(257, 'a')));
  EXPECT_TRUE(fetch::SendableValue(std::string(256, 'a')));
  EXPECT_FALSE(fetch::SendableValue("a\r\nX-Injected: 1"));
}

}  // namespace
}  // namespace krynt::test
