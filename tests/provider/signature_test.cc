// Signing with signObject and checking with checkSignatureWithCertificate:
// what the provider signs, OpenSSL verifies; what OpenSSL signs, the
// provider verifies.
#include <openssl/evp.h>

#include <memory>

#include "asn1/dasn1.h"
#include "krynt_errors.h"
#include "provider/provider_fixture.h"
#include "provider/signature_identifiers.h"
#include "provider/signing.h"

namespace krynt::test {
namespace {

// Signing and checking are held against fixture signatures and the openssl command line. The
// parameterised suite runs both directions for each row of kSignatures: the row's type picks the
// algorithm, its name the openssl digest option and the data.sig fixture. The helper suite covers
// the identifier table, sizing, error codes and the default algorithm. The tests rely on
// rsa2048.p8.der and rsa2048.cert.der being halves of one key pair. The provider keeps the current
// sign or verify operation in the context, so the order of calls on ctx_ matters.
struct SigCase {
  const char *name;  // openssl digest name and fixture suffix
  uint32_t type;     // KRYN_SIG_ALG_...
};

// MD2 is left out because the provider refuses it, see Md2SignatureIsAProviderError. A new row
// needs a fixture: "md5" is used as the file data.sig.md5 and as the option -md5.
const SigCase kSignatures[] = {
    {"md5", KRYN_SIG_ALG_MD5_RSA},       {"sha1", KRYN_SIG_ALG_SHA1_RSA},
    {"sha256", KRYN_SIG_ALG_SHA256_RSA}, {"sha384", KRYN_SIG_ALG_SHA384_RSA},
    {"sha512", KRYN_SIG_ALG_SHA512_RSA},
};

class ProviderSignature : public ProviderTest, public ::testing::WithParamInterface<SigCase> {};

TEST_P(ProviderSignature, SignObjectVerifiesWithOpensslDgst) {
  const SigCase &c = GetParam();
  const VEXA_HANDLE key = FixtureKey();
  const Bytes data = ProviderFixture("data.bin");
  // A 2048-bit modulus gives 2048 / 8 = 256 octets, so 512 leaves room. len goes in as the
  // capacity and comes back as the signature's length.
  unsigned char sig[512];
  uint32_t len = sizeof sig;
  ASSERT_EQ(signObject(ctx_, c.type, key, data.data(), static_cast<uint32_t>(data.size()), sig, &len), 0);
  ASSERT_EQ(len, 256u);
  // PKCS#1 v1.5 is deterministic: the same as OpenSSL's own signature.
  EXPECT_EQ(ToHex(sig, len), ToHex(ProviderFixture(std::string("data.sig.") + c.name)));

  // The value of a public key object is its SubjectPublicKeyInfo in DER, the form that -verify
  // with -keyform DER reads.
  const Bytes spki = ReadBytesAttr(ctx_, LoadPublicKey(ProviderFixture("rsa2048.cert.der")), VEXA_ATTR_VALUE);
  ASSERT_TRUE(WriteFile(dir_.File("pub.der"), spki));
  ASSERT_TRUE(WriteFile(dir_.File("sig.bin"), Bytes(sig, sig + len)));
  std::string out;
  // The qualified name is needed: inside a test body, plain Run would find the member function
  // testing::Test::Run first.
  EXPECT_EQ(krynt::test::Run("openssl dgst -" + std::string(c.name) + " -verify " + dir_.File("pub.der") +
                    " -keyform DER -signature " + dir_.File("sig.bin") + " " + DataPath("provider/data.bin"),
                &out),
            0);
  EXPECT_NE(out.find("Verified OK"), std::string::npos) << out;
}

TEST_P(ProviderSignature, OpensslSignatureChecksWithCertificate) {
  const SigCase &c = GetParam();
  const Bytes cert = ProviderFixture("rsa2048.cert.der");
  const Bytes data = ProviderFixture("data.bin");
  const Bytes sig = ProviderFixture(std::string("data.sig.") + c.name);
  // The check takes the identifier as a bare pointer with no length beside it, so its extent has
  // to come from the DER itself.
  const auto *id = krynt::provider::SignatureIdentifierForType(c.type);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(checkSignatureWithCertificate(cert.data(), static_cast<uint32_t>(cert.size()), id->der, data.data(),
                                          static_cast<uint32_t>(data.size()), sig.data(),
                                          static_cast<uint32_t>(sig.size())),
            0);
  // One changed byte of the message: the provider's verdict, not a success.
  Bytes altered = data;
  // Only the lowest bit of the first octet flips. Certificate, identifier and signature stay as
  // they were, so nothing but the digest can cause the refusal.
  altered[0] ^= 1;
  EXPECT_EQ(checkSignatureWithCertificate(cert.data(), static_cast<uint32_t>(cert.size()), id->der, altered.data(),
                                          static_cast<uint32_t>(altered.size()), sig.data(),
                                          static_cast<uint32_t>(sig.size())),
            VXSX_E_SIGNATURE_INVALID);
}

// The name becomes the end of the test's name, as in SignObjectVerifiesWithOpensslDgst/md5.
// GoogleTest wants these unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Algorithms, ProviderSignature, ::testing::ValuesIn(kSignatures),
                         [](const auto &info) { return std::string(info.param.name); });

using ProviderSignatureHelpers = ProviderTest;

// The types are single bits, 1 to 32, each double the one before. The size is asserted first
// because the loop indexes expected by the table's size.
TEST_F(ProviderSignatureHelpers, IdentifierTableHasTheSixEntriesInOrder) {
  const auto table = krynt::provider::SignatureIdentifiers();
  ASSERT_EQ(table.size(), 6u);
  const struct {
    uint32_t type;
    const char *der;
  } expected[] = {
      {1, "06 09 2A 86 48 86 F7 0D 01 01 02"},       {2, "06 09 2A 86 48 86 F7 0D 01 01 04"},
      {4, "06 09 2A 86 48 86 F7 0D 01 01 05"},       {8, "06 0B 60 86 48 01 8F 88 1D 01 02 08 65"},
      {16, "06 0B 60 86 48 01 8F 88 1D 01 02 08 66"}, {32, "06 0B 60 86 48 01 8F 88 1D 01 02 08 67"},
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].type, expected[i].type);
    EXPECT_EQ(ToHex(table[i].der, table[i].length), ToHex(Hex(expected[i].der)));
  }
}

// 3 and 5 are sums of valid types (1 + 2, 1 + 4) and 64 is the next bit after the last, so a type
// must match an entry whole and is not read as a mask.
TEST_F(ProviderSignatureHelpers, UnsupportedTypesCallNothing) {
  unsigned char sig[16];
  uint32_t len = sizeof sig;
  // An invalid context proves that the provider was never asked.
  for (uint32_t type : {0u, 3u, 5u, 64u, 0xFFFFFFFFu})
    EXPECT_EQ(signObject(VEXA_NO_HANDLE, type, VEXA_NO_HANDLE, sig, 1, sig, &len), KRYN_E_UNSUPPORTED_ALGORITHM)
        << type;
  EXPECT_EQ(krynt::provider::SignatureIdentifierForType(3), nullptr);
}

// This type gets past signObject's own lookup. The error is therefore the provider's and not
// KRYN_E_UNSUPPORTED_ALGORITHM, as it is for unknown types.
TEST_F(ProviderSignatureHelpers, Md2SignatureIsAProviderError) {
  const VEXA_HANDLE key = FixtureKey();
  unsigned char sig[256];
  uint32_t len = sizeof sig;
  EXPECT_EQ(signObject(ctx_, KRYN_SIG_ALG_MD2_RSA, key, sig, 1, sig, &len), VXSX_E_ALGORITHM_UNAVAILABLE);
}

TEST_F(ProviderSignatureHelpers, SignIsSizedAndNeedsAPrivateKey) {
  const VEXA_HANDLE key = FixtureKey();
  const Bytes data = ProviderFixture("data.bin");
  uint32_t len = 0;
  // A null output only asks for the size: the call succeeds and len goes from 0 to 256.
  ASSERT_EQ(signObject(ctx_, KRYN_SIG_ALG_SHA256_RSA, key, data.data(), 8, nullptr, &len), 0);
  EXPECT_EQ(len, 256u);
  unsigned char small[100];
  len = sizeof small;
  // No VXS_SignInit comes before this call: it continues the operation that the sizing call left
  // open in the context. A buffer of 100 octets is refused, but len still reports the 256 needed.
  EXPECT_EQ(VXS_Sign(ctx_, data.data(), 8, small, &len), VXSX_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 256u);
  const VEXA_HANDLE pub = LoadPublicKey(ProviderFixture("rsa2048.cert.der"));
  // The last call left 256 in len, which would overstate the 100-octet buffer.
  len = sizeof small;
  // The buffer is too small here as well, so this result also shows that the key is judged before
  // the size.
  EXPECT_EQ(signObject(ctx_, KRYN_SIG_ALG_SHA256_RSA, pub, data.data(), 8, small, &len), VXSX_E_WRONG_KEY);
  // A private key verifies for its public half; a key destroyed after Init is gone.
  unsigned char sig[256];
  len = sizeof sig;
  ASSERT_EQ(signObject(ctx_, KRYN_SIG_ALG_SHA1_RSA, key, data.data(), 8, sig, &len), 0);
  const VEXA_ALGORITHM sha1{krynt::provider::Sha1WithRsaEncryption, nullptr, 0};
  ASSERT_EQ(VXS_VerifyInit(ctx_, &sha1, key), 0);
  EXPECT_EQ(VXS_Verify(ctx_, data.data(), 8, sig, len), 0);
  // The verify operation stays open after a successful VXS_Verify. The second one needs no new
  // VXS_VerifyInit and still notices that its key is gone.
  ASSERT_EQ(VXS_DestroyObject(ctx_, key), 0);
  EXPECT_EQ(VXS_Verify(ctx_, data.data(), 8, sig, len), VXSX_E_BAD_OBJECT);
}

TEST_F(ProviderSignatureHelpers, DefaultAlgorithmIsSha256) {
  const VEXA_HANDLE key = FixtureKey();
  const Bytes data = ProviderFixture("data.bin");
  // No identifier at all makes the provider choose. Because these signatures are deterministic,
  // equality with the SHA-256 fixture proves which digest it chose.
  const VEXA_ALGORITHM none{nullptr, nullptr, 0};
  ASSERT_EQ(VXS_SignInit(ctx_, &none, key), 0);
  unsigned char sig[256];
  uint32_t len = sizeof sig;
  ASSERT_EQ(VXS_Sign(ctx_, data.data(), static_cast<uint32_t>(data.size()), sig, &len), 0);
  EXPECT_EQ(ToHex(sig, len), ToHex(ProviderFixture("data.sig.sha256")));
}

TEST_F(ProviderSignatureHelpers, CheckAcceptsThePkcs1Sha2IdentifiersToo) {
  const Bytes cert = ProviderFixture("rsa2048.cert.der");
  const Bytes data = ProviderFixture("data.bin");
  // The same fixture signatures also pass under the table's own identifiers in
  // OpensslSignatureChecksWithCertificate, so two identifiers lead to one algorithm.
  const struct {
    const char *oid;
    const char *sig;
  } cases[] = {
      {"06 09 2A 86 48 86 F7 0D 01 01 0B", "data.sig.sha256"},
      {"06 09 2A 86 48 86 F7 0D 01 01 0C", "data.sig.sha384"},
      {"06 09 2A 86 48 86 F7 0D 01 01 0D", "data.sig.sha512"},
  };
  for (const auto &c : cases) {
    // The identifier sits in a buffer of exactly its own size: a comparison
    // over the 13 bytes of the private identifiers would read past it.
    const Bytes oid = Hex(c.oid);
    // 06 09 announces nine content octets, so the array holds 2 + 9 = 11. On the heap, a memory
    // checker such as AddressSanitizer can report a read of the twelfth.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[oid.size()]);
    std::copy(oid.begin(), oid.end(), exact.get());
    const Bytes sig = ProviderFixture(c.sig);
    EXPECT_EQ(checkSignatureWithCertificate(cert.data(), static_cast<uint32_t>(cert.size()), exact.get(),
                                            data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                                            static_cast<uint32_t>(sig.size())),
              0)
        << c.oid;
  }
}

TEST_F(ProviderSignatureHelpers, CheckFailures) {
  const Bytes cert = ProviderFixture("rsa2048.cert.der");
  const Bytes data = ProviderFixture("data.bin");
  const Bytes sig = ProviderFixture("data.sig.sha256");
  // The message stays fixed while certificate, identifier and signature vary. Passing
  // Hex(...).data() works because the temporary lives until the whole call expression ends.
  auto check = [&](const Bytes &c, const unsigned char *id, const Bytes &s) {
    return checkSignatureWithCertificate(c.data(), static_cast<uint32_t>(c.size()), id, data.data(),
                                         static_cast<uint32_t>(data.size()), s.data(),
                                         static_cast<uint32_t>(s.size()));
  };
  using krynt::provider::Sha256WithRsaEncryption;
  using krynt::provider::Sha384WithRsaEncryption;
  // Identifiers outside the table: rsaEncryption, sha224WithRSAEncryption, junk.
  for (const char *oid : {"06 09 2A 86 48 86 F7 0D 01 01 01", "06 09 2A 86 48 86 F7 0D 01 01 0E", "05 00"})
    EXPECT_EQ(check(cert, Hex(oid).data(), sig), KRYN_E_UNSUPPORTED_ALGORITHM) << oid;
  EXPECT_EQ(check(cert, nullptr, sig), KRYN_E_UNSUPPORTED_ALGORITHM);
  // A known identifier with the wrong digest is a failed verification, not an unsupported
  // algorithm.
  EXPECT_EQ(check(cert, Sha384WithRsaEncryption, sig), VXSX_E_SIGNATURE_INVALID);
  EXPECT_EQ(check(cert, krynt::provider::Md2WithRsaEncryption, sig), VXSX_E_ALGORITHM_UNAVAILABLE);
  // The certificate is loaded before the identifier is looked at.
  Bytes broken = cert;
  broken.resize(broken.size() - 1);
  // Both inputs are bad here. "05 00" with the whole certificate gave KRYN_E_UNSUPPORTED_ALGORITHM
  // above, so the encoding error shows which one is judged first.
  EXPECT_EQ(check(broken, Hex("05 00").data(), sig), VXSX_E_BAD_ENCODING);
  EXPECT_EQ(check(ProviderFixture("ec.cert.der"), Sha256WithRsaEncryption, sig), VXSX_E_WRONG_KEY);
  // Its own context is gone afterwards: only ours is left.
  ASSERT_EQ(VXS_FindObjectsInit(ctx_, nullptr, 0), 0);
  // The null template matches any object. With room for four, a certificate or key left behind
  // would push n above 1.
  VEXA_HANDLE found[4];
  uint32_t n = 4;
  ASSERT_EQ(VXS_FindObjects(ctx_, found, &n), 0);
  EXPECT_EQ(n, 1u);  // the storage key
}

// The provider's reading of a certificate's key agrees with the template
// codec's: the same SubjectPublicKeyInfo bytes.
TEST_F(ProviderSignatureHelpers, PublicKeyAgreesWithTheTemplateCodec) {
  const Bytes cert = ProviderFixture("rsa2048.cert.der");
  DASN1_entryBlock signed_parts[3] = {};
  ASSERT_EQ(DASN1_decodePtrLen(cert.data(), cert.size(), signed_parts, DASN1_SignedField), 0);
  // A TBSCertificate has ten fields counting the optional ones: version, serial number, signature,
  // issuer, validity and subject take 0 to 5, so the key is at index 6.
  DASN1_entryBlock tbs[10] = {};
  ASSERT_EQ(DASN1_decodePtrLen(signed_parts[0].data, signed_parts[0].length, tbs, DASN1_TBSCertificateField), 0);
  DASN1_entryBlock spki_parts[2] = {};
  // The two parts are not compared. This decoding only confirms that field 6 really has the shape
  // of a SubjectPublicKeyInfo.
  ASSERT_EQ(DASN1_decodePtrLen(tbs[6].data, tbs[6].length, spki_parts, DASN1_SubjectPublicKeyInfoField), 0);
  const Bytes spki = ReadBytesAttr(ctx_, LoadPublicKey(cert), VEXA_ATTR_VALUE);
  EXPECT_EQ(ToHex(spki), ToHex(tbs[6].data, tbs[6].length));
}

}  // namespace
}  // namespace krynt::test
