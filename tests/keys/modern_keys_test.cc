// Keys, requests, certificates and data signatures of the other key kinds
// (EC on P-256, P-384 and P-521, Ed25519, RSA with PSS), made through the
// exported calls and judged by the openssl CLI: `openssl req -verify`,
// `openssl verify -x509_strict` on a CA made by the library and a leaf it
// signed, and `openssl dgst -verify` (`pkeyutl -verify` for Ed25519) on
// SignData's output.
#include <gtest/gtest.h>

#include <string>

#include "keys/keys_fixture.h"
#include "krynt_cache.h"
#include "krynt_certificate.h"
#include "krynt_errors.h"
#include "krynt_x509.h"

namespace krynt::test {
namespace {

// Library contexts create keys, certificates and requests here, and their output goes out as files
// to outside tools that judge it. The fixture's helpers copy what a context holds into Bytes, so a
// test can keep one result while the same context produces the next. Signing follows one path: a
// wrapped key is put into a cache, the signing call takes a context and that cache, and the result
// is read back or written to the test directory. Data signatures are checked against a public key
// taken from a certificate or from openssl's own key file, which ties the signature to the key
// pair.
class ModernKeys : public KeysTest {
 protected:
  // The result of one creation call of a context.
  Bytes Result(uint32_t ctx, bool certificate) {
    // Both start out empty, so if the call fails without writing them, Span turns the null pointer
    // into empty Bytes. The check below is an EXPECT because an ASSERT can't be used in a function
    // that returns a value.
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    const int32_t rc = certificate ? KRYNT_CertificateCertificateInfo(ctx, &length, &data)
                                   : KRYNT_CertificateCSRInfo(ctx, &length, &data);
    EXPECT_EQ(rc, 0);
    return Span(data, length);
  }
  // BasicConstraints (CA) and keyUsage (keyCertSign, cRLSign), both critical, encoded by `ctx`.
  void CaExtensions(uint32_t ctx, ExtensionList *list) {
    // An ASSERT that fails in here ends this helper alone. The calling test goes on with whatever
    // the list holds by then.
    const unsigned char *bc = nullptr, *ku = nullptr;
    uint32_t bc_length = 0, ku_length = 0;
    ASSERT_EQ(KRYNT_CertificateEncodeBasicConstraintsExtension(ctx, KRYN_BC_CA_TRUE, KRYN_BC_NO_PATH_LENGTH,
                                                               KRYN_EXT_FLAG_CRITICAL, &bc_length, &bc),
              0);
    // Span and Add copy the encoded bytes into the list before the same context encodes the next
    // extension, so the list does not depend on the context's buffers.
    list->Add(Span(bc, bc_length));
    // The usage bits sit in the high byte in DER BIT STRING order, counted from the top bit:
    // keyCertSign is bit 5 (0x04) and cRLSign is bit 6 (0x02), together 0x06, hence 0x0600.
    ASSERT_EQ(KRYNT_CertificateEncodeKeyUsageExtension(ctx, 0x0600, KRYN_EXT_FLAG_CRITICAL, &ku_length, &ku), 0);
    list->Add(Span(ku, ku_length));
  }
  Bytes Wrapped(uint32_t ctx) {
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    // The wrapped key exists once KRYNT_CertificateCreate has succeeded on this context, so call
    // this after it. The copy can then go into a cache or a conversion.
    EXPECT_EQ(KRYNT_CertificateWrappedPriavateKeyInfo(ctx, &length, &data), 0);
    return Span(data, length);
  }
};

TEST_F(ModernKeys, CaLeafRequestAndDataSignaturesPassOpenssl) {
  const struct {
    const char *name;
    uint32_t key_algorithm;
    uint32_t bits;
    uint32_t signature;
    const char *text;     // what openssl x509 -text shows of the key
    const char *verify;   // openssl dgst options of the data signature; null: pkeyutl (EdDSA)
  } cases[] = {
      {"P-256", KRYN_KEY_ALG_EC, 256, KRYN_SIG_ALG_ECDSA_SHA256, "NIST CURVE: P-256", "-sha256"},
      {"P-384", KRYN_KEY_ALG_EC, 384, KRYN_SIG_ALG_ECDSA_SHA384, "NIST CURVE: P-384", "-sha384"},
      {"P-521", KRYN_KEY_ALG_EC, 521, KRYN_SIG_ALG_ECDSA_SHA512, "NIST CURVE: P-521", "-sha512"},
      {"Ed25519", KRYN_KEY_ALG_ED25519, 0, KRYN_SIG_ALG_ED25519, "ED25519 Public-Key", nullptr},
      {"RSA-PSS", KRYN_KEY_ALG_RSA, 2048, KRYN_SIG_ALG_PSS_SHA256, "Public-Key: (2048 bit)",
       "-sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one test directory, so the signature number goes into the file names to keep
    // one case from overwriting another's files.
    const std::string n = std::string("case-") + std::to_string(c.signature);
    // The CA: a self-signed certificate with a wrapped key, kept in a cache.
    uint32_t ca = 0, cache = 0, leaf = 0;
    ASSERT_EQ(KRYNT_CertificateCreateContext(&ca), 0);
    ASSERT_EQ(KRYNT_CacheCreateContext(&cache), 0);
    ASSERT_EQ(KRYNT_CertificateCreateContext(&leaf), 0);
    ExtensionList list;
    CaExtensions(ca, &list);
    // One call yields both the certificate and the request for the same key. The validity starts
    // an hour back and ends a day ahead, so openssl's clock falls inside it. Head() points into
    // the list's own storage, so the list has to live through this call.
    ASSERT_EQ(KRYNT_CertificateCreate(ca, c.key_algorithm, c.bits, Uni(".CN=Modern CA.O=Krynt").data(), c.signature,
                                      KRYN_CREATE_CERTIFICATE | KRYN_CREATE_REQUEST, now_ - 3600, now_ + 86400, 0, 0,
                                      list.Head()),
              0);
    // Copied now because signing the leaf below leaves the leaf certificate in this same context.
    // After that, Result(ca, true) no longer gives the CA's certificate.
    const Bytes ca_cert = Result(ca, true);
    const Bytes ca_wrapped = Wrapped(ca);
    ASSERT_EQ(KRYNT_CacheAddElement(cache, KRYN_PEM_WRAPPED_KEY, ca_wrapped.data(),
                                    static_cast<uint32_t>(ca_wrapped.size())),
              0);
    ASSERT_EQ(KRYNT_CacheAddElement(cache, KRYN_PEM_CERTIFICATE, ca_cert.data(), static_cast<uint32_t>(ca_cert.size())),
              0);
    const std::string ca_pem = ToPem(ca_cert, n + "-ca");
    // CertText writes the same .der file name that ToPem has just used. That is harmless here
    // because the bytes are the same.
    EXPECT_NE(CertText(ca_cert, n + "-ca").find(c.text), std::string::npos);

    // The CA's own request verifies under openssl.
    std::string out;
    // The "req" kind makes openssl parse the bytes as a request. With the default kind, x509, the
    // conversion would fail.
    const std::string ca_req = ToPem(Result(ca, false), n + "-ca-req", "req");
    EXPECT_EQ(Openssl("req -verify -noout -in " + ca_req, &out), 0) << out;
    // Openssl() merges stderr into its output, so this text is found whichever of the two streams
    // openssl writes it to.
    EXPECT_NE(out.find("verify OK"), std::string::npos) << out;

    // A leaf of the same kind: its request, signed by the CA with the CA key's own scheme.
    ASSERT_EQ(KRYNT_CertificateCreate(leaf, c.key_algorithm, c.bits, Uni(".CN=Modern Leaf").data(), c.signature,
                                      KRYN_CREATE_REQUEST, 0, 0, 0, 0, nullptr),
              0);
    const Bytes request = Result(leaf, false);
    // The CA sees only the request bytes, not the leaf's context. The leaf's validity, from a
    // minute ago to an hour ahead, lies inside the CA's own.
    ASSERT_EQ(KRYNT_CertificateSignCertificate(ca, cache, 0, request.data(), static_cast<uint32_t>(request.size()),
                                               nullptr, now_ - 60, now_ + 3600, nullptr),
              0);
    // Read from the ca context, not from leaf: the signing context holds the certificate it has
    // just issued.
    const std::string leaf_pem = ToPem(Result(ca, true), n + "-leaf");
    EXPECT_EQ(Openssl("verify -x509_strict -CAfile " + ca_pem + " " + leaf_pem, &out), 0) << out;
    EXPECT_NE(out.find(": OK"), std::string::npos) << out;
    // The CA certificate must also pass the strict checks by itself, as a chain of one.
    EXPECT_EQ(Openssl("verify -x509_strict -CAfile " + ca_pem + " " + ca_pem, &out), 0) << out;

    // Data signed with the CA's key, checked under the CA certificate's key.
    const Bytes message = {'m', 'o', 'd', 'e', 'r', 'n'};
    const unsigned char *signature = nullptr;
    uint32_t signature_length = 0;
    // The private key comes from the cache. Another test here signs with a context that never
    // created a key, on a cache that holds nothing but an imported one.
    ASSERT_EQ(KRYNT_CertificateSignData(ca, cache, c.signature, message.data(),
                                        static_cast<uint32_t>(message.size()), &signature, &signature_length),
              0);
    const std::string data = Put(n + ".data", message);
    const std::string sig = Put(n + ".sig", Span(signature, signature_length));
    const std::string pub = dir_.File(n + ".pub");
    // Taking the public key from the certificate, not from the wrapped key, means the check also
    // proves that the two belong to one key pair.
    ASSERT_EQ(Openssl("x509 -in " + ca_pem + " -noout -pubkey -out " + pub, &out), 0) << out;
    if (c.verify != nullptr) {
      // For the PSS case the salt length is fixed at 32 bytes, the size of a SHA-256 digest (256 /
      // 8). A signature with a salt of another length would fail here.
      EXPECT_EQ(Openssl(std::string("dgst ") + c.verify + " -verify " + pub + " -signature " + sig + " " + data, &out),
                0)
          << out;
      EXPECT_NE(out.find("Verified OK"), std::string::npos) << out;
    } else {
      // Ed25519 signs the message itself, not a digest computed beforehand, so -rawin hands
      // openssl the data file as it is.
      EXPECT_EQ(Openssl("pkeyutl -verify -pubin -inkey " + pub + " -rawin -in " + data + " -sigfile " + sig, &out), 0)
          << out;
    }
    KRYNT_CertificateFreeContext(leaf);
    KRYNT_CertificateFreeContext(ca);
    KRYNT_CacheFreeContext(cache);
  }
}

TEST_F(ModernKeys, SignaturesThatDoNotFitTheKeyAreRefused) {
  uint32_t ctx = 0, cache = 0;
  ASSERT_EQ(KRYNT_CertificateCreateContext(&ctx), 0);
  ASSERT_EQ(KRYNT_CacheCreateContext(&cache), 0);
  // The two-minute validity is enough because this certificate never goes to openssl verify. The
  // test needs only the key.
  ASSERT_EQ(KRYNT_CertificateCreate(ctx, KRYN_KEY_ALG_ED25519, 0, Uni(".CN=Ed").data(), KRYN_SIG_ALG_ED25519,
                                    KRYN_CREATE_CERTIFICATE, now_ - 60, now_ + 60, 0, 0, nullptr),
            0);
  const Bytes wrapped = Wrapped(ctx);
  ASSERT_EQ(KRYNT_CacheAddElement(cache, KRYN_PEM_WRAPPED_KEY, wrapped.data(), static_cast<uint32_t>(wrapped.size())),
            0);
  const Bytes message = {'x'};
  const unsigned char *signature = nullptr;
  uint32_t length = 0;
  // A signature type of another kind of key, or one never made (DSA, generic PSS).
  for (uint32_t type : {KRYN_SIG_ALG_SHA256_RSA, KRYN_SIG_ALG_ECDSA_SHA256, KRYN_SIG_ALG_PSS_SHA256}) {
    SCOPED_TRACE(type);
    // The literal 1 is the size of the message and has to change with it.
    EXPECT_EQ(KRYNT_CertificateSignData(ctx, cache, type, message.data(), 1, &signature, &length), VXSX_E_WRONG_KEY);
  }
  for (uint32_t type : {KRYN_SIG_ALG_DSA_SHA256, KRYN_SIG_ALG_RSA_PSS}) {
    SCOPED_TRACE(type);
    const int32_t rc = KRYNT_CertificateSignData(ctx, cache, type, message.data(), 1, &signature, &length);
    // Either code is accepted, so the test does not fix whether the key or the algorithm is
    // checked first.
    EXPECT_TRUE(rc == VXSX_E_WRONG_KEY || rc == KRYN_E_UNSUPPORTED_ALGORITHM) << rc;
  }
  // The same context, cache and message succeed with the fitting type. This shows that the
  // refusals above came from the type and not from a bad set-up.
  EXPECT_EQ(KRYNT_CertificateSignData(ctx, cache, KRYN_SIG_ALG_ED25519, message.data(), 1, &signature, &length), 0);
  // An Ed25519 signature has a fixed size: a 32-byte point and a 32-byte scalar.
  EXPECT_EQ(length, 64u);
  KRYNT_CertificateFreeContext(ctx);
  KRYNT_CacheFreeContext(cache);
}

}  // namespace
}  // namespace krynt::test

namespace krynt::test {
namespace {

// Wrapped EC and EdDSA keys in their clear forms, read by openssl and by
// python's cryptography; keys written by openssl brought in the other way.
TEST_F(ModernKeys, KeyFormsOfEcAndEdwardsKeysReadByPeers) {
  const struct {
    const char *name;
    uint32_t key_algorithm;
    uint32_t bits;
    uint32_t signature;
    bool sec1;  // has the SEC 1 form
  } cases[] = {
      {"P-256", KRYN_KEY_ALG_EC, 256, KRYN_SIG_ALG_ECDSA_SHA256, true},
      {"P-521", KRYN_KEY_ALG_EC, 521, KRYN_SIG_ALG_ECDSA_SHA512, true},
      {"Ed25519", KRYN_KEY_ALG_ED25519, 0, KRYN_SIG_ALG_ED25519, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string n = std::string("form-") + std::to_string(c.signature);
    uint32_t ctx = 0;
    ASSERT_EQ(KRYNT_CertificateCreateContext(&ctx), 0);
    ASSERT_EQ(KRYNT_CertificateCreate(ctx, c.key_algorithm, c.bits, Uni(".CN=Forms").data(), c.signature,
                                      KRYN_CREATE_CERTIFICATE, now_ - 60, now_ + 60, 0, 0, nullptr),
              0);
    const Bytes wrapped = Wrapped(ctx);
    const std::string cert_pem = ToPem(Result(ctx, true), n);
    std::string cert_pub, out;
    // This PEM text is the reference for the comparisons below. It includes stderr, so a warning
    // printed by openssl in one command and not in the other would break the equality checks.
    ASSERT_EQ(Openssl("x509 -in " + cert_pem + " -noout -pubkey", &cert_pub), 0);

    const unsigned char *result = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(KRYNT_CertificateConvertKeyFormat(ctx, KRYN_WRAPPED_PRIVATE_KEY, KRYN_RAW_PRIVATE_KEY_INFO,
                                                wrapped.data(), static_cast<uint32_t>(wrapped.size()), &result,
                                                &length),
              0);
    // Copied at once, because the later conversions write result and length again while pkcs8 is
    // still needed as their input.
    const Bytes pkcs8 = Span(result, length);
    const std::string p8 = Put(n + ".p8", pkcs8);
    std::string pub;
    ASSERT_EQ(Openssl("pkey -inform DER -in " + p8 + " -pubout", &pub), 0) << pub;
    EXPECT_EQ(pub, cert_pub);
    // A second reader, independent of openssl. The password is None because the key is not
    // encrypted, and an exception in python gives a non-zero exit code that fails the check.
    EXPECT_EQ(krynt::test::Run("python3 -c \"from cryptography.hazmat.primitives.serialization import "
                               "load_der_private_key as l; l(open('" + p8 + "','rb').read(), None)\" 2>&1", &out),
              0)
        << out;
    // No PKCS#1 form for these kinds.
    EXPECT_EQ(KRYNT_CertificateConvertKeyFormat(ctx, KRYN_WRAPPED_PRIVATE_KEY, KRYN_RAW_PRIVATE_KEY, wrapped.data(),
                                                static_cast<uint32_t>(wrapped.size()), &result, &length),
              KRYN_E_UNSUPPORTED_ALGORITHM);
    // Back from PKCS#8 to a wrapped key that signs as the first one.
    ASSERT_EQ(KRYNT_CertificateConvertKeyFormat(ctx, KRYN_RAW_PRIVATE_KEY_INFO, KRYN_WRAPPED_PRIVATE_KEY,
                                                pkcs8.data(), static_cast<uint32_t>(pkcs8.size()), &result, &length),
              0);
    const Bytes rewrapped = Span(result, length);
    // The rewrapped key is unwrapped once more so that openssl can read it. The test compares
    // public keys and not the two wrapped forms, so it makes no demand that wrapping gives the
    // same bytes twice.
    ASSERT_EQ(KRYNT_CertificateConvertKeyFormat(ctx, KRYN_WRAPPED_PRIVATE_KEY, KRYN_RAW_PRIVATE_KEY_INFO,
                                                rewrapped.data(), static_cast<uint32_t>(rewrapped.size()), &result,
                                                &length),
              0);
    ASSERT_EQ(Openssl("pkey -inform DER -in " + Put(n + ".again.p8", Span(result, length)) + " -pubout", &pub), 0);
    EXPECT_EQ(pub, cert_pub);

    if (c.sec1) {
      ASSERT_EQ(KRYNT_CertificateConvertKeyFormat(ctx, KRYN_WRAPPED_PRIVATE_KEY, KRYN_RAW_EC_PRIVATE_KEY,
                                                  wrapped.data(), static_cast<uint32_t>(wrapped.size()), &result,
                                                  &length),
                0);
      const std::string sec1 = Put(n + ".sec1", Span(result, length));
      ASSERT_EQ(Openssl("ec -inform DER -in " + sec1 + " -check -pubout", &pub), 0) << pub;
      // A search instead of an equality, because -check makes openssl print status lines that end
      // up in the same text as the PEM block.
      EXPECT_NE(pub.find(cert_pub), std::string::npos) << pub;
    } else {
      // SEC 1 describes elliptic curve keys of the EC kind, not Edwards keys. The code expected
      // here differs from the one for the missing PKCS#1 form above, so the two refusals are not
      // interchangeable.
      EXPECT_EQ(KRYNT_CertificateConvertKeyFormat(ctx, KRYN_WRAPPED_PRIVATE_KEY, KRYN_RAW_EC_PRIVATE_KEY,
                                                  wrapped.data(), static_cast<uint32_t>(wrapped.size()), &result,
                                                  &length),
                KRYN_E_NOT_SUPPORTED);
    }
    KRYNT_CertificateFreeContext(ctx);
  }

  // An "EC PRIVATE KEY" written by openssl, brought in and used.
  std::string out;
  ASSERT_EQ(Openssl("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out " + dir_.File("o.pem"), &out), 0);
  // openssl's ec command writes the SEC 1 structure, whereas genpkey above wrote PKCS#8. This step
  // is what gives the import below its input form.
  ASSERT_EQ(Openssl("ec -in " + dir_.File("o.pem") + " -outform DER -out " + dir_.File("o.sec1"), &out), 0);
  // The public key comes from openssl's own file, so the final check does not rely on the library
  // having read the key correctly.
  ASSERT_EQ(Openssl("pkey -in " + dir_.File("o.pem") + " -pubout -out " + dir_.File("o.pub"), &out), 0);
  const Bytes sec1 = ReadFile(dir_.File("o.sec1"));
  uint32_t ctx = 0, cache = 0;
  ASSERT_EQ(KRYNT_CertificateCreateContext(&ctx), 0);
  ASSERT_EQ(KRYNT_CacheCreateContext(&cache), 0);
  const unsigned char *result = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(KRYNT_CertificateConvertKeyFormat(ctx, KRYN_RAW_EC_PRIVATE_KEY, KRYN_WRAPPED_PRIVATE_KEY, sec1.data(),
                                              static_cast<uint32_t>(sec1.size()), &result, &length),
            0);
  // The result goes straight into the cache without a Span copy. No other call on ctx may be put
  // between the conversion and this line unless the bytes are copied first.
  ASSERT_EQ(KRYNT_CacheAddElement(cache, KRYN_PEM_WRAPPED_KEY, result, length), 0);
  const Bytes message = {'o', 'k'};
  const unsigned char *signature = nullptr;
  uint32_t signature_length = 0;
  // The literal 2 is the message's size. The SHA-384 type has to agree with the -sha384 given to
  // openssl below.
  ASSERT_EQ(KRYNT_CertificateSignData(ctx, cache, KRYN_SIG_ALG_ECDSA_SHA384, message.data(), 2, &signature,
                                      &signature_length),
            0);
  ASSERT_EQ(Openssl("dgst -sha384 -verify " + dir_.File("o.pub") + " -signature " +
                        Put("o.sig", Span(signature, signature_length)) + " " + Put("o.msg", message),
                    &out),
            0)
      << out;
  KRYNT_CertificateFreeContext(ctx);
  KRYNT_CacheFreeContext(cache);
}

}  // namespace
}  // namespace krynt::test

namespace krynt::test {
namespace {

// A CA signing a request under a scheme it is told: PSS under an RSA key,
// SHA-512 under a P-384 key; judged by openssl verify -x509_strict.
TEST_F(ModernKeys, CaSignsWithTheSchemeItIsGiven) {
  const struct {
    const char *name;
    // self is the scheme of the CA's own certificate and signature the one asked for on the leaf.
    // They differ in each row, so a CA that fell back on its own scheme would fail the text check.
    uint32_t key_algorithm, bits, self, signature;
    const char *text;
  } cases[] = {
      {"RSA CA, PSS SHA-384", KRYN_KEY_ALG_RSA, 2048, KRYN_SIG_ALG_SHA256_RSA, KRYN_SIG_ALG_PSS_SHA384,
       "Hash Algorithm: sha384"},
      {"P-384 CA, ECDSA SHA-512", KRYN_KEY_ALG_EC, 384, KRYN_SIG_ALG_ECDSA_SHA384, KRYN_SIG_ALG_ECDSA_SHA512,
       "ecdsa-with-SHA512"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t ca = 0, cache = 0, leaf = 0;
    ASSERT_EQ(KRYNT_CertificateCreateContext(&ca), 0);
    ASSERT_EQ(KRYNT_CacheCreateContext(&cache), 0);
    ASSERT_EQ(KRYNT_CertificateCreateContext(&leaf), 0);
    ExtensionList list;
    CaExtensions(ca, &list);
    ASSERT_EQ(KRYNT_CertificateCreate(ca, c.key_algorithm, c.bits, Uni(".CN=Scheme CA").data(), c.self,
                                      KRYN_CREATE_CERTIFICATE, now_ - 3600, now_ + 86400, 0, 0, list.Head()),
              0);
    const Bytes ca_cert = Result(ca, true), ca_wrapped = Wrapped(ca);
    ASSERT_EQ(KRYNT_CacheAddElement(cache, KRYN_PEM_WRAPPED_KEY, ca_wrapped.data(),
                                    static_cast<uint32_t>(ca_wrapped.size())),
              0);
    ASSERT_EQ(KRYNT_CacheAddElement(cache, KRYN_PEM_CERTIFICATE, ca_cert.data(), static_cast<uint32_t>(ca_cert.size())),
              0);
    // The leaf has an Ed25519 key under both CAs, so the scheme name searched for later cannot
    // come from the leaf's key.
    ASSERT_EQ(KRYNT_CertificateCreate(leaf, KRYN_KEY_ALG_ED25519, 0, Uni(".CN=Scheme Leaf").data(),
                                      KRYN_SIG_ALG_ED25519, KRYN_CREATE_REQUEST, 0, 0, 0, 0, nullptr),
              0);
    const Bytes request = Result(leaf, false);
    // Everything but the type stays the same between calls, so a different outcome is due to the
    // type alone. A successful call leaves the new certificate in ca.
    const auto sign = [&](uint32_t type) {
      return KRYNT_CertificateSignCertificateWithAlgorithm(ca, cache, type, 0, request.data(),
                                                           static_cast<uint32_t>(request.size()), nullptr, now_ - 60,
                                                           now_ + 3600, nullptr);
    };
    ASSERT_EQ(sign(c.signature), 0);
    const std::string n = "scheme-" + std::to_string(c.signature);
    const std::string leaf_pem = ToPem(Result(ca, true), n + "-leaf");
    const std::string ca_pem = ToPem(ca_cert, n + "-ca");
    std::string out;
    EXPECT_EQ(Openssl("verify -x509_strict -CAfile " + ca_pem + " " + leaf_pem, &out), 0) << out;
    // This reads the issued leaf again and has to stay ahead of the refused calls below, so that
    // it does not depend on what a failed signing leaves in the context.
    EXPECT_NE(CertText(Result(ca, true), n).find(c.text), std::string::npos);
    // What does not fit the key, or is never made, is refused.
    EXPECT_EQ(sign(KRYN_SIG_ALG_ED25519), VXSX_E_WRONG_KEY);
    // These types get the unsupported-algorithm code under both kinds of CA key. This is stricter
    // than the SignData test, which accepts either code for the DSA and generic PSS types.
    for (uint32_t type : {0u, KRYN_SIG_ALG_DSA_SHA256, KRYN_SIG_ALG_RSA_PSS})
      EXPECT_EQ(sign(type), KRYN_E_UNSUPPORTED_ALGORITHM) << type;
    KRYNT_CertificateFreeContext(leaf);
    KRYNT_CertificateFreeContext(ca);
    KRYNT_CacheFreeContext(cache);
  }
}

}  // namespace
}  // namespace krynt::test
