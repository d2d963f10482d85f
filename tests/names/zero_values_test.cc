// Real names whose values hold 0 octets: they decode, in the hexadecimal
// form, and OpenSSL writes the same form for the same value.
#include <gtest/gtest.h>

#include <openssl/bio.h>

#include <string>
#include <vector>

#include "core/decode/cx509.h"
#include "core/names/names.h"
#include "krynt_decode.h"
#include "names/openssl_names.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// The subject as OpenSSL writes it under RFC 2253 rules, where values that
// are not text are "#" and the hexadecimal DER of the value.
std::string Rfc2253(const X509_NAME *name) {
  BIO *bio = BIO_new(BIO_s_mem());
  X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253);
  char *p = nullptr;
  const long n = BIO_get_mem_data(bio, &p);
  std::string s(p, static_cast<std::size_t>(n));
  BIO_free(bio);
  return s;
}

// pyca's scottishpower-bitstring-dn and unique_identifier vectors (one
// certificate under two names): an x500UniqueIdentifier BIT STRING whose
// octets hold 0s.
TEST(NamesZeroValues, UniqueIdentifierCertificatesDecode) {
  for (const char *file : {"names/scottishpower-bitstring-dn.pem", "names/unique_identifier.pem"}) {
    SCOPED_TRACE(file);
    const std::vector<CertPtr> certs = ReadPemCerts(DataPath(file));
    ASSERT_EQ(certs.size(), 1u);
    unsigned char *der = nullptr;
    const int len = i2d_X509(certs[0].get(), &der);
    ASSERT_GT(len, 0);
    const Bytes bytes(der, der + len);
    OPENSSL_free(der);

    CX509 x;
    ASSERT_EQ(x.Decode(bytes.data(), bytes.size()), 0);
    const std::string subject = Utf8(x.GetSubjectName());
    EXPECT_EQ(subject, "CN=ScottishPower.OU=02.x500UniqueIdentifier=#03090070B3D51F305F0001");
    EXPECT_EQ(Utf8(x.GetIssuerName()), "OU=07.CN=U1");

    // The value OpenSSL writes for the attribute is ours, octet for octet.
    const std::string theirs = Rfc2253(X509_get_subject_name(certs[0].get()));
    const std::string key = "x500UniqueIdentifier=";
    const std::size_t at = theirs.find(key);
    ASSERT_NE(at, std::string::npos) << theirs;
    const std::string value = theirs.substr(at + key.size(), theirs.find(',', at) - at - key.size());
    EXPECT_EQ(subject.substr(subject.find(key) + key.size()), value);

    // And through the exported call.
    uint32_t h = 0;
    ASSERT_EQ(KRYNT_x509CreateContext(&h), 0);
    const unicode *s = nullptr;
    EXPECT_EQ(KRYNT_x509DecodeCertificate(h, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, &s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr),
              0);
    EXPECT_EQ(Utf8(s), subject);
    KRYNT_x509FreeContext(h);
  }
}

// A Name written by `openssl asn1parse -genconf` (make_zero_names.sh): CN is
// good.com, 0, .O=evil. It must not read as CN=good.com, nor as CN=good.com
// followed by O=evil.
TEST(NamesZeroValues, NameMadeByOpenSSL) {
  const Bytes der = ReadFile(DataPath("names/zero_value_name.der"));
  ASSERT_FALSE(der.empty());
  NamePtr name = ParseName(der);
  ASSERT_NE(name, nullptr);
  std::vector<unicode> text(KRYN_DN_TEXT_UNITS);
  ASSERT_EQ(PKI_DecodeCertNames(der.data(), der.size(), text.data(), text.size(), nullptr), 0);
  EXPECT_EQ(Utf8(text.data()), "CN=#1610676F6F642E636F6D002E4F3D6576696C.O=Acme");
  std::vector<unicode> theirs;
  ASSERT_TRUE(ExpectedText(name.get(), &theirs));
  EXPECT_EQ(Utf8(text.data()), Utf8(theirs.data()));
  // OpenSSL keeps the text after the 0 too, escaping the 0 in the text.
  EXPECT_EQ(Rfc2253(name.get()), "O=Acme,CN=good.com\\00.O=evil");
}

}  // namespace
}  // namespace krynt::test
