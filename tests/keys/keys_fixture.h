// Shared set-up for the key, request and certificate tests: the provider
// open with a storage key of the test's own, the trace lines collected, and
// helpers that hand files to the openssl command line. Header only.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "core/frame/trace.h"
#include "core/keys/certificate.h"
#include "core/keys/keys.h"
#include "krynt_certificate.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "krynt_x509.h"
#include "provider/provider_fixture.h"

namespace krynt::test {

// Trace lines as the callback sees them (the facility turns each closing
// newline into a blank).
class TraceLines {
 public:
  static std::vector<std::string> &Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::mutex &Mutex() {
    static std::mutex m;
    return m;
  }
  static int32_t Collect(int32_t, int32_t, const char *format, va_list args) {
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, format, args);
    std::lock_guard<std::mutex> lock(Mutex());
    Lines().emplace_back(buf);
    return 0;
  }
  static std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(Mutex());
    std::vector<std::string> out;
    out.swap(Lines());
    return out;
  }
};

inline Bytes Span(const unsigned char *p, uint32_t n) { return p == nullptr ? Bytes() : Bytes(p, p + n); }

class KeysTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    TraceLines::Take();
    ASSERT_EQ(KRYNT_SetTrace(TraceLines::Collect), 0);
    now_ = time(nullptr);
  }
  void TearDown() override {
    KRYNT_ReleaseTrace();
    ProviderTest::TearDown();
  }

  // Writes `bytes` to a file of the test directory and gives its path.
  std::string Put(const std::string &name, const Bytes &bytes) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(WriteFile(path, bytes)) << path;
    return path;
  }

  // Runs an openssl command; its output (stdout and stderr) in `*out`.
  int Openssl(const std::string &args, std::string *out = nullptr) {
    std::string text;
    const int rc = krynt::test::Run("openssl " + args + " 2>&1", &text);
    if (out != nullptr) *out = text;
    return rc;
  }

  // The certificate's text as `openssl x509 -text` prints it.
  std::string CertText(const Bytes &der, const std::string &name) {
    std::string text;
    EXPECT_EQ(Openssl("x509 -inform DER -noout -text -nameopt RFC2253 -in " + Put(name + ".der", der), &text), 0)
        << text;
    return text;
  }

  // PEM of DER bytes, through openssl.
  std::string ToPem(const Bytes &der, const std::string &name, const char *kind = "x509") {
    const std::string pem = dir_.File(name + ".pem");
    std::string out;
    EXPECT_EQ(Openssl(std::string(kind) + " -inform DER -in " + Put(name + ".der", der) + " -out " + pem, &out), 0)
        << out;
    return pem;
  }

  // A key pair of `bits` with a self-signed certificate and/or a request.
  struct Made {
    int32_t rc = 0;
    Bytes wrapped, certificate, request;
  };
  Made Create(const char *subject, uint32_t flags, uint32_t sig = KRYN_SIG_ALG_SHA256_RSA, uint32_t bits = 1024,
              const KRYN_ASN1_Extensions *extensions = nullptr) {
    CERTIFICATE c;
    Made m;
    m.rc = c.CreateCertificate(KRYN_KEY_ALG_RSA, bits, Uni(subject).data(), sig, flags, now_ - 3600,
                               now_ + 30 * 86400, 0, 0, extensions);
    m.wrapped = Span(c.WrappedPrivateKey(), c.WrappedPrivateKeySize());
    m.certificate = Span(c.Certificate(), c.CertificateSize());
    m.request = Span(c.CSR(), c.CSRSize());
    return m;
  }

  int64_t now_ = 0;
};

// A list of extension nodes over encoded values that the test keeps alive.
class ExtensionList {
 public:
  void Add(const Bytes &der) {
    values_.push_back(der);
  }
  const KRYN_ASN1_Extensions *Head() {
    nodes_.assign(values_.size(), KRYN_ASN1_Extensions{});
    for (std::size_t i = 0; i < values_.size(); ++i) {
      nodes_[i].length = static_cast<uint32_t>(values_[i].size());
      nodes_[i].data = values_[i].data();
      nodes_[i].next = i + 1 < values_.size() ? &nodes_[i + 1] : nullptr;
    }
    return nodes_.empty() ? nullptr : nodes_.data();
  }

 private:
  std::vector<Bytes> values_;
  std::vector<KRYN_ASN1_Extensions> nodes_;
};

}  // namespace krynt::test
