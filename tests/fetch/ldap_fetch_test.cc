// CRL retrieval over LDAP against a real slapd on 127.0.0.1, directory names
// through the configured directory server and through a registered directory
// reader, and the conversions from typed names to LDAP names and URLs.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/fetch/connection.h"
#include "core/fetch/dn_convert.h"
#include "core/fetch/ldap_fetch.h"
#include "core/fetch/read_crl.h"
#include "core/text/unicode.h"
#include "fetch/fetch_support.h"
#include "krynt_errors.h"
#include "krynt_revocation.h"

namespace krynt::test {
namespace {

using krynt::fetch::CountCRLs;

// An LDIF value after a double colon is base64. That form carries the DER bytes and the special
// characters through a text file unchanged.
std::string B64(const Bytes &b) { return Base64(b); }
std::string B64(const std::string &s) { return B64(Bytes(s.begin(), s.end())); }

// A value holding every character that ends or splits an LDAP name, and a
// dot that the typed-name syntax keeps in the value.
constexpr char kSpecialValue[] = "Acme, Inc. <R&D>+\"x\";=?#";
// This is kSpecialValue escaped as a DN value: comma, angle brackets, plus, quote, semicolon and
// equals sign get a backslash. The dot, ampersand, question mark and inner # need none in a DN.
// Keep it in step with kSpecialValue, as the entry is stored under this name with that value as
// its cn.
constexpr char kSpecialDN[] = "cn=Acme\\, Inc. \\<R&D\\>\\+\\\"x\\\"\\;\\=?#,o=test";

// Holds one slapd for a whole suite, because loading and starting a server for each test would be
// slow. The tests share its entries, so a test that has to stop or change a server starts its own.
// DirectoryServer derives from this class and is a suite of its own, so set-up and tear-down run
// again for it on the same static members.
class LdapFetch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Keep the client library away from the machine's and the user's LDAP
    // configuration.
    setenv("LDAPNOINIT", "1", 1);
    dir_ = new TempDir;
    ASSERT_FALSE(dir_->path().empty());
    // The CRLs must exist before Ldif() runs below, since it encodes the contents of crls_.
    ASSERT_TRUE(MakeCRLs(dir_->path(), &crls_));
    slapd_ = new SlapdServer;
    ASSERT_TRUE(slapd_->Start(dir_->path() + "/slapd", Ldif())) << "slapd did not start";
  }
  static void TearDownTestSuite() {
    // slapd keeps its configuration and database below dir_, so the server goes before the
    // directory object does.
    delete slapd_;  // stops slapd
    slapd_ = nullptr;
    delete dir_;
    dir_ = nullptr;
  }

  // Builds the directory the tests search. CA1 holds a CRL and an ARL, NoCRL holds neither, and
  // the entry with the special name holds the ARL alone, so a result shows which entry was read.
  // Twice holds one CRL under both attributes. Many and Sixteen lie one above and exactly at the
  // default limit of CRLs per entry.
  static std::string Ldif() {
    return "dn: o=test\nobjectClass: organization\no: test\n\n"
           "dn: cn=CA1,o=test\nobjectClass: cRLDistributionPoint\nobjectClass: pkiCA\ncn: CA1\n"
           "cACertificate;binary:: " + B64(crls_.ca) + "\n"
           "certificateRevocationList;binary:: " + B64(crls_.crl) + "\n"
           "authorityRevocationList;binary:: " + B64(crls_.arl) + "\n\n"
           "dn: cn=NoCRL,o=test\nobjectClass: cRLDistributionPoint\ncn: NoCRL\n\n"
           "dn:: " + B64(std::string(kSpecialDN)) + "\nobjectClass: cRLDistributionPoint\n"
           "cn:: " + B64(std::string(kSpecialValue)) + "\n"
           "certificateRevocationList;binary:: " + B64(crls_.arl) + "\n\n" +
           // The same CRL in both attributes; and 17 distinct values.
           "dn: cn=Twice,o=test\nobjectClass: cRLDistributionPoint\nobjectClass: pkiCA\ncn: Twice\n"
           "certificateRevocationList;binary:: " + B64(crls_.crl) + "\n"
           "authorityRevocationList;binary:: " + B64(crls_.crl) + "\n\n" + ManyCRLs("Many", 17) +
           ManyCRLs("Sixteen", 16);
  }
  // An entry with `n` distinct values (the CRL with i bytes appended).
  static std::string ManyCRLs(const std::string &cn, int n) {
    std::string ldif = "dn: cn=" + cn + ",o=test\nobjectClass: cRLDistributionPoint\ncn: " + cn + "\n";
    for (int i = 0; i < n; ++i) {
      Bytes v = crls_.crl;
      // An attribute cannot hold the same value twice, so the i zero bytes at the end make each
      // value differ by its length. The first value, with i = 0, is the plain CRL.
      v.insert(v.end(), static_cast<std::size_t>(i), 0);
      ldif += "certificateRevocationList;binary:: " + B64(v) + "\n";
    }
    return ldif + "\n";
  }

  static TempDir *dir_;
  static SlapdServer *slapd_;
  static CRLSet crls_;
};

// Null outside a running suite. crls_ is not cleared at tear-down but filled afresh by the next
// set-up.
TempDir *LdapFetch::dir_ = nullptr;
SlapdServer *LdapFetch::slapd_ = nullptr;
CRLSet LdapFetch::crls_;

TEST_F(LdapFetch, BothAttributesInTheServersOrder) {
  TraceRecorder trace;
  ListHolder got;
  ASSERT_EQ(readCRL(KRYN_NAME_URI, slapd_->url("cn=CA1,o=test").c_str(), nullptr, &got.list, nullptr), 0);
  // The entry lists its certificateRevocationList before its authorityRevocationList, and the
  // result must keep that order.
  EXPECT_EQ(Contents(got.list), (std::vector<Bytes>{crls_.crl, crls_.arl}));
  EXPECT_TRUE(trace.Has("--- Exiting readCRL with ccode = 0 "));
}

TEST_F(LdapFetch, URLForms) {
  const std::string host = "127.0.0.1:" + std::to_string(slapd_->port());
  struct Case {
    std::string url;
    int32_t rc;
    std::size_t crls;
  };
  // The first four URLs reach an entry: scheme, attribute types and values match in any case, the
  // query part is ignored, and percent escapes are decoded before the DN is read. In the fourth,
  // %5C%2B becomes \+, a literal plus in the value. The others fail: an entry without CRLs, a
  // missing entry, no host, a raw space, a line end or a non-ASCII byte, and schemes that are not
  // served. cldap has an error code of its own.
  const Case cases[] = {
      {"LDAP://" + host + "/CN=ca1,O=TEST", 0, 2},
      // The URL's attributes, scope and filter are not the library's to take.
      {"ldap://" + host + "/cn=CA1,o=test?cn?sub?(cn=nothing)", 0, 2},
      {"ldap://" + host + "/cn%3DCA1%2Co%3Dtest", 0, 2},
      {"ldap://" + host + "/" + "cn=Acme%5C,%20Inc.%20%5C%3CR%26D%5C%3E%5C%2B%5C%22x%5C%22%5C%3B%5C%3D%3F%23,o=test", 0,
       1},
      {"ldap://" + host + "/cn=NoCRL,o=test", KRYN_LDAP_FETCH_FAILED, 0},
      {"ldap://" + host + "/cn=Nobody,o=test", KRYN_LDAP_FETCH_FAILED, 0},
      {"ldap://" + host + "/o=test", KRYN_LDAP_FETCH_FAILED, 0},
      {"ldap:///cn=CA1,o=test", KRYN_LDAP_FETCH_FAILED, 0},
      {"ldap://" + host + "/cn=CA1, o=test", KRYN_LDAP_FETCH_FAILED, 0},
      {"ldap://" + host + "/cn=CA1,o=test\r\n", KRYN_LDAP_FETCH_FAILED, 0},
      {"ldap://" + host + "/cn=CA1,o=t\xC3\xA9st", KRYN_LDAP_FETCH_FAILED, 0},
      {"ldapx", KRYN_LDAP_FETCH_FAILED, 0},
      {"ldapi://%2Ftmp%2Fslapd.sock/cn=CA1,o=test", KRYN_LDAP_FETCH_FAILED, 0},
      {"cldap://" + host + "/cn=CA1,o=test", KRYN_E_NOT_SUPPORTED, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    ListHolder got;
    EXPECT_EQ(readCRL(KRYN_NAME_URI, c.url.c_str(), nullptr, &got.list, nullptr), c.rc);
    // A refused URL must also leave no CRLs behind, so the count is checked for the failures too.
    EXPECT_EQ(CountCRLs(got.list), c.crls);
  }
  ListHolder got;
  // Null arguments give -1, which differs from the code of a fetch that was tried and failed.
  EXPECT_EQ(readCRLWithLDAP(nullptr, &got.list), -1);
  EXPECT_EQ(readCRLWithLDAP("ldap://h/", nullptr), -1);
}

TEST_F(LdapFetch, StoppedServer) {
  // This test has a server and database directory of its own, since stopping the shared slapd
  // would fail the tests that follow.
  SlapdServer second;
  ASSERT_TRUE(second.Start(dir_->path() + "/second", Ldif()));
  ListHolder first;
  // The first fetch shows that the URL works, so the later failure can be put down to the stop.
  // The port number is kept after Stop, so both calls use the same URL.
  ASSERT_EQ(readCRLWithLDAP(second.url("cn=CA1,o=test").c_str(), &first.list), 0);
  second.Stop();
  ListHolder got;
  EXPECT_EQ(readCRLWithLDAP(second.url("cn=CA1,o=test").c_str(), &got.list), KRYN_LDAP_FETCH_FAILED);
  EXPECT_EQ(got.list, nullptr);
}

TEST_F(LdapFetch, SilentServerEndsAtTheTimeLimit) {
  TestHttpServer silent;  // accepts, reads, never answers
  // The peer is an HTTP server, but that does not matter here: it waits for a blank line that a
  // bind request does not contain, and in this mode it sends nothing back. The client sees an open
  // connection without an answer.
  silent.Set(Behaviour::kSilent);
  LimitsScope limits(0, 200, 500, 0);
  ListHolder got;
  EXPECT_EQ(readCRLWithLDAP(("ldap://127.0.0.1:" + std::to_string(silent.port()) + "/cn=CA1,o=test").c_str(),
                            &got.list),
            KRYN_LDAP_FETCH_FAILED);
  EXPECT_EQ(got.list, nullptr);
}

// A listener whose queue is full never completes the connection.
TEST_F(LdapFetch, ConnectEndsAtTheTimeLimit) {
  // On Linux a backlog of 0 still lets a connection into the queue, so the loop below has to fill
  // it before the fetch is tried.
  const LoopbackListener full(0);
  ASSERT_TRUE(full.ok());
  const uint16_t port = full.port();
  // The limits come before the loop because its last connection attempt meets the full queue as
  // well.
  LimitsScope limits(200, 200, 500, 0);
  std::vector<int> fillers;
  for (int i = 0; i < 8; ++i) {
    int fd = -1;
    // The first attempt that fails shows that the queue is full. Nothing accepts from this
    // listener, so the connections made so far keep their places while the fetch runs.
    if (makeConnection(&fd, "127.0.0.1", port) != KRYN_CONNECT_OK) break;
    fillers.push_back(fd);
  }
  ListHolder got;
  EXPECT_EQ(readCRLWithLDAP(("ldap://127.0.0.1:" + std::to_string(port) + "/cn=CA1,o=test").c_str(), &got.list),
            KRYN_LDAP_FETCH_FAILED);
  for (int fd : fillers) close(fd);
}

// A server that accepts the bind and then resets the connection: the client
// library's next write meets a broken pipe. That must be a failed fetch, not
// a SIGPIPE that ends the process, and the thread's signal mask is as before.
TEST_F(LdapFetch, ResettingServerRaisesNoSignal) {
  LoopbackListener listener(4);
  ASSERT_TRUE(listener.ok());
  const int lfd = listener.fd();
  // The peer serves one connection: it reads the bind request, answers it with success and resets.
  // The listener is already in place when the thread starts, so the client can connect before
  // accept is reached.
  std::thread peer([lfd] {
    const int c = accept(lfd, nullptr, nullptr);
    if (c < 0) return;
    char request[256];
    (void)recv(c, request, sizeof request, 0);
    // bindResponse, messageID 1, success
    const unsigned char ok[] = {0x30, 0x0c, 0x02, 0x01, 0x01, 0x61, 0x07, 0x0a, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00};
    (void)send(c, ok, sizeof ok, MSG_NOSIGNAL);
    // Lingering switched on with a time of zero makes close send a reset instead of an orderly
    // end. After an orderly end the client's next write could still succeed.
    const linger reset{1, 0};
    setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(c);
  });
  ListHolder got;
  EXPECT_EQ(readCRLWithLDAP(("ldap://127.0.0.1:" + std::to_string(listener.port()) + "/cn=CA1,o=test").c_str(),
                            &got.list),
            KRYN_LDAP_FETCH_FAILED);
  peer.join();
  sigset_t mask, pending;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
  // Reaching this point shows that no SIGPIPE ended the process. Code that blocks the signal
  // during a fetch must also undo that: a mask left changed would hide later signals from this
  // thread.
  EXPECT_EQ(sigismember(&mask, SIGPIPE), 0);
  ASSERT_EQ(sigpending(&pending), 0);
  // A SIGPIPE raised while blocked stays pending and would strike once it is unblocked, so none
  // may be left over.
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(LdapFetch, AnswerOverTheSizeLimit) {
  LimitsScope limits(0, 0, 0, 200);  // the CRL alone is larger
  ListHolder got;
  EXPECT_EQ(readCRLWithLDAP(slapd_->url("cn=CA1,o=test").c_str(), &got.list), KRYN_LDAP_FETCH_FAILED);
  // An answer over the limit is dropped whole, with no partial list handed out.
  EXPECT_EQ(got.list, nullptr);
}

// A copy of a CRL already taken is taken once; more distinct CRLs in one
// entry than the set limit (16 by default) fail the fetch.
TEST_F(LdapFetch, CRLsPerEntryAreBoundedAndCopiesTakenOnce) {
  ListHolder twice;
  ASSERT_EQ(readCRLWithLDAP(slapd_->url("cn=Twice,o=test").c_str(), &twice.list), 0);
  EXPECT_EQ(Contents(twice.list), std::vector<Bytes>{crls_.crl});
  ListHolder sixteen;
  ASSERT_EQ(readCRLWithLDAP(slapd_->url("cn=Sixteen,o=test").c_str(), &sixteen.list), 0);
  EXPECT_EQ(CountCRLs(sixteen.list), 16u);
  ListHolder many;
  EXPECT_EQ(readCRLWithLDAP(slapd_->url("cn=Many,o=test").c_str(), &many.list), KRYN_E_TOO_MANY_CRLS);
  EXPECT_EQ(many.list, nullptr);
  // The struct carries its own size, which has to be set before the call. The fields not named
  // here stay zero.
  KRYNT_REVOCATION_LIMITS limits{};
  limits.size = sizeof limits;
  limits.maxCRLsPerEntry = 20;
  ASSERT_EQ(KRYNT_SetRevocationLimits(&limits), 0);
  // many.list is still null after the refused fetch, so the holder can be used again. These checks
  // are EXPECT and not ASSERT, so that a failure still reaches the reset below.
  EXPECT_EQ(readCRLWithLDAP(slapd_->url("cn=Many,o=test").c_str(), &many.list), 0);
  EXPECT_EQ(CountCRLs(many.list), 17u);
  // The limit outlives this test unless it is taken back, and the tests that run later in the
  // process expect the default of 16.
  ASSERT_EQ(KRYNT_SetRevocationLimits(nullptr), 0);
}

// The tests' own misbehaving server: the size cap holds for the whole answer
// (many entries, each under the cap), and the bind counts against the total
// time limit.
class HostileLdap {
 public:
  HostileLdap(const std::string &dir, std::vector<std::string> mode) {
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(KRYNT_TEST_DATA) + "/../fetch/hostile_ldap.py"};
    // The function is called once for each port tried, so it copies argv and leaves the original
    // as it was. For the mode {"entries", "1", "65536"} the script's arguments are the port, then
    // entries, 1 and 65536.
    child_.StartOnFreePort(
        [&](uint16_t port) {
          std::vector<std::string> a = argv;
          a.push_back(std::to_string(port));
          a.insert(a.end(), mode.begin(), mode.end());
          return a;
        },
        dir + "/hostile_ldap.log", &port_);
  }
  std::string url() const { return "ldap://127.0.0.1:" + std::to_string(port_) + "/cn=x,o=test"; }
  uint16_t port() const { return port_; }

 private:
  // Its destructor stops the server, so a HostileLdap at the end of a block is gone before the
  // next one starts.
  ChildProcess child_;
  uint16_t port_ = 0;
};

TEST_F(LdapFetch, HostileServerBoundedOverTheWholeAnswer) {
  LimitsScope limits(0, 0, 0, 1u << 20);
  {
    // 64 entries of 64 KB: each message is under 1 MiB, the answer is 4 MiB.
    HostileLdap many(dir_->path(), {"entries", "64", "65536"});
    ASSERT_NE(many.port(), 0);
    ListHolder got;
    EXPECT_EQ(readCRLWithLDAP(many.url().c_str(), &got.list), KRYN_LDAP_FETCH_FAILED);
    EXPECT_EQ(got.list, nullptr);
  }
  {
    // The counterpart under the same limit: one entry of 64 KB passes. The failure above therefore
    // comes from the sum of the messages and not from the size or form of a single entry.
    HostileLdap one(dir_->path(), {"entries", "1", "65536"});
    ASSERT_NE(one.port(), 0);
    ListHolder got;
    EXPECT_EQ(readCRLWithLDAP(one.url().c_str(), &got.list), 0);
    EXPECT_EQ(CountCRLs(got.list), 1u);
  }
}

TEST_F(LdapFetch, BindCountsAgainstTheTotalTimeLimit) {
  HostileLdap slow(dir_->path(), {"slow-bind", "3000"});
  ASSERT_NE(slow.port(), 0);
  // The second limit, 10000, is far too long to end the fetch within the 2000 ms checked below, so
  // the total of 500 has to do it. The check leaves 1500 ms of slack for a busy machine.
  LimitsScope limits(0, 10000, 500, 0);
  const auto start = std::chrono::steady_clock::now();
  ListHolder got;
  EXPECT_EQ(readCRLWithLDAP(slow.url().c_str(), &got.list), KRYN_LDAP_FETCH_FAILED);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(took.count(), 2000);
}

// Fetches keep no shared state: many threads at once each get the whole list.
TEST_F(LdapFetch, ParallelFetches) {
  std::vector<std::thread> threads;
  // The threads only count their successes, and the one check is made after all have been joined.
  // 8 threads with 5 fetches each give 40, so a single wrong or short list shows.
  std::atomic<int> good{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        // Each fetch gets a fresh holder, so no list is shared between threads or carried into the
        // next round.
        ListHolder got;
        if (readCRL(KRYN_NAME_URI, slapd_->url("cn=CA1,o=test").c_str(), nullptr, &got.list, nullptr) == 0 &&
            Contents(got.list) == std::vector<Bytes>{crls_.crl, crls_.arl})
          ++good;
      }
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(good.load(), 40);
}

// ---- directory names through the configured directory server ---------------

class DirectoryServer : public LdapFetch {
 protected:
  int32_t Read(const std::string &typed, ListHolder *out) {
    const std::vector<unicode> name = Uni(typed);
    // The URI argument is null for a directory name; the name itself goes in as a unicode string,
    // and the server to ask comes from the options.
    return readCRL(KRYN_NAME_DIRECTORY, nullptr, name.data(), &out->list, &options_);
  }
  void SetUp() override {
    server_ = "127.0.0.1:" + std::to_string(slapd_->port());
    // The options keep a pointer into server_, so the string must not change or go away while they
    // are used. Each test has its own fixture object, so a test may point ldapServer elsewhere
    // without touching the others.
    options_.ldapServer = server_.c_str();
  }
  std::string server_;
  KRYNT_ENHANCED_VERIFY_OPTIONS options_{};
};

TEST_F(DirectoryServer, NameInLDAPOrder) {
  TraceRecorder trace;
  ListHolder got;
  ASSERT_EQ(Read("CN=CA1.O=test", &got), 0);
  EXPECT_EQ(Contents(got.list), (std::vector<Bytes>{crls_.crl, crls_.arl}));
  const std::vector<std::string> want = {
      "--- Entering readCRL ",
      "--- Entering readCRLX500 ",
      "  Enhanced readCRLX500: CN=CA1.O=test ",
      "  Calling readCRLWithLDAP using converted URL LDAP://" + server_ + "/CN=CA1,O=test ",
      "  readCRLWithLDAP returned 0 ",
      "--- Exiting readCRLX500 with ccode = 0 ",
      "--- Exiting readCRL with ccode = 0 ",
  };
  // The whole trace is compared, so this also shows that a name found as given is looked up once
  // and not reversed.
  EXPECT_EQ(trace.Snapshot(), want);
}

TEST_F(DirectoryServer, NameInCertificateOrderFoundReversed) {
  TraceRecorder trace;
  ListHolder got;
  // Taken as written, the name becomes O=test,CN=CA1, which is no entry. After that lookup fails,
  // the name is reversed and tried a second time, which finds CA1.
  ASSERT_EQ(Read("O=test.CN=CA1", &got), 0);
  EXPECT_EQ(CountCRLs(got.list), 2u);
  EXPECT_TRUE(trace.Has("  readCRLWithLDAP returned 16 "));
  EXPECT_TRUE(trace.Has("Entering reverseX509Name  O=test.CN=CA1 "));
  EXPECT_TRUE(trace.Has("Exiting reverseX509Name  CN=CA1.O=test "));
  EXPECT_TRUE(trace.Has("  Calling readCRLWithLDAP using converted URL LDAP://" + server_ + "/CN=CA1,O=test "));
}

TEST_F(DirectoryServer, SpecialCharactersReachTheirOwnEntry) {
  ListHolder got;
  ASSERT_EQ(Read(std::string("O=test.CN=") + kSpecialValue, &got), 0);
  // The ARL alone is what the special entry holds, so this result proves the right entry was read.
  // The name has passed through a failed lookup, the reversal, DN escaping and URL escaping on the
  // way.
  EXPECT_EQ(Contents(got.list), std::vector<Bytes>{crls_.arl});
}

// A name can never change the search: whatever its values hold, they stay
// values of the one entry named.
TEST_F(DirectoryServer, ValuesCannotRedirectTheSearch) {
  // The first name is a single component whose value is "CA1,O=test". Written into the DN without
  // a backslash before the comma it would name the real entry CA1 and the fetch would succeed. The
  // names with question marks would likewise cut the URL short if those were not percent-encoded.
  for (const char *typed : {"CN=CA1,O=test", "CN=CA1,O=test?.O=x", "CN=CA1,O=test??base.O=x",
                            "CN=CA1+O=test", "CN=CA1\\\\,O=test", "CN=NoCRL,cn=CA1.O=test", "CN=CA1#.O=test"}) {
    SCOPED_TRACE(typed);
    ListHolder got;
    // The expected code is that of a failed lookup: these are valid names of entries that do not
    // exist, not malformed ones.
    EXPECT_EQ(Read(typed, &got), KRYN_LDAP_FETCH_FAILED);
    EXPECT_EQ(got.list, nullptr);
  }
}

TEST_F(DirectoryServer, EntryWithoutCRLsAndUnparsableNames) {
  ListHolder got;
  EXPECT_EQ(Read("CN=NoCRL.O=test", &got), KRYN_LDAP_FETCH_FAILED);
  EXPECT_EQ(Read("XX=y", &got), KRYN_E_BAD_NAME);
  // A server setting with a path and a query would put its own DN in front of the one asked for.
  // It is refused as a bad parameter before any URL is fetched.
  options_.ldapServer = "127.0.0.1/cn=CA1,o=test?";
  EXPECT_EQ(Read("CN=CA1.O=test", &got), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(got.list, nullptr);
}

// ---- directory names through the application's directory reader ------------

struct ReaderCall {
  std::string name;
  bool options_passed = false;
  int32_t r1 = 0, r2 = 0;
};
// The reader is a plain function with no context argument, so its orders and the record of its
// last call have to be globals. The fixture resets them before each test.
ReaderCall g_call;
int32_t g_reader_rc = 0;
bool g_reader_gives_list = true;
Bytes g_reader_crl;

int32_t Reader(const unicode *name, crl_List **out, KRYNT_ENHANCED_VERIFY_OPTIONS *options, int32_t r1, int32_t r2) {
  g_call = {Utf8(name), options != nullptr, r1, r2};
  // With g_reader_gives_list false this returns 0 and leaves *out untouched, the case of a reader
  // that reports success without a list.
  if (g_reader_rc != 0 || !g_reader_gives_list) return g_reader_rc;
  // calloc zeroes the fields that are not set below. The list, the node and the bytes are separate
  // heap blocks that pass to the caller.
  auto *list = static_cast<crl_List *>(std::calloc(1, sizeof(crl_List)));
  auto *node = static_cast<CRL_NODE *>(std::calloc(1, sizeof(CRL_NODE)));
  auto *der = static_cast<unsigned char *>(std::malloc(g_reader_crl.size()));
  std::memcpy(der, g_reader_crl.data(), g_reader_crl.size());
  // Both pointers name the same block, so the bytes are allocated once.
  node->crl = node->buffer = der;
  node->crlLen = static_cast<uint32_t>(g_reader_crl.size());
  list->crls = node;
  *out = list;
  return 0;
}

class DirectoryReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // A registered reader stays for the whole process. Releasing it before and after each test
    // keeps it from answering in another one, above all where no reader is expected.
    KRYNT_ReleaseReadCRL();
    g_call = {};
    g_reader_rc = 0;
    g_reader_gives_list = true;
    // Five bytes are too short for a real CRL, yet they are expected back unchanged: what the
    // reader supplies is handed on as it is.
    g_reader_crl = Hex("30 03 02 01 05");
  }
  void TearDown() override { KRYNT_ReleaseReadCRL(); }
  int32_t Read(ListHolder *out, const KRYNT_ENHANCED_VERIFY_OPTIONS *options) {
    const std::vector<unicode> name = Uni("CN=CA1.O=test");
    return readCRL(KRYN_NAME_DIRECTORY, nullptr, name.data(), &out->list, options);
  }
};

TEST_F(DirectoryReader, ReaderFillsTheEntry) {
  ASSERT_EQ(KRYNT_SetReadCRL(Reader), 0);
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  ListHolder got;
  ASSERT_EQ(Read(&got, &options), 0);
  EXPECT_EQ(Contents(got.list), std::vector<Bytes>{g_reader_crl});
  // The reader gets the typed name with its dots, not the LDAP form. The options name no server,
  // so the reader is the one asked.
  EXPECT_EQ(g_call.name, "CN=CA1.O=test");
  EXPECT_TRUE(g_call.options_passed);
  EXPECT_EQ(g_call.r1, -1);
  EXPECT_EQ(g_call.r2, 0);
}

TEST_F(DirectoryReader, ReaderFailuresPassThrough) {
  ASSERT_EQ(KRYNT_SetReadCRL(Reader), 0);
  ListHolder got;
  // A code that means nothing to the library must still reach the caller unchanged.
  g_reader_rc = -4711;
  EXPECT_EQ(Read(&got, nullptr), -4711);
  EXPECT_EQ(got.list, nullptr);
  g_reader_rc = 0;
  g_reader_gives_list = false;
  // Success without a list becomes an error, so a caller that sees 0 can count on having a list.
  EXPECT_EQ(Read(&got, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(got.list, nullptr);
}

TEST_F(DirectoryReader, NeitherServerNorReaderIsNotSupported) {
  TraceRecorder trace;
  ListHolder got;
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  // Options without a server and no options at all must end the same way, since SetUp has released
  // any reader.
  EXPECT_EQ(Read(&got, &options), KRYN_E_NOT_SUPPORTED);
  EXPECT_EQ(Read(&got, nullptr), KRYN_E_NOT_SUPPORTED);
  EXPECT_TRUE(trace.Has("  readCRLX500 is not supported in this configuration. "));
  EXPECT_TRUE(trace.Has("--- Exiting readCRLX500 with ccode = -1222 "));
}

// ---- the conversions ----------------------------------------------------------

TEST(DirectoryNameToLDAP, Conversions) {
  struct Case {
    const char *typed;
    int32_t rc;
    const char *dn;
  };
  // A dot begins a new component only where a known type and an equals sign follow, so "A.B.
  // Smith" stays one value. A dot at the very start is dropped, and a backslash keeps a dot in the
  // value. Spaces are escaped at the ends of a value and # at its start, so "#y#" becomes \#y#.
  // Some types change their name, as S to ST, or become a numeric OID.
  const Case cases[] = {
      {"CN=CRL1.OU=PKI.O=Example", 0, "CN=CRL1,OU=PKI,O=Example"},
      {".CN=CRL1.O=Example", 0, "CN=CRL1,O=Example"},
      {"O=a\\.b", 0, "O=a.b"},
      {"CN=a,b.O=x", 0, "CN=a\\,b,O=x"},
      {"CN=A.B. Smith.O=x", 0, "CN=A.B. Smith,O=x"},
      {"CN=a+b;c\"d<e>f=g\\\\h", 0, "CN=a\\+b\\;c\\\"d\\<e\\>f\\=g\\\\h"},
      {"CN= x .O=#y#", 0, "CN=\\ x\\ ,O=\\#y#"},
      {"CN=a\x01z", 0, "CN=a\\01z"},
      {"S=Bavaria.E=a@b.T=tree.OID{2 5 4 99}=v.uniqueID=u", 0,
       "ST=Bavaria,email=a@b,2.16.840.1.246813.1.1.4.1.181=tree,2.5.4.99=v,uid=u"},
      {"CN=caf\xC3\xA9", 0, "CN=caf\xC3\xA9"},
      // A pair is one four-byte sequence; an unpaired surrogate has no UTF-8 form.
      {"CN=Grinning \xF0\x9F\x98\x80 CA.O=\xF0\xA0\xAE\xB7 Ltd", 0,
       "CN=Grinning \xF0\x9F\x98\x80 CA,O=\xF0\xA0\xAE\xB7 Ltd"},
      {"CN=a\xED\xA0\xBD" "b", KRYN_E_BAD_NAME, ""},
      {"", KRYN_E_BAD_NAME, ""},
      {"XX=y", KRYN_E_BAD_NAME, ""},
      {"CN", KRYN_E_BAD_NAME, ""},
      // Type names are ASCII only: a fullwidth letter (U+FF2C, U+FF2E) that
      // folds to an ASCII one refuses the name instead of being written as
      // its low byte; after a dot such a unit starts no type, so the text
      // stays in the value before it, written as UTF-8.
      {"\xEF\xBC\xAC=Paris", KRYN_E_BAD_NAME, ""},
      {"C\xEF\xBC\xAE=x.O=y", KRYN_E_BAD_NAME, ""},
      {"O=x.\xEF\xBC\xAC=y", 0, "O=x.\xEF\xBC\xAC\\=y"},
      {"cn=lower.o=case", 0, "cn=lower,o=case"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    std::string dn;
    const std::vector<unicode> name = Uni(c.typed);
    ASSERT_EQ(convertX509NameToLDAP(name.data(), &dn), c.rc);
    // The string is new for each case, so a refused name must leave it empty, without the
    // components converted so far.
    EXPECT_EQ(dn, c.dn);
  }
}

TEST(DirectoryNameToLDAP, Reversal) {
  struct Case {
    const char *typed;
    int32_t rc;
    const char *reversed;
  };
  // A leading dot stays at the front and is not moved with its component. A lone backslash at the
  // end is dropped: in "O=y.CN=x\" it would otherwise land before the new dot and escape it,
  // joining two components into one. A name that cannot be parsed is left as it was.
  const Case cases[] = {
      {"CN=a.OU=b.O=c", 0, "O=c.OU=b.CN=a"},
      {".CN=a.O=b", 0, ".O=b.CN=a"},
      {"CN=A.B. Smith.O=x", 0, "O=x.CN=A.B. Smith"},
      {"O=a\\.b.CN=x", 0, "CN=x.O=a\\.b"},
      {"O=y.CN=x\\", 0, "CN=x.O=y"},
      {"CN=only", 0, "CN=only"},
      {"", -1, ""},
      {"XX=y", -1, "XX=y"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<unicode> name = Uni(c.typed);
    // The reversal works in place, so the buffer has to be writable and the result is read from
    // the same one.
    ASSERT_EQ(reverseX509Name(name.data()), c.rc);
    EXPECT_EQ(Utf8(name.data()), c.reversed);
  }
  EXPECT_EQ(reverseX509Name(nullptr), -1);
  // Every component is kept, however many there are.
  std::string many, reversed;
  for (int i = 0; i < 40; ++i) {
    many += (i ? ".OU=" : "OU=") + std::to_string(i);
    // The expected text grows at the front: "OU=0", then "OU=1.OU=0", and so on up to 40
    // components.
    reversed = "OU=" + std::to_string(i) + (i ? "." : "") + reversed;
  }
  std::vector<unicode> name = Uni(many);
  ASSERT_EQ(reverseX509Name(name.data()), 0);
  EXPECT_EQ(Utf8(name.data()), reversed);
}

TEST(DirectoryNameToLDAP, URLCarriesTheDNAsItIs) {
  std::string url;
  ASSERT_TRUE(BuildLDAPURL("h:389", "CN=a\\,b?c d#%,O=x", &url));
  // The question mark and # would end the DN part of the URL, and a bare percent sign would be
  // read as an escape, so they are encoded, as are the backslash and the space. Comma and equals
  // sign stay, since they are the DN's own structure.
  EXPECT_EQ(url, "LDAP://h:389/CN=a%5C,b%3Fc%20d%23%25,O=x");
  ASSERT_TRUE(BuildLDAPURL("[::1]:389", "O=x", &url));
  // Each of these is empty or holds a character that would end the host part, add a user name or
  // break the line. A server is refused rather than escaped, while an IPv6 address in brackets is
  // accepted.
  for (const char *server : {"", "h/x", "h?x", "h x", "h\r\n", "user@h", "h#"}) EXPECT_FALSE(BuildLDAPURL(server, "O=x", &url)) << server;
  EXPECT_FALSE(BuildLDAPURL(nullptr, "O=x", &url));
}

}  // namespace
}  // namespace krynt::test
