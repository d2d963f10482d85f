// Progress reports of CRL fetches: a large CRL made by openssl (tens of
// thousands of entries) served in pieces by the tests' own HTTP server, the
// counts and the total the callback sees, the URL it is shown, registration
// changes while fetches run, the LDAP start and end reported around a real
// slapd, and the tool's progress line on stderr for both.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/fetch/ldap_fetch.h"
#include "core/fetch/progress.h"
#include "fetch/peers.h"
#include "krynt_crlcache.h"
#include "krynt_errors.h"
#include "krynt_fetch.h"
#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

// One report as the callback received it.
struct Report {
  std::string url;
  uint64_t received, total;
  uint32_t state;
  int32_t result;
};

struct Recorder {
  std::mutex lock;
  std::vector<Report> reports;
  static void Callback(void *context, const char *url, uint64_t received, uint64_t total, uint32_t state,
                       int32_t result) {
    auto *self = static_cast<Recorder *>(context);
    std::lock_guard<std::mutex> hold(self->lock);
    self->reports.push_back({url, received, total, state, result});
  }
};

// Unregisters whatever a test registered, also when it fails early.
struct Registration {
  Registration(KRYNT_FetchProgressCallback cb, void *context) { EXPECT_EQ(KRYNT_SetFetchProgress(cb, context), 0); }
  ~Registration() { KRYNT_SetFetchProgress(nullptr, nullptr); }
};

// A CA, a leaf of it whose distribution point is the big CRL on the test
// server, and that CRL: 30000 revoked serial numbers and the leaf's, made
// once for the suite with `openssl ca -gencrl` from a written index.
class FetchProgressTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    server_ = new TestHttpServer;
    const std::string d = dir_->path();
    const std::string dp = "http://127.0.0.1:" + std::to_string(server_->port()) + "/big.crl";
    const int rc = krynt::test::Run("cd '" + d + R"(' && cat > ca.cnf <<'X'
[ca]
default_ca=d
[d]
database=index.txt
crlnumber=crlnumber
default_md=sha256
default_crl_days=30
[leaf]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
crlDistributionPoints=URI:)" + dp + R"(
[root]
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
X
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj "/CN=Big CRL CA" -days 30 \
  -extensions root -config ca.cnf 2>/dev/null &&
openssl req -new -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj "/CN=Big CRL Leaf" 2>/dev/null &&
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 0x4242 -days 30 -sha256 \
  -extfile ca.cnf -extensions leaf -out leaf.pem 2>/dev/null &&
python3 -c "
with open('index.txt', 'w') as f:
    for i in range(1, 30001):
        f.write('R\t300101000000Z\t240101000000Z,superseded\t%X\tunknown\t/CN=x%d\n' % (0x100000 + i, i))
    f.write('R\t300101000000Z\t240601000000Z,keyCompromise\t4242\tunknown\t/CN=Big CRL Leaf\n')
" && echo 01 > crlnumber &&
openssl ca -config ca.cnf -keyfile ca.key -cert ca.pem -gencrl -out big.pem 2>/dev/null &&
openssl crl -in big.pem -outform DER -out big.crl)");
    ASSERT_EQ(rc, 0);
    crl_ = new Bytes(ReadFile(d + "/big.crl"));
    ASSERT_GT(crl_->size(), 1000000u);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete crl_;
    delete dir_;
  }

  // Serves the CRL in 64 KiB pieces 25 ms apart (about half a second).
  static void ServeSlowly(bool announce_length) {
    server_->AnnounceLength(announce_length);
    server_->Set(Behaviour::kSlow, *crl_, 65536, 25);
  }
  static std::string Url(const std::string &suffix = "") {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + "/big.crl" + suffix;
  }

  static TempDir *dir_;
  static TestHttpServer *server_;
  static Bytes *crl_;
};

TempDir *FetchProgressTest::dir_ = nullptr;
TestHttpServer *FetchProgressTest::server_ = nullptr;
Bytes *FetchProgressTest::crl_ = nullptr;

TEST_F(FetchProgressTest, CountsRiseToTheAnnouncedTotal) {
  struct Case {
    bool announce;
    uint64_t total;
  } cases[] = {{true, crl_->size()}, {false, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.announce ? "Content-Length" : "no Content-Length");
    ServeSlowly(c.announce);
    Recorder rec;
    crl_List *list = nullptr;
    {
      Registration reg(Recorder::Callback, &rec);
      ASSERT_EQ(KRYNT_FetchCRL(Url("?token=secret#part").c_str(), &list), 0);
    }
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->crls, nullptr);
    EXPECT_EQ(list->crls->crlLen, crl_->size());
    EXPECT_EQ(Bytes(list->crls->crl, list->crls->crl + list->crls->crlLen), *crl_);
    KRYNT_FreeCRLList(list);

    std::lock_guard<std::mutex> hold(rec.lock);
    ASSERT_GE(rec.reports.size(), 4u) << "start, several counts, end";
    EXPECT_EQ(rec.reports.front().state, KRYN_FETCH_STARTED);
    EXPECT_EQ(rec.reports.front().received, 0u);
    EXPECT_EQ(rec.reports.back().state, KRYN_FETCH_DONE);
    EXPECT_EQ(rec.reports.back().result, 0);
    EXPECT_EQ(rec.reports.back().received, crl_->size());
    uint64_t last = 0;
    std::size_t receiving = 0;
    for (std::size_t i = 1; i + 1 < rec.reports.size(); ++i) {
      const Report &r = rec.reports[i];
      EXPECT_EQ(r.state, KRYN_FETCH_RECEIVING);
      EXPECT_GE(r.received, last);
      EXPECT_LE(r.received, crl_->size());
      EXPECT_EQ(r.total, c.total);
      last = r.received;
      ++receiving;
    }
    // Half a second of pieces, at most ten reports a second.
    EXPECT_GE(receiving, 2u);
    EXPECT_LE(receiving, 12u);
    for (const Report &r : rec.reports) {
      EXPECT_EQ(r.url, Url()) << "the query and fragment are never shown";
      EXPECT_EQ(r.url.find("secret"), std::string::npos);
    }
  }
}

TEST(FetchProgressUrl, CredentialsAreNeverShown) {
  struct Case {
    const char *url, *shown;
  } cases[] = {
      {"http://user:secret@crl.example.test:8080/a/b.crl", "http://crl.example.test:8080/a/b.crl"},
      {"http://crl.example.test/x.crl?key=secret", "http://crl.example.test/x.crl"},
      {"http://crl.example.test/x.crl#secret", "http://crl.example.test/x.crl"},
      {"ldap://127.0.0.1:389/cn=CRL,o=test?certificateRevocationList;binary?base?(objectclass=*)?bindname=x,"
       "!x-bindpw=secret",
       "ldap://127.0.0.1:389/cn=CRL,o=test"},
      {"ldap://who:secret@dir.example.test/cn=a@b,o=test", "ldap://dir.example.test/cn=a@b,o=test"},
      {"crl.example.test/x.crl", "crl.example.test/x.crl"},
  };
  for (const Case &c : cases) EXPECT_EQ(krynt::fetch::ShownURL(c.url), c.shown) << c.url;
}

TEST_F(FetchProgressTest, FailedFetchEndsWithItsResult) {
  server_->Set(Behaviour::kNotFound);
  Recorder rec;
  crl_List *list = nullptr;
  {
    Registration reg(Recorder::Callback, &rec);
    EXPECT_EQ(KRYNT_FetchCRL(Url().c_str(), &list), -1);
  }
  EXPECT_EQ(list, nullptr);
  std::lock_guard<std::mutex> hold(rec.lock);
  ASSERT_GE(rec.reports.size(), 2u);
  EXPECT_EQ(rec.reports.front().state, KRYN_FETCH_STARTED);
  EXPECT_EQ(rec.reports.back().state, KRYN_FETCH_DONE);
  EXPECT_EQ(rec.reports.back().result, -1);
}

// The report of each fetch when it ends (KRYNT_SetFetchReport), for every
// outcome a caller words differently: the body served, a 404, a silent
// server past the total time, a port that refuses; a registration change
// from within a report is refused.
struct Summaries {
  std::mutex lock;
  std::vector<std::pair<std::string, KRYN_FetchReport>> seen;
  int32_t nested = 1;
  static void Callback(void *context, const char *url, const KRYN_FetchReport *report) {
    auto *self = static_cast<Summaries *>(context);
    std::lock_guard<std::mutex> hold(self->lock);
    self->seen.emplace_back(url, *report);
    self->nested = KRYNT_SetFetchReport(nullptr, nullptr);
  }
};

TEST_F(FetchProgressTest, EachFetchEndsWithItsReport) {
  KRYNT_FETCH_LIMITS saved{};
  ASSERT_EQ(KRYNT_GetFetchLimits(&saved), 0);
  KRYNT_FETCH_LIMITS quick = saved;
  quick.receiveTimeoutMs = quick.totalTimeoutMs = 300;
  RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  const std::string closed = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/x.crl";
  struct Case {
    const char *name;
    Behaviour behaviour;
    bool use_closed;
    int32_t result;
    uint32_t status;
    bool bytes;
  } cases[] = {
      {"served", Behaviour::kServe, false, 0, 200, true},
      {"404", Behaviour::kNotFound, false, -1, 404, true},
      {"silent", Behaviour::kSilent, false, ETIMEDOUT, 0, false},
      {"refused", Behaviour::kServe, true, 6, 0, false},
  };
  for (const Case &c : cases) {
    server_->AnnounceLength(true);
    server_->Set(c.behaviour, *crl_);
    if (c.behaviour == Behaviour::kSilent) ASSERT_EQ(KRYNT_SetFetchLimits(&quick), 0);
    Summaries rec;
    ASSERT_EQ(KRYNT_SetFetchReport(Summaries::Callback, &rec), 0);
    crl_List *list = nullptr;
    const std::string url = c.use_closed ? closed : Url("?token=secret");
    const int32_t rc = KRYNT_FetchCRL(url.c_str(), &list);
    KRYNT_SetFetchReport(nullptr, nullptr);
    KRYNT_SetFetchLimits(&saved);
    KRYNT_FreeCRLList(list);
    EXPECT_EQ(rc, c.result) << c.name;
    std::lock_guard<std::mutex> hold(rec.lock);
    ASSERT_EQ(rec.seen.size(), 1u) << c.name;
    const KRYN_FetchReport &r = rec.seen[0].second;
    EXPECT_EQ(rec.seen[0].first, c.use_closed ? closed : Url()) << c.name << ": the query is never shown";
    EXPECT_EQ(r.size, sizeof(KRYN_FetchReport)) << c.name;
    EXPECT_EQ(r.kind, KRYN_FETCH_KIND_CRL) << c.name;
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.httpStatus, c.status) << c.name;
    EXPECT_EQ(r.receivedBytes > crl_->size(), c.result == 0) << c.name << ": headers and body";
    EXPECT_EQ(r.receivedBytes != 0, c.bytes) << c.name;
    if (c.behaviour == Behaviour::kSilent) EXPECT_GE(r.elapsedMs, 250u) << c.name;
    EXPECT_EQ(rec.nested, KRYN_E_CALLBACK_STATE) << c.name;
  }
}

// KRYNT_FetchCRLWithReport fills a record of the first version (without
// `kind`) as before, the whole record with its kind, and refuses a smaller one.
TEST_F(FetchProgressTest, ReportRecordsOfEitherVersion) {
  server_->AnnounceLength(true);
  server_->Set(Behaviour::kNotFound, *crl_);
  const std::string url = Url();
  struct Case {
    uint32_t size;
    int32_t result;
  } cases[] = {
      {sizeof(KRYN_FetchReport), -1}, {KRYN_FETCH_REPORT_SIZE_V1, -1}, {KRYN_FETCH_REPORT_SIZE_V1 - 1, KRYN_E_BAD_PARAMETER}};
  for (const Case &c : cases) {
    KRYN_FetchReport r{};
    r.size = c.size;
    r.kind = 77;
    crl_List *list = nullptr;
    EXPECT_EQ(KRYNT_FetchCRLWithReport(url.c_str(), &list, &r), c.result) << c.size;
    KRYNT_FreeCRLList(list);
    if (c.result != -1) continue;
    EXPECT_EQ(r.httpStatus, 404u) << c.size;
    EXPECT_EQ(r.kind, c.size >= sizeof(KRYN_FetchReport) ? KRYN_FETCH_KIND_CRL : 77u) << c.size;
  }
}

// Registration changes from another thread while fetches run: once a change
// has returned, the context it replaced is never given to a callback again
// (each context is retired right after its unregistration and checked by
// the callback). Also a change from within a report is refused.
struct Guarded {
  std::atomic<bool> retired{false};
  std::atomic<int> calls{0};
  std::atomic<int> after_retirement{0};
  std::atomic<int32_t> nested{0};
  static void Callback(void *context, const char *, uint64_t, uint64_t, uint32_t, int32_t) {
    auto *self = static_cast<Guarded *>(context);
    if (self->retired.load()) ++self->after_retirement;
    ++self->calls;
    self->nested = KRYNT_SetFetchProgress(nullptr, nullptr);
  }
};

TEST_F(FetchProgressTest, RegistrationChangesWhileFetchesRun) {
  server_->AnnounceLength(true);
  server_->Set(Behaviour::kSlow, *crl_, 131072, 5);
  std::atomic<bool> stop{false};
  std::atomic<int> fetched{0};
  std::thread fetcher([&] {
    while (!stop.load()) {
      crl_List *list = nullptr;
      if (KRYNT_FetchCRL(Url().c_str(), &list) == 0) ++fetched;
      KRYNT_FreeCRLList(list);
    }
  });
  std::vector<std::unique_ptr<Guarded>> contexts;
  for (int round = 0; round < 40; ++round) {
    contexts.push_back(std::make_unique<Guarded>());
    EXPECT_EQ(KRYNT_SetFetchProgress(Guarded::Callback, contexts.back().get()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(KRYNT_SetFetchProgress(nullptr, nullptr), 0);
    contexts.back()->retired = true;
  }
  stop = true;
  fetcher.join();
  int calls = 0;
  for (const auto &c : contexts) {
    EXPECT_EQ(c->after_retirement.load(), 0);
    if (c->calls.load() > 0) {
      EXPECT_EQ(c->nested.load(), KRYN_E_CALLBACK_STATE);
    }
    calls += c->calls.load();
  }
  EXPECT_GT(calls, 0);
  EXPECT_GT(fetched.load(), 0);
}

TEST(FetchProgressLdap, StartAndEndAroundTheSearch) {
  setenv("LDAPNOINIT", "1", 1);
  TempDir dir;
  const Bytes crl = ReadFile(DataPath("revocation/ca.crl"));
  ASSERT_FALSE(crl.empty());
  const std::string b64 = Base64(crl);
  SlapdServer slapd;
  ASSERT_TRUE(slapd.Start(dir.path() + "/slapd",
                          "dn: o=test\nobjectClass: organization\no: test\n\n"
                          "dn: cn=ProgressCRL,o=test\nobjectClass: cRLDistributionPoint\ncn: ProgressCRL\n"
                          "certificateRevocationList;binary:: " + b64 + "\n"));
  Recorder rec;
  crl_List *list = nullptr;
  {
    Registration reg(Recorder::Callback, &rec);
    ASSERT_EQ(KRYNT_FetchCRL(slapd.url("cn=ProgressCRL,o=test").c_str(), &list), 0);
    KRYNT_FreeCRLList(list);
    EXPECT_EQ(KRYNT_FetchCRL(slapd.url("cn=Nobody,o=test").c_str(), &list), KRYN_LDAP_FETCH_FAILED);
  }
  std::lock_guard<std::mutex> hold(rec.lock);
  ASSERT_EQ(rec.reports.size(), 5u);
  const uint64_t n = crl.size();
  EXPECT_EQ(rec.reports[0].state, KRYN_FETCH_STARTED);
  EXPECT_EQ(rec.reports[0].url, slapd.url("cn=ProgressCRL,o=test"));
  EXPECT_EQ(rec.reports[1].state, KRYN_FETCH_RECEIVING);
  EXPECT_EQ(rec.reports[1].received, n);
  EXPECT_EQ(rec.reports[1].total, n);
  EXPECT_EQ(rec.reports[2].state, KRYN_FETCH_DONE);
  EXPECT_EQ(rec.reports[2].result, 0);
  EXPECT_EQ(rec.reports[3].state, KRYN_FETCH_STARTED);
  EXPECT_EQ(rec.reports[4].state, KRYN_FETCH_DONE);
  EXPECT_EQ(rec.reports[4].result, KRYN_LDAP_FETCH_FAILED);

  // The tool decides a certificate against the directory's CRL and shows
  // the fetch.
  std::string out, err;
  EXPECT_EQ(RunTool(dir.path(),
                    "crl --progress --check '" + DataPath("revocation/ee_revoked.der") + "' --issuer '" +
                        DataPath("revocation/ca.der") + "' " + slapd.url("cn=ProgressCRL,o=test"),
                    &out, &err),
            1)
      << out << err;
  EXPECT_NE(out.find("verdict:      revoked"), std::string::npos) << out;
  EXPECT_NE(err.find("\rfetching " + slapd.url("cn=ProgressCRL,o=test") + ": 0 B"), std::string::npos) << err;
}

// The tool draws one line on stderr, rewritten with carriage returns and
// cleared at the end; stdout carries only the verdict. Without --progress
// a stderr that is not a terminal gets no line, nor with --quiet.
TEST_F(FetchProgressTest, ToolShowsProgressOnStderr) {
  const std::string d = dir_->path();
  const std::string check = "crl --check leaf.pem --issuer ca.pem " + Url();
  const std::string verify = "verify --no-ocsp leaf.pem ca.pem";
  struct Case {
    std::string args;
    int status;
    bool progress;
    const char *verdict;
  } cases[] = {
      {check + " --progress", 1, true, "verdict:      revoked"},
      {check + " --quiet", 1, false, "verdict:      revoked"},
      {check, 1, false, "verdict:      revoked"},
      {verify + " --progress", 1, true, "invalidity reason:   KRYN_REASON_REVOKED (11)"},
      {check + " --progress --json", 1, true, "\"verdict\": \"revoked\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    ServeSlowly(true);
    std::string out, err;
    EXPECT_EQ(RunTool(d, c.args, &out, &err), c.status) << out << err;
    EXPECT_NE(out.find(c.verdict), std::string::npos) << out;
    EXPECT_EQ(out.find("fetching"), std::string::npos) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos);
    const std::string line = "\rfetching " + Url() + ": ";
    if (c.progress) {
      EXPECT_NE(err.find(line), std::string::npos) << err;
      EXPECT_NE(err.find("B of 1.0 MiB"), std::string::npos) << "the total is announced\n" << err;
      // Cleared at the end: the last thing written is a carriage return
      // after blanks.
      ASSERT_FALSE(err.empty());
      EXPECT_EQ(err.back(), '\r') << err;
    } else {
      EXPECT_EQ(err.find("fetching"), std::string::npos) << err;
    }
  }
  std::string out;
  EXPECT_EQ(RunTool(d, check + " --progress --quiet", &out), 2) << out;
}

}  // namespace
}  // namespace krynt::test
