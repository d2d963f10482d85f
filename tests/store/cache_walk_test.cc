// The signing calls walk a key cache for their key and CA certificate: input
// read from the same cache (pointing into its buffers) is signed as given
// (openssl checks the signatures), an element that cannot be read is
// skipped with a trace line instead of ending the walk, and an empty
// element is written without a blank line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "keys/keys_fixture.h"
#include "krynt_cache.h"
#include "krynt_certificate.h"
#include "krynt_errors.h"

namespace krynt::test {
namespace {

// Every test starts from the same cache, and the tests address it by index: 0 is the CA's wrapped
// key, 1 its certificate, 2 the request of another key. cert_ is the context that signs; it has no
// key of its own from the setup, so key and CA certificate have to come out of the cache.
class CacheWalk : public KeysTest {
 protected:
  void SetUp() override {
    KeysTest::SetUp();
    ASSERT_EQ(KRYNT_CertificateCreateContext(&cert_), 0);
    ASSERT_EQ(KRYNT_CacheCreateContext(&cache_), 0);
    // A CA's wrapped key and certificate, then a request of another key.
    uint32_t ca = 0;
    ASSERT_EQ(KRYNT_CertificateCreateContext(&ca), 0);
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    ExtensionList list;
    ASSERT_EQ(KRYNT_CertificateEncodeBasicConstraintsExtension(ca, KRYN_BC_CA_TRUE, KRYN_BC_NO_PATH_LENGTH,
                                                               KRYN_EXT_FLAG_CRITICAL, &length, &data),
              0);
    // Copied into the list before the next encoding call, which reports its result through the
    // same two variables.
    list.Add(Span(data, length));
    ASSERT_EQ(KRYNT_CertificateEncodeKeyUsageExtension(ca, 0x0600, KRYN_EXT_FLAG_CRITICAL, &length, &data), 0);
    list.Add(Span(data, length));
    // The validity starts an hour back and ends a day ahead, so certificates signed below for the
    // next hour fall inside it when openssl verifies the chain.
    ASSERT_EQ(KRYNT_CertificateCreate(ca, KRYN_KEY_ALG_RSA, 1024, Uni(".CN=Walk CA.O=Krynt").data(),
                                      KRYN_SIG_ALG_SHA256_RSA, KRYN_CREATE_CERTIFICATE, now_ - 3600, now_ + 86400, 0,
                                      0, list.Head()),
              0);
    ASSERT_EQ(KRYNT_CertificateWrappedPriavateKeyInfo(ca, &length, &data), 0);
    // The key goes into the cache while the context that produced it is still alive. Only after
    // the certificate has followed and been copied to ca_cert_ is that context freed.
    ASSERT_EQ(KRYNT_CacheAddElement(cache_, KRYN_PEM_WRAPPED_KEY, data, length), 0);
    ASSERT_EQ(KRYNT_CertificateCertificateInfo(ca, &length, &data), 0);
    ca_cert_ = Span(data, length);
    ASSERT_EQ(KRYNT_CacheAddElement(cache_, KRYN_PEM_CERTIFICATE, data, length), 0);
    KRYNT_CertificateFreeContext(ca);
    uint32_t user = 0;
    ASSERT_EQ(KRYNT_CertificateCreateContext(&user), 0);
    // A request carries no validity, so both times are 0, and it asks for no extensions.
    ASSERT_EQ(KRYNT_CertificateCreate(user, KRYN_KEY_ALG_RSA, 1024, Uni(".CN=Walk User").data(),
                                      KRYN_SIG_ALG_SHA256_RSA, KRYN_CREATE_REQUEST, 0, 0, 0, 0, nullptr),
              0);
    ASSERT_EQ(KRYNT_CertificateCSRInfo(user, &length, &data), 0);
    ASSERT_EQ(KRYNT_CacheAddElement(cache_, KRYN_PEM_REQUEST, data, length), 0);
    KRYNT_CertificateFreeContext(user);
    std::string out;
    // Extracts the CA's public key once; Verifies uses that file for every signature.
    ASSERT_EQ(Openssl("x509 -inform DER -in " + Put("ca.der", ca_cert_) + " -pubkey -noout -out " +
                          dir_.File("ca.pub"),
                      &out),
              0)
        << out;
  }
  void TearDown() override {
    KRYNT_CertificateFreeContext(cert_);
    KRYNT_CacheFreeContext(cache_);
    KeysTest::TearDown();
  }
  // openssl's verdict on a signature of `message` under the CA's key.
  bool Verifies(const unsigned char *signature, uint32_t length, const Bytes &message) {
    std::string out;
    return Openssl("dgst -sha256 -verify " + dir_.File("ca.pub") + " -signature " +
                       Put("sig.bin", Span(signature, length)) + " " + Put("msg.bin", message),
                   &out) == 0;
  }
  uint32_t cert_ = 0, cache_ = 0;
  Bytes ca_cert_;
};

// The input handed to the signing call lies in the cache that the same call searches for its key.
// If reading elements overwrote those buffers before the input was hashed, the signature would
// cover other octets. Two cases use binary contents and one the PEM text, which are fetched with
// different flags.
TEST_F(CacheWalk, DataReadFromTheSameCacheIsSignedAsGiven) {
  const uint32_t raw = KRYN_PEM_RAW;
  struct Case {
    const char *what;
    uint32_t index;
    const uint32_t *flags;
  } cases[] = {
      {"the certificate element's bytes", 1, nullptr},
      {"the request element's bytes", 2, nullptr},
      {"the certificate element's PEM text", 1, &raw},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(KRYNT_CacheElementInfo(cache_, c.index, nullptr, &data, &length, c.flags), 0);
    // The reference copy has to be taken before signing. The call itself still gets the pointer
    // into the cache, and the signature is then checked against the copy, so any change to the
    // input on the way shows up.
    const Bytes message = Span(data, length);
    const unsigned char *signature = nullptr;
    uint32_t signature_length = 0;
    ASSERT_EQ(KRYNT_CertificateSignData(cert_, cache_, KRYN_SIG_ALG_SHA256_RSA, data, length, &signature,
                                        &signature_length),
              0);
    EXPECT_TRUE(Verifies(signature, signature_length, message));
  }
}

// The same hazard for certificates, with first the request and then an extension value lying in
// the cache being walked.
TEST_F(CacheWalk, ARequestReadFromTheSameCacheIsSignedAsGiven) {
  const unsigned char *request = nullptr;
  uint32_t request_length = 0;
  ASSERT_EQ(KRYNT_CacheElementInfo(cache_, 2, nullptr, &request, &request_length, nullptr), 0);
  // Kept for the second signing below. By then the cache has been walked and has gained an
  // element, so the pointer from the lookup is no longer relied on.
  const Bytes request_copy = Span(request, request_length);
  ASSERT_EQ(KRYNT_CertificateSignCertificate(cert_, cache_, 0, request, request_length, nullptr, now_, now_ + 3600,
                                             nullptr),
            0);
  const unsigned char *data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(KRYNT_CertificateCertificateInfo(cert_, &length, &data), 0);
  std::string out;
  // openssl verify gets both certificates as PEM, so the DER forms are converted first.
  ASSERT_EQ(Openssl("x509 -inform DER -in " + Put("ca.der", ca_cert_) + " -out " + dir_.File("ca.pem"), &out), 0);
  ASSERT_EQ(Openssl("x509 -inform DER -in " + Put("user.der", Span(data, length)) + " -out " + dir_.File("user.pem"),
                    &out),
            0);
  EXPECT_EQ(Openssl("verify -CAfile " + dir_.File("ca.pem") + " " + dir_.File("user.pem"), &out), 0) << out;
  // A valid chain alone would not show whose request was signed; the subject ties the certificate
  // to the one read from the cache.
  EXPECT_NE(CertText(Span(data, length), "walk").find("Subject: CN=Walk User"), std::string::npos);

  // An extension whose value is an element just read from the cache.
  const unsigned char *bc = nullptr;
  uint32_t bc_length = 0;
  ASSERT_EQ(KRYNT_CertificateEncodeBasicConstraintsExtension(cert_, 0, KRYN_BC_NO_PATH_LENGTH, 0, &bc_length, &bc),
            0);
  const Bytes expected = Span(bc, bc_length);
  // The PKCS7 type serves only as a carrier here: the octets are an encoded extension, stored as
  // they are. Being added fourth, the element has index 3.
  ASSERT_EQ(KRYNT_CacheAddElement(cache_, KRYN_PEM_PKCS7, expected.data(), bc_length), 0);
  const unsigned char *ext = nullptr;
  uint32_t ext_length = 0;
  ASSERT_EQ(KRYNT_CacheElementInfo(cache_, 3, nullptr, &ext, &ext_length, nullptr), 0);
  // A list of one node whose value points straight into the cache. The const_cast is there because
  // the field takes a pointer to non-const octets.
  KRYN_ASN1_Extensions node{0, ext_length, const_cast<unsigned char *>(ext), nullptr};
  ASSERT_EQ(KRYNT_CertificateSignCertificate(cert_, cache_, 0, request_copy.data(),
                                             static_cast<uint32_t>(request_copy.size()), nullptr, now_, now_ + 3600,
                                             &node),
            0);
  ASSERT_EQ(KRYNT_CertificateCertificateInfo(cert_, &length, &data), 0);
  const Bytes signed_cert = Span(data, length);
  // The extension has to appear in the certificate octet for octet. The chain check that follows
  // cannot show this, since a certificate with altered extension octets could still be signed
  // correctly.
  EXPECT_NE(std::search(signed_cert.begin(), signed_cert.end(), expected.begin(), expected.end()), signed_cert.end());
  EXPECT_EQ(Openssl("x509 -inform DER -in " + Put("user.der", signed_cert) + " -out " + dir_.File("user.pem"), &out),
            0);
  EXPECT_EQ(Openssl("verify -CAfile " + dir_.File("ca.pem") + " " + dir_.File("user.pem"), &out), 0) << out;
}

TEST_F(CacheWalk, AnElementThatCannotBeReadIsSkippedWithATraceLine) {
  // The cache's elements as PEM text, behind a broken element.
  const unsigned char *element = nullptr;
  uint32_t element_length = 0;
  ASSERT_EQ(KRYNT_CacheElementInfo(cache_, 2, nullptr, &element, &element_length, nullptr), 0);
  const Bytes request = Span(element, element_length);
  std::string text;
  // Rebuilds the whole cache as one PEM text. Each element is appended before the next lookup
  // replaces the pointer.
  for (uint32_t i = 0; i < 3; ++i) {
    const unsigned char *pem = nullptr;
    uint32_t length = 0;
    const uint32_t raw = KRYN_PEM_RAW;
    ASSERT_EQ(KRYNT_CacheElementInfo(cache_, i, nullptr, &pem, &length, &raw), 0);
    text.append(reinterpret_cast<const char *>(pem), length);
  }
  // Each broken piece comes first in the file, so the walk meets it before the real key. The last
  // case is the tightest: without an END line, the broken element runs directly into the BEGIN
  // line of the real key, which must still be found.
  struct Case {
    const char *what;
    std::string broken;
  } cases[] = {
      {"a label line too long", "-----BEGIN " + std::string(600, 'X') + "-----\n"},
      {"a body that is not Base64", "-----BEGIN WRAPPED KEY-----\n!!!!\n-----END WRAPPED KEY-----\n"},
      {"an element without its END line", "-----BEGIN WRAPPED KEY-----\nAAAA\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir_.File("walk.pem");
    const std::string whole = c.broken + text;
    ASSERT_TRUE(WriteFile(file, Bytes(whole.begin(), whole.end())));
    uint32_t cache = 0, count = 0;
    ASSERT_EQ(KRYNT_CacheCreateContext(&cache), 0);
    // Loading succeeds despite the broken element. The trouble shows only when a signing call
    // walks the cache, and there as a trace line, not as an error.
    ASSERT_EQ(KRYNT_CacheRead(cache, KRYN_PEM_PLAIN_NAME, nullptr, file.c_str(), &count), 0);
    // Drops the lines gathered so far, so that the text searched below comes from the signing
    // calls and not from loading the file or from the previous case.
    TraceLines::Take();
    const Bytes message = {'w', 'a', 'l', 'k'};
    const unsigned char *signature = nullptr;
    uint32_t signature_length = 0;
    ASSERT_EQ(KRYNT_CertificateSignData(cert_, cache, KRYN_SIG_ALG_SHA256_RSA, message.data(), 4, &signature,
                                        &signature_length),
              0);
    EXPECT_TRUE(Verifies(signature, signature_length, message));
    // Signing data needs only the key, while this call also looks for the CA certificate, so the
    // walk has to get past the broken element for both.
    ASSERT_EQ(KRYNT_CertificateSignCertificate(cert_, cache, 0, request.data(), static_cast<uint32_t>(request.size()),
                                               nullptr, now_, now_ + 3600, nullptr),
              0);
    // Joins the lines of both signing calls into one string; a mention of element 0 in either is
    // enough.
    const std::string lines = [] {
      std::string all;
      for (const std::string &l : TraceLines::Take()) all += l;
      return all;
    }();
    EXPECT_NE(lines.find("element 0 skipped"), std::string::npos) << lines;
    KRYNT_CacheFreeContext(cache);
  }
}

TEST_F(CacheWalk, AnEmptyElementHasNoBlankLine) {
  uint32_t cache = 0;
  ASSERT_EQ(KRYNT_CacheCreateContext(&cache), 0);
  // Gives the call a valid pointer to go with the length of 0, so the case tested is an empty
  // element and not missing data.
  const unsigned char nothing[1] = {0};
  ASSERT_EQ(KRYNT_CacheAddElement(cache, KRYN_PEM_PKCS7, nothing, 0), 0);
  const unsigned char *pem = nullptr, *data = nullptr;
  uint32_t length = 0, type = 0;
  const uint32_t raw = KRYN_PEM_RAW;
  ASSERT_EQ(KRYNT_CacheElementInfo(cache, 0, nullptr, &pem, &length, &raw), 0);
  // The END line follows the BEGIN line directly. The comparison is exact, so an extra line break
  // anywhere fails it.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(pem), length), "-----BEGIN PKCS7-----\n-----END PKCS7-----\n");
  ASSERT_EQ(KRYNT_CacheElementInfo(cache, 0, &type, &data, &length, nullptr), 0);
  EXPECT_EQ(type, KRYN_PEM_PKCS7);
  EXPECT_EQ(length, 0u);
  // The older form, with the blank line, still reads.
  const std::string old = "-----BEGIN PKCS7-----\n\n-----END PKCS7-----\n";
  // Here the element is passed as PEM text with type 0, unlike the binary contents above, which
  // come with their type. It becomes index 1, behind the empty element already there, and its
  // blank line must not count as content.
  ASSERT_EQ(KRYNT_CacheAddElement(cache, 0, reinterpret_cast<const unsigned char *>(old.data()),
                                  static_cast<uint32_t>(old.size())),
            0);
  ASSERT_EQ(KRYNT_CacheElementInfo(cache, 1, &type, &data, &length, nullptr), 0);
  EXPECT_EQ(length, 0u);
  KRYNT_CacheFreeContext(cache);
}

}  // namespace
}  // namespace krynt::test
