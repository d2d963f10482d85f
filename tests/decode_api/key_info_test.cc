// KRYNT_x509GetKeyInfo on certificates the openssl CLI makes with every key
// kind, compared with libcrypto's reading of the same key: algorithm, size,
// curve, point or key octets, and the certificate's signature type.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

#include "core/verify/cverifycert.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "krynt_verify.h"
#include "support/test_support.h"
#include "provider/vxs.h"

namespace krynt::test {
namespace {

struct Made {
  Bytes der;
  EVP_PKEY *key = nullptr;  // libcrypto's reading, owned by `x509`
  X509 *x509 = nullptr;
  ~Made() { X509_free(x509); }
};

// A self-signed CA certificate made by `openssl req` with a key from
// `genpkey` and the signing options `sign`.
void MakeCert(const TempDir &dir, const std::string &genpkey, const std::string &sign, Made *out) {
  ASSERT_EQ(Run("cd '" + dir.path() + "' && openssl genpkey " + genpkey + " -out k.pem 2>/dev/null && " +
                "openssl req -x509 -new -key k.pem -subj /CN=key.info.test -days 2 " + sign +
                " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign "
                "-outform DER -out c.der 2>/dev/null"),
            0)
      << genpkey;
  out->der = ReadFile(dir.File("c.der"));
  const unsigned char *p = out->der.data();
  out->x509 = d2i_X509(nullptr, &p, static_cast<long>(out->der.size()));
  ASSERT_NE(out->x509, nullptr);
  out->key = X509_get0_pubkey(out->x509);
}

TEST(X509KeyInfo, EveryKeyKindAsLibcryptoReadsIt) {
  const struct {
    const char *name;
    const char *genpkey;
    const char *sign;
    uint32_t algorithm;
    uint32_t curve;
    const char *curve_name;
    uint32_t signature;
  } cases[] = {
      {"RSA 2048", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048", "-sha256", KRYN_KEY_ALG_RSA, KRYN_CURVE_NONE,
       nullptr, KRYN_SIG_ALG_SHA256_RSA},
      {"RSA 2048, PSS", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048",
       "-sha384 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest", KRYN_KEY_ALG_RSA, KRYN_CURVE_NONE,
       nullptr, KRYN_SIG_ALG_PSS_SHA384},
      {"P-256", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256", "-sha256", KRYN_KEY_ALG_EC, KRYN_CURVE_P256,
       "P-256", KRYN_SIG_ALG_ECDSA_SHA256},
      {"P-384", "-algorithm EC -pkeyopt ec_paramgen_curve:P-384", "-sha384", KRYN_KEY_ALG_EC, KRYN_CURVE_P384,
       "P-384", KRYN_SIG_ALG_ECDSA_SHA384},
      {"P-521", "-algorithm EC -pkeyopt ec_paramgen_curve:P-521", "-sha512", KRYN_KEY_ALG_EC, KRYN_CURVE_P521,
       "P-521", KRYN_SIG_ALG_ECDSA_SHA512},
      {"P-256, compressed point", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256 -pkeyopt point-format:compressed",
       "-sha256", KRYN_KEY_ALG_EC, KRYN_CURVE_P256, "P-256", KRYN_SIG_ALG_ECDSA_SHA256},
      {"secp256k1", "-algorithm EC -pkeyopt ec_paramgen_curve:secp256k1", "-sha256", KRYN_KEY_ALG_EC,
       KRYN_CURVE_OTHER, nullptr, KRYN_SIG_ALG_ECDSA_SHA256},
      {"P-256, explicit parameters", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256 -pkeyopt ec_param_enc:explicit",
       "-sha256", KRYN_KEY_ALG_EC, KRYN_CURVE_EXPLICIT, nullptr, KRYN_SIG_ALG_ECDSA_SHA256},
      {"Ed25519", "-algorithm ED25519", "", KRYN_KEY_ALG_ED25519, KRYN_CURVE_NONE, nullptr, KRYN_SIG_ALG_ED25519},
      {"Ed448", "-algorithm ED448", "", KRYN_KEY_ALG_ED448, KRYN_CURVE_NONE, nullptr, KRYN_SIG_ALG_ED448},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Made m;
    MakeCert(dir, c.genpkey, c.sign, &m);
    ASSERT_NE(m.key, nullptr);
    uint32_t h = 0;
    ASSERT_EQ(KRYNT_x509CreateContext(&h), 0);
    uint32_t key_size = 7;
    ASSERT_EQ(KRYNT_x509DecodeCertificate(h, m.der.data(), static_cast<uint32_t>(m.der.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, &key_size),
              0);
    KRYNT_KEY_INFO info{};
    info.size = sizeof info;
    ASSERT_EQ(KRYNT_x509GetKeyInfo(h, &info), 0);
    EXPECT_EQ(info.keyAlgorithm, c.algorithm);
    EXPECT_EQ(info.curve, c.curve);
    EXPECT_EQ(info.curveName == nullptr ? std::string("-") : info.curveName,
              c.curve_name == nullptr ? std::string("-") : c.curve_name);
    EXPECT_EQ(info.signatureAlgorithm, c.signature);
    const int bits = EVP_PKEY_get_id(m.key) == EVP_PKEY_ED25519 ? 256 : EVP_PKEY_get_bits(m.key);
    // Sizes are known for the three named curves only.
    const bool sized = c.curve != KRYN_CURVE_OTHER && c.curve != KRYN_CURVE_EXPLICIT;
    EXPECT_EQ(info.keyBits, sized ? static_cast<uint32_t>(bits) : 0u);
    // The old call's key size stays the RSA modulus size alone.
    EXPECT_EQ(key_size, c.algorithm == KRYN_KEY_ALG_RSA ? static_cast<uint32_t>(bits) : 0u);
    if (c.algorithm == KRYN_KEY_ALG_RSA) {
      EXPECT_EQ(info.publicKey, nullptr);
    } else {
      // The point as the certificate carries it, which is what libcrypto
      // hands back for a key it read.
      X509_PUBKEY *pub = X509_get_X509_PUBKEY(m.x509);
      const unsigned char *octets = nullptr;
      int len = 0;
      ASSERT_EQ(X509_PUBKEY_get0_param(nullptr, &octets, &len, nullptr, pub), 1);
      EXPECT_EQ(Bytes(info.publicKey, info.publicKey + info.publicKeyLength), Bytes(octets, octets + len));
    }
    // Only named curves verify; the others are refused with their own code.
    ASSERT_EQ(VXS_InitIfClosed(), 0);
    CVERIFYCERT verifier;
    uint32_t reason = 0;
    const int32_t rc = verifier.verifyCertificate(m.der.data(), static_cast<uint32_t>(m.der.size()), m.der.data(),
                                                  static_cast<uint32_t>(m.der.size()), nullptr, 0, &reason, nullptr);
    if (c.curve == KRYN_CURVE_EXPLICIT) {
      EXPECT_EQ(rc, VXSX_E_EXPLICIT_CURVE);
    } else if (c.curve == KRYN_CURVE_OTHER) {
      EXPECT_EQ(rc, VXSX_E_UNSUPPORTED_CURVE);
    } else {
      EXPECT_EQ(rc, 0);
    }
    KRYNT_x509FreeContext(h);
  }
}

TEST(X509KeyInfo, RecordSizeIsChecked) {
  TempDir dir;
  Made m;
  MakeCert(dir, "-algorithm ED25519", "", &m);
  uint32_t h = 0;
  ASSERT_EQ(KRYNT_x509CreateContext(&h), 0);
  EXPECT_EQ(KRYNT_x509GetKeyInfo(h, nullptr), KRYN_E_BAD_PARAMETER);
  KRYNT_KEY_INFO info{};
  info.size = KRYNT_KEY_INFO_SIZE_V1 - 1;
  EXPECT_EQ(KRYNT_x509GetKeyInfo(h, &info), KRYN_E_BAD_PARAMETER);
  KRYNT_x509FreeContext(h);
  EXPECT_EQ(KRYNT_x509GetKeyInfo(h, &info), KRYN_E_BAD_HANDLE);
}

}  // namespace
}  // namespace krynt::test
