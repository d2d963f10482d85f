// CreateCSR: the exact bytes of the request, its signature algorithm
// identifiers (private arc by default, PKCS#1 on request), openssl's check of
// the signature, and our own decoder reading it back.
#include "core/decode/pkcs10_csr.h"
#include "core/names/names.h"
#include "keys/keys_fixture.h"

namespace krynt::test {
namespace {

// Prepares the three inputs of CreateCSR: a private key handle, the matching public key as DER,
// and an encoded subject. The two key parts must be a pair, or the signature would not verify.
class Requests : public KeysTest {
 protected:
  void SetUp() override {
    KeysTest::SetUp();
    key_ = FixtureKey();
    spki_ = ReadBytesAttr(ctx_, LoadPublicKey(ProviderFixture("rsa2048.cert.der")), VEXA_ATTR_VALUE);
    // The encoder writes into the caller's buffer and reports the length used, so the vector
    // starts at 256 bytes and is cut to fit afterwards. Left uncut, the padding would go into the
    // request.
    subject_.resize(256);
    std::size_t len = 0;
    ASSERT_EQ(PKI_EncodeDN(KRYN_DN_UTF8, -1, Uni(".CN=Request Test.O=krynt tests.C=US").data(), subject_.data(),
                           subject_.size(), &len),
              0);
    subject_.resize(len);
    TraceLines::Take();
  }

  Bytes Make(uint32_t code, int32_t *out_rc, VEXA_HANDLE key = VEXA_NO_HANDLE, const Bytes *spki = nullptr) {
    // The outputs start with values that are not empty, so the failure branch below proves that
    // CreateCSR cleared them and did not merely leave them alone.
    unsigned char *req = reinterpret_cast<unsigned char *>(1);
    uint32_t len = 1;
    const Bytes &pub = spki != nullptr ? *spki : spki_;
    *out_rc = CreateCSR(ctx_, code, pub.data(), static_cast<uint32_t>(pub.size()),
                        key == VEXA_NO_HANDLE ? key_ : key, subject_.data(), static_cast<uint32_t>(subject_.size()),
                        &req, &len);
    if (*out_rc != 0) {
      EXPECT_EQ(req, nullptr);
      EXPECT_EQ(len, 0u);
      return {};
    }
    Bytes out(req, req + len);
    // The caller owns the returned buffer and releases it with free, so the bytes are copied out
    // first.
    std::free(req);
    return out;
  }

  VEXA_HANDLE key_ = VEXA_NO_HANDLE;
  Bytes spki_, subject_;
};

// Each part keeps its own tag and length bytes, so it can be compared with complete DER encodings.
struct Parts {
  Bytes info, algorithm, signature;
};

// The three components of a CertificationRequest, read independently of
// the codec.
Parts Split(const Bytes &req) {
  Parts p;
  // Returns one whole element and sets *next to the byte after it. For 30 82 03 10, the low bits
  // of 82 announce two length bytes, which give 0x310 = 784, with a header of four bytes.
  auto element = [&](std::size_t at, std::size_t *next) {
    std::size_t len = req[at + 1], header = 2;
    if (len & 0x80) {
      const std::size_t n = len & 0x7F;
      len = 0;
      for (std::size_t i = 0; i < n; ++i) len = (len << 8) | req[at + 2 + i];
      header += n;
    }
    *next = at + header + len;
    return Bytes(req.begin() + static_cast<long>(at), req.begin() + static_cast<long>(*next));
  };
  std::size_t at = 0;
  element(0, &at);
  // Into the outer SEQUENCE.
  at = (req[1] & 0x80) ? 2 + (req[1] & 0x7F) : 2;
  // The start is passed by value before *next is written, so the same variable can serve as both
  // and walk through the three elements in order.
  p.info = element(at, &at);
  p.algorithm = element(at, &at);
  p.signature = element(at, &at);
  return p;
}

// Makes a request for each supported code and compares it in parts, then decodes it again.
TEST_F(Requests, IdentifiersAndShape) {
  struct Case {
    const char *name;
    uint32_t code;
    const char *algorithm;
  };
  // SHA-1 has the same identifier with and without the standard bit. For the SHA-2 codes the bit
  // changes both the identifier and its length, from 0F down to 0D.
  const Case cases[] = {
      {"SHA-1", KRYN_SIG_ALG_SHA1_RSA, "30 0D 06 09 2A 86 48 86 F7 0D 01 01 05 05 00"},
      {"SHA-256 private arc", KRYN_SIG_ALG_SHA256_RSA, "30 0F 06 0B 60 86 48 01 8F 88 1D 01 02 08 65 05 00"},
      {"SHA-384 private arc", KRYN_SIG_ALG_SHA384_RSA, "30 0F 06 0B 60 86 48 01 8F 88 1D 01 02 08 66 05 00"},
      {"SHA-512 private arc", KRYN_SIG_ALG_SHA512_RSA, "30 0F 06 0B 60 86 48 01 8F 88 1D 01 02 08 67 05 00"},
      {"SHA-1 standard", KRYN_SIG_ALG_SHA1_RSA | KRYN_SIG_ALG_STANDARD_IDS,
       "30 0D 06 09 2A 86 48 86 F7 0D 01 01 05 05 00"},
      {"SHA-256 standard", KRYN_SIG_ALG_SHA256_RSA | KRYN_SIG_ALG_STANDARD_IDS,
       "30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00"},
      {"SHA-384 standard", KRYN_SIG_ALG_SHA384_RSA | KRYN_SIG_ALG_STANDARD_IDS,
       "30 0D 06 09 2A 86 48 86 F7 0D 01 01 0C 05 00"},
      {"SHA-512 standard", KRYN_SIG_ALG_SHA512_RSA | KRYN_SIG_ALG_STANDARD_IDS,
       "30 0D 06 09 2A 86 48 86 F7 0D 01 01 0D 05 00"},
  };
  for (const Case &c : cases) {
    int32_t rc = 0;
    const Bytes req = Make(c.code, &rc);
    ASSERT_EQ(rc, 0) << c.name;
    const Parts p = Split(req);
    EXPECT_EQ(ToHex(p.algorithm), ToHex(Hex(c.algorithm))) << c.name;
    // The info: version 0, the subject and key as given, empty attributes.
    EXPECT_EQ(p.info, Seq({Hex("02 01 00"), subject_, spki_, Hex("A0 00")})) << c.name;
    // A 2048-bit signature with its unused-bits octet.
    ASSERT_EQ(p.signature.size(), 4u + 1 + 256) << c.name;
    EXPECT_EQ(ToHex(Bytes(p.signature.begin(), p.signature.begin() + 5)), ToHex(Hex("03 82 01 01 00"))) << c.name;

    // Our own decoder reads every form back.
    PKCS10CSR csr;
    ASSERT_EQ(csr.DecodeCSR(req.data(), req.size()), 0) << c.name;
    // The standard bit is masked off because the decoder reports only the algorithm, whichever
    // identifier the request carries.
    EXPECT_EQ(csr.GetSignatureAlgorithmType(), c.code & ~KRYN_SIG_ALG_STANDARD_IDS) << c.name;
    EXPECT_EQ(Utf8(csr.GetSubjectName()), "CN=Request Test.O=krynt tests.C=US") << c.name;
    EXPECT_EQ(csr.GetKeySize(), 2048u);
  }
  // The trace was not emptied between rows, so front() is from the first request and back() from
  // the last.
  const auto lines = TraceLines::Take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Entering CreateCSR... ");
  EXPECT_EQ(lines.back(), "CreateCSR: ccode = 0 ");
}

TEST_F(Requests, OpensslVerifiesSha1AndStandardSha2Requests) {
  const uint32_t codes[] = {KRYN_SIG_ALG_SHA1_RSA, KRYN_SIG_ALG_SHA256_RSA | KRYN_SIG_ALG_STANDARD_IDS,
                            KRYN_SIG_ALG_SHA384_RSA | KRYN_SIG_ALG_STANDARD_IDS,
                            KRYN_SIG_ALG_SHA512_RSA | KRYN_SIG_ALG_STANDARD_IDS};
  // Parallel to codes: entry i is the name openssl must print for request i.
  const char *names[] = {"sha1WithRSAEncryption", "sha256WithRSAEncryption", "sha384WithRSAEncryption",
                         "sha512WithRSAEncryption"};
  for (std::size_t i = 0; i < 4; ++i) {
    int32_t rc = 0;
    const Bytes req = Make(codes[i], &rc);
    ASSERT_EQ(rc, 0);
    std::string out;
    EXPECT_EQ(Openssl("req -inform DER -noout -verify -text -in " + Put("req" + std::to_string(i) + ".der", req), &out),
              0)
        << out;
    EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("Signature Algorithm: ") + names[i]), std::string::npos) << out;
    EXPECT_NE(out.find("Attributes:"), std::string::npos) << out;
  }
}

TEST_F(Requests, UnsupportedCodesGiveNoRequest) {
  // Setting the standard bit does not make MD5 acceptable, and the bit without an algorithm is
  // refused too. MD5 is accepted by SignData, so the limit belongs to requests.
  for (const uint32_t code : {0u, KRYN_SIG_ALG_MD2_RSA, KRYN_SIG_ALG_MD5_RSA, 3u, 64u,
                              KRYN_SIG_ALG_MD5_RSA | KRYN_SIG_ALG_STANDARD_IDS, KRYN_SIG_ALG_STANDARD_IDS}) {
    int32_t rc = 0;
    Make(code, &rc);
    EXPECT_EQ(rc, KRYN_E_UNSUPPORTED_ALGORITHM) << code;
  }
  EXPECT_EQ(TraceLines::Take().back(), "CreateCSR: ccode = -1217 ");
}

TEST_F(Requests, MissingOutputsAndInputs) {
  uint32_t len = 0;
  unsigned char *req = nullptr;
  EXPECT_EQ(CreateCSR(ctx_, 4, spki_.data(), 10, key_, subject_.data(), 10, nullptr, &len), KRYN_E_BAD_ARGUMENT);
  EXPECT_EQ(CreateCSR(ctx_, 4, spki_.data(), 10, key_, subject_.data(), 10, &req, nullptr), KRYN_E_BAD_ARGUMENT);
  // With no place to put the result the function returns at once, so there is an entry line but no
  // closing ccode line for either call.
  EXPECT_EQ(TraceLines::Take(), (std::vector<std::string>{"Entering CreateCSR... ", "Entering CreateCSR... "}));
  int32_t rc = 0;
  const Bytes none;
  // An empty public key is refused as an argument. Make also checks that both outputs were
  // cleared.
  Make(4, &rc, key_, &none);
  EXPECT_EQ(rc, KRYN_E_BAD_ARGUMENT);
  // A key object that cannot sign: the provider's code comes back, no request.
  Make(4, &rc, LoadPublicKey(ProviderFixture("rsa2048.cert.der")));
  EXPECT_EQ(rc, VXSX_E_WRONG_KEY);
}

TEST_F(Requests, SignatureBufferIsSizedFromTheKey) {
  // A 16,384-bit key signs 2,048 bytes, one more than a fixed 2,047-byte
  // buffer would take.
  const Bytes p8 = ReadFile(DataPath("keys/rsa16384.p8.der"));
  ASSERT_FALSE(p8.empty());
  const VEXA_HANDLE big = InjectKey(p8);
  // Openssl loads the same private key to derive its public half in the encoding CreateCSR needs,
  // so the request's key matches the signing handle.
  EVP_PKEY *pkey = OpensslPrivateKey(p8);
  ASSERT_NE(pkey, nullptr);
  // Starting from null tells i2d_PUBKEY to allocate the buffer itself. It therefore has to go back
  // through OPENSSL_free, and only after the bytes are copied.
  unsigned char *der = nullptr;
  const int der_len = i2d_PUBKEY(pkey, &der);
  ASSERT_GT(der_len, 0);
  const Bytes spki(der, der + der_len);
  OPENSSL_free(der);
  EVP_PKEY_free(pkey);

  int32_t rc = 0;
  const Bytes req = Make(KRYN_SIG_ALG_SHA1_RSA, &rc, big, &spki);
  ASSERT_EQ(rc, 0);
  const Parts p = Split(req);
  // 16,384 bits / 8 = 2048 signature bytes, after the four-byte header and the unused-bits octet.
  ASSERT_EQ(p.signature.size(), 4u + 1 + 2048);
  std::string out;
  EXPECT_EQ(Openssl("req -inform DER -noout -verify -in " + Put("big.der", req), &out), 0) << out;
}

}  // namespace
}  // namespace krynt::test
