// The URL parser: scheme and host lower-cased, default ports dropped, the path
// normalised, and every URL that could smuggle text into a request refused.
#include <gtest/gtest.h>

#include <string>

#include "core/fetch/url.h"

namespace {

// The URL is a std::string because two rows build theirs at run time by repeating a character up
// to a length limit.
struct ParseCase {
  const char *name;
  std::string url;
  int rc;
  const char *host;
  const char *path;
};

class UrlParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UrlParse, Parses) {
  const ParseCase &c = GetParam();
  urlStruct parsed{};
  ASSERT_EQ(http_url_parse(c.url.c_str(), &parsed), c.rc);
  // A refused row stops here, so its empty host and path are placeholders, and nothing is claimed
  // about the parsed fields after a failure.
  if (c.rc != 0) return;
  EXPECT_STREQ(parsed.host, c.host);
  EXPECT_STREQ(parsed.path, c.path);
}

// In the first row "." drops out, "b/.." cancels, "//" becomes one slash and "#part" is cut, which
// leaves "/a/c/d.crl". Port8080NotCut guards against matching ":80" as a mere prefix of ":8080".
// HostTooLongForField is 1017 characters long, a total that LongestPathFillsTheField accepts, so
// there the host alone causes the refusal.
const ParseCase kCases[] = {
    {"CapitalsPort80DotsFragment", "HTTP://CRL.Example.COM:80/a/./b/../c//d.crl#part", 0, "http://crl.example.com",
     "/a/c/d.crl"},
    {"NoScheme", "crl.example.com/x.crl", 0, "http://crl.example.com", "/x.crl"},
    {"NoPath", "http://crl.example.com", 0, "http://crl.example.com", "/"},
    {"Backslashes", "http://crl.example.com\\dir\\x.crl", 0, "http://crl.example.com", "/dir/x.crl"},
    {"HttpsPort443Dropped", "https://crl.example.com:443/x.crl", 0, "https://crl.example.com", "/x.crl"},
    {"OtherPortKept", "https://crl.example.com:8443/x.crl", 0, "https://crl.example.com:8443", "/x.crl"},
    {"Port8080NotCut", "http://h:8080/x", 0, "http://h:8080", "/x"},
    {"TrailingDotOfHost", "http://crl.example.com./x.crl", 0, "http://crl.example.com", "/x.crl"},
    {"SlashesBeforeFragment", "http://h/dir///#frag", 0, "http://h", "/dir"},
    {"DotDotAtStart", "http://h/../x", 0, "http://h", "/x"},
    {"DotDotTwice", "http://h/a/b/../../c", 0, "http://h", "/c"},
    {"DotDotPastRoot", "http://h/a/../../../x", 0, "http://h", "/x"},
    {"ManySlashes", "http://h////x", 0, "http://h", "/x"},
    {"PathCaseKept", "http://H/Dir/X.CRL", 0, "http://h", "/Dir/X.CRL"},
    {"Mailto", "http://h/mailto:x@y", -1, "", ""},
    {"MailtoCapitals", "http://h/MAILTO:x@y", -1, "", ""},
    {"Javascript", "http://h/javascript:alert(1)", -1, "", ""},
    {"TooLong", "http://h/" + std::string(1018 - 9, 'a'), -1, "", ""},
    {"HostTooLongForField", std::string(1017, 'h'), -1, "", ""},
    // Refused before anything is formed: no header of the URL's choosing.
    {"CarriageReturnLineFeed", "http://h/x.crl\r\nX-Injected: 1", -1, "", ""},
    {"LineFeed", "http://h/x\n", -1, "", ""},
    {"Tab", "http://h/x\ty", -1, "", ""},
    {"Blank", "http://h/x y", -1, "", ""},
    {"SlashBlank", "http://h/ x", -1, "", ""},
    {"Delete", "http://h/x\x7F", -1, "", ""},
    {"HighByte", "http://h/\xC3\xA9.crl", -1, "", ""},
    {"PercentEncodedKept", "http://h/a%20b%0D%0A", 0, "http://h", "/a%20b%0D%0A"},
};

// The row name becomes part of the test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Fetch, UrlParse, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(UrlParseArguments, NullsRefused) {
  urlStruct parsed{};
  EXPECT_EQ(http_url_parse(nullptr, &parsed), -1);
  EXPECT_EQ(http_url_parse("http://h/", nullptr), -1);
}

// The URL has 9 + 1008 = 1017 characters and gives a path of 1009 with its slash. The TooLong row
// has one more "a", 1018 in total, and is refused, so the two tests pin both sides of the limit.
TEST(UrlParseArguments, LongestPathFillsTheField) {
  urlStruct parsed{};
  const std::string url = "http://h/" + std::string(1008, 'a');
  ASSERT_EQ(http_url_parse(url.c_str(), &parsed), 0);
  EXPECT_EQ(std::string(parsed.path), "/" + std::string(1008, 'a'));
}

// The host and port that both the CRL and the OCSP client connect to.
struct HostPortCase {
  const char *name;
  const char *field;
  // The result when the field names no port. The caller chooses it: the DefaultTls row passes 443
  // itself.
  uint16_t default_port;
  bool ok;
  const char *host;
  uint16_t port;
};

class HostPortSplit : public ::testing::TestWithParam<HostPortCase> {};

TEST_P(HostPortSplit, Splits) {
  const HostPortCase &c = GetParam();
  const char *authority = krynt::fetch::UrlAuthority(c.field);
  // Neither 99 nor 7 is expected by a row, so a successful split that forgets to write an output
  // shows up.
  std::size_t host_len = 99;
  uint16_t port = 7;
  ASSERT_EQ(krynt::fetch::SplitHostPort(authority, c.default_port, &host_len, &port), c.ok);
  if (!c.ok) return;
  // The split reports a length and adds no terminator, so the host must be read as host_len
  // characters from authority.
  EXPECT_EQ(std::string(authority, host_len), c.host);
  EXPECT_EQ(port, c.port);
}

// The port rows sit on the edges of the range: 0 and 65536 are refused, 65535 is accepted. The
// twenty-digit port exceeds even 64 bits, so it catches a sum that wraps around into range. "+80"
// is refused although strtol would read it as 80.
const HostPortCase kHostPortCases[] = {
    {"DefaultHttp", "http://h.example", 80, true, "h.example", 80},
    {"DefaultTls", "https://h.example", 443, true, "h.example", 443},
    {"NoScheme", "h.example:81", 80, true, "h.example", 81},
    {"HighestPort", "http://h:65535", 80, true, "h", 65535},
    {"EmptyHostLeftToCaller", "http://:8080", 80, true, "", 8080},
    {"PortZero", "http://h:0", 80, false, "", 0},
    {"PortTooLarge", "http://h:65536", 80, false, "", 0},
    {"PortOverflowingDigits", "http://h:99999999999999999999", 80, false, "", 0},
    {"EmptyPort", "http://h:", 80, false, "", 0},
    {"SignedPort", "http://h:+80", 80, false, "", 0},
    {"SecondColon", "http://h:80:81", 80, false, "", 0},
};

INSTANTIATE_TEST_SUITE_P(Fetch, HostPortSplit, ::testing::ValuesIn(kHostPortCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
