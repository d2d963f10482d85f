// EC and EdDSA pairs from VXS_GenerateKeyPair: generation contexts kept
// ready still give a fresh key every time, and the public object, whose
// libcrypto key is built on first use, carries the pair's own public key
// (read by OpenSSL) and verifies what the private half signs.
#include <openssl/evp.h>

#include <set>
#include <string>

#include "provider/provider_fixture.h"

namespace krynt::test {
namespace {

struct PairCase {
  const char *name;
  Bytes oid;  // the key algorithm identifier given to the generation
  uint32_t bits;
  bool whole;  // EdDSA signs the whole message
};

const PairCase kPairs[] = {
    {"P256", Bytes(VEXA_OID_BYTES_EC_PUBLIC_KEY), 256, false},
    {"P384", Bytes(VEXA_OID_BYTES_EC_PUBLIC_KEY), 384, false},
    {"P521", Bytes(VEXA_OID_BYTES_EC_PUBLIC_KEY), 521, false},
    {"Ed25519", Bytes(VEXA_OID_BYTES_ED25519), 256, true},
    {"Ed448", Bytes(VEXA_OID_BYTES_ED448), 456, true},
};

class GeneratedPairs : public ProviderTest, public ::testing::WithParamInterface<PairCase> {
 protected:
  bool Generate(VEXA_HANDLE *pub, VEXA_HANDLE *priv) {
    const PairCase &c = GetParam();
    const VEXA_ALGORITHM algorithm{c.oid.data(), nullptr, 0};
    VEXA_ATTRIBUTE t[1] = {NumberAttr(VEXA_ATTR_KEY_BITS, c.bits)};
    return VXS_GenerateKeyPair(ctx_, &algorithm, t, 1, nullptr, pub, priv, 0) == 0;
  }
};

TEST_P(GeneratedPairs, EveryPairIsFreshAndItsPublicObjectVerifiesItsSignatures) {
  const PairCase &c = GetParam();
  const Bytes data = ProviderFixture("data.bin");
  std::set<Bytes> seen;
  for (int i = 0; i < 3; ++i) {
    VEXA_HANDLE pub = VEXA_NO_HANDLE, priv = VEXA_NO_HANDLE;
    ASSERT_TRUE(Generate(&pub, &priv));
    const Bytes spki = ReadBytesAttr(ctx_, pub, VEXA_ATTR_VALUE);
    EXPECT_TRUE(seen.insert(spki).second) << "the same key twice";
    EXPECT_EQ(ReadNumberAttr(ctx_, pub, VEXA_ATTR_CLASS), VEXA_CLASS_PUBLIC_KEY);
    EXPECT_EQ(ReadNumberAttr(ctx_, pub, VEXA_ATTR_KEY_BITS), ReadNumberAttr(ctx_, priv, VEXA_ATTR_KEY_BITS));

    // The key's default scheme: ECDSA with the curve's hash, or EdDSA.
    ASSERT_EQ(VXS_SignInit(ctx_, nullptr, priv), 0);
    uint32_t len = 0;
    ASSERT_EQ(VXS_Sign(ctx_, data.data(), static_cast<uint32_t>(data.size()), nullptr, &len), 0);
    Bytes sig(len);
    ASSERT_EQ(VXS_Sign(ctx_, data.data(), static_cast<uint32_t>(data.size()), sig.data(), &len), 0);
    sig.resize(len);

    // OpenSSL reads the public object's encoding and verifies with it.
    EVP_PKEY *ossl = OpensslPublicKey(spki);
    ASSERT_NE(ossl, nullptr);
    EVP_MD_CTX *v = EVP_MD_CTX_new();
    const EVP_MD *md = c.whole ? nullptr : c.bits == 256 ? EVP_sha256() : c.bits == 384 ? EVP_sha384() : EVP_sha512();
    ASSERT_EQ(EVP_DigestVerifyInit(v, nullptr, md, nullptr, ossl), 1);
    EXPECT_EQ(EVP_DigestVerify(v, sig.data(), sig.size(), data.data(), data.size()), 1);
    EVP_MD_CTX_free(v);
    EVP_PKEY_free(ossl);

    // The public object itself: its first use builds its key.
    ASSERT_EQ(VXS_VerifyInit(ctx_, nullptr, pub), 0);
    EXPECT_EQ(VXS_Verify(ctx_, data.data(), static_cast<uint32_t>(data.size()), sig.data(), len), 0);
    Bytes altered = data;
    altered[0] ^= 0x80;
    EXPECT_EQ(VXS_Verify(ctx_, altered.data(), static_cast<uint32_t>(altered.size()), sig.data(), len),
              VXSX_E_SIGNATURE_INVALID);
  }
}

// A self-signed certificate for the public object of a new pair: the
// certificate carries the pair's key, and OpenSSL checks its signature.
TEST_P(GeneratedPairs, SelfSignedCertificateCarriesThePublicObjectsKey) {
  VEXA_HANDLE pub = VEXA_NO_HANDLE, priv = VEXA_NO_HANDLE;
  ASSERT_TRUE(Generate(&pub, &priv));
  const Bytes spki = ReadBytesAttr(ctx_, pub, VEXA_ATTR_VALUE);
  const Bytes subject = Hex("30 14 31 12 30 10 06 03 55 04 03 0C 09 70 61 69 72 2E 74 65 73 74");
  const Bytes validity = Hex("30 1E 17 0D 32 35 30 31 30 31 30 30 30 30 30 30 5A 17 0D 33 35 30 31 30 31 30 30 30 30 30 30 5A");
  VEXA_ATTRIBUTE t[2] = {BytesAttr(VEXA_ATTR_SUBJECT, subject), BytesAttr(VEXA_ATTR_VALIDITY, validity)};
  uint32_t len = 0;
  ASSERT_EQ(VXS_GenerateCertificate(ctx_, nullptr, priv, VEXA_NO_HANDLE, pub, t, 2, nullptr, &len), 0);
  // Each call makes a new certificate; an ECDSA signature's length varies
  // by an octet or two from one to the next.
  len += 16;
  Bytes der(len);
  ASSERT_EQ(VXS_GenerateCertificate(ctx_, nullptr, priv, VEXA_NO_HANDLE, pub, t, 2, der.data(), &len), 0);
  der.resize(len);
  const unsigned char *p = der.data();
  X509 *x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(x, nullptr);
  EVP_PKEY *key = OpensslPublicKey(spki);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(x), key), 1);
  EXPECT_EQ(X509_verify(x, key), 1);
  EVP_PKEY_free(key);
  X509_free(x);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GeneratedPairs, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<PairCase> &i) { return std::string(i.param.name); });

}  // namespace
}  // namespace krynt::test
