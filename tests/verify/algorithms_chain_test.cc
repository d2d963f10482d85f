// Chains under ECDSA (P-256, P-384, P-521), Ed25519, RSASSA-PSS and a mixed
// chain (RSA root, ECDSA intermediate, Ed25519 leaves), made by the openssl
// CLI (make_algs_pki.sh), verified with revocation through a CRL served by
// python's http.server and through answers of `openssl ocsp` signed with the
// same algorithm. Then signatures altered or made under the wrong kind of
// key, each refused with reason 19 where `openssl verify` refuses them too.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/verify/cverifycert.h"
#include "fetch/peers.h"
#include "krynt_errors.h"
#include "krynt_verify.h"
#include "krynt_x509.h"
#include "vexa/vxsx.h"
#include "verify/chain_support.h"

namespace krynt::test {
namespace {

// One PKI of make_algs_pki.sh with its CRL server and OCSP responder.
class AlgorithmPki {
 public:
  explicit AlgorithmPki(const std::string &alg) : alg_(alg) {}
  bool Start() {
    if (dir_.path().empty() || krynt::test::Run("mkdir -p '" + dir_.path() + "/www'") != 0) return false;
    if (!http_.Start(dir_.path() + "/www", dir_.path() + "/http.log")) return false;
    const std::string script = std::string(KRYNT_TEST_DATA) + "/../verify/make_algs_pki.sh";
    if (krynt::test::Run("sh '" + script + "' '" + dir_.path() + "' " + std::to_string(http_.port()) + " " + alg_) != 0)
      return false;
    // The responder signs as openssl ocsp does, with the PSS options the
    // intermediate's signatures use.
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(KRYNT_TEST_DATA) + "/../ocsp/ocsp_responder.py",
                                     "--dir", dir_.path(), "--port-file", File("ocsp.port")};
    std::ifstream sigopt(File("sigopt"));
    for (std::string line; std::getline(sigopt, line);)
      if (!line.empty()) argv.insert(argv.end(), {"--rsigopt", line});
    if (!ocsp_.Start(argv, File("ocsp.log"))) return false;
    for (int i = 0; i < 1000 && ocsp_port_ == 0; ++i) {
      std::ifstream in(File("ocsp.port"));
      if (!(in >> ocsp_port_)) ocsp_port_ = 0;
      if (ocsp_port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ocsp_port_ != 0;
  }
  std::string File(const std::string &name) const { return dir_.path() + "/" + name; }
  std::vector<std::string> Chain(const std::string &leaf) const {
    return {File(leaf), File("inter.der"), File("root.der")};
  }
  std::string OcspUrl() const { return "http://127.0.0.1:" + std::to_string(ocsp_port_) + "/"; }
  const std::string &alg() const { return alg_; }

 private:
  std::string alg_;
  TempDir dir_;
  PythonHttpServer http_;
  ChildProcess ocsp_;
  int ocsp_port_ = 0;
};

const char *const kAlgorithms[] = {"p256", "p384", "p521", "ed25519", "pss", "mixed"};

class AlgorithmChainTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char *alg : kAlgorithms) {
      auto pki = std::make_unique<AlgorithmPki>(alg);
      ASSERT_TRUE(pki->Start()) << alg;
      pkis_[alg] = std::move(pki);
    }
  }
  static void TearDownTestSuite() { pkis_.clear(); }
  static const AlgorithmPki &Pki(const std::string &alg) { return *pkis_.at(alg); }

  static std::map<std::string, std::unique_ptr<AlgorithmPki>> pkis_;
};

std::map<std::string, std::unique_ptr<AlgorithmPki>> AlgorithmChainTest::pkis_;

TEST_F(AlgorithmChainTest, EveryAlgorithmVerifiesWithCrlRevocation) {
  for (const char *alg : kAlgorithms) {
    SCOPED_TRACE(alg);
    const AlgorithmPki &pki = Pki(alg);
    std::string verdict;
    krynt::test::Run("cat '" + pki.File("openssl_verify.txt") + "'", &verdict);
    EXPECT_NE(verdict.find("good.pem: OK"), std::string::npos) << verdict;  // the peer agrees
    PrivateCache cache;
    const uint32_t context = static_cast<uint32_t>(cache.context());
    // The leaves' OCSP location is the CRL server, which refuses a POST: the
    // CRLs, signed with the chain's own algorithms, decide.
    TestChain good(pki.Chain("good.der"));
    Verdict v = Verify(good.head(), 0, context);
    EXPECT_EQ(v.rc, 0);
    EXPECT_EQ(v.invalidCert, nullptr);
    TestChain revoked(pki.Chain("revoked.der"));
    v = Verify(revoked.head(), 0, context);
    EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
    EXPECT_EQ(v.invalidCert, revoked.head());
    EXPECT_EQ(v.invalidityReason, KRYN_REASON_REVOKED);
    EXPECT_EQ(v.crlReason, 1u);  // keyCompromise
  }
}

TEST_F(AlgorithmChainTest, EveryAlgorithmVerifiesWithOcspAnswers) {
  for (const char *alg : kAlgorithms) {
    SCOPED_TRACE(alg);
    const AlgorithmPki &pki = Pki(alg);
    const std::string url = pki.OcspUrl();
    for (const char *leaf : {"good.der", "revoked.der"}) {
      SCOPED_TRACE(leaf);
      PrivateCache cache;
      KRYNT_ENHANCED_VERIFY_OPTIONS options{};
      options.flags = KRYN_OPT_USE_OCSP_URL;
      options.ocspURL = url.c_str();
      options.signContext = 0xFFFFFFFFu;
      options.signKey = 0xFFFFFFFFu;
      TestChain chain(pki.Chain(leaf));
      const Verdict v =
          Verify(chain.head(), KRYN_DONT_CHECK_ROOT_VALIDITY, static_cast<uint32_t>(cache.context()), &options);
      if (std::string(leaf) == "good.der") {
        EXPECT_EQ(v.rc, 0);
      } else {
        // The answer, not the CRL, decided.
        EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
        EXPECT_EQ(v.invalidityReason, KRYN_REASON_OCSP_REVOKED);
        EXPECT_EQ(v.invalidCert, chain.head());
      }
    }
  }
}

// ---- altered signatures and keys of the wrong kind -------------------------

// The certificate `cert` with its signature value replaced by `signature`.
Bytes WithSignature(const Bytes &cert, const Bytes &signature) {
  const std::vector<Bytes> parts = Children(cert);
  return Seq({parts[0], parts[1], Tlv(0x03, Cat({Hex("00"), signature}))});
}

// The signature value (after the unused-bits octet) of a certificate.
Bytes SignatureOf(const Bytes &cert) {
  const Bytes bits = Children(cert)[2];
  // BIT STRING: tag, length octets, unused-bits octet, value.
  std::size_t header = (bits[1] & 0x80) != 0 ? 2u + (bits[1] & 0x7F) : 2u;
  return Bytes(bits.begin() + static_cast<long>(header) + 1, bits.end());
}

Bytes ContentsOfElement(const Bytes &e) {
  const std::size_t header = (e[1] & 0x80) != 0 ? 2u + (e[1] & 0x7F) : 2u;
  return Bytes(e.begin() + static_cast<long>(header), e.end());
}

// The group order of P-256.
const char *const kP256Order = "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551";

// One check of `subject` under `issuer`: our code and reason, and whether
// `openssl verify` (issuer as the trusted CA) accepts the same files.
struct Outcome {
  int32_t rc;
  uint32_t reason;
  bool openssl_ok;
};

Outcome Check(const TempDir &dir, const Bytes &issuer, const Bytes &subject) {
  Outcome out{};
  EXPECT_EQ(VXS_InitIfClosed(), 0);
  CVERIFYCERT verifier;
  out.reason = 0;
  out.rc = verifier.verifyCertificate(issuer.data(), static_cast<uint32_t>(issuer.size()), subject.data(),
                                      static_cast<uint32_t>(subject.size()), nullptr, 0, &out.reason, nullptr);
  std::ofstream(dir.File("issuer.der"), std::ios::binary)
      .write(reinterpret_cast<const char *>(issuer.data()), static_cast<std::streamsize>(issuer.size()));
  std::ofstream(dir.File("subject.der"), std::ios::binary)
      .write(reinterpret_cast<const char *>(subject.data()), static_cast<std::streamsize>(subject.size()));
  const std::string d = "'" + dir.path() + "/";
  out.openssl_ok = krynt::test::Run("cd " + d + "' && openssl x509 -inform DER -in issuer.der -out issuer.pem && "
                       "openssl x509 -inform DER -in subject.der -out subject.pem && "
                       "openssl verify -partial_chain -CAfile issuer.pem subject.pem >/dev/null 2>&1") == 0;
  return out;
}

TEST_F(AlgorithmChainTest, AlteredSignaturesAreReason19AsOpensslRefusesThem) {
  TempDir dir;
  const AlgorithmPki &ec = Pki("p256");
  const Bytes inter = ReadFile(ec.File("inter.der"));
  const Bytes good = ReadFile(ec.File("good.der"));
  const Bytes sig = SignatureOf(good);
  const std::vector<Bytes> rs = Children(sig);
  ASSERT_EQ(rs.size(), 2u);
  const Bytes r = ContentsOfElement(rs[0]), s = ContentsOfElement(rs[1]);
  Bytes flipped = sig;
  flipped[flipped.size() - 1] ^= 0x01;
  const Bytes ed_good = ReadFile(Pki("ed25519").File("good.der"));
  Bytes ed_flipped = SignatureOf(ed_good);
  ed_flipped[5] ^= 0x80;
  const struct {
    const char *name;
    Bytes issuer;
    Bytes subject;
  } cases[] = {
      {"a bit of s changed", inter, WithSignature(good, flipped)},
      {"r with a needless leading zero", inter, WithSignature(good, Seq({Tlv(0x02, Cat({Hex("00"), r})), rs[1]}))},
      {"the SEQUENCE length in a long form", inter, WithSignature(good, Tlv(0x30, Cat({rs[0], rs[1]}), true))},
      {"an octet after the SEQUENCE", inter, WithSignature(good, Cat({sig, Hex("00")}))},
      {"r is zero", inter, WithSignature(good, Seq({Tlv(0x02, Hex("00")), rs[1]}))},
      {"s is the group order", inter, WithSignature(good, Seq({rs[0], Tlv(0x02, Cat({Hex("00"), Hex(kP256Order)}))}))},
      {"s is negative", inter, WithSignature(good, Seq({rs[0], Tlv(0x02, Cat({Hex("80"), s}))}))},
      {"an Ed25519 signature altered", ReadFile(Pki("ed25519").File("inter.der")), WithSignature(ed_good, ed_flipped)},
      {"a PSS signature altered", ReadFile(Pki("pss").File("inter.der")),
       [&] {
         const Bytes pss_good = ReadFile(Pki("pss").File("good.der"));
         Bytes v = SignatureOf(pss_good);
         v[10] ^= 0x04;
         return WithSignature(pss_good, v);
       }()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Check(dir, c.issuer, c.subject);
    EXPECT_NE(o.rc, 0);
    EXPECT_EQ(o.reason, KRYN_REASON_SIGNATURE);
    EXPECT_FALSE(o.openssl_ok);
  }
  // The untouched leaf passes both.
  const Outcome o = Check(dir, inter, good);
  EXPECT_EQ(o.rc, 0);
  EXPECT_TRUE(o.openssl_ok);
}

TEST_F(AlgorithmChainTest, KeysOfAnotherKindThanTheSignatureAreReason19) {
  // CAs with the intermediate's name under other keys: the leaves' issuer
  // name matches, and the signature type does not fit the key.
  TempDir dir;
  const std::string twin = R"(twin() { # name genpkey-args
  openssl genpkey $2 -out $1.key 2>/dev/null &&
  openssl req -x509 -new -key $1.key -subj "/CN=Algs Test Intermediate" -days 30 -outform DER -out $1.der \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
twin ed "-algorithm ED25519" && twin rsa "-algorithm RSA -pkeyopt rsa_keygen_bits:2048" &&
twin p384 "-algorithm EC -pkeyopt ec_paramgen_curve:P-384" && twin p256 "-algorithm EC -pkeyopt ec_paramgen_curve:P-256")";
  ASSERT_EQ(krynt::test::Run("cd '" + dir.path() + "' && " + twin), 0);
  const Bytes ecdsa_leaf = ReadFile(Pki("p256").File("good.der"));
  const Bytes pss_leaf = ReadFile(Pki("pss").File("good.der"));
  const Bytes ed_leaf = ReadFile(Pki("ed25519").File("good.der"));
  const struct {
    const char *name;
    const char *issuer;
    Bytes subject;
  } cases[] = {
      {"an ECDSA signature under an Ed25519 key", "ed.der", ecdsa_leaf},
      {"an ECDSA signature under an RSA key", "rsa.der", ecdsa_leaf},
      {"a P-256 signature under a P-384 key", "p384.der", ecdsa_leaf},
      {"a P-256 signature under another P-256 key", "p256.der", ecdsa_leaf},
      {"an RSA-PSS signature under an EC key", "p256.der", pss_leaf},
      {"an Ed25519 signature under an RSA key", "rsa.der", ed_leaf},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Check(dir, ReadFile(dir.File(c.issuer)), c.subject);
    EXPECT_NE(o.rc, 0);
    EXPECT_EQ(o.reason, KRYN_REASON_SIGNATURE);
    EXPECT_FALSE(o.openssl_ok);
  }
}

// `cert` with the key octets of its SubjectPublicKeyInfo cut by `cut` octets
// (its own signature no longer fits, which a check of it under its issuer
// would show; here it is only the issuer of another).
Bytes WithCutKey(const Bytes &cert, std::size_t cut) {
  const std::vector<Bytes> parts = Children(cert);
  std::vector<Bytes> tbs = Children(parts[0]);
  const std::size_t spki_at = tbs[0][0] == 0xA0 ? 6 : 5;
  const std::vector<Bytes> spki = Children(tbs[spki_at]);
  const Bytes bits = ContentsOfElement(spki[1]);
  tbs[spki_at] = Seq({spki[0], Tlv(0x03, Bytes(bits.begin(), bits.end() - static_cast<long>(cut)))});
  return Seq({Join(0x30, tbs), parts[1], parts[2]});
}

TEST_F(AlgorithmChainTest, IssuerKeysThatCannotBeReadAreReason19) {
  TempDir dir;
  const struct {
    const char *name;
    const char *alg;
    std::size_t cut;
  } cases[] = {
      {"a P-256 point cut short", "p256", 10},
      {"a P-521 point without its last octet", "p521", 1},
      {"an Ed25519 key of 31 octets", "ed25519", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const AlgorithmPki &pki = Pki(c.alg);
    const Outcome o = Check(dir, WithCutKey(ReadFile(pki.File("inter.der")), c.cut), ReadFile(pki.File("good.der")));
    EXPECT_NE(o.rc, 0);
    EXPECT_EQ(o.reason, KRYN_REASON_SIGNATURE);
    EXPECT_FALSE(o.openssl_ok);
  }
}

TEST_F(AlgorithmChainTest, ExportedSignatureCheckTakesEveryScheme) {
  // Data signed by `openssl dgst` with each intermediate's key, checked by
  // KRYNT_VerifySignatureWithCertificate under the intermediate certificate.
  TempDir dir;
  ASSERT_EQ(krynt::test::Run("printf 'signed by the openssl CLI' > '" + dir.File("data") + "'"), 0);
  const Bytes data = ReadFile(dir.File("data"));
  const struct {
    const char *name;
    const char *alg;
    const char *dgst;  // openssl dgst arguments
    uint32_t type;
    int32_t rc;
  } cases[] = {
      {"ECDSA P-256 SHA-256", "p256", "-sha256", KRYN_SIG_ALG_ECDSA_SHA256, 0},
      {"ECDSA P-384 SHA-384", "p384", "-sha384", KRYN_SIG_ALG_ECDSA_SHA384, 0},
      {"ECDSA P-521 SHA-512", "p521", "-sha512", KRYN_SIG_ALG_ECDSA_SHA512, 0},
      {"ECDSA, the wrong hash named", "p256", "-sha256", KRYN_SIG_ALG_ECDSA_SHA384, VXSX_E_SIGNATURE_INVALID},
      {"Ed25519", "ed25519", "", KRYN_SIG_ALG_ED25519, 0},
      {"PSS, salt of the hash's length", "pss",
       "-sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32", KRYN_SIG_ALG_PSS_SHA256, 0},
      {"PSS, a salt of 20 octets", "pss", "-sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:20",
       KRYN_SIG_ALG_PSS_SHA256, VXSX_E_SIGNATURE_INVALID},
      {"PKCS#1 v1.5 under the PSS chain's key", "pss", "-sha256", KRYN_SIG_ALG_SHA256_RSA, 0},
      {"an RSA type under an EC key", "p256", "-sha256", KRYN_SIG_ALG_SHA256_RSA, VXSX_E_WRONG_KEY},
      {"an ECDSA type under an Ed25519 key", "ed25519", "", KRYN_SIG_ALG_ECDSA_SHA256, VXSX_E_WRONG_KEY},
      {"generic PSS: the type does not say the parameters", "pss", "-sha256", KRYN_SIG_ALG_RSA_PSS,
       KRYN_E_UNSUPPORTED_ALGORITHM},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const AlgorithmPki &pki = Pki(c.alg);
    const std::string sig = dir.File("sig");
    const std::string sign = std::string(c.alg) == "ed25519"
                                 ? "openssl pkeyutl -sign -rawin -inkey '" + pki.File("inter.key") + "' -in '" +
                                       dir.File("data") + "' -out '" + sig + "'"
                                 : "openssl dgst " + std::string(c.dgst) + " -sign '" + pki.File("inter.key") +
                                       "' -out '" + sig + "' '" + dir.File("data") + "'";
    ASSERT_EQ(krynt::test::Run(sign), 0);
    const Bytes signature = ReadFile(sig);
    const Bytes cert = ReadFile(pki.File("inter.der"));
    EXPECT_EQ(KRYNT_VerifySignatureWithCertificate(data.data(), static_cast<uint32_t>(data.size()), c.type,
                                                   signature.data(), static_cast<uint32_t>(signature.size()),
                                                   cert.data(), static_cast<uint32_t>(cert.size())),
              c.rc);
  }
}

TEST_F(AlgorithmChainTest, PssWithOtherParametersVerifiesAndIsReportedAsGenericPss) {
  // A leaf signed with a 20-octet salt: libcrypto checks it under the
  // parameters it carries.
  const AlgorithmPki &pki = Pki("pss");
  TempDir dir;
  ASSERT_EQ(krynt::test::Run("cd '" + dir.path() + "' && openssl genpkey -algorithm RSA -out k.key 2>/dev/null && "
                "openssl req -new -key k.key -subj /CN=salt20.algs.test -out k.csr 2>/dev/null && "
                "openssl x509 -req -in k.csr -CA '" + pki.File("inter.pem") + "' -CAkey '" + pki.File("inter.key") +
                "' -CAcreateserial -days 30 -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:20 "
                "-outform DER -out k.der 2>/dev/null"),
            0);
  const Bytes leaf = ReadFile(dir.File("k.der"));
  CX509 x;
  ASSERT_EQ(x.Decode(leaf.data(), leaf.size()), 0);
  EXPECT_EQ(x.GetSignatureAlgorithmType(), KRYN_SIG_ALG_RSA_PSS);
  const Outcome o = Check(dir, ReadFile(pki.File("inter.der")), leaf);
  EXPECT_EQ(o.rc, 0);
  EXPECT_TRUE(o.openssl_ok);
}

}  // namespace
}  // namespace krynt::test

namespace krynt::test {
namespace {

// PKITS 4.1.5 and 4.1.6 as chains, revocation off: the DSA key of the
// intermediate has no parameters and takes those of the DSA CA above it.
// (A CRL signed under such a key is checked under the key alone and fails:
// the CRL cache is given the issuer certificate only.)
TEST(DsaInheritance, ParametersComeFromTheCertificateAbove) {
  const auto pkits = [](const char *name) { return DataPath(std::string("certs/vectors/pkits/") + name + ".crt"); };
  ASSERT_EQ(VXS_InitIfClosed(), 0);
  const struct {
    const char *leaf;
    int32_t rc;
    uint32_t reason;
  } cases[] = {
      {"ValidDSAParameterInheritanceTest5EE", 0, 0},
      {"InvalidDSASignatureTest6EE", KRYN_E_CERT_INVALID, KRYN_REASON_SIGNATURE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.leaf);
    const bool inherits = std::string(c.leaf).find("Inheritance") != std::string::npos;
    std::vector<std::string> files = {pkits(c.leaf)};
    if (inherits) files.push_back(pkits("DSAParametersInheritedCACert"));
    files.push_back(pkits("DSACACert"));
    files.push_back(pkits("TrustAnchorRootCertificate"));
    TestChain chain(files);
    const Verdict v = Verify(chain.head(), KRYN_DONT_CHECK_REVOCATION | KRYN_DONT_CHECK_ROOT_VALIDITY, 0);
    EXPECT_EQ(v.rc, c.rc);
    EXPECT_EQ(v.invalidityReason, c.reason);
  }
}

}  // namespace
}  // namespace krynt::test
