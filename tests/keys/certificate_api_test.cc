// The certificate calls, through the exported functions only: a CA made and
// kept in a key-cache file, read back in a second process that signs a
// request with it, the new chain checked by openssl; and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "keys/keys_fixture.h"
#include "krynt_cache.h"
#include "krynt_certificate.h"
#include "krynt_errors.h"

namespace krynt::test {
namespace {

// Gives each test an empty certificate context and an empty cache, both reached only by handle.
// MakeCa fills them: afterwards cert_ holds the CA certificate and the cache holds the key and
// certificate needed for signing.
class CertificateApi : public KeysTest {
 protected:
  void SetUp() override {
    // The base set-up runs first and its tear-down last, so the handles live entirely inside the
    // base fixture's lifetime.
    KeysTest::SetUp();
    ASSERT_EQ(KRYNT_CertificateCreateContext(&cert_), 0);
    ASSERT_EQ(KRYNT_CacheCreateContext(&cache_), 0);
  }
  void TearDown() override {
    // gtest runs TearDown even when SetUp stopped at a failed assertion, so a handle may still be
    // 0 here.
    KRYNT_CertificateFreeContext(cert_);
    KRYNT_CacheFreeContext(cache_);
    KeysTest::TearDown();
  }
  // A CA certificate with its wrapped key in the cache.
  void MakeCa(uint32_t cache) {
    // The order of the two additions at the end matters: the wrapped key becomes element 0 and the
    // certificate element 1, and other tests fetch them by those indexes.
    const unsigned char *bc = nullptr, *ku = nullptr;
    uint32_t bc_length = 0, ku_length = 0;
    ASSERT_EQ(KRYNT_CertificateEncodeBasicConstraintsExtension(cert_, KRYN_BC_CA_TRUE, KRYN_BC_NO_PATH_LENGTH,
                                                               KRYN_EXT_FLAG_CRITICAL, &bc_length, &bc),
              0);
    ExtensionList list;
    list.Add(Span(bc, bc_length));
    ASSERT_EQ(KRYNT_CertificateEncodeKeyUsageExtension(cert_, 0x0600, KRYN_EXT_FLAG_CRITICAL, &ku_length, &ku), 0);
    list.Add(Span(ku, ku_length));
    // The name's first character is its separator, so ".CN=API Test CA.O=Krynt" gives CN first,
    // then O. Validity starts an hour back and ends a day ahead, which keeps the present well
    // inside the window when openssl checks the chain.
    ASSERT_EQ(KRYNT_CertificateCreate(cert_, KRYN_KEY_ALG_RSA, 1024, Uni(".CN=API Test CA.O=Krynt").data(),
                                      KRYN_SIG_ALG_SHA256_RSA, KRYN_CREATE_CERTIFICATE, now_ - 3600,
                                      now_ + 86400, 0, 0, list.Head()),
              0);
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(KRYNT_CertificateWrappedPriavateKeyInfo(cert_, &length, &data), 0);
    ASSERT_EQ(KRYNT_CacheAddElement(cache, KRYN_PEM_WRAPPED_KEY, data, length), 0);
    ASSERT_EQ(KRYNT_CertificateCertificateInfo(cert_, &length, &data), 0);
    ASSERT_EQ(KRYNT_CacheAddElement(cache, KRYN_PEM_CERTIFICATE, data, length), 0);
  }
  uint32_t cert_ = 0, cache_ = 0;
};

// The parent makes the CA and the cache file, openssl makes the user's key and request, and a
// child process signs. Files in the shared directory and the key directory named in the
// environment are all that passes between the processes, so nothing held in the parent's memory
// can help the child.
TEST_F(CertificateApi, CaInACacheFileSignsARequestInASecondProcess) {
  MakeCa(cache_);
  const std::string file = dir_.File("ca-cache.pem");
  ASSERT_EQ(KRYNT_CacheWrite(cache_, KRYN_PEM_PLAIN_NAME, nullptr, file.c_str()), 0);
  std::string out;
  // The -nodes and -subj options keep openssl from prompting for a passphrase or a name, which
  // would stall an unattended run.
  ASSERT_EQ(Openssl("req -newkey rsa:1024 -nodes -keyout " + dir_.File("user.key") + " -subj /CN=API-User -out " +
                        dir_.File("user.csr"),
                    &out),
            0)
      << out;
  // The request goes as PEM: the call reads both forms.
  const std::string child = "KRYNT_CERT_API_CHILD_DIR='" + dir_.path() + "' '" + SelfPath() +
                            "' --gtest_filter=CertificateApiChild.SignFromCacheFile 2>&1";
  ASSERT_EQ(krynt::test::Run(child, &out), 0) << out;
  // An exit status of 0 is not enough: gtest also exits with 0 when the filter matches nothing or
  // the test is skipped. Only a test that really ran and passed prints this count.
  ASSERT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;

  // The CA certificate in PEM, straight out of the cache file.
  ASSERT_EQ(Openssl("x509 -in " + file + " -out " + dir_.File("ca.pem"), &out), 0) << out;
  ASSERT_EQ(Openssl("verify -CAfile " + dir_.File("ca.pem") + " " + dir_.File("user.pem"), &out), 0) << out;
  EXPECT_NE(out.find(": OK"), std::string::npos) << out;
  ASSERT_EQ(Openssl("x509 -noout -subject -issuer -nameopt RFC2253 -in " + dir_.File("user.pem"), &out), 0);
  EXPECT_NE(out.find("subject=CN=API-User"), std::string::npos) << out;
  // RFC 2253 output lists the name parts last to first, so the CN-then-O name given in MakeCa
  // appears here as O, then CN.
  EXPECT_NE(out.find("issuer=O=Krynt,CN=API Test CA"), std::string::npos) << out;
}

// Second process of the test above: reads the cache file and signs.
TEST(CertificateApiChild, SignFromCacheFile) {
  // The variable is set only on the parent's command line, so in an ordinary run of the whole
  // binary this test skips itself.
  const char *dir = getenv("KRYNT_CERT_API_CHILD_DIR");
  if (dir == nullptr) GTEST_SKIP() << "run by CertificateApi.CaInACacheFileSignsARequestInASecondProcess";
  const std::string d = dir;
  // The binary's own set-up points the provider elsewhere: back to the parent's key.
  ScopedEnv keydir("KRYNT_VXS_KEYDIR", dir);
  // Shutting down after the variable is set makes the provider start again under the parent's
  // directory; in the other order it could come up with the old one.
  VXS_ShutdownAll();
  uint32_t cert = 0, cache = 0, count = 0;
  ASSERT_EQ(KRYNT_CacheCreateContext(&cache), 0);
  ASSERT_EQ(KRYNT_CacheRead(cache, KRYN_PEM_PLAIN_NAME, nullptr, (d + "/ca-cache.pem").c_str(), &count), 0);
  // The two elements are the wrapped key and the certificate that MakeCa added.
  ASSERT_EQ(count, 2u);
  ASSERT_EQ(KRYNT_CertificateCreateContext(&cert), 0);
  const Bytes csr = ReadFile(d + "/user.csr");
  const int64_t now = time(nullptr);
  // The start lies a minute in the past, so the parent's openssl check, moments later, falls
  // inside the validity period.
  ASSERT_EQ(KRYNT_CertificateSignCertificate(cert, cache, 0, csr.data(), static_cast<uint32_t>(csr.size()), nullptr,
                                             now - 60, now + 86400, nullptr),
            0);
  const unsigned char *data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(KRYNT_CertificateCertificateInfo(cert, &length, &data), 0);
  // Stored as PEM through a cache of its own.
  uint32_t out = 0;
  ASSERT_EQ(KRYNT_CacheCreateContext(&out), 0);
  ASSERT_EQ(KRYNT_CacheAddElement(out, KRYN_PEM_CERTIFICATE, data, length), 0);
  ASSERT_EQ(KRYNT_CacheWrite(out, KRYN_PEM_PLAIN_NAME, nullptr, (d + "/user.pem").c_str()), 0);
  KRYNT_CacheFreeContext(out);
  // The certificate context is freed only after the new certificate, read through a pointer it
  // supplied, has been added to the output cache and written.
  KRYNT_CertificateFreeContext(cert);
  KRYNT_CacheFreeContext(cache);
  VXS_ShutdownAll();
}

// One request is signed twice, first as DER and then as PEM. The results are not compared byte for
// byte; each must carry the request's subject.
TEST_F(CertificateApi, PemAndDerRequestsGiveTheSameCertificateRequestInput) {
  MakeCa(cache_);
  uint32_t user = 0;
  ASSERT_EQ(KRYNT_CertificateCreateContext(&user), 0);
  // The user has a context of its own, so making the request leaves the CA's context alone. A
  // request has no validity period, hence the zero times.
  ASSERT_EQ(KRYNT_CertificateCreate(user, KRYN_KEY_ALG_RSA, 1024, Uni(".CN=Req").data(), KRYN_SIG_ALG_SHA256_RSA,
                                    KRYN_CREATE_REQUEST, 0, 0, 0, 0, nullptr),
            0);
  const unsigned char *req = nullptr;
  uint32_t req_length = 0;
  ASSERT_EQ(KRYNT_CertificateCSRInfo(user, &req_length, &req), 0);
  const Bytes der = Span(req, req_length);
  const Bytes pem = ReadFile(ToPem(der, "req", "req"));
  for (const Bytes *input : {&der, &pem}) {
    ASSERT_EQ(KRYNT_CertificateSignCertificate(cert_, cache_, 0, input->data(), static_cast<uint32_t>(input->size()),
                                               nullptr, now_, now_ + 3600, nullptr),
              0);
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    // Each signing replaces what cert_ reports: from here it gives the newly signed certificate,
    // no longer the CA's.
    ASSERT_EQ(KRYNT_CertificateCertificateInfo(cert_, &length, &data), 0);
    EXPECT_NE(CertText(Span(data, length), "signed").find("Subject: CN=Req"), std::string::npos);
  }
  // Signing data with the cache's key, verified by openssl against the CA certificate.
  const Bytes message = {'h', 'e', 'l', 'l', 'o'};
  const unsigned char *signature = nullptr;
  uint32_t signature_length = 0;
  // The literal 5 is the length of the message and must change with it.
  ASSERT_EQ(KRYNT_CertificateSignData(cert_, cache_, KRYN_SIG_ALG_SHA256_RSA, message.data(), 5, &signature,
                                      &signature_length),
            0);
  const unsigned char *ca = nullptr;
  uint32_t ca_length = 0;
  // The CA certificate has to come from element 1 of the cache, since cert_ now holds the last one
  // signed.
  ASSERT_EQ(KRYNT_CacheElementInfo(cache_, 1, nullptr, &ca, &ca_length, nullptr), 0);
  std::string out;
  ASSERT_EQ(Openssl("x509 -inform DER -in " + Put("ca.der", Span(ca, ca_length)) + " -pubkey -noout -out " +
                        dir_.File("ca.pub"),
                    &out),
            0);
  // openssl exits with 0 only if the signature matches, so the status alone decides; the output is
  // kept for the failure message.
  EXPECT_EQ(Openssl("dgst -sha256 -verify " + dir_.File("ca.pub") + " -signature " +
                        Put("sig.bin", Span(signature, signature_length)) + " " + Put("msg.bin", message),
                    &out),
            0)
      << out;
  KRYNT_CertificateFreeContext(user);
}

TEST_F(CertificateApi, Refusals) {
  EXPECT_EQ(KRYNT_CertificateCreateContext(nullptr), KRYN_E_BAD_PARAMETER);
  // 0 and 0xFFFFFFFF are used below as invalid handles, so a real context must never be given
  // either value.
  EXPECT_NE(cert_, 0u);
  EXPECT_NE(cert_, 0xFFFFFFFFu);
  const unsigned char *data = nullptr;
  uint32_t length = 0;
  // These checks must come before MakeCa, while the context still has no certificate, request or
  // key to report.
  EXPECT_EQ(KRYNT_CertificateCertificateInfo(cert_, &length, &data), KRYN_E_NOT_PRESENT);
  // With both outputs null nothing is asked for, and the call succeeds even on an empty context.
  // Asking for just one of them, as the next two calls do, is enough to get the refusal.
  EXPECT_EQ(KRYNT_CertificateCertificateInfo(cert_, nullptr, nullptr), 0);
  EXPECT_EQ(KRYNT_CertificateCSRInfo(cert_, &length, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(KRYNT_CertificateWrappedPriavateKeyInfo(cert_, nullptr, &data), KRYN_E_NOT_PRESENT);
  const Bytes msg = {1, 2, 3};
  // An empty input and a null pointer with a length are refused alike, each tested with the other
  // argument valid.
  EXPECT_EQ(KRYNT_CertificateConvertKeyFormat(cert_, 2, 1, msg.data(), 0, &data, &length), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_CertificateConvertKeyFormat(cert_, 2, 1, nullptr, 3, &data, &length), KRYN_E_BAD_PARAMETER);

  // A cache with certificates only, and one with a key only.
  uint32_t certs_only = 0, key_only = 0;
  ASSERT_EQ(KRYNT_CacheCreateContext(&certs_only), 0);
  ASSERT_EQ(KRYNT_CacheCreateContext(&key_only), 0);
  MakeCa(cache_);
  const unsigned char *e = nullptr;
  uint32_t n = 0;
  // Element 1, the certificate, goes into one cache and element 0, the wrapped key, into the
  // other, so each lacks exactly what the other has.
  ASSERT_EQ(KRYNT_CacheElementInfo(cache_, 1, nullptr, &e, &n, nullptr), 0);
  ASSERT_EQ(KRYNT_CacheAddElement(certs_only, 1, e, n), 0);
  ASSERT_EQ(KRYNT_CacheElementInfo(cache_, 0, nullptr, &e, &n, nullptr), 0);
  ASSERT_EQ(KRYNT_CacheAddElement(key_only, 6, e, n), 0);
  EXPECT_EQ(KRYNT_CertificateSignData(cert_, certs_only, 8, msg.data(), 3, nullptr, nullptr), KRYN_E_NO_MATCHING_KEY);
  // The three message bytes are no certificate request, yet the error names what the cache lacks:
  // a missing certificate or key is reported ahead of a malformed request.
  EXPECT_EQ(KRYNT_CertificateSignCertificate(cert_, key_only, 0, msg.data(), 3, nullptr, now_, now_ + 1, nullptr),
            KRYN_E_CERT_NOT_FOUND);
  EXPECT_EQ(KRYNT_CertificateSignCertificate(cert_, certs_only, 0, msg.data(), 3, nullptr, now_, now_ + 1, nullptr),
            KRYN_E_NO_MATCHING_KEY);
  // cert_ is a live handle of the wrong kind, so this also shows that a cache argument must refer
  // to a cache and not merely to something that exists. A bad cache gives a parameter error, while
  // a bad first handle gives KRYN_E_BAD_HANDLE.
  for (uint32_t bad_cache : {0u, 0xFFFFFFFFu, cert_}) {
    EXPECT_EQ(KRYNT_CertificateSignData(cert_, bad_cache, 8, msg.data(), 3, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
    EXPECT_EQ(KRYNT_CertificateSignCertificate(cert_, bad_cache, 0, msg.data(), 3, nullptr, now_, now_ + 1, nullptr),
              KRYN_E_BAD_PARAMETER);
  }
  KRYNT_CacheFreeContext(certs_only);
  KRYNT_CacheFreeContext(key_only);

  // Every call with an invalid handle.
  for (uint32_t bad : {0u, 0xFFFFFFFFu, cache_}) {
    EXPECT_EQ(KRYNT_CertificateCreate(bad, 1, 1024, Uni("CN=x").data(), 8, 2, now_, now_ + 1, 0, 0, nullptr),
              KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CertificateSignCertificate(bad, cache_, 0, msg.data(), 3, nullptr, now_, now_ + 1, nullptr),
              KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CertificateSignData(bad, cache_, 8, msg.data(), 3, nullptr, nullptr), KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CertificateWrappedPriavateKeyInfo(bad, nullptr, nullptr), KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CertificateCertificateInfo(bad, nullptr, nullptr), KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CertificateCSRInfo(bad, nullptr, nullptr), KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CertificateConvertKeyFormat(bad, 2, 1, msg.data(), 3, nullptr, nullptr), KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CertificateEncodeKeyUsageExtension(bad, 0x8000, 0, nullptr, nullptr), KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CertificateEncodeExtendedKeyUsageExtension(bad, 2, 0, nullptr, nullptr), KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CertificateEncodeBasicConstraintsExtension(bad, 255, 0, 0, nullptr, nullptr), KRYN_E_BAD_HANDLE);
    EXPECT_EQ(KRYNT_CertificateEncodeSubjectAltNamesExtension(bad, nullptr, 0, nullptr, nullptr), KRYN_E_BAD_HANDLE);
    // The cache still belongs to the fixture, which frees it in TearDown, so 0 stands in for it
    // here. The call returns nothing; the test only shows that it copes with such values.
    KRYNT_CertificateFreeContext(bad == cache_ ? 0 : bad);
  }
  // Encoders: a failure stores nothing.
  data = reinterpret_cast<const unsigned char *>(1);
  EXPECT_EQ(KRYNT_CertificateEncodeExtendedKeyUsageExtension(cert_, 0, 0, &length, &data), KRYN_E_NOT_SUPPORTED);
  EXPECT_EQ(data, reinterpret_cast<const unsigned char *>(1));
  ASSERT_EQ(KRYNT_CertificateEncodeKeyUsageExtension(cert_, 0x8000, 0, &length, &data), 0);
  // Read as DER: a SEQUENCE of 11 bytes, the 5-byte key usage identifier, then a 6-byte OCTET
  // STRING around a BIT STRING. Its content 07 80 means seven unused bits and the first bit set,
  // so the high byte of 0x8000 becomes the data byte. With flags 0 there is no critical field.
  EXPECT_EQ(ToHex(Span(data, length)), "30 0B 06 03 55 1D 0F 04 04 03 02 07 80");
}

}  // namespace
}  // namespace krynt::test
