// Posting OCSP requests to a real responder on loopback: the test's own
// server answers each request through `openssl ocsp`, over HTTP and over
// HTTPS with certificates made for the test, and can misbehave on purpose.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ocsp/request.h"
#include "core/ocsp/transport.h"
#include "krynt_errors.h"
#include "krynt_fetch.h"
#include "ocsp/ocsp_fixture.h"
#include "provider/tls.h"
#include "provider/vxs.h"

namespace krynt::test {
namespace {

class OcspTransportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = new OcspPki;
    ASSERT_FALSE(pki_->path().empty());
    ASSERT_EQ(VXS_InitIfClosed(), 0);
    // The test CA is the only trust anchor of the TLS client.
    setenv("SSL_CERT_FILE", pki_->File("ca.pem").c_str(), 1);
    setenv("SSL_CERT_DIR", pki_->path().c_str(), 1);
    FinalizeSSL();
  }
  static void TearDownTestSuite() {
    FinalizeSSL();
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
    delete pki_;
    pki_ = nullptr;
  }
  void TearDown() override { KRYNT_SetFetchLimits(nullptr); }

  // Our request about the good or revoked leaf.
  static Bytes Request(const char *leaf_file) {
    OcspNode leaf(pki_->File(leaf_file)), ca(pki_->File("ca.der"));
    leaf.chain.next = &ca.chain;
    DASN1_entryBlock out{nullptr, 0};
    EXPECT_EQ(ocsp::EncodeOCSPRequest(ocsp::kSingleNode, nullptr, &leaf.chain, &out), 0);
    Bytes request(out.data, out.data + out.length);
    std::free(out.data);
    return request;
  }

  // Sends and returns the code; the body, when there is one, in *body.
  static int32_t Send(const std::string &url, const Bytes &request, Bytes *body = nullptr) {
    unsigned char *response = reinterpret_cast<unsigned char *>(1);
    uint32_t len = 7;
    const int32_t rc = ocsp::sendOCSPRequest(url.c_str(), static_cast<uint32_t>(request.size()), request.data(),
                                             &len, &response);
    if (rc != 0) {
      EXPECT_EQ(response, nullptr);
      EXPECT_EQ(len, 0u);
    }
    if (body != nullptr && response != nullptr) body->assign(response, response + len);
    std::free(response);
    return rc;
  }

  // OpenSSL's reading of a response body.
  static std::string ResponseText(const Bytes &body) {
    EXPECT_TRUE(WriteBytes(pki_->File("resp.der"), body));
    std::string text;
    krynt::test::Run("openssl ocsp -respin '" + pki_->File("resp.der") + "' -resp_text -noverify 2>&1", &text);
    return text;
  }

  static OcspPki *pki_;
};

OcspPki *OcspTransportTest::pki_ = nullptr;

TEST_F(OcspTransportTest, HttpAndHttpsAnswersComeBackWhole) {
  OcspResponder http(*pki_, "http");
  OcspResponder https(*pki_, "https",
                      "--tls '" + pki_->File("server_ip.pem") + "' '" + pki_->File("server_ip.key") + "'");
  ASSERT_NE(http.port(), 0);
  ASSERT_NE(https.port(), 0);
  struct Case {
    std::string url;
    const char *leaf;
    const char *status;
  } cases[] = {
      {http.Url(), "good.der", "Cert Status: good"},
      {http.Url(), "revoked.der", "Cert Status: revoked"},
      {https.Url("https"), "good.der", "Cert Status: good"},
      {https.Url("HTTPS"), "revoked.der", "Revocation Reason: keyCompromise"},
  };
  for (const Case &c : cases) {
    Bytes body;
    ASSERT_EQ(Send(c.url, Request(c.leaf), &body), 0) << c.url;
    const std::string text = ResponseText(body);
    EXPECT_NE(text.find("OCSP Response Status: successful"), std::string::npos) << c.url << "\n" << text;
    EXPECT_NE(text.find(c.status), std::string::npos) << c.url << "\n" << text;
  }
}

TEST_F(OcspTransportTest, HttpsAuthenticatesTheResponder) {
  // A certificate for another host, and one from a CA the client does not trust.
  OcspResponder wrong_host(*pki_, "wrong_host",
                           "--tls '" + pki_->File("server_name.pem") + "' '" + pki_->File("server_name.key") + "'");
  OcspResponder untrusted(*pki_, "untrusted",
                          "--tls '" + pki_->File("server_other.pem") + "' '" + pki_->File("server_other.key") + "'");
  ASSERT_NE(wrong_host.port(), 0);
  ASSERT_NE(untrusted.port(), 0);
  const Bytes request = Request("good.der");
  EXPECT_EQ(Send(wrong_host.Url("https"), request), KRYN_E_TLS);
  EXPECT_EQ(Send(untrusted.Url("https"), request), KRYN_E_TLS);
  // Plain HTTP to a TLS port is no answer either.
  EXPECT_NE(Send(untrusted.Url("http"), request), 0);
}

TEST_F(OcspTransportTest, MisbehavingRespondersFail) {
  OcspResponder refusing(*pki_, "status500", "--mode status500");
  OcspResponder empty(*pki_, "empty", "--mode empty");
  OcspResponder silent(*pki_, "silent", "--mode silent");
  ASSERT_NE(refusing.port(), 0);
  ASSERT_NE(empty.port(), 0);
  ASSERT_NE(silent.port(), 0);
  const Bytes request = Request("good.der");
  EXPECT_EQ(Send(refusing.Url(), request), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(Send(empty.Url(), request), KRYN_E_NOT_PRESENT);

  KRYNT_FETCH_LIMITS limits{};
  limits.receiveTimeoutMs = 200;
  ASSERT_EQ(KRYNT_SetFetchLimits(&limits), 0);
  EXPECT_EQ(Send(silent.Url(), request), ETIMEDOUT);

  // A response over the size limit is refused, not cut.
  OcspResponder http(*pki_, "small");
  ASSERT_NE(http.port(), 0);
  limits.maxResponseBytes = 64;
  ASSERT_EQ(KRYNT_SetFetchLimits(&limits), 0);
  EXPECT_EQ(Send(http.Url(), request), EFBIG);
}

// A responder that sends its answer one byte at a time keeps every single
// wait short: only the exchange's deadline ends it, over HTTPS as over HTTP.
TEST_F(OcspTransportTest, TricklingResponderEndsAtTheDeadline) {
  OcspResponder http(*pki_, "trickle_http", "--mode trickle");
  OcspResponder https(*pki_, "trickle_https",
                      "--mode trickle --tls '" + pki_->File("server_ip.pem") + "' '" + pki_->File("server_ip.key") + "'");
  ASSERT_NE(http.port(), 0);
  ASSERT_NE(https.port(), 0);
  KRYNT_FETCH_LIMITS limits{};
  limits.receiveTimeoutMs = 1000;
  limits.totalTimeoutMs = 1000;
  ASSERT_EQ(KRYNT_SetFetchLimits(&limits), 0);
  const Bytes request = Request("good.der");
  for (const auto &[url, rc] : {std::pair{http.Url(), int32_t{ETIMEDOUT}}, std::pair{https.Url("https"), KRYN_E_TLS}}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Send(url, request), rc) << url;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 2500) << url;
  }
}

// One TLS record whose bytes come one at a time, 0.05 s apart: no single
// receive waits long, but reading the record takes minutes. The read waits
// through the exchange's own timer and ends at its deadline.
TEST_F(OcspTransportTest, OneTrickledRecordEndsAtTheDeadline) {
  OcspResponder https(*pki_, "trickle_record",
                      "--mode trickle-record --tls '" + pki_->File("server_ip.pem") + "' '" +
                          pki_->File("server_ip.key") + "'");
  ASSERT_NE(https.port(), 0);
  KRYNT_FETCH_LIMITS limits{};
  limits.receiveTimeoutMs = 1000;
  limits.totalTimeoutMs = 1000;
  ASSERT_EQ(KRYNT_SetFetchLimits(&limits), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Send(https.Url("https"), Request("good.der")), KRYN_E_TLS);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(took.count(), 900);
  EXPECT_LT(took.count(), 2500);
}

TEST_F(OcspTransportTest, UnreachableAndRefusedUrls) {
  // A port with no listener: bind one and close it again.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
  close(fd);
  const Bytes request = Request("good.der");
  EXPECT_EQ(Send("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", request), 6);

  // Header injection and other refused URLs never reach a socket.
  EXPECT_EQ(Send("http://127.0.0.1/a\r\nX-Injected: 1", request), -1);
  EXPECT_EQ(Send("http://127.0.0.1/a b", request), -1);
  unsigned char *response = nullptr;
  uint32_t rlen = 0;
  EXPECT_EQ(ocsp::sendOCSPRequest(nullptr, 1, request.data(), &rlen, &response), KRYN_E_BAD_ARGUMENT);
}

TEST(OcspRequestHeader, ExactText) {
  char *header = ocsp::FormOCSPRequestHeader("/ocsp", 75);
  ASSERT_NE(header, nullptr);
  EXPECT_STREQ(header,
               "POST /ocsp HTTP/1.0\r\nContent-Type: application/ocsp-request\r\nContent-Transfer-Encoding: "
               "Binary\r\nContent-Length: 75\r\nCache-Control: no-cache\r\n\r\n");
  delete[] header;
  EXPECT_EQ(ocsp::FormOCSPRequestHeader("/a\nb", 1), nullptr);
}

}  // namespace
}  // namespace krynt::test
