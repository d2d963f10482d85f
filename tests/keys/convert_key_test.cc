// ConvertKeyFormat between the wrapped form, PKCS#8 and PKCS#1: the exact
// wrapping of a PKCS#1 key, refusals that are never positive, and keys that
// OpenSSL loads, checks and signs with.
#include "keys/keys_fixture.h"
#include "provider/signing.h"

namespace krynt::test {
namespace {

// Exercises ConvertKeyFormat over the wrapped, PKCS#8 and PKCS#1 forms of RSA keys, first with one
// fixture key and then with keys that the library and openssl generate. SetUp derives the PKCS#1
// bytes with openssl rather than with the code under test, so p8_ and p1_ can serve as references
// for the byte comparisons. The tests reach the converter through Convert, which turns its pointer
// and length results into a Bytes value. The refusal cases damage copies of the fixture, and the
// last two tests carry signatures between the library and openssl, one in each direction.
class Conversion : public KeysTest {
 protected:
  // The fixture key as PKCS#8, and its PKCS#1 content by openssl.
  void SetUp() override {
    KeysTest::SetUp();
    p8_ = ProviderFixture("rsa2048.p8.der");
    const std::string path = dir_.File("p1.der");
    // The -traditional option asks openssl for the bare RSAPrivateKey. Without it the output could
    // be PKCS#8 again, and p1_ would no longer be the content that p8_ wraps.
    ASSERT_EQ(Openssl("rsa -inform DER -in " + DataPath("provider/rsa2048.p8.der") + " -outform DER -traditional -out " +
                      path),
              0);
    p1_ = ReadFile(path);
    ASSERT_FALSE(p1_.empty());
  }
  int32_t Convert(CERTIFICATE *c, uint32_t from, uint32_t to, const Bytes &in, Bytes *out) {
    unsigned char *p = nullptr;
    uint32_t len = 0;
    const int32_t rc = c->ConvertKeyFormat(from, to, in.data(), static_cast<uint32_t>(in.size()), &p, &len);
    // Overwrites the result on success and empties it on failure, so bytes left in a reused
    // variable by an earlier call can't pass for this call's output.
    if (out != nullptr) *out = rc == 0 ? Span(p, len) : Bytes();
    return rc;
  }
  Bytes p8_, p1_;
};

TEST_F(Conversion, Pkcs1ToPkcs8IsTheExactWrapping) {
  CERTIFICATE c;
  Bytes out;
  ASSERT_EQ(Convert(&c, KRYN_RAW_PRIVATE_KEY, KRYN_RAW_PRIVATE_KEY_INFO, p1_, &out), 0);
  // The expected bytes are built by hand: version 0, the rsaEncryption identifier with NULL
  // parameters, and the PKCS#1 bytes in an OCTET STRING. The inner length 0D is 13, from 11 bytes
  // of OID with its header plus 2 of NULL.
  EXPECT_EQ(out, Seq({Hex("02 01 00"), Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00"), Tlv(0x04, p1_)}));
  EXPECT_EQ(out, p8_);
  const auto lines = TraceLines::Take();
  // The whole vector is compared, so an additional trace line fails the test, and so does a change
  // to the two spaces that end each line.
  EXPECT_EQ(lines, (std::vector<std::string>{"ConvertKeyFormat -- input flags KRYN_RAW_PRIVATE_KEY  ",
                                             "ConvertKeyFormat -- output flags KRYN_RAW_PRIVATE_KEY_INFO  ",
                                             "Exiting ConvertKeyFormat with ccode 0  "}));
}

TEST_F(Conversion, EveryPairRoundTrips) {
  CERTIFICATE c;
  Bytes wrapped, back_p8, back_p1, from_p1, p1_of_p8;
  ASSERT_EQ(Convert(&c, KRYN_RAW_PRIVATE_KEY_INFO, KRYN_WRAPPED_PRIVATE_KEY, p8_, &wrapped), 0);
  ASSERT_EQ(Convert(&c, KRYN_WRAPPED_PRIVATE_KEY, KRYN_RAW_PRIVATE_KEY_INFO, wrapped, &back_p8), 0);
  EXPECT_EQ(back_p8, p8_);
  ASSERT_EQ(Convert(&c, KRYN_WRAPPED_PRIVATE_KEY, KRYN_RAW_PRIVATE_KEY, wrapped, &back_p1), 0);
  EXPECT_EQ(back_p1, p1_);
  ASSERT_EQ(Convert(&c, KRYN_RAW_PRIVATE_KEY_INFO, KRYN_RAW_PRIVATE_KEY, p8_, &p1_of_p8), 0);
  EXPECT_EQ(p1_of_p8, p1_);
  // The two wrapped blobs are not compared with each other. They are matched by what they unwrap
  // to, which must be the same PKCS#8 bytes.
  ASSERT_EQ(Convert(&c, KRYN_RAW_PRIVATE_KEY, KRYN_WRAPPED_PRIVATE_KEY, p1_, &from_p1), 0);
  ASSERT_EQ(Convert(&c, KRYN_WRAPPED_PRIVATE_KEY, KRYN_RAW_PRIVATE_KEY_INFO, from_p1, &back_p8), 0);
  EXPECT_EQ(back_p8, p8_);
  // An imported key carries the imported-key usage word.
  VEXA_HANDLE key = VEXA_NO_HANDLE;
  ASSERT_EQ(rynt_UnwrapVexaKey(ctx_, static_cast<uint32_t>(from_p1.size()), from_p1.data(), &key), 0);
  EXPECT_EQ(ReadNumberAttr(ctx_, key, VEXA_ATTR_USAGE), 0x15500D4u);
  EXPECT_EQ(ReadNumberAttr(ctx_, key, VEXA_ATTR_KEY_BITS), 2048u);
}

TEST_F(Conversion, RefusalsAreNeverPositive) {
  // This byte lies after the outer SEQUENCE, which stays intact, so the refusal depends on the
  // decoder requiring that the input ends where the SEQUENCE does.
  Bytes p8_extra = p8_;
  p8_extra.push_back(0);
  // A PrivateKeyInfo with an element after its attributes.
  const Bytes p8_more = Seq({Hex("02 01 00"), Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00"), Tlv(0x04, p1_),
                             Hex("A0 00"), Hex("05 00")});
  // The outer header still announces the full length, so the content ends one byte short of it.
  Bytes p1_cut(p1_.begin(), p1_.end() - 1);
  // An RSAPrivateKey with a tenth INTEGER inside its SEQUENCE.
  Bytes p1_more = Seq({Bytes(p1_.begin() + 4, p1_.end()), Hex("02 01 00")});
  // The fixture opens with a four-byte SEQUENCE header, 30 82 and two length bytes, followed by 02
  // 01 00. Index 6 is therefore the value byte of the version. The same header is what p1_more
  // skips with begin() + 4 before Seq writes a new one.
  Bytes p1_v1 = p1_;
  p1_v1[6] = 1;  // version 1 (multi-prime) without the other primes
  // The scalar is the last 32 bytes, with no public key after it. The zero-scalar case can thus
  // swap those bytes for zeros and leave every enclosing length correct.
  const Bytes ec_p8 = Hex(
      "30 41 02 01 00 30 13 06 07 2A 86 48 CE 3D 02 01 06 08 2A 86 48 CE 3D 03 01 07 04 27 30 25 02 01 01 04 20"
      " 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20");
  struct Case {
    const char *name;
    // Forms are given as numbers: 1 is wrapped, 2 is PKCS#8, 4 is PKCS#1 and 8 is SEC 1. The
    // values 3 and 16 stand for no form.
    uint32_t from, to;
    Bytes key;
    int32_t rc;
  };
  // Some rows also pin the order of checks. Form 16 is refused as unsupported although p8_ is not
  // a wrapped key, so the output form is judged before the key is unwrapped. A cut SEC 1 key is a
  // decode error, while a whole one without a curve is unsupported.
  const Case cases[] = {
      {"same form", 2, 2, p8_, KRYN_E_BAD_PARAMETER},
      {"unknown input form", 3, 2, p8_, KRYN_E_NOT_SUPPORTED},
      {"unknown output form", 1, 16, p8_, KRYN_E_NOT_SUPPORTED},
      {"PKCS#8 to an unknown form", 2, 3, p8_, KRYN_E_NOT_SUPPORTED},
      {"empty key", 2, 4, Bytes(), KRYN_E_BAD_PARAMETER},
      {"PKCS#8 with a trailing byte", 2, 4, p8_extra, KRYN_E_DECODE},
      {"PKCS#8 with an element after the attributes", 2, 4, p8_more, KRYN_E_DECODE},
      {"PKCS#8 cut", 2, 1, Bytes(p8_.begin(), p8_.end() - 1), KRYN_E_DECODE},
      {"PKCS#8 holding a cut PKCS#1", 2, 4,
       Seq({Hex("02 01 00"), Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00"), Tlv(0x04, p1_cut)}), KRYN_E_DECODE},
      // An EC key has no PKCS#1 form; a zero scalar is no key at all.
      {"PKCS#8 of an EC key", 2, 4, ec_p8, KRYN_E_UNSUPPORTED_ALGORITHM},
      {"PKCS#8 of an EC key whose scalar is 0", 2, 1,
       Cat({Bytes(ec_p8.begin(), ec_p8.end() - 32), Bytes(32, 0)}), VXSX_E_BAD_ENCODING},
      {"SEC 1 without its curve", 8, 2, Hex("30 25 02 01 01 04 20 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12"
                                            " 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20"), KRYN_E_NOT_SUPPORTED},
      {"SEC 1 cut", 8, 2, Hex("30 25 02 01 01 04 20 01"), KRYN_E_DECODE},
      {"PKCS#1 cut", 4, 2, p1_cut, KRYN_E_DECODE},
      {"PKCS#1 with an extra INTEGER", 4, 1, p1_more, KRYN_E_DECODE},
      {"PKCS#1 of version 1", 4, 2, p1_v1, KRYN_E_DECODE},
      {"PKCS#1 that is a bare INTEGER", 4, 2, Hex("02 01 00"), KRYN_E_DECODE},
      {"wrapped key cut", 1, 2, Bytes(8, 0x41), VXSX_E_WRAPPED_KEY_INVALID},
  };
  for (const Case &c : cases) {
    CERTIFICATE cert;
    Bytes out;
    const int32_t rc = Convert(&cert, c.from, c.to, c.key, &out);
    EXPECT_EQ(rc, c.rc) << c.name;
    // Equality alone would still hold if an error constant were defined as a positive number; this
    // line catches that.
    EXPECT_LE(rc, 0) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
  }
}

TEST_F(Conversion, MismatchedKeyPartsAreRefusedByTheProvider) {
  // A PKCS#1 key whose modulus was altered imports as nothing.
  Bytes p1 = p1_;
  // Index 20 is inside the modulus: 4 bytes of SEQUENCE header, 3 of version, 4 of INTEGER header
  // and a leading zero put its first byte at 12. The DER stays well formed, so decoding alone
  // can't refuse this key.
  p1[20] ^= 0x10;
  CERTIFICATE c;
  Bytes out;
  EXPECT_LT(Convert(&c, KRYN_RAW_PRIVATE_KEY, KRYN_WRAPPED_PRIVATE_KEY, p1, &out), 0);
  EXPECT_TRUE(out.empty());
}

TEST_F(Conversion, ConvertedKeysLoadInOpensslAndSign) {
  const Made m = Create(".CN=Convert Me", KRYN_CREATE_CERTIFICATE, KRYN_SIG_ALG_SHA256_RSA, 2048);
  ASSERT_EQ(m.rc, 0);
  CERTIFICATE c;
  Bytes p8, p1;
  ASSERT_EQ(Convert(&c, KRYN_WRAPPED_PRIVATE_KEY, KRYN_RAW_PRIVATE_KEY_INFO, m.wrapped, &p8), 0);
  ASSERT_EQ(Convert(&c, KRYN_WRAPPED_PRIVATE_KEY, KRYN_RAW_PRIVATE_KEY, m.wrapped, &p1), 0);
  std::string out;
  const std::string p8_path = Put("key.p8.der", p8), p1_path = Put("key.p1.der", p1);
  EXPECT_EQ(Openssl("pkey -inform DER -in " + p8_path + " -check -noout", &out), 0) << out;
  EXPECT_NE(out.find("Key is valid"), std::string::npos) << out;
  EXPECT_EQ(Openssl("rsa -inform DER -in " + p1_path + " -check -noout", &out), 0) << out;
  EXPECT_NE(out.find("RSA key ok"), std::string::npos) << out;

  // Data signed by openssl with each converted key checks against our
  // certificate.
  const Bytes data = {'i', 'n', 't', 'e', 'r', 'o', 'p'};
  const std::string data_path = Put("data.bin", data);
  // The identifier is passed as a complete OBJECT IDENTIFIER, with tag and length, because the
  // call has no separate parameter for its size.
  const unsigned char sha256_rsa[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
  for (const std::string &key : {p8_path, p1_path}) {
    const std::string sig_path = dir_.File("data.sig");
    ASSERT_EQ(Openssl("dgst -sha256 -keyform DER -sign " + key + " -out " + sig_path + " " + data_path, &out), 0)
        << out;
    const Bytes sig = ReadFile(sig_path);
    EXPECT_EQ(checkSignatureWithCertificate(m.certificate.data(), static_cast<uint32_t>(m.certificate.size()),
                                            sha256_rsa, data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                                            static_cast<uint32_t>(sig.size())),
              0)
        << key;
  }
}

TEST_F(Conversion, OpensslGeneratedKeysImportAndSignForOpenssl) {
  std::string out;
  const std::string pem = dir_.File("gen.pem"), der = dir_.File("gen.der"), pub = dir_.File("gen.pub.pem");
  ASSERT_EQ(Openssl("genrsa -traditional -out " + pem + " 2048", &out), 0) << out;
  ASSERT_EQ(Openssl("rsa -in " + pem + " -outform DER -traditional -out " + der, &out), 0) << out;
  ASSERT_EQ(Openssl("rsa -in " + pem + " -pubout -out " + pub, &out), 0) << out;
  const Bytes p1 = ReadFile(der);
  const Bytes data = {'f', 'r', 'o', 'm', ' ', 'o', 'p', 'e', 'n', 's', 's', 'l'};
  const std::string data_path = Put("gen.data", data);

  // The first pass imports openssl's PKCS#1 bytes directly. The second turns them into PKCS#8
  // first, so both import paths end in a wrapped key that must match the same public key file.
  for (const uint32_t form : {KRYN_RAW_PRIVATE_KEY, KRYN_RAW_PRIVATE_KEY_INFO}) {
    CERTIFICATE c;
    Bytes input = p1, wrapped;
    if (form == KRYN_RAW_PRIVATE_KEY_INFO) {
      ASSERT_EQ(Convert(&c, KRYN_RAW_PRIVATE_KEY, form, p1, &input), 0);
    }
    ASSERT_EQ(Convert(&c, form, KRYN_WRAPPED_PRIVATE_KEY, input, &wrapped), 0);
    struct Alg {
      uint32_t type;
      const char *digest;
    };
    // One wrapped key signs with all three digests, so an import must not tie the key to a single
    // algorithm.
    for (const Alg a : {Alg{KRYN_SIG_ALG_SHA1_RSA, "sha1"}, Alg{KRYN_SIG_ALG_SHA256_RSA, "sha256"},
                        Alg{KRYN_SIG_ALG_SHA512_RSA, "sha512"}}) {
      unsigned char *sig = nullptr;
      uint32_t sig_len = 0;
      ASSERT_EQ(c.SignData(wrapped.data(), static_cast<uint32_t>(wrapped.size()), a.type, data.data(),
                           static_cast<uint32_t>(data.size()), &sig, &sig_len),
                0);
      const std::string sig_path = Put("gen.sig", Span(sig, sig_len));
      EXPECT_EQ(Openssl(std::string("dgst -") + a.digest + " -verify " + pub + " -signature " + sig_path + " " +
                            data_path,
                        &out),
                0)
          << out;
      EXPECT_NE(out.find("Verified OK"), std::string::npos) << out;
    }
  }
}

}  // namespace
}  // namespace krynt::test
