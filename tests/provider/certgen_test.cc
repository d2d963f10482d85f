// Certificates the provider makes: OpenSSL verifies them against their
// issuer and reads them back field by field.
#include <openssl/x509.h>

#include <ctime>

#include "provider/provider_fixture.h"
#include "provider/signature_identifiers.h"
#include "provider/signing.h"

namespace krynt::test {
namespace {

// Extensions as complete DER.
const char kBasicConstraintsCa[] = "30 0F 06 03 55 1D 13 01 01 FF 04 05 30 03 01 01 FF";
const char kKeyUsageCertSign[] = "30 0E 06 03 55 1D 0F 01 01 FF 04 04 03 02 01 06";
// The leaf test expects OpenSSL to print this one as "X509v3 Key Usage: critical". The refusal
// test passes it twice to provoke the duplicate-extension error.
const char kKeyUsageDigitalSignature[] = "30 0E 06 03 55 1D 0F 01 01 FF 04 04 03 02 07 80";
const char kEkuServerAuth[] = "30 13 06 03 55 1D 25 04 0C 30 0A 06 08 2B 06 01 05 05 07 03 01";
// subjectAltName dNSName "leaf.example.test"
const char kSanLeaf[] = "30 1C 06 03 55 1D 11 04 15 30 13 82 11 6C 65 61 66 2E 65 78 61 6D 70 6C 65 2E 74 65 73 74";

// Encodes CN first and O second, each as its own name component. OpenSSL's RFC2253 output prints
// components last to first, which is why the tests look for "O=krynt tests,CN=..." in the dumps.
Bytes NameDer(const char *cn, const char *o) {
  X509_NAME *n = X509_NAME_new();
  X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn), -1, -1, 0);
  X509_NAME_add_entry_by_txt(n, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(o), -1, -1, 0);
  unsigned char *out = nullptr;
  // With a null output pointer i2d allocates the buffer itself, so it is copied into the result
  // and then released with OPENSSL_free.
  const int len = i2d_X509_NAME(n, &out);
  Bytes b(out, out + len);
  OPENSSL_free(out);
  X509_NAME_free(n);
  return b;
}

// The order of the two times is not checked, which lets the refusal test build a period that ends
// before it starts.
Bytes ValidityDer(time_t not_before, time_t not_after) {
  X509_VAL *v = X509_VAL_new();
  ASN1_TIME_set(v->notBefore, not_before);
  ASN1_TIME_set(v->notAfter, not_after);
  unsigned char *out = nullptr;
  const int len = i2d_X509_VAL(v, &out);
  Bytes b(out, out + len);
  OPENSSL_free(out);
  X509_VAL_free(v);
  return b;
}

// Fixture for issuing certificates: one CA key, one leaf key, two names and one validity period,
// made afresh for each test. The helpers issue through the provider and hand the DER to OpenSSL
// for an independent reading.
class ProviderCertificates : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    now_ = time(nullptr);
    // The period starts an hour ago and ends in 30 days, so the current time lies well inside it
    // when `openssl verify` checks the dates.
    validity_ = ValidityDer(now_ - 3600, now_ + 30 * 86400);
    ca_name_ = NameDer("Provider Test CA", "krynt tests");
    leaf_name_ = NameDer("Provider Test Leaf", "krynt tests");
    ca_key_ = FixtureKey();
    // This is the file the leaf test reads again with `openssl rsa` to compare moduli. It must
    // also match the public key in request.der, because one test re-signs that request with it.
    leaf_key_ = InjectKey(ProviderFixture("req.p8.der"));
  }

  // Generates a certificate in two passes; empty on failure with `*out_rc`.
  Bytes Generate(const unsigned char *sig_oid, VEXA_HANDLE signer, VEXA_HANDLE issuer, VEXA_HANDLE subject_key,
                 const std::vector<VEXA_ATTRIBUTE> &tmpl, int32_t *out_rc) {
    const VEXA_ALGORITHM alg{sig_oid, nullptr, 0};
    uint32_t len = 0;
    // The first pass has no output buffer and only asks for the length.
    int32_t rc = VXS_GenerateCertificate(ctx_, &alg, signer, issuer, subject_key, tmpl.data(),
                                         static_cast<uint32_t>(tmpl.size()), nullptr, &len);
    Bytes out;
    if (rc == 0) {
      out.resize(len);
      const uint32_t first = len;
      // The second pass takes `len` as the buffer's capacity and overwrites it with the length
      // written. Both passes must agree on the size, so a serial number or signature of varying
      // length would trip the check below.
      rc = VXS_GenerateCertificate(ctx_, &alg, signer, issuer, subject_key, tmpl.data(),
                                   static_cast<uint32_t>(tmpl.size()), out.data(), &len);
      EXPECT_EQ(len, first) << "the sized call must report the real length";
      out.resize(len);
    }
    *out_rc = rc;
    // A failure in either pass gives empty bytes, so a half-filled buffer never reaches a caller.
    return rc == 0 ? out : Bytes{};
  }

  // Makes a self-signed CA: no issuer handle is given, and the signing key is also the subject
  // key. With a different subject key the provider answers VXSX_E_KEY_MISMATCH, as the refusal
  // test shows.
  Bytes MakeCa(const unsigned char *sig_oid = krynt::provider::Sha256WithRsaEncryption) {
    // A template entry holds a pointer and a length, so the decoded extensions stay in named
    // locals until the call has returned.
    const Bytes bc = Hex(kBasicConstraintsCa), ku = Hex(kKeyUsageCertSign);
    int32_t rc = 0;
    Bytes ca = Generate(sig_oid, ca_key_, VEXA_NO_HANDLE, ca_key_,
                        {BytesAttr(VEXA_ATTR_SUBJECT, ca_name_), BytesAttr(VEXA_ATTR_VALIDITY, validity_),
                         BytesAttr(VEXA_ATTR_EXTENSION, bc), BytesAttr(VEXA_ATTR_EXTENSION, ku)},
                        &rc);
    // This check does not stop the test, and a failure returns empty bytes. Tests that depend on
    // the CA can therefore assert that it is not empty.
    EXPECT_EQ(rc, 0);
    return ca;
  }

  // The last argument could receive a handle to the certificate's public key; these tests need
  // only the certificate, so it is null.
  VEXA_HANDLE LoadCert(const Bytes &der) {
    VEXA_HANDLE c = VEXA_NO_HANDLE;
    EXPECT_EQ(VXS_LoadUnverifiedCertificate(ctx_, der.data(), static_cast<uint32_t>(der.size()), 0, 0, &c, nullptr),
              0);
    return c;
  }

  // openssl's text dump of a DER certificate.
  std::string Text(const Bytes &der, const std::string &name) {
    // The file stays in the test's directory under the given name. The leaf test later runs a
    // modulus command on the leaf.der left there.
    const std::string path = dir_.File(name + ".der");
    EXPECT_TRUE(WriteFile(path, der));
    std::string out;
    // -serial adds a separate "serial=" line in plain hex, which is easier to parse than the
    // serial number inside the text dump.
    EXPECT_EQ(krynt::test::Run("openssl x509 -inform DER -in " + path + " -noout -text -serial -nameopt RFC2253", &out), 0);
    return out;
  }

  // `openssl verify` of a leaf against its issuer, both DER.
  std::string OpensslVerify(const Bytes &ca, const Bytes &leaf) {
    // The file names are fixed, so a second call in the same test replaces the earlier
    // certificates.
    WriteFile(dir_.File("ca.der"), ca);
    WriteFile(dir_.File("leaf.der"), leaf);
    std::string out;
    // Both certificates are converted to PEM before verifying. The commands are joined with &&, so
    // a failed conversion means verify never runs and no ": OK" appears. The exit status is not
    // returned; callers search the output instead.
    krynt::test::Run("openssl x509 -inform DER -in " + dir_.File("ca.der") + " -out " + dir_.File("ca.pem") + " && openssl x509 -inform DER -in " +
            dir_.File("leaf.der") + " -out " + dir_.File("leaf.pem") + " && openssl verify -CAfile " + dir_.File("ca.pem") +
            " " + dir_.File("leaf.pem") + " 2>&1",
        &out);
    return out;
  }

  // Read once per test, so the good and the backwards validity periods are measured from the same
  // instant.
  time_t now_ = 0;
  // Kept as encoded bytes, because the leaf test compares them octet for octet with what the
  // provider reads back from a certificate.
  Bytes validity_, ca_name_, leaf_name_;
  VEXA_HANDLE ca_key_ = VEXA_NO_HANDLE, leaf_key_ = VEXA_NO_HANDLE;
};

TEST_F(ProviderCertificates, IssuedLeafVerifiesAndReadsBackFieldByField) {
  const Bytes ca = MakeCa();
  ASSERT_FALSE(ca.empty());
  const Bytes ku = Hex(kKeyUsageDigitalSignature), eku = Hex(kEkuServerAuth), san = Hex(kSanLeaf);
  int32_t rc = 0;
  // The leaf is signed with SHA-384 although the CA certificate itself uses SHA-256: the algorithm
  // is chosen per call and not inherited from the issuer.
  const Bytes leaf = Generate(krynt::provider::Sha384WithRsaEncryption, ca_key_, LoadCert(ca), leaf_key_,
                              {BytesAttr(VEXA_ATTR_SUBJECT, leaf_name_), BytesAttr(VEXA_ATTR_VALIDITY, validity_),
                               BytesAttr(VEXA_ATTR_EXTENSION, ku), BytesAttr(VEXA_ATTR_EXTENSION, eku),
                               BytesAttr(VEXA_ATTR_EXTENSION, san)},
                              &rc);
  ASSERT_EQ(rc, 0);
  // The leaf's path is part of the search text, so an OK for some other file would not count.
  EXPECT_NE(OpensslVerify(ca, leaf).find(dir_.File("leaf.pem") + ": OK"), std::string::npos);

  const std::string text = Text(leaf, "leaf");
  EXPECT_NE(text.find("Version: 3 (0x2)"), std::string::npos) << text;
  EXPECT_NE(text.find("Signature Algorithm: sha384WithRSAEncryption"), std::string::npos);
  EXPECT_NE(text.find("Issuer: O=krynt tests,CN=Provider Test CA"), std::string::npos);
  EXPECT_NE(text.find("Subject: O=krynt tests,CN=Provider Test Leaf"), std::string::npos);
  EXPECT_NE(text.find("Public-Key: (2048 bit)"), std::string::npos);
  // The caller's extensions, in the caller's order, then the two key
  // identifiers the provider adds, and nothing else.
  const std::size_t k = text.find("X509v3 Key Usage: critical"), e = text.find("X509v3 Extended Key Usage:"),
                    s = text.find("X509v3 Subject Alternative Name:"),
                    ski = text.find("X509v3 Subject Key Identifier:"),
                    aki = text.find("X509v3 Authority Key Identifier:");
  // Each position must be found before the order is compared. npos is the largest size_t, so a
  // missing last extension would otherwise pass as coming after the others.
  ASSERT_NE(k, std::string::npos);
  ASSERT_NE(e, std::string::npos);
  ASSERT_NE(s, std::string::npos);
  ASSERT_NE(ski, std::string::npos);
  ASSERT_NE(aki, std::string::npos);
  EXPECT_LT(k, e);
  EXPECT_LT(e, s);
  EXPECT_LT(s, ski);
  EXPECT_LT(ski, aki);
  EXPECT_NE(text.find("DNS:leaf.example.test"), std::string::npos);
  EXPECT_NE(text.find("TLS Web Server Authentication"), std::string::npos);
  std::size_t count = 0;
  // The search resumes one character past each hit, so it moves on and counts every heading once.
  for (std::size_t at = text.find("X509v3 "); at != std::string::npos; at = text.find("X509v3 ", at + 1)) ++count;
  EXPECT_EQ(count, 6u) << text;  // "X509v3 extensions:" and the five extensions
  // A positive 16-octet serial: 32 hex digits, the first 4 to 7.
  const std::size_t serial = text.find("serial=");
  ASSERT_NE(serial, std::string::npos);
  // Skips the seven characters of "serial=" and takes 32 digits, two for each of the 16 octets.
  const std::string hex = text.substr(serial + 7, 32);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
  // A first digit of 4 to 7 means the top two bits are 01. The clear top bit keeps the DER integer
  // positive without a padding octet, and the set bit below it keeps the first octet from being
  // zero, so the length stays at 16.
  EXPECT_TRUE(hex[0] >= '4' && hex[0] <= '7') << hex;
  // A line end directly after the 32 digits shows that the serial is no longer than that.
  EXPECT_EQ(text[serial + 7 + 32], '\n');

  // Validity and subject as given, to the byte.
  const VEXA_HANDLE obj = LoadCert(leaf);
  EXPECT_EQ(ReadBytesAttr(ctx_, obj, VEXA_ATTR_VALIDITY), validity_);
  EXPECT_EQ(ReadBytesAttr(ctx_, obj, VEXA_ATTR_SUBJECT), leaf_name_);
  // The issuer was not in the template; it has to match the subject of the CA certificate passed
  // as issuer.
  EXPECT_EQ(ReadBytesAttr(ctx_, obj, VEXA_ATTR_ISSUER), ca_name_);
  // The key in the certificate is the leaf's.
  std::string cert_mod, key_mod;
  // Reads the leaf.der written by the helpers above, so it has to run after them. Both commands
  // print the modulus in the same form, so the outputs can be compared as text.
  ASSERT_EQ(krynt::test::Run("openssl x509 -inform DER -in " + dir_.File("leaf.der") + " -noout -modulus", &cert_mod), 0);
  ASSERT_EQ(krynt::test::Run("openssl rsa -inform DER -in " + DataPath("provider/req.p8.der") + " -noout -modulus", &key_mod), 0);
  EXPECT_EQ(cert_mod, key_mod);
}

// One algorithm to try: the suffix of the test's name, the type used to look up the identifier,
// and the name OpenSSL should print for it.
struct AlgCase {
  const char *name;
  uint32_t type;
  const char *openssl_name;
};

class ProviderCertificateAlgorithms : public ProviderCertificates, public ::testing::WithParamInterface<AlgCase> {};

// Whatever identifier names the algorithm, the certificate carries the
// PKCS#1 one.
TEST_P(ProviderCertificateAlgorithms, SelfSignedWithThePkcs1Identifier) {
  const AlgCase &c = GetParam();
  // The lookup result is used directly, so every type in the list below needs an entry in the
  // provider's table.
  const Bytes ca = MakeCa(krynt::provider::SignatureIdentifierForType(c.type)->der);
  ASSERT_FALSE(ca.empty());
  const std::string text = Text(ca, "ca");
  EXPECT_NE(text.find(std::string("Signature Algorithm: ") + c.openssl_name), std::string::npos) << text;
  // d2i moves the pointer it is given past the parsed bytes, so it gets a copy.
  const unsigned char *p = ca.data();
  X509 *x = d2i_X509(nullptr, &p, static_cast<long>(ca.size()));
  ASSERT_NE(x, nullptr);
  // Checks only the signature, with the certificate's own key; dates and chain rules play no part.
  // The key is borrowed from the certificate and is not freed separately.
  EXPECT_EQ(X509_verify(x, X509_get0_pubkey(x)), 1);
  X509_free(x);
  // Self-signed: OpenSSL accepts it as its own anchor.
  if (c.type >= KRYN_SIG_ALG_SHA256_RSA) {
    EXPECT_NE(OpensslVerify(ca, ca).find(": OK"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ProviderCertificateAlgorithms,
                         ::testing::Values(AlgCase{"md5", KRYN_SIG_ALG_MD5_RSA, "md5WithRSAEncryption"},
                                           AlgCase{"sha1", KRYN_SIG_ALG_SHA1_RSA, "sha1WithRSAEncryption"},
                                           AlgCase{"sha256", KRYN_SIG_ALG_SHA256_RSA, "sha256WithRSAEncryption"},
                                           AlgCase{"sha384", KRYN_SIG_ALG_SHA384_RSA, "sha384WithRSAEncryption"},
                                           AlgCase{"sha512", KRYN_SIG_ALG_SHA512_RSA, "sha512WithRSAEncryption"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Subject and public key come from the request; the template adds only validity and one extension.
// The null algorithm leaves the choice to the provider, and the test expects SHA-256.
TEST_F(ProviderCertificates, FromAnOpensslRequest) {
  const Bytes ca = MakeCa();
  const VEXA_HANDLE ca_cert = LoadCert(ca);
  const Bytes request = ProviderFixture("request.der");
  const Bytes eku = Hex(kEkuServerAuth);
  const VEXA_ATTRIBUTE t[2] = {BytesAttr(VEXA_ATTR_VALIDITY, validity_), BytesAttr(VEXA_ATTR_EXTENSION, eku)};
  uint32_t len = 0;
  ASSERT_EQ(VXS_GenerateCertificateFromRequest(ctx_, nullptr, ca_key_, ca_cert, request.data(),
                                               static_cast<uint32_t>(request.size()), t, 2, nullptr, &len),
            0);
  Bytes leaf(len);
  ASSERT_EQ(VXS_GenerateCertificateFromRequest(ctx_, nullptr, ca_key_, ca_cert, request.data(),
                                               static_cast<uint32_t>(request.size()), t, 2, leaf.data(), &len),
            0);
  leaf.resize(len);
  EXPECT_NE(OpensslVerify(ca, leaf).find(": OK"), std::string::npos);
  const std::string text = Text(leaf, "leaf");
  EXPECT_NE(text.find("Subject: O=krynt tests,CN=Request Fixture"), std::string::npos) << text;
  EXPECT_NE(text.find("Signature Algorithm: sha256WithRSAEncryption"), std::string::npos);
  EXPECT_NE(text.find("TLS Web Server Authentication"), std::string::npos);

  // A subject in the template replaces the request's.
  const VEXA_ATTRIBUTE t2[2] = {BytesAttr(VEXA_ATTR_VALIDITY, validity_), BytesAttr(VEXA_ATTR_SUBJECT, leaf_name_)};
  // This time there is no sizing call: the buffer is the previous length plus 64 spare octets. The
  // new common name is three characters longer than the request's ("Provider Test Leaf" is 18,
  // "Request Fixture" 15), while the extension drops out. The result is then cut to the reported
  // length.
  len = static_cast<uint32_t>(leaf.size()) + 64;
  Bytes other(len);
  ASSERT_EQ(VXS_GenerateCertificateFromRequest(ctx_, nullptr, ca_key_, ca_cert, request.data(),
                                               static_cast<uint32_t>(request.size()), t2, 2, other.data(), &len),
            0);
  other.resize(len);
  EXPECT_EQ(ReadBytesAttr(ctx_, LoadCert(other), VEXA_ATTR_SUBJECT), leaf_name_);
}

// A request signed under the provider's own SHA-384 identifier, as the
// library's request builder writes it.
TEST_F(ProviderCertificates, FromARequestSignedUnderThePrivateIdentifier) {
  const Bytes ossl_req = ProviderFixture("request.der");
  const unsigned char *p = ossl_req.data();
  X509_REQ *req = d2i_X509_REQ(nullptr, &p, static_cast<long>(ossl_req.size()));
  ASSERT_NE(req, nullptr);
  unsigned char *info_der = nullptr;
  // Extracts only the part of the request that its signature covers, so it can be signed again
  // under another identifier.
  const int info_len = i2d_re_X509_REQ_tbs(req, &info_der);
  const Bytes info(info_der, info_der + info_len);
  OPENSSL_free(info_der);
  X509_REQ_free(req);

  // 256 octets is exactly one signature by the 2,048-bit leaf key (2048 / 8).
  unsigned char sig[256];
  uint32_t sig_len = sizeof sig;
  ASSERT_EQ(signObject(ctx_, KRYN_SIG_ALG_SHA384_RSA, leaf_key_, info.data(), static_cast<uint32_t>(info.size()), sig,
                       &sig_len),
            0);
  // 13 is the length of the whole encoded identifier: tag, length octet and 11 content octets. It
  // has to change if the identifier does.
  const Bytes oid(krynt::provider::Sha384WithRsaEncryption, krynt::provider::Sha384WithRsaEncryption + 13);
  const Bytes alg = Seq({oid, Bytes{0x05, 0x00}});
  // The leading zero octet of a BIT STRING says that no bits of the last octet are unused.
  const Bytes bit_string = Tlv(0x03, Cat({Bytes{0x00}, Bytes(sig, sig + sig_len)}));
  const Bytes request = Seq({info, alg, bit_string});

  const Bytes ca = MakeCa();
  const VEXA_HANDLE ca_cert = LoadCert(ca);
  const VEXA_ATTRIBUTE t[1] = {BytesAttr(VEXA_ATTR_VALIDITY, validity_)};
  uint32_t len = 0;
  // Asking for the length is enough here: as the tampered request below shows, the request's
  // signature is already checked in this pass.
  ASSERT_EQ(VXS_GenerateCertificateFromRequest(ctx_, nullptr, ca_key_, ca_cert, request.data(),
                                               static_cast<uint32_t>(request.size()), t, 1, nullptr, &len),
            0);
  // One changed byte in the signed part: the request's own signature fails.
  Bytes tampered = request;
  // The 4 skips the header of the outer SEQUENCE, which is four octets because the content exceeds
  // 255 octets with the signature alone. For an info of 600 octets, index 304 is its octet 300.
  // Flipping one bit always changes the value and leaves the length alone.
  tampered[info.size() / 2 + 4] ^= 0x01;
  EXPECT_EQ(VXS_GenerateCertificateFromRequest(ctx_, nullptr, ca_key_, ca_cert, tampered.data(),
                                               static_cast<uint32_t>(tampered.size()), t, 1, nullptr, &len),
            VXSX_E_REQUEST_SIGNATURE);
}

TEST_F(ProviderCertificates, RefusesWhatWouldMakeABadCertificate) {
  const Bytes ca = MakeCa();
  const VEXA_HANDLE ca_cert = LoadCert(ca);
  const Bytes ku = Hex(kKeyUsageDigitalSignature);
  const Bytes broken_ext = Hex("30 05 06 03 55 1D 0F");
  // Starts one day after it ends.
  const Bytes backwards = ValidityDer(now_ + 86400, now_);
  const VEXA_ATTRIBUTE subject = BytesAttr(VEXA_ATTR_SUBJECT, leaf_name_);
  const VEXA_ATTRIBUTE validity = BytesAttr(VEXA_ATTR_VALIDITY, validity_);
  // Each row departs from a valid call in one respect, so the expected code can be traced to that
  // one cause.
  const struct {
    const char *what;
    VEXA_HANDLE signer, issuer;
    std::vector<VEXA_ATTRIBUTE> tmpl;
    int32_t rc;
  } cases[] = {
      {"no validity", ca_key_, ca_cert, {subject}, VXSX_E_TEMPLATE},
      {"no subject", ca_key_, ca_cert, {validity}, VXSX_E_TEMPLATE},
      {"two subjects", ca_key_, ca_cert, {subject, subject, validity}, VXSX_E_TEMPLATE},
      {"an extension twice",
       ca_key_,
       ca_cert,
       {subject, validity, BytesAttr(VEXA_ATTR_EXTENSION, ku), BytesAttr(VEXA_ATTR_EXTENSION, ku)},
       VXSX_E_TEMPLATE},
      {"end before start", ca_key_, ca_cert, {subject, BytesAttr(VEXA_ATTR_VALIDITY, backwards)}, VXSX_E_TEMPLATE},
      {"malformed extension",
       ca_key_,
       ca_cert,
       {subject, validity, BytesAttr(VEXA_ATTR_EXTENSION, broken_ext)},
       VXSX_E_BAD_ENCODING},
      {"unknown entry", ca_key_, ca_cert, {subject, validity, NumberAttr(VEXA_ATTR_USAGE, 1)}, VXSX_E_TEMPLATE},
      {"signer is not the issuer", leaf_key_, ca_cert, {subject, validity}, VXSX_E_KEY_MISMATCH},
      {"self-signed by another key", ca_key_, VEXA_NO_HANDLE, {subject, validity}, VXSX_E_KEY_MISMATCH},
  };
  for (const auto &c : cases) {
    uint32_t len = 0;
    const VEXA_ALGORITHM alg{nullptr, nullptr, 0};
    // No output buffer is passed, so these refusals must already come from the sizing call.
    EXPECT_EQ(VXS_GenerateCertificate(ctx_, &alg, c.signer, c.issuer, leaf_key_, c.tmpl.data(),
                                      static_cast<uint32_t>(c.tmpl.size()), nullptr, &len),
              c.rc)
        << c.what;
  }
  // Too small an output, and an unknown signature identifier.
  const VEXA_ATTRIBUTE ok[2] = {subject, validity};
  // The modulus of the 2,048-bit leaf key alone takes 256 octets, so no certificate for it fits in
  // 100.
  unsigned char small[100];
  uint32_t len = sizeof small;
  EXPECT_EQ(VXS_GenerateCertificate(ctx_, nullptr, ca_key_, ca_cert, leaf_key_, ok, 2, small, &len),
            VXSX_E_BUFFER_TOO_SMALL);
  // Even when the call is refused, `len` comes back as more than the buffer held, not as the 100
  // passed in.
  EXPECT_GT(len, sizeof small);
  const Bytes rsa = Hex("06 09 2A 86 48 86 F7 0D 01 01 01");
  // Only a pointer to the identifier is passed, because its DER encoding carries its own length.
  const VEXA_ALGORITHM bad{rsa.data(), nullptr, 0};
  EXPECT_EQ(VXS_GenerateCertificate(ctx_, &bad, ca_key_, ca_cert, leaf_key_, ok, 2, nullptr, &len),
            VXSX_E_UNKNOWN_ALGORITHM);
}

TEST_F(ProviderCertificates, SerialNumbersAreFresh) {
  const Bytes a = MakeCa(), b = MakeCa();
  // Both certificates share key, names, validity and algorithm, so equal sizes also depend on
  // serial numbers of fixed length.
  ASSERT_EQ(a.size(), b.size());
  const Bytes sa = ReadBytesAttr(ctx_, LoadCert(a), VEXA_ATTR_SERIAL_NUMBER);
  const Bytes sb = ReadBytesAttr(ctx_, LoadCert(b), VEXA_ATTR_SERIAL_NUMBER);
  ASSERT_EQ(sa.size(), 16u);
  ASSERT_EQ(sb.size(), 16u);
  EXPECT_NE(sa, sb);
  // The same rule as the 4 to 7 digit in the leaf test, on the raw octet: 0x5A & 0xC0 is 0x40 and
  // passes, while 0x9A gives 0x80 and 0x1A gives 0.
  EXPECT_EQ(sa[0] & 0xC0, 0x40);
}

}  // namespace
}  // namespace krynt::test
