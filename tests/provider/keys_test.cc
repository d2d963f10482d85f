// Key pairs, and keys in and out in PKCS#8 form.
#include <algorithm>

#include "provider/provider_fixture.h"
#include "provider/signing.h"
#include "provider/vexa_oids.h"

namespace krynt::test {
namespace {

using ProviderKeys = ProviderTest;

TEST_F(ProviderKeys, GeneratedPairSignsAndCarriesItsTemplate) {
  const Bytes subject = Hex("30 12 31 10 30 0E 06 03 55 04 03 0C 07 4B 65 79 20 47 65 6E");
  VEXA_ATTRIBUTE t[3] = {NumberAttr(VEXA_ATTR_USAGE, 0x5500D4), NumberAttr(VEXA_ATTR_KEY_BITS, 1024),
                         BytesAttr(VEXA_ATTR_SUBJECT, subject)};
  const VEXA_ALGORITHM rsa{VEXA_OID_RSA, nullptr, 0};
  // Starts nonzero so that the 0 checked below proves the call wrote it.
  unsigned char flag = 0xFF;
  VEXA_HANDLE pub = VEXA_NO_HANDLE, priv = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_GenerateKeyPair(ctx_, &rsa, t, 3, &flag, &pub, &priv, 0), 0);
  EXPECT_EQ(flag, 0);
  // The template describes the pair, so both halves must report the same size, usage and subject.
  for (VEXA_HANDLE h : {pub, priv}) {
    EXPECT_EQ(ReadNumberAttr(ctx_, h, VEXA_ATTR_KEY_BITS), 1024u);
    EXPECT_EQ(ReadNumberAttr(ctx_, h, VEXA_ATTR_USAGE), 0x5500D4u);
    EXPECT_EQ(ReadBytesAttr(ctx_, h, VEXA_ATTR_SUBJECT), subject);
  }
  EXPECT_EQ(ReadNumberAttr(ctx_, priv, VEXA_ATTR_CLASS), VEXA_CLASS_PRIVATE_KEY);
  // The public value is a SubjectPublicKeyInfo that OpenSSL reads.
  const Bytes spki = ReadBytesAttr(ctx_, pub, VEXA_ATTR_VALUE);
  // The parsed key belongs to the test and is freed at the end, after the verification that uses
  // it.
  EVP_PKEY *ossl = OpensslPublicKey(spki);
  ASSERT_NE(ossl, nullptr);
  EXPECT_EQ(EVP_PKEY_get_bits(ossl), 1024);

  const Bytes data = ProviderFixture("data.bin");
  // An RSA signature is as long as the modulus: 1024 / 8 = 128 bytes.
  unsigned char sig[128];
  uint32_t len = sizeof sig;
  ASSERT_EQ(signObject(ctx_, KRYN_SIG_ALG_SHA256_RSA, priv, data.data(), static_cast<uint32_t>(data.size()), sig,
                       &len),
            0);
  EVP_MD_CTX *v = EVP_MD_CTX_new();
  // Signing went through the provider, but verifying uses only OpenSSL and the exported public
  // value. This ties the private handle to the public one and checks the signature format
  // independently.
  ASSERT_EQ(EVP_DigestVerifyInit(v, nullptr, EVP_sha256(), nullptr, ossl), 1);
  EXPECT_EQ(EVP_DigestVerify(v, sig, len, data.data(), data.size()), 1);
  EVP_MD_CTX_free(v);
  EVP_PKEY_free(ossl);
}

// Each call has one thing wrong, and the distinct error codes show which check refused it. A null
// algorithm is not itself an error here, since those calls get as far as complaints about the
// template or the last argument.
TEST_F(ProviderKeys, GenerationRefusesBadTemplates) {
  VEXA_HANDLE pub = VEXA_NO_HANDLE, priv = VEXA_NO_HANDLE;
  VEXA_ATTRIBUTE small = NumberAttr(VEXA_ATTR_KEY_BITS, 512);
  EXPECT_EQ(VXS_GenerateKeyPair(ctx_, nullptr, &small, 1, nullptr, &pub, &priv, 0), VXSX_E_KEY_SIZE);
  EXPECT_EQ(pub, VEXA_NO_HANDLE);
  // A usage without a key size is an incomplete template; no default size is filled in.
  VEXA_ATTRIBUTE usage = NumberAttr(VEXA_ATTR_USAGE, 1);
  EXPECT_EQ(VXS_GenerateKeyPair(ctx_, nullptr, &usage, 1, nullptr, &pub, &priv, 0), VXSX_E_TEMPLATE);
  VEXA_ATTRIBUTE bits = NumberAttr(VEXA_ATTR_KEY_BITS, 1024);
  // The size is acceptable here, so the refusal can only come from the algorithm, which is no key
  // pair algorithm.
  const VEXA_ALGORITHM des{VEXA_OID_DES_EDE3_CBC_IV8, nullptr, 0};
  EXPECT_EQ(VXS_GenerateKeyPair(ctx_, &des, &bits, 1, nullptr, &pub, &priv, 0), VXSX_E_UNKNOWN_ALGORITHM);
  EXPECT_EQ(VXS_GenerateKeyPair(ctx_, nullptr, &bits, 1, nullptr, &pub, &priv, 7), VXSX_E_BAD_ARGUMENT);
}

// The six-entry template the library injects with, and the key back out.
TEST_F(ProviderKeys, InjectThenExtractGivesThePrivateKeyInfoBack) {
  const Bytes p8 = ProviderFixture("rsa2048.p8.der");
  const Bytes rsa_oid(VEXA_OID_RSA, VEXA_OID_RSA + sizeof VEXA_OID_RSA);
  VEXA_ATTRIBUTE t[6] = {BytesAttr(VEXA_ATTR_VALUE, p8),       NumberAttr(VEXA_ATTR_USAGE, 0x15500D4),
                         NumberAttr(VEXA_ATTR_CLASS, 4),        NumberAttr(VEXA_ATTR_KEY_BITS, 2048),
                         NumberAttr(VEXA_ATTR_KEY_TYPE, 7),     BytesAttr(VEXA_ATTR_ALGORITHM, rsa_oid)};
  VEXA_HANDLE key = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_InjectKey(ctx_, t, 6, &key), 0);
  EXPECT_EQ(ReadNumberAttr(ctx_, key, VEXA_ATTR_USAGE), 0x15500D4u);

  // Null data makes the first extraction a length query. The length it leaves in the entry then
  // serves as the capacity for the second call, so only the data pointer has to be filled in
  // between.
  VEXA_ATTRIBUTE out{VEXA_ATTR_VALUE, nullptr, 0, 0};
  ASSERT_EQ(VXS_ExtractKey(ctx_, key, &out, 1), 0);
  Bytes extracted(out.length);
  out.data = extracted.data();
  ASSERT_EQ(VXS_ExtractKey(ctx_, key, &out, 1), 0);
  // The same PrivateKeyInfo that `openssl pkcs8 -topk8` wrote. Compared as
  // a whole so that a failure prints no key.
  EXPECT_TRUE(extracted == p8);
  // Version 0, then rsaEncryption with NULL parameters.
  ASSERT_GT(extracted.size(), 22u);
  // Skips the outer SEQUENCE header, a tag and three length bytes for a key of this size. The 18
  // bytes compared are the version (3) and the algorithm identifier (2 + 13), hence the check for
  // more than 4 + 18 = 22 bytes above.
  EXPECT_EQ(ToHex(extracted.data() + 4, 18), "02 01 00 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00");

  unsigned char small[16];
  VEXA_ATTRIBUTE short_out{VEXA_ATTR_VALUE, small, sizeof small, 0};
  EXPECT_EQ(VXS_ExtractKey(ctx_, key, &short_out, 1), VXSX_E_BUFFER_TOO_SMALL);
  // The entry's length went in as 16 and comes back as the full size, so a caller can allocate and
  // retry.
  EXPECT_EQ(short_out.length, extracted.size());
}

TEST_F(ProviderKeys, InjectChecksWhatTheTemplateClaims) {
  const Bytes p8 = ProviderFixture("rsa2048.p8.der");
  VEXA_HANDLE key = VEXA_NO_HANDLE;
  // Each claim contradicts the encoded key, a 2048-bit RSA private key, or asks for a role an
  // injected key may not take.
  const struct {
    VEXA_ATTRIBUTE claim;
    int32_t rc;
  } cases[] = {
      {NumberAttr(VEXA_ATTR_KEY_BITS, 1024), VXSX_E_TEMPLATE},
      {NumberAttr(VEXA_ATTR_KEY_TYPE, VEXA_KEY_TYPE_DES3), VXSX_E_TEMPLATE},
      {NumberAttr(VEXA_ATTR_CLASS, VEXA_CLASS_PUBLIC_KEY), VXSX_E_TEMPLATE},
      {NumberAttr(VEXA_ATTR_KEY_ROLE, VEXA_ROLE_KEY_STORAGE), VXSX_E_TEMPLATE},
  };
  for (const auto &c : cases) {
    // The key value is good in every round, so the refusal comes from the claim alone.
    VEXA_ATTRIBUTE t[2] = {BytesAttr(VEXA_ATTR_VALUE, p8), c.claim};
    EXPECT_EQ(VXS_InjectKey(ctx_, t, 2, &key), c.rc) << c.claim.type;
    EXPECT_EQ(key, VEXA_NO_HANDLE);
  }
  // Malformed, cut, or not an RSA key.
  Bytes cut = p8;
  // With the last byte gone, the outer length promises more than the buffer holds.
  cut.resize(cut.size() - 1);
  // A public exponent that does not belong to the private parts.
  Bytes wrong_e = p8;
  // The DER INTEGER 65537, the public exponent. Changing its last byte to 03 makes it 65539 and
  // leaves all lengths intact, so the encoding still parses; only a check of the exponent against
  // the private parts can refuse it.
  const Bytes e = Hex("02 03 01 00 01");
  auto at = std::search(wrong_e.begin(), wrong_e.end(), e.begin(), e.end());
  ASSERT_NE(at, wrong_e.end());
  at[4] = 0x03;
  for (const Bytes *bad : {&cut, &wrong_e}) {
    VEXA_ATTRIBUTE t = BytesAttr(VEXA_ATTR_VALUE, *bad);
    EXPECT_EQ(VXS_InjectKey(ctx_, &t, 1, &key), VXSX_E_BAD_ENCODING);
  }
  // Without a value there is nothing to inject: a template error, not an encoding error.
  VEXA_ATTRIBUTE usage_only = NumberAttr(VEXA_ATTR_USAGE, 1);
  EXPECT_EQ(VXS_InjectKey(ctx_, &usage_only, 1, &key), VXSX_E_TEMPLATE);
}

TEST_F(ProviderKeys, OnlyPrivateKeysAreExtracted) {
  const VEXA_HANDLE pub = LoadPublicKey(ProviderFixture("rsa2048.cert.der"));
  VEXA_ATTRIBUTE out{VEXA_ATTR_VALUE, nullptr, 0, 0};
  EXPECT_EQ(VXS_ExtractKey(ctx_, pub, &out, 1), VXSX_E_WRONG_KEY);
  EXPECT_EQ(VXS_ExtractKey(ctx_, StorageKey(), &out, 1), VXSX_E_WRONG_KEY);
  // The key is the same public one as above, but the answer is now VXSX_E_BAD_ARGUMENT, so the
  // attribute type is checked before the kind of key.
  VEXA_ATTRIBUTE wrong{VEXA_ATTR_SUBJECT, nullptr, 0, 0};
  EXPECT_EQ(VXS_ExtractKey(ctx_, pub, &wrong, 1), VXSX_E_BAD_ARGUMENT);
}

}  // namespace
}  // namespace krynt::test
