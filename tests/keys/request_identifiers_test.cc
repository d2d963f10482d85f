// What the C API's documentation of KRYNT_CertificateCreate promises about
// request identifiers: a SHA-2 type with KRYN_SIG_ALG_STANDARD_IDS gives a
// request `openssl req -verify` accepts; the type alone gives the private-arc
// identifier, which openssl does not know.
#include "keys/keys_fixture.h"
#include "krynt_certificate.h"
#include "krynt_x509.h"

namespace krynt::test {
namespace {

class RequestIdentifiers : public KeysTest {};

TEST_F(RequestIdentifiers, OpensslVerifiesRequestsWithTheStandardIdentifierFlag) {
  struct Case {
    uint32_t type;
    bool openssl_verifies;
  } cases[] = {
      {KRYN_SIG_ALG_SHA256_RSA | KRYN_SIG_ALG_STANDARD_IDS, true},
      {KRYN_SIG_ALG_SHA384_RSA | KRYN_SIG_ALG_STANDARD_IDS, true},
      {KRYN_SIG_ALG_SHA512_RSA | KRYN_SIG_ALG_STANDARD_IDS, true},
      {KRYN_SIG_ALG_SHA256_RSA, false},
      {KRYN_SIG_ALG_SHA384_RSA, false},
      {KRYN_SIG_ALG_SHA512_RSA, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    uint32_t handle = 0;
    ASSERT_EQ(KRYNT_CertificateCreateContext(&handle), 0);
    ASSERT_EQ(KRYNT_CertificateCreate(handle, KRYN_KEY_ALG_RSA, 1024, Uni(".CN=Identifier Test").data(), c.type,
                                      KRYN_CREATE_REQUEST, 0, 0, 0, 0, nullptr),
              0);
    const unsigned char *der = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(KRYNT_CertificateCSRInfo(handle, &length, &der), 0);
    std::string out;
    const int rc = Openssl("req -inform DER -noout -verify -in " + Put("req.der", Span(der, length)), &out);
    EXPECT_EQ(rc == 0, c.openssl_verifies) << out;
    KRYNT_CertificateFreeContext(handle);
  }
}

}  // namespace
}  // namespace krynt::test
