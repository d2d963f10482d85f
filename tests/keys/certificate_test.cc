// CERTIFICATE's operations on the real provider: argument checks, trace
// lines, what each failure leaves behind, and key conversion between the
// three forms.
#include "core/decode/cx509.h"
#include "keys/keys_fixture.h"
#include "provider/signing.h"

namespace krynt::test {
namespace {

// Adds nothing to KeysTest; the separate name keeps these tests in a suite of their own, without
// the CA and request that Signing prepares for each test.
class Certificates : public KeysTest {};

// The static vector keeps the units alive for the whole run, so the pointer from data() can be
// passed to any call. Each component starts with a dot, the first one included.
const std::vector<unicode> &Subject() {
  static const std::vector<unicode> s = Uni(".CN=Builder Test.O=krynt tests.C=US");
  return s;
}

// Each case must be refused by argument checks alone. The 1023-bit case sits one below the 1024
// bits that the other tests create keys with, and flag 0x4 stands for a nonzero value that still
// asks for nothing known.
TEST_F(Certificates, CreateRefusesBeforeTouchingTheProvider) {
  struct Case {
    const char *name;
    uint32_t bits, flags, reserved;
    int32_t rc;
  };
  const Case cases[] = {
      {"512-bit key", 512, KRYN_CREATE_CERTIFICATE, 0, KRYN_E_KEY_SIZE},
      {"1023-bit key", 1023, KRYN_CREATE_CERTIFICATE, 0, KRYN_E_KEY_SIZE},
      {"nothing to create", 1024, 0, 0, KRYN_E_NOT_SUPPORTED},
      {"unknown creation bit only", 1024, 0x4, 0, KRYN_E_NOT_SUPPORTED},
      {"reserved not 0", 1024, KRYN_CREATE_CERTIFICATE, 1, KRYN_E_NOT_SUPPORTED},
  };
  // With the provider closed, any provider call would give -1496.
  VXS_ShutdownAll();
  for (const Case &c : cases) {
    CERTIFICATE cert;
    // Drops the lines left by earlier calls, so that the exact comparison below sees this call
    // only.
    TraceLines::Take();
    EXPECT_EQ(cert.CreateCertificate(KRYN_KEY_ALG_RSA, c.bits, Subject().data(), KRYN_SIG_ALG_SHA256_RSA, c.flags,
                                     now_, now_ + 60, c.reserved, 0, nullptr),
              c.rc)
        << c.name;
    // Only the entry and exit lines may appear: a step begun before the refusal would add its own
    // line and break the equality.
    EXPECT_EQ(TraceLines::Take(),
              (std::vector<std::string>{"Entering CreateCertificate ",
                                        "Exiting CreateCertificate with ccode " + std::to_string(c.rc) + "  "}))
        << c.name;
    EXPECT_EQ(cert.WrappedPrivateKey(), nullptr);
  }
}

// Checks the trace in order, then proves that the returned wrapped key and the certificate belong
// together by signing with one and verifying with the other.
TEST_F(Certificates, CreateSelfSignedTracesEveryStep) {
  CERTIFICATE c;
  ASSERT_EQ(c.CreateCertificate(KRYN_KEY_ALG_RSA, 1024, Subject().data(), KRYN_SIG_ALG_SHA256_RSA,
                                KRYN_CREATE_CERTIFICATE, now_, now_ + 60, 0, 0, nullptr),
            0);
  EXPECT_GT(c.CertificateSize(), 0u);
  EXPECT_EQ(c.CSR(), nullptr);
  EXPECT_GT(c.WrappedPrivateKeySize(), 0u);
  std::vector<std::string> lines;
  // Leaves out the name encoder's lines, the indented "  -- " details and lines of at most one
  // character, so the positions checked below do not depend on how many components the subject
  // has.
  for (const std::string &l : TraceLines::Take())
    if (l.find("NameComponent") == std::string::npos && l.find("getNameOID") == std::string::npos &&
        l.rfind("  -- ", 0) != 0 && l.size() > 1)
      lines.push_back(l);
  // The wrapped length is taken from the result instead of being written as a constant in the
  // expected trace.
  const std::string wrapped_len = std::to_string(c.WrappedPrivateKeySize());
  const std::vector<std::string> expected = {
      "Entering CreateCertificate ",
      "Subject DN Successfully encoded... ",
      "Entering getKeyPair... ",
      "Entering getWrappingKey... ",
      "getWrappingKey: ccode = 0 ",
      "getKeyPair: wrappedPrivKeyLen = " + wrapped_len + " ",
  };
  // Six leading lines plus three make nine at least. That keeps index 7 in range and distinct from
  // the last line; index 6 is not compared.
  ASSERT_GE(lines.size(), expected.size() + 3);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), expected);
  EXPECT_EQ(lines[7], "getKeyPair: ccode = 0 ");
  EXPECT_EQ(lines.back(), "Exiting CreateCertificate with ccode 0  ");
  // The certificate's key is the wrapped key's: a signature made with one
  // checks with the other.
  unsigned char *sig = nullptr;
  uint32_t sig_len = 0;
  const unsigned char data[] = "signed by the new key";
  ASSERT_EQ(c.SignData(c.WrappedPrivateKey(), c.WrappedPrivateKeySize(), KRYN_SIG_ALG_SHA1_RSA, data, sizeof data,
                       &sig, &sig_len),
            0);
  // A 1024-bit RSA key gives a signature of 1024 / 8 = 128 bytes.
  EXPECT_EQ(sig_len, 128u);
  // Must name the algorithm passed to SignData above. The SHA-256 code given to CreateCertificate
  // covers the certificate's own signature and plays no part here. Both calls also take sizeof
  // data, so the terminator is signed and checked alike.
  const unsigned char sha1_rsa[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05};
  EXPECT_EQ(checkSignatureWithCertificate(c.Certificate(), c.CertificateSize(), sha1_rsa, data, sizeof data, sig,
                                          sig_len),
            0);
}

// One object goes through every call here, so the later checks also show what a new call does with
// the results of the one before. An unsupported signature code is found late and leaves the
// wrapped key, while an unsupported key algorithm or curve size is found before any key exists.
TEST_F(Certificates, RequestOnlyChecksTheCodeAfterThePairIsMade) {
  CERTIFICATE c;
  EXPECT_EQ(c.CreateCertificate(KRYN_KEY_ALG_RSA, 1024, Subject().data(), KRYN_SIG_ALG_MD5_RSA, KRYN_CREATE_REQUEST,
                                now_, now_ + 60, 0, 0, nullptr),
            KRYN_E_UNSUPPORTED_ALGORITHM);
  EXPECT_GT(c.WrappedPrivateKeySize(), 0u);
  EXPECT_EQ(c.CSR(), nullptr);
  EXPECT_EQ(c.Certificate(), nullptr);
  const auto lines = TraceLines::Take();
  // Searched for anywhere in the trace, since the lines before it come from making the pair.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "CreateCertificate: Unable to create CSR (-1217) "), lines.end());

  // A certificate with an unsupported code: -1217, and still the wrapped key.
  EXPECT_EQ(c.CreateCertificate(KRYN_KEY_ALG_RSA, 1024, Subject().data(), KRYN_SIG_ALG_MD5_RSA,
                                KRYN_CREATE_CERTIFICATE, now_, now_ + 60, 0, 0, nullptr),
            KRYN_E_UNSUPPORTED_ALGORITHM);
  EXPECT_GT(c.WrappedPrivateKeySize(), 0u);
  // A key algorithm the library does not make (DSA): -1217 before any pair is made.
  EXPECT_EQ(c.CreateCertificate(KRYN_KEY_ALG_DSA, 1024, Subject().data(), KRYN_SIG_ALG_SHA1_RSA,
                                KRYN_CREATE_CERTIFICATE, now_, now_ + 60, 0, 0, nullptr),
            KRYN_E_UNSUPPORTED_ALGORITHM);
  // The previous call left a wrapped key in c, so null here shows that a call drops old results
  // even when it refuses before making a pair.
  EXPECT_EQ(c.WrappedPrivateKey(), nullptr);
  // An EC key whose size names no curve: -1209 before any pair is made.
  EXPECT_EQ(c.CreateCertificate(KRYN_KEY_ALG_EC, 1024, Subject().data(), KRYN_SIG_ALG_ECDSA_SHA256,
                                KRYN_CREATE_CERTIFICATE, now_, now_ + 60, 0, 0, nullptr),
            KRYN_E_KEY_SIZE);
  EXPECT_EQ(c.WrappedPrivateKey(), nullptr);
  // An RSA signature type under a new EC key: the provider refuses the key.
  EXPECT_EQ(c.CreateCertificate(KRYN_KEY_ALG_EC, 256, Subject().data(), KRYN_SIG_ALG_SHA256_RSA,
                                KRYN_CREATE_CERTIFICATE, now_, now_ + 60, 0, 0, nullptr),
            VXSX_E_WRONG_KEY);
}

TEST_F(Certificates, CreateRefusesBadNamesTimesAndSizes) {
  CERTIFICATE c;
  // Only the sign is checked, as the exact code belongs to the name encoder. The subject is
  // encoded before the key pair is made, which is why no wrapped key exists afterwards.
  EXPECT_LT(c.CreateCertificate(KRYN_KEY_ALG_RSA, 1024, Uni("CN=no leading dot").data(), KRYN_SIG_ALG_SHA1_RSA,
                                KRYN_CREATE_CERTIFICATE, now_, now_ + 60, 0, 0, nullptr),
            0);
  EXPECT_EQ(c.WrappedPrivateKey(), nullptr);
  // 2600000000 seconds falls in the year 2052, beyond both the largest signed 32-bit count
  // (2147483647) and the last year a UTCTime can express (2049).
  EXPECT_EQ(c.CreateCertificate(KRYN_KEY_ALG_RSA, 1024, Subject().data(), KRYN_SIG_ALG_SHA1_RSA,
                                KRYN_CREATE_CERTIFICATE, now_, 2600000000LL, 0, 0, nullptr),
            KRYN_E_TIME_CONVERSION);
  EXPECT_EQ(c.Certificate(), nullptr);
  // One bit above 16384. The size passes the library's own lower limit and is refused by the
  // provider, hence a VXSX code instead of KRYN_E_KEY_SIZE.
  EXPECT_EQ(c.CreateCertificate(KRYN_KEY_ALG_RSA, 16385, Subject().data(), KRYN_SIG_ALG_SHA1_RSA,
                                KRYN_CREATE_CERTIFICATE, now_, now_ + 60, 0, 0, nullptr),
            VXSX_E_KEY_SIZE);
  // A malformed extension node reaches the provider's template check.
  ExtensionList list;
  list.Add(Hex("30 03 06 01 00"));
  EXPECT_LT(c.CreateCertificate(KRYN_KEY_ALG_RSA, 1024, Subject().data(), KRYN_SIG_ALG_SHA1_RSA,
                                KRYN_CREATE_CERTIFICATE, now_, now_ + 60, 0, 0, list.Head()),
            0);
  EXPECT_EQ(c.Certificate(), nullptr);
}

// The extensions are encoded as key usage, extended key usage, basic constraints, but listed the
// other way round. The order found in the certificate can therefore only come from the list.
TEST_F(Certificates, ExtensionsGoInListOrder) {
  CERTIFICATE e;
  ASSERT_EQ(e.EncodeKeyUsage(0x8000, KRYN_EXT_FLAG_CRITICAL), 0);
  ASSERT_EQ(e.EncodeExtendedKeyUsage(KRYN_EKU_CLIENT_AUTH, 0), 0);
  ASSERT_EQ(e.EncodeBasicConstraints(0, KRYN_BC_NO_PATH_LENGTH, 0), 0);
  ExtensionList list;
  list.Add(Span(e.EncodedBasicConstraintsExtension(), e.EncodedBasicConstraintsExtensionSize()));
  list.Add(Span(e.EncodedExtendedKeyUsageExtension(), e.EncodedExtendedKeyUsageExtensionSize()));
  list.Add(Span(e.EncodedKeyUsageExtension(), e.EncodedKeyUsageExtensionSize()));
  const Made m = Create(".CN=Ordered", KRYN_CREATE_CERTIFICATE, KRYN_SIG_ALG_SHA256_RSA, 1024, list.Head());
  ASSERT_EQ(m.rc, 0);
  CX509 x;
  ASSERT_EQ(x.Decode(m.certificate.data(), m.certificate.size()), 0);
  const std::string text = CertText(m.certificate, "ordered");
  // The key usage search needs its longer text: "Key Usage" alone would match inside "Extended Key
  // Usage", which comes earlier in this certificate.
  const std::size_t bc = text.find("Basic Constraints"), eku = text.find("Extended Key Usage"),
                    ku = text.find("X509v3 Key Usage: critical"), ski = text.find("Subject Key Identifier");
  ASSERT_NE(bc, std::string::npos);
  EXPECT_LT(bc, eku);
  EXPECT_LT(eku, ku);
  // The caller listed no subject key identifier, so this one was added during creation, and it
  // goes after the caller's extensions.
  EXPECT_LT(ku, ski);
  // Self-signed: no authority key identifier is added.
  EXPECT_EQ(text.find("Authority Key Identifier"), std::string::npos);
}

// Gives each test a self-signed CA and a leaf request with its own wrapped key. Tests that need a
// damaged input change a copy, so ca_ and leaf_ stay valid within the test.
class Signing : public KeysTest {
 protected:
  void SetUp() override {
    KeysTest::SetUp();
    ca_ = Create(".CN=Signing CA", KRYN_CREATE_CERTIFICATE);
    leaf_ = Create(".CN=Signing Leaf.O=krynt tests", KRYN_CREATE_REQUEST,
                   KRYN_SIG_ALG_SHA256_RSA | KRYN_SIG_ALG_STANDARD_IDS);
    ASSERT_EQ(ca_.rc, 0);
    ASSERT_EQ(leaf_.rc, 0);
    // Removes the lines of the two creations above, so a test's first Take holds only its own
    // calls.
    TraceLines::Take();
  }
  // Signs the request with the fixture's CA. A time of 0 stands for a default, now_ for the start
  // and one day (86400 seconds) later for the end, so a real 0 cannot be passed through here;
  // ArgumentChecks calls SignCertificate directly for that. Negative times go through unchanged.
  int32_t Sign(CERTIFICATE *c, const Bytes &request, const unicode *subject = nullptr, int64_t before = 0,
               int64_t after = 0, uint32_t flags = 0) {
    return c->SignCertificate(flags, ca_.wrapped.data(), static_cast<uint32_t>(ca_.wrapped.size()),
                              ca_.certificate.data(), static_cast<uint32_t>(ca_.certificate.size()), request.data(),
                              static_cast<uint32_t>(request.size()), subject, before == 0 ? now_ : before,
                              after == 0 ? now_ + 86400 : after, nullptr);
  }
  Made ca_, leaf_;
};

TEST_F(Signing, SignsARequestAndTraces) {
  CERTIFICATE c;
  ASSERT_EQ(Sign(&c, leaf_.request), 0);
  const auto lines = TraceLines::Take();
  const std::vector<std::string> head = {"Entering SignCertificate ", "flags Check ... Successful ",
                                         "cAWrapPrivKey Check ... Successful ", "cACertificate Check ... Successful ",
                                         "CSR Check ... Successful "};
  ASSERT_GT(lines.size(), head.size());
  // The first five lines have fixed positions because the argument checks run in a fixed order;
  // the validity line after them is only searched for.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), head);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Validity Successfully encoded... "), lines.end());
  EXPECT_EQ(lines.back(), "Exiting SignCertificate with ccode 0  ");
  // With a null subject the request's is used.
  CX509 x;
  ASSERT_EQ(x.Decode(c.Certificate(), c.CertificateSize()), 0);
  const std::string text = CertText(Span(c.Certificate(), c.CertificateSize()), "issued");
  // The text lists the components in reverse: the fixture passed .CN=Signing Leaf.O=krynt tests,
  // and it shows O first.
  EXPECT_NE(text.find("Subject: O=krynt tests,CN=Signing Leaf") , std::string::npos) << text;
  EXPECT_NE(text.find("Issuer: CN=Signing CA"), std::string::npos) << text;

  // A subject of the caller's replaces it.
  ASSERT_EQ(Sign(&c, leaf_.request, Uni(".CN=Renamed").data()), 0);
  EXPECT_NE(CertText(Span(c.Certificate(), c.CertificateSize()), "renamed").find("Subject: CN=Renamed"),
            std::string::npos);
}

// Each row breaks one argument and leaves the rest good. The order of the rows follows the order
// of the checks, which the trace length then confirms.
TEST_F(Signing, ArgumentChecks) {
  struct Case {
    const char *name;
    uint32_t flags;
    bool key, cert, request;
    int64_t before, after;
    int32_t rc;
    // How many "Check ... Successful" lines come before the refusal. With the entry and exit
    // lines, a missing CA certificate gives 2 + 2 = 4 lines, and a bad time gives 4 + 2 = 6.
    std::size_t checks_passed;
  };
  const int64_t t = now_;
  const Case cases[] = {
      {"flags", 1, true, true, true, t, t + 1, KRYN_E_BAD_PARAMETER, 0},
      {"no CA key", 0, false, true, true, t, t + 1, KRYN_E_BAD_PARAMETER, 1},
      {"no CA certificate", 0, true, false, true, t, t + 1, KRYN_E_BAD_PARAMETER, 2},
      {"no request", 0, true, true, false, t, t + 1, KRYN_E_BAD_PARAMETER, 3},
      {"notBefore after notAfter", 0, true, true, true, t + 2, t + 1, KRYN_E_NOT_SUPPORTED, 4},
      {"notBefore 0", 0, true, true, true, 0, t + 1, KRYN_E_NOT_SUPPORTED, 4},
      {"notAfter 0", 0, true, true, true, t, 0, KRYN_E_NOT_SUPPORTED, 4},
  };
  for (const Case &c : cases) {
    CERTIFICATE cert;
    TraceLines::Take();
    // A missing input is a null pointer with its real size still given, so the pointer alone must
    // cause the refusal.
    const int32_t rc = cert.SignCertificate(
        c.flags, c.key ? ca_.wrapped.data() : nullptr, static_cast<uint32_t>(ca_.wrapped.size()),
        c.cert ? ca_.certificate.data() : nullptr, static_cast<uint32_t>(ca_.certificate.size()),
        c.request ? leaf_.request.data() : nullptr, static_cast<uint32_t>(leaf_.request.size()), nullptr, c.before,
        c.after, nullptr);
    EXPECT_EQ(rc, c.rc) << c.name;
    EXPECT_EQ(cert.Certificate(), nullptr) << c.name;
    EXPECT_EQ(TraceLines::Take().size(), c.checks_passed + 2) << c.name;
  }
  // A time before 1970 is earlier than one after it, not a large number.
  CERTIFICATE cert;
  // If -86400 were read as unsigned it would exceed notAfter and be refused like the "notBefore
  // after notAfter" row.
  EXPECT_EQ(Sign(&cert, leaf_.request, nullptr, -86400, now_ + 60), 0);
}

TEST_F(Signing, BadRequestsNeverYieldACertificate) {
  Bytes bad_signature = leaf_.request;
  // A request ends with its signature, so this flips one bit inside it. No length changes, and the
  // request still parses as DER.
  bad_signature[bad_signature.size() - 5] ^= 0x01;
  Bytes bad_subject = leaf_.request;
  // Inside the subject: the request's own signature no longer matches.
  bad_subject[20] ^= 0x01;
  // With one byte gone, the outer DER length claims more than is there; the copy with an added
  // byte has one that the length does not cover.
  const Bytes truncated(leaf_.request.begin(), leaf_.request.end() - 1);
  Bytes trailing = leaf_.request;
  trailing.push_back(0);
  struct Case {
    const char *name;
    Bytes request;
  };
  // The last row is well-formed DER of the wrong kind, so being decodable is not enough to be
  // accepted as a request.
  const Case cases[] = {{"altered signature", bad_signature}, {"altered subject", bad_subject},
                        {"truncated", truncated},           {"trailing byte", trailing},
                        {"not DER", Hex("01 02 03")},       {"the CA certificate", ca_.certificate}};
  for (const Case &c : cases) {
    CERTIFICATE cert;
    // The rows fail at different steps with different codes, so only the sign is fixed. What they
    // share is that no certificate pointer or size is left.
    EXPECT_LT(Sign(&cert, c.request), 0) << c.name;
    EXPECT_EQ(cert.Certificate(), nullptr) << c.name;
    EXPECT_EQ(cert.CertificateSize(), 0u) << c.name;
  }
  // A truncated or altered CA key: nothing either.
  CERTIFICATE cert;
  EXPECT_LT(cert.SignCertificate(0, ca_.wrapped.data(), static_cast<uint32_t>(ca_.wrapped.size() - 1),
                                 ca_.certificate.data(), static_cast<uint32_t>(ca_.certificate.size()),
                                 leaf_.request.data(), static_cast<uint32_t>(leaf_.request.size()), nullptr, now_,
                                 now_ + 60, nullptr),
            0);
  EXPECT_EQ(cert.Certificate(), nullptr);
  const auto lines = TraceLines::Take();
  // The trace has not been taken since SetUp, so it covers the six loop calls as well. A count of
  // 1 means only the shortened CA key failed at unwrapping. Searching with rfind from position 0
  // is a prefix test, as the code in the parentheses may vary.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string &l) { return l.rfind("CreateCertificate: VXS_UnwrapKey (", 0) == 0; }),
            1);
  // The CA key must belong to the CA certificate.
  EXPECT_LT(cert.SignCertificate(0, leaf_.wrapped.data(), static_cast<uint32_t>(leaf_.wrapped.size()),
                                 ca_.certificate.data(), static_cast<uint32_t>(ca_.certificate.size()),
                                 leaf_.request.data(), static_cast<uint32_t>(leaf_.request.size()), nullptr, now_,
                                 now_ + 60, nullptr),
            0);
  // The leaf's wrapped key used above is intact, so what fails is its pairing with the CA
  // certificate.
  EXPECT_EQ(cert.Certificate(), nullptr);
}

TEST_F(Signing, MalformedSubjectGetsTheNameEncodersCode) {
  // Three ways to be malformed: no leading dot, a type that is not known, and a type without a
  // value.
  for (const char *name : {"CN=no leading dot", ".XX=unknown type", ".CN"}) {
    CERTIFICATE cert;
    TraceLines::Take();
    const int32_t rc = Sign(&cert, leaf_.request, Uni(name).data());
    EXPECT_LT(rc, 0) << name;
    EXPECT_EQ(cert.Certificate(), nullptr) << name;
    const auto lines = TraceLines::Take();
    // The expected line is built from rc itself, which ties the returned code to the encoder's
    // without fixing its number.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Error " + std::to_string(rc) + " from PKI_EncodeDN "), lines.end())
        << name;
  }
}

TEST_F(Signing, SignDataChecksAndSizes) {
  CERTIFICATE c;
  const unsigned char data[] = "payload";
  unsigned char *sig = nullptr;
  uint32_t len = 0;
  // A null key with a nonzero size and a real key with size 0 are each refused. The data length 7
  // is "payload" without its terminator.
  EXPECT_EQ(c.SignData(nullptr, 4, KRYN_SIG_ALG_SHA1_RSA, data, 7, &sig, &len), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(c.SignData(ca_.wrapped.data(), 0, KRYN_SIG_ALG_SHA1_RSA, data, 7, &sig, &len), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(c.SignData(ca_.wrapped.data(), static_cast<uint32_t>(ca_.wrapped.size()), KRYN_SIG_ALG_SHA1_RSA,
                       nullptr, 7, &sig, &len),
            KRYN_E_BAD_PARAMETER);
  // 3 is not a signature code the library knows, and the other arguments are good, so the
  // algorithm check is what answers.
  EXPECT_EQ(c.SignData(ca_.wrapped.data(), static_cast<uint32_t>(ca_.wrapped.size()), 3, data, 7, &sig, &len),
            KRYN_E_UNSUPPORTED_ALGORITHM);
  // Every code signObject takes, MD2 aside (the provider has none).
  for (const uint32_t type : {KRYN_SIG_ALG_MD5_RSA, KRYN_SIG_ALG_SHA1_RSA, KRYN_SIG_ALG_SHA256_RSA,
                              KRYN_SIG_ALG_SHA384_RSA, KRYN_SIG_ALG_SHA512_RSA}) {
    TraceLines::Take();
    ASSERT_EQ(c.SignData(ca_.wrapped.data(), static_cast<uint32_t>(ca_.wrapped.size()), type, data, 7, &sig, &len),
              0)
        << type;
    // The length follows the key and not the digest: 128 bytes for each of the five codes, from
    // MD5 to SHA-512.
    EXPECT_EQ(len, 128u);
    EXPECT_NE(sig, nullptr);
    const auto lines = TraceLines::Take();
    EXPECT_EQ(lines.front(), "Entering SignData ");
    EXPECT_EQ(lines.back(), "Exiting SignData with ccode 0  ");
  }
  // Null outputs are allowed.
  EXPECT_EQ(c.SignData(ca_.wrapped.data(), static_cast<uint32_t>(ca_.wrapped.size()), KRYN_SIG_ALG_SHA1_RSA, data,
                       7, nullptr, nullptr),
            0);
  // A cut wrapped key: the provider's code, no signature left.
  EXPECT_LT(c.SignData(ca_.wrapped.data(), static_cast<uint32_t>(ca_.wrapped.size() - 3), KRYN_SIG_ALG_SHA1_RSA,
                       data, 7, &sig, &len),
            0);
}

// Covers the largest size, one bit below the 16385 that creation refuses. The key is read from a
// file and converted, so the test does not have to generate one.
TEST_F(Signing, SignDataWithA16384BitKey) {
  CERTIFICATE c;
  const Bytes p8 = ReadFile(DataPath("keys/rsa16384.p8.der"));
  unsigned char *wrapped = nullptr;
  uint32_t wrapped_len = 0;
  ASSERT_EQ(c.ConvertKeyFormat(KRYN_RAW_PRIVATE_KEY_INFO, KRYN_WRAPPED_PRIVATE_KEY, p8.data(),
                               static_cast<uint32_t>(p8.size()), &wrapped, &wrapped_len),
            0);
  // Copies the wrapped key out first, so the input to SignData does not depend on a buffer
  // obtained from an earlier call on the same object.
  const Bytes w(wrapped, wrapped + wrapped_len);
  unsigned char *sig = nullptr;
  uint32_t len = 0;
  const unsigned char data[] = "big";
  ASSERT_EQ(c.SignData(w.data(), static_cast<uint32_t>(w.size()), KRYN_SIG_ALG_SHA256_RSA, data, 3, &sig, &len), 0);
  // 16384 bits / 8 = 2048 bytes.
  EXPECT_EQ(len, 2048u);
}

}  // namespace
}  // namespace krynt::test
