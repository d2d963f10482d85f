// CRL retrieval over HTTP against real servers on 127.0.0.1: python3's
// http.server, and a server of the tests' own that also misbehaves. Every
// misbehaviour must end in a failed fetch, never a hang or unbounded memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/fetch/connection.h"
#include "core/fetch/http_fetch.h"
#include "core/fetch/read_crl.h"
#include "core/fetch/socket_io.h"
#include "fetch/fetch_support.h"
#include "krynt_errors.h"

namespace krynt::test {
namespace {

// Runs CRL fetches against loopback servers and compares the return code and the list handed over
// with what each server was told to send. The temporary directory, the CRLs and the Python server
// are built once per suite and shared through static members, while server_ is built anew for each
// test, so its request count starts afresh. A typical test sets a behaviour on server_, calls
// Fetch with a URL from Own and checks the result through Contents. Later tests go below readCRL,
// to makeConnection, SendAll and ReceiveSome. Fetch limits are process-wide, so a test that
// changes them has to put the defaults back before it ends.
class HttpFetch : public ::testing::Test {
 protected:
  // A fatal assertion only returns from this function, so python_ can still be null when the
  // teardown runs; deleting a null pointer does nothing.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    ASSERT_FALSE(dir_->path().empty());
    ASSERT_TRUE(MakeCRLs(dir_->path(), &crls_));
    // Only the copied CRL goes under www, the tree the server hands out. The CA files and the log
    // stay one level above it.
    ASSERT_EQ(krynt::test::Run("mkdir -p '" + dir_->path() + "/www/dir' && cp '" + dir_->path() + "/crl.der' '" + dir_->path() +
                  "/www/dir/ca.crl'"),
              0);
    python_ = new PythonHttpServer;
    ASSERT_TRUE(python_->Start(dir_->path() + "/www", dir_->path() + "/http.log"));
  }
  static void TearDownTestSuite() {
    // The server goes first because it serves from the directory and logs into it. Both pointers
    // are cleared since a derived suite runs the same setup again on these members.
    delete python_;  // stops the server
    python_ = nullptr;
    delete dir_;
    dir_ = nullptr;
  }

  // The holder frees whatever list the call stores in it, so each fetch gets a holder of its own.
  static int32_t Fetch(const std::string &uri, ListHolder *out) {
    return readCRL(KRYN_NAME_URI, uri.c_str(), nullptr, &out->list, nullptr);
  }
  // The path is appended directly after the port, so it has to bring its own leading slash.
  std::string Own(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }

  static TempDir *dir_;
  static PythonHttpServer *python_;
  static CRLSet crls_;
  TestHttpServer server_;
};

TempDir *HttpFetch::dir_ = nullptr;
PythonHttpServer *HttpFetch::python_ = nullptr;
CRLSet HttpFetch::crls_;

TEST_F(HttpFetch, PythonServerGivesTheCRLByteForByte) {
  TraceRecorder trace;
  ListHolder got;
  ASSERT_EQ(Fetch("http://127.0.0.1:" + std::to_string(python_->port()) + "/dir/ca.crl", &got), 0);
  EXPECT_EQ(Contents(got.list), std::vector<Bytes>{crls_.crl});
  EXPECT_TRUE(trace.Has("--- Entering readCRL "));
  EXPECT_TRUE(trace.Has("makeConnection -- hostname 127.0.0.1 "));
  EXPECT_TRUE(trace.Has("addr -- 100007f. "));
  EXPECT_TRUE(trace.Has("--- Exiting readCRL with ccode = 0 "));
}

// The server's listen queue holds five: four threads stay within it.
TEST_F(HttpFetch, ParallelFetches) {
  const std::string url = "http://127.0.0.1:" + std::to_string(python_->port()) + "/dir/ca.crl";
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  // Each of the four threads fetches five times and counts only results that are right in both
  // code and content, so 20 means that no fetch failed or mixed its bytes with another's.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        ListHolder got;
        if (Fetch(url, &got) == 0 && Contents(got.list) == std::vector<Bytes>{crls_.crl}) ++good;
      }
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(good.load(), 20);
}

TEST_F(HttpFetch, PythonServerThroughANormalisedURL) {
  ListHolder got;
  // Backslashes count as slashes, "x/.." cancels out, "./" goes and the fragment is cut, which
  // leaves /dir/ca.crl. Python's server tidies paths too, so the exact path sent is checked in
  // RequestIsOneHttp10GetWithHost.
  ASSERT_EQ(Fetch("HTTP://127.0.0.1:" + std::to_string(python_->port()) + "\\x\\..\\dir/./ca.crl#frag", &got), 0);
  EXPECT_EQ(Contents(got.list), std::vector<Bytes>{crls_.crl});
}

TEST_F(HttpFetch, PythonServerMissingFileIsAFailedFetch) {
  ListHolder got;
  EXPECT_EQ(Fetch("http://127.0.0.1:" + std::to_string(python_->port()) + "/dir/none.crl", &got), -1);
  EXPECT_EQ(got.list, nullptr);
}

TEST_F(HttpFetch, RequestIsOneHttp10GetWithHost) {
  server_.Set(Behaviour::kServe, crls_.crl);
  ListHolder got;
  // The path is reduced from /a/../dir/x.crl to /dir/x.crl before the request is formed. The
  // full-text comparison also pins the header order and the port in Host.
  ASSERT_EQ(Fetch(Own("/a/../dir/x.crl"), &got), 0);
  EXPECT_EQ(server_.requests(), 1);
  EXPECT_EQ(server_.last_request(), "GET /dir/x.crl HTTP/1.0\r\nPragma: no-cache\r\nHost: 127.0.0.1:" +
                                        std::to_string(server_.port()) + "\r\n\r\n");
}

TEST_F(HttpFetch, HttpsWithAPortIsPlainHttpToThatPort) {
  server_.Set(Behaviour::kServe, crls_.arl);
  ListHolder got;
  // The server can read the Host line in what it received, so no TLS handshake took place in spite
  // of the scheme.
  ASSERT_EQ(Fetch("https://127.0.0.1:" + std::to_string(server_.port()) + "/x.crl", &got), 0);
  EXPECT_EQ(Contents(got.list), std::vector<Bytes>{crls_.arl});
  EXPECT_NE(server_.last_request().find("\r\nHost: 127.0.0.1:" + std::to_string(server_.port()) + "\r\n"),
            std::string::npos);
}

// Nothing reaches the server: the URL is refused before a request is formed.
TEST_F(HttpFetch, UnsafeURLsNeverReachTheServer) {
  server_.Set(Behaviour::kServe, crls_.crl);
  // The first five tails hold line breaks, a blank, a tab, non-ASCII bytes or DEL. The other three
  // are bad ports: 99999 is above 65535, 0 cannot be connected to, and 8x is not a number.
  for (const std::string &tail : {std::string("/x.crl\r\nX-Injected: 1"), std::string("/x.crl HTTP/1.1\r\n\r\nGET /"),
                                  std::string("/x\ty"), std::string("/x\xC3\xA9"), std::string("/x\x7F"),
                                  std::string(":99999/x"), std::string(":0/x"), std::string(":8x/x")}) {
    SCOPED_TRACE(tail);
    ListHolder got;
    // A tail that starts with a colon supplies the port itself, so it must not follow the one Own
    // adds.
    const std::string url = tail[0] == ':' ? "http://127.0.0.1" + tail : Own(tail);
    EXPECT_EQ(Fetch(url, &got), -1);
    EXPECT_EQ(got.list, nullptr);
  }
  EXPECT_EQ(server_.requests(), 0);
}

TEST_F(HttpFetch, FormTheRequestRefusesLineBreaks) {
  EXPECT_EQ(FormTheRequest("h\r\nX: 1", "/x"), nullptr);
  // A blank would end the target early in the request line, so it is refused just as a line break
  // is.
  EXPECT_EQ(FormTheRequest("h", "/x y"), nullptr);
  char *request = FormTheRequest("h:81", "/x");
  ASSERT_NE(request, nullptr);
  EXPECT_STREQ(request, "GET /x HTTP/1.0\r\nPragma: no-cache\r\nHost: h:81\r\n\r\n");
  // The request comes from the C allocator and belongs to the caller.
  std::free(request);
}

// One row of the table below. A zero in limits selects the default for that field, so {} leaves
// all four at their defaults.
struct Misbehaviour {
  const char *name;
  Behaviour behaviour;
  std::size_t body_size;  // bytes of body served
  KRYNT_FETCH_LIMITS limits;
  int32_t rc;
};

// This is a suite of its own to GoogleTest, so the inherited setup runs again for it, with new
// CRLs and a new Python server.
class HttpMisbehaviour : public HttpFetch, public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(HttpMisbehaviour, EndsInAFailedFetch) {
  const Misbehaviour &m = GetParam();
  LimitsScope limits(m.limits.connectTimeoutMs, m.limits.receiveTimeoutMs, m.limits.totalTimeoutMs,
                     m.limits.maxResponseBytes);
  // The filler is no CRL, but that is not why the fetch fails: LargeBodyWithinTheCap shows that
  // arbitrary bytes are accepted as a body.
  server_.Set(m.behaviour, Bytes(m.body_size, 0x30), 1, 20);
  ListHolder got;
  EXPECT_EQ(Fetch(Own("/x.crl"), &got), m.rc);
  EXPECT_EQ(got.list, nullptr);
  // Exactly one request means that a failed fetch is not tried again.
  EXPECT_EQ(server_.requests(), 1);
}

// Malformed, empty or refused answers give -1, while a limit that was hit gives its own errno
// value. In the trickle row the receive limit of 1000 ms is longer than the total of 300 ms, so it
// is the total that ends the fetch. The row names become test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fetch, HttpMisbehaviour,
    ::testing::Values(
        Misbehaviour{"NotFoundWithHtml", Behaviour::kNotFound, 0, {}, -1},
        Misbehaviour{"HeadersWithoutEnd", Behaviour::kEndlessHeader, 0, {}, -1},
        Misbehaviour{"BareLineFeeds", Behaviour::kBareLineFeeds, 100, {}, -1},
        Misbehaviour{"EmptyBody", Behaviour::kServe, 0, {}, -1},
        Misbehaviour{"NeverAnswers", Behaviour::kSilent, 0, {0, 200, 0, 0}, ETIMEDOUT},
        Misbehaviour{"EndlessBody", Behaviour::kEndlessBody, 0, {0, 0, 0, 1u << 20}, EFBIG},
        Misbehaviour{"BodyOverTheCap", Behaviour::kServe, 5000, {0, 0, 0, 4096}, EFBIG},
        Misbehaviour{"TricklesPastTheDeadline", Behaviour::kTrickle, 0, {0, 1000, 300, 0}, ETIMEDOUT}),
    [](const auto &info) { return std::string(info.param.name); });

// The announced length is the body: a longer or shorter one fails the fetch
// (no byte past the length reaches the decoder), and a coded body is
// refused by the fetch itself instead of being handed on as a CRL.
TEST_F(HttpFetch, ContentLengthAndCodings) {
  const std::size_t n = crls_.crl.size();
  // Builds a well-formed chunked body with one chunk: the size in hex (500 bytes would give
  // "1f4"), the CRL, then the zero-size chunk that ends it. The refusal is therefore due to the
  // coding, not to broken framing.
  auto chunked = [&] {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    Bytes b(size, size + std::strlen(size));
    b.insert(b.end(), crls_.crl.begin(), crls_.crl.end());
    for (const char c : std::string("\r\n0\r\n\r\n")) b.push_back(static_cast<unsigned char>(c));
    return b;
  }();
  Bytes garbage = crls_.crl;
  garbage.insert(garbage.end(), 1024, 0x41);
  const std::string ok = "HTTP/1.0 200 OK\r\nContent-Type: application/pkix-crl\r\n";
  // In the over-the-cap row the body is just the small CRL, so EFBIG comes from the announced
  // length alone; 999999999999 also does not fit in 32 bits. The gzip row sends the plain CRL, so
  // there the header alone decides.
  struct Case {
    const char *name;
    std::string head;
    Bytes body;
    int32_t rc;
  } cases[] = {
      {"exact length", ok + "Content-Length: " + std::to_string(n) + "\r\n\r\n", crls_.crl, 0},
      {"identity codings", ok + "Transfer-Encoding: identity\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n",
       crls_.crl, 0},
      {"1 KB behind the announced length", ok + "Content-Length: " + std::to_string(n) + "\r\n\r\n", garbage,
       KRYN_E_HTTP_LENGTH},
      {"ten bytes short", ok + "Content-Length: " + std::to_string(n + 10) + "\r\n\r\n", crls_.crl,
       KRYN_E_HTTP_LENGTH},
      {"an announced length over the cap", ok + "Content-Length: 999999999999\r\n\r\n", crls_.crl, EFBIG},
      {"chunked", ok + "Transfer-Encoding: chunked\r\n\r\n", chunked, KRYN_E_HTTP_CODING},
      {"gzip", ok + "Content-Encoding: gzip\r\n\r\n", crls_.crl, KRYN_E_HTTP_CODING},
  };
  for (const Case &c : cases) {
    server_.SetHead(c.head);
    server_.Set(Behaviour::kRawHead, c.body);
    ListHolder got;
    EXPECT_EQ(Fetch(Own("/x.crl"), &got), c.rc) << c.name;
    if (c.rc == 0) {
      EXPECT_EQ(Contents(got.list), std::vector<Bytes>{crls_.crl}) << c.name;
    } else {
      EXPECT_EQ(got.list, nullptr) << c.name;
    }
  }
}

TEST_F(HttpFetch, PartialAndSlowWritesArriveWhole) {
  // Forty copies of the CRL come back as one list entry, because the fetch takes the body as a
  // single block and does not split it.
  Bytes body;
  for (int i = 0; i < 40; ++i) body.insert(body.end(), crls_.crl.begin(), crls_.crl.end());
  server_.Set(Behaviour::kSlow, body, 997, 1);
  ListHolder got;
  ASSERT_EQ(Fetch(Own("/x.crl"), &got), 0);
  EXPECT_EQ(Contents(got.list), std::vector<Bytes>{body});
}

TEST_F(HttpFetch, LargeBodyWithinTheCap) {
  Bytes body(6u << 20);
  // Takes bits 24 to 31 of the product, giving 158 for i = 1 and 60 for i = 2, so neighbouring
  // bytes differ and a lost or swapped piece shows up.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
  server_.Set(Behaviour::kServe, body);
  ListHolder got;
  ASSERT_EQ(Fetch(Own("/big.crl"), &got), 0);
  ASSERT_NE(got.list, nullptr);
  // The length has to match before the comparison below, which reads body.size() bytes from the
  // node.
  ASSERT_EQ(got.list->crls->crlLen, body.size());
  EXPECT_TRUE(std::equal(body.begin(), body.end(), got.list->crls->crl));
}

TEST_F(HttpFetch, StoppedServerRefusesTheConnection) {
  // This object has to outlive both attempts, as the port is its own.
  RefusingPort refusing;
  const uint16_t port = refusing.port();
  ASSERT_NE(port, 0);
  ListHolder got;
  EXPECT_EQ(Fetch("http://127.0.0.1:" + std::to_string(port) + "/x.crl", &got), KRYN_CONNECT_REFUSED);
  // The 7 is a marker: the -1 expected below can only have been written by makeConnection.
  int fd = 7;
  EXPECT_EQ(makeConnection(&fd, "127.0.0.1", port), KRYN_CONNECT_REFUSED);
  EXPECT_EQ(fd, -1);
}

// A listener whose queue is full drops new connection requests: the connect
// time limit ends the wait.
TEST_F(HttpFetch, ConnectTimesOutOnAFullQueue) {
  const LoopbackListener full(0);
  ASSERT_TRUE(full.ok());
  LimitsScope limits(200, 200, 0, 0);
  // Nothing accepts these connections, so each one that succeeds takes up room in the queue. They
  // stay open until the result is checked.
  std::vector<int> fillers;
  int rc = KRYN_CONNECT_OK;
  // Stops at the first connect that fails. If all eight succeed, rc is still KRYN_CONNECT_OK and
  // the test fails.
  for (int i = 0; i < 8 && rc == KRYN_CONNECT_OK; ++i) {
    int fd = -1;
    rc = makeConnection(&fd, "127.0.0.1", full.port());
    if (fd >= 0) fillers.push_back(fd);
  }
  EXPECT_EQ(rc, KRYN_CONNECT_TIMED_OUT);
  for (int fd : fillers) close(fd);
}

TEST_F(HttpFetch, ConnectedSocketIsBoundedAndUsable) {
  server_.Set(Behaviour::kServe, crls_.crl);
  int fd = -1;
  ASSERT_EQ(makeConnection(&fd, "127.0.0.1", server_.port()), KRYN_CONNECT_OK);
  ASSERT_GE(fd, 0);
  timeval tv{};
  socklen_t len = sizeof tv;
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &len), 0);
  // Only whole seconds are compared, so the default in milliseconds is divided by 1000.
  EXPECT_EQ(tv.tv_sec, KRYN_FETCH_RECEIVE_TIMEOUT_MS / 1000);
  const char request[] = "GET / HTTP/1.0\r\n\r\n";
  // The size less one leaves out the terminating NUL, which is not part of the request.
  EXPECT_EQ(send(fd, request, sizeof request - 1, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof request - 1));
  char buf[16] = {};
  // One byte of the zeroed buffer is kept back, so the text is terminated whatever the length
  // received.
  EXPECT_GT(recv(fd, buf, sizeof buf - 1, 0), 0);
  EXPECT_EQ(std::string(buf).substr(0, 8), "HTTP/1.0");
  close(fd);
}

TEST_F(HttpFetch, UnresolvableHostName) {
  int fd = 7;
  // An empty host name must be reported as unresolved, and the descriptor must be overwritten with
  // -1 here too.
  EXPECT_EQ(makeConnection(&fd, "", 80), KRYN_CONNECT_UNRESOLVED);
  EXPECT_EQ(fd, -1);
}

// A peer that reads slowly takes a large write in many pieces: every byte
// arrives, in order.
TEST(SocketIO, SendAllLoopsOverPartialWrites) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const int small = 4096;
  // A small send buffer against 1 MiB of data makes it fill up while the reader takes at most 1000
  // bytes at a time.
  setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  Bytes data(1u << 20);
  // The period of 251 does not divide the piece sizes: losing 1000 bytes would shift the pattern
  // by 247, so a gap cannot go unnoticed.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i % 251);
  Bytes got;
  std::thread reader([&] {
    unsigned char buf[1000];
    for (;;) {
      const ssize_t n = recv(pair[1], buf, sizeof buf, 0);
      if (n <= 0) return;
      got.insert(got.end(), buf, buf + n);
    }
  });
  // The response cap of 1000 bytes does not restrict sending, since the whole 1 MiB goes through.
  const KRYNT_FETCH_LIMITS limits{1000, 5000, 20000, 1000};
  EXPECT_EQ(krynt::fetch::SendAll(pair[0], data.data(), data.size(), krynt::fetch::PeerTimer(limits)), 0);
  // The reader leaves its loop only when recv returns 0 or less, so without this end of stream the
  // join would wait forever. After the join, got can be read without a lock.
  shutdown(pair[0], SHUT_WR);
  reader.join();
  EXPECT_EQ(got, data);
  close(pair[0]);
  close(pair[1]);
}

TEST(SocketIO, SilentPeerAndClosedPeer) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const KRYNT_FETCH_LIMITS limits{1000, 50, 1000, 1000};
  unsigned char buf[16];
  // Starts at a value no 16-byte read can give, so the zero after the timeout was set by the call.
  std::size_t n = 99;
  EXPECT_EQ(krynt::fetch::ReceiveSome(pair[0], buf, sizeof buf, &n, krynt::fetch::PeerTimer(limits)), ETIMEDOUT);
  EXPECT_EQ(n, 0u);
  close(pair[1]);
  // A closed peer is reported as success with zero bytes, so a caller has to look at n to
  // recognise the end of the stream.
  EXPECT_EQ(krynt::fetch::ReceiveSome(pair[0], buf, sizeof buf, &n, krynt::fetch::PeerTimer(limits)), 0);
  EXPECT_EQ(n, 0u);
  // Writing to a closed peer is an error, not a signal.
  EXPECT_EQ(krynt::fetch::SendAll(pair[0], "x", 1, krynt::fetch::PeerTimer(limits)), EPIPE);
  close(pair[0]);
}

TEST(FetchLimits, DefaultsSettingsAndReset) {
  KRYNT_FETCH_LIMITS l{};
  ASSERT_EQ(KRYNT_GetFetchLimits(&l), 0);
  EXPECT_EQ(l.connectTimeoutMs, KRYN_FETCH_CONNECT_TIMEOUT_MS);
  EXPECT_EQ(l.receiveTimeoutMs, KRYN_FETCH_RECEIVE_TIMEOUT_MS);
  EXPECT_EQ(l.totalTimeoutMs, KRYN_FETCH_TOTAL_TIMEOUT_MS);
  EXPECT_GT(l.maxResponseBytes, 100u * 1000 * 1000 + 65536);  // a 100 MB CRL and its headers
  // Zero fields take their defaults while the others are kept: this reads back as 1 ms to connect,
  // 3 ms in total, and default values for the other two.
  const KRYNT_FETCH_LIMITS set{1, 0, 3, 0};
  ASSERT_EQ(KRYNT_SetFetchLimits(&set), 0);
  ASSERT_EQ(KRYNT_GetFetchLimits(&l), 0);
  EXPECT_EQ(l.connectTimeoutMs, 1u);
  EXPECT_EQ(l.receiveTimeoutMs, KRYN_FETCH_RECEIVE_TIMEOUT_MS);
  EXPECT_EQ(l.totalTimeoutMs, 3u);
  EXPECT_EQ(l.maxResponseBytes, KRYN_FETCH_MAX_RESPONSE_BYTES);
  // Null restores the defaults, which later tests in the same process depend on.
  ASSERT_EQ(KRYNT_SetFetchLimits(nullptr), 0);
  ASSERT_EQ(KRYNT_GetFetchLimits(&l), 0);
  EXPECT_EQ(l.connectTimeoutMs, KRYN_FETCH_CONNECT_TIMEOUT_MS);
  EXPECT_EQ(KRYNT_GetFetchLimits(nullptr), KRYN_E_BAD_PARAMETER);
}

// Dispatch on the name form and scheme, and names that cannot be cached whole.
TEST(ReadCRL, FormsSchemesAndLengths) {
  ListHolder got;
  const std::string long_uri = "ftp://h/" + std::string(KRYN_CRL_NAME_MAX - 8, 'a');
  EXPECT_EQ(readCRL(KRYN_NAME_URI, long_uri.c_str(), nullptr, &got.list, nullptr), KRYN_E_NOT_SUPPORTED);
  EXPECT_EQ(readCRL(KRYN_NAME_URI, (long_uri + "a").c_str(), nullptr, &got.list, nullptr), KRYN_E_BAD_PARAMETER);
  // Three characters of "CN=" plus KRYN_CRL_NAME_MAX - 2 make a name one character too long. Its
  // length is reported even where the scheme would be refused as well.
  const std::vector<unicode> long_name = Uni("CN=" + std::string(KRYN_CRL_NAME_MAX - 2, 'a'));
  EXPECT_EQ(readCRL(KRYN_NAME_URI, "ftp://h/x", long_name.data(), &got.list, nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(readCRL(KRYN_NAME_DIRECTORY, nullptr, long_name.data(), &got.list, nullptr), KRYN_E_BAD_PARAMETER);
  // The tags left out are 4 and 6, which X.509 gives to directory names and URIs in a GeneralName.
  for (uint8_t tag : {0, 1, 2, 3, 5, 7, 8}) EXPECT_EQ(readCRL(tag, "http://h/x", nullptr, &got.list, nullptr), KRYN_E_NOT_SUPPORTED);
  EXPECT_EQ(readCRL(KRYN_NAME_URI, "file:///etc/passwd", nullptr, &got.list, nullptr), KRYN_E_NOT_SUPPORTED);
  EXPECT_EQ(readCRL(KRYN_NAME_URI, nullptr, nullptr, &got.list, nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(readCRL(KRYN_NAME_URI, "http://h/x", nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(readCRLWithHTTP(nullptr, &got.list), -1);
  // All calls above share one holder, so a null list here shows that none of them stored anything.
  EXPECT_EQ(got.list, nullptr);
}

}  // namespace
}  // namespace krynt::test
