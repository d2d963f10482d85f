// The verbs that sign, store and verify, with each key kind beside RSA
// PKCS#1 v1.5: EC P-256 and P-384, Ed25519 and RSA-PSS. For every kind a CA
// and a leaf are made by `krynt create` and `krynt sign`, and everything the
// verbs write is judged by the openssl CLI: the chain by `openssl verify`,
// data signatures by `openssl dgst -verify` (`openssl pkeyutl -verify
// -rawin` for Ed25519, which dgst cannot verify), converted keys by `openssl
// pkey`/`openssl ec`, PKCS#12 files by `openssl pkcs12 -info`, CRLs by
// `openssl crl -verify`; and what openssl makes (keys, PFX files) is read
// back by the verbs.
//
// The PSS row: the CA's self-signed certificate is signed with RSASSA-PSS
// (create --sig pss-sha256); `krynt sign` signs the leaf with the CA key's
// own scheme, SHA-256 with RSA, as it always has.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "tools/tool_support.h"

namespace krynt::test {
namespace {

struct Kind {
  const char *name;       // the test's name
  const char *create;     // options of krynt create for both keys
  const char *ossl_key;   // openssl genpkey options for a key of the same kind
  bool ec;                // the SEC 1 form applies
  bool ed25519;           // verified with pkeyutl -rawin, no hash
};

void PrintTo(const Kind &k, std::ostream *os) { *os << k.name; }

const Kind kKinds[] = {
    {"P256", "--key-type ec:P-256", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256", true, false},
    {"P384", "--key-type ec:P-384", "-algorithm EC -pkeyopt ec_paramgen_curve:P-384", true, false},
    {"Ed25519", "--key-type ed25519", "-algorithm ED25519", false, true},
    {"RsaPss", "--key-type rsa:2048 --sig pss-sha256", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048", false, false},
};

class KeyKindsTool : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (!std::ifstream(ToolPath()).good()) GTEST_SKIP() << "the tool is not built";
    const Kind &k = GetParam();
    ASSERT_EQ(Krynt(std::string("create ") + k.create + " --subject '.CN=Kind CA.O=Example' --ca --key-out ca.key --out ca.pem --pem"), 0) << out_;
    ASSERT_EQ(Krynt(std::string("create ") + k.create + " --subject .CN=leaf.example.test --key-out leaf.key --csr-out leaf.csr"), 0) << out_;
    ASSERT_EQ(Krynt("sign --ca-key ca.key --ca-cert ca.pem --request leaf.csr --out leaf.pem --pem --ee --ku digitalSignature"), 0) << out_;
    ASSERT_EQ(Openssl("x509 -in leaf.pem -pubkey -noout -out leaf.pub"), 0) << out_;
    ASSERT_EQ(Openssl("x509 -in leaf.pem -noout -serial"), 0) << out_;
    serial_ = out_.substr(out_.find('=') + 1);
    while (!serial_.empty() && serial_.back() == '\n') serial_.pop_back();
    std::ofstream(dir_.File("data"), std::ios::binary) << "the bytes that were signed\n";
    std::ofstream(dir_.File("pw"), std::ios::binary) << "pfx password\n";
  }
  int Krynt(const std::string &args) { return RunTool(dir_.path(), args, &out_); }
  int Openssl(const std::string &args) {
    return krynt::test::Run("cd '" + dir_.path() + "' && openssl " + args + " 2>&1", &out_);
  }
  // openssl's verdict on a signature of `data` in `sig` under the public key `pub` (PEM) made
  // with `--sig name` (empty: the verb's default).
  int OpensslVerifies(const std::string &pub, const std::string &sig, const std::string &name) {
    if (GetParam().ed25519) return Openssl("pkeyutl -verify -pubin -inkey " + pub + " -rawin -in data -sigfile " + sig);
    std::string hash = "sha256", padding;
    for (const char *h : {"sha384", "sha512"})
      if (name.find(h) != std::string::npos) hash = h;
    if (name.rfind("pss-", 0) == 0) padding = " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest";
    return Openssl("dgst -" + hash + padding + " -verify " + pub + " -signature " + sig + " data");
  }
  std::string Text(const std::string &name) {
    const Bytes b = ReadFile(dir_.File(name));
    return std::string(b.begin(), b.end());
  }
  std::string Pub(const std::string &private_pem) {
    EXPECT_EQ(Openssl("pkey -in " + private_pem + " -pubout"), 0) << out_;
    return out_;
  }

  TempDir dir_;
  std::string out_, serial_;
};

TEST_P(KeyKindsTool, ChainVerifiesInBothModesAndUnderItsCrlAsOpensslSays) {
  ASSERT_EQ(Openssl("verify -x509_strict -CAfile ca.pem leaf.pem"), 0) << out_;
  EXPECT_EQ(Krynt("verify --no-revocation leaf.pem ca.pem"), 0) << out_;
  EXPECT_EQ(Krynt("verify --trusted ca.pem --revocation off leaf.pem"), 0) << out_;

  // CRLs the CA issues, one revoking the leaf and one not, each read by openssl and by
  // the path mode with the same verdict.
  ASSERT_EQ(Krynt("cache create --out ca.cache --key ca.key --cert ca.pem"), 0) << out_;
  ASSERT_EQ(Krynt("crl-issue --ca-cache ca.cache --number 1 --out empty.crl --pem"), 0) << out_;
  ASSERT_EQ(Krynt("crl-issue --ca-cache ca.cache --number 2 --revoke " + serial_ + ":keyCompromise --out revoked.crl --pem"), 0) << out_;
  for (const char *crl : {"empty.crl", "revoked.crl"}) {
    SCOPED_TRACE(crl);
    ASSERT_EQ(Openssl(std::string("crl -in ") + crl + " -CAfile ca.pem -verify -noout"), 0) << out_;
    EXPECT_NE(out_.find("verify OK"), std::string::npos) << out_;
    const bool revoked = std::string(crl) == "revoked.crl";
    EXPECT_EQ(Openssl(std::string("verify -x509_strict -crl_check -CAfile ca.pem -CRLfile ") + crl + " leaf.pem"),
              revoked ? 2 : 0)
        << out_;
    EXPECT_EQ(revoked, out_.find("certificate revoked") != std::string::npos) << out_;
    EXPECT_EQ(Krynt(std::string("verify --trusted ca.pem --revocation leaf --crl ") + crl + " leaf.pem"), revoked ? 1 : 0)
        << out_;
  }
  // A CRL whose signature is changed is refused by both.
  ASSERT_EQ(Openssl("crl -in revoked.crl -outform DER -out revoked.der"), 0) << out_;
  std::string der = Text("revoked.der");
  der[der.size() - 2] ^= 0x01;
  std::ofstream(dir_.File("bad.der"), std::ios::binary) << der;
  // (openssl crl exits 0 either way: its verdict is the line it prints)
  Openssl("crl -inform DER -in bad.der -CAfile ca.pem -verify -noout");
  EXPECT_NE(out_.find("verify failure"), std::string::npos) << out_;
  EXPECT_EQ(Krynt("verify --trusted ca.pem --revocation leaf --crl bad.der leaf.pem"), 1) << out_;
}

TEST_P(KeyKindsTool, DataSignaturesVerifyUnderOpenssl) {
  std::vector<std::string> names = {""};
  if (GetParam().ed25519) names.push_back("ed25519");
  else if (GetParam().ec) names.insert(names.end(), {"sha384", "sha512", "ecdsa-sha256"});
  else names.insert(names.end(), {"sha512", "pss-sha256", "pss-sha384"});
  for (const std::string &name : names) {
    SCOPED_TRACE("--sig " + name);
    const std::string sig_option = name.empty() ? "" : " --sig " + name;
    ASSERT_EQ(Krynt("signdata --key leaf.key --in data --out s --force" + sig_option), 0) << out_;
    EXPECT_EQ(OpensslVerifies("leaf.pub", "s", name), 0) << out_;
    EXPECT_EQ(Krynt("verifydata --cert leaf.pem --signature s data" + sig_option), 0) << out_;
  }
  // A scheme of another kind is refused, and nothing is written.
  const char *other = GetParam().ed25519 ? "sha256" : GetParam().ec ? "pss-sha256" : "ed25519";
  EXPECT_EQ(Krynt(std::string("signdata --key leaf.key --in data --out refused --sig ") + other), 1) << out_;
  EXPECT_FALSE(std::ifstream(dir_.File("refused")).good());
}

TEST_P(KeyKindsTool, KeyFormsConvertBothWaysWithOpenssl) {
  const Kind &k = GetParam();
  // Ours, in PKCS#8 (and SEC 1 for EC), as openssl reads them.
  ASSERT_EQ(Krynt("convert --from wrapped --to pkcs8 --in leaf.key --out leaf.p8 --pem"), 0) << out_;
  const std::string pub = Text("leaf.pub");
  EXPECT_EQ(Pub("leaf.p8"), pub);
  if (k.ec) {
    ASSERT_EQ(Krynt("convert --from wrapped --to ec --in leaf.key --out leaf.ec --pem"), 0) << out_;
    EXPECT_EQ(Text("leaf.ec").rfind("-----BEGIN EC PRIVATE KEY-----", 0), 0u);
    ASSERT_EQ(Openssl("ec -in leaf.ec -check -noout"), 0) << out_;
    EXPECT_EQ(Pub("leaf.ec"), pub);
    // Back from SEC 1 to wrapped, and the key still signs for the certificate.
    ASSERT_EQ(Krynt("convert --from ec --to wrapped --in leaf.ec --out back.key"), 0) << out_;
    ASSERT_EQ(Krynt("signdata --key back.key --in data --out s"), 0) << out_;
    EXPECT_EQ(OpensslVerifies("leaf.pub", "s", ""), 0) << out_;
  } else {
    EXPECT_EQ(Krynt("convert --from wrapped --to ec --in leaf.key --out leaf.ec"), 1) << out_;
  }
  if (k.ed25519 || k.ec) {
    EXPECT_EQ(Krynt("convert --from wrapped --to pkcs1 --in leaf.key --out leaf.p1"), 1) << out_;
  }

  // openssl's own key, in PKCS#8, wrapped by us and signing what openssl verifies.
  ASSERT_EQ(Openssl(std::string("genpkey ") + k.ossl_key + " -out theirs.p8"), 0) << out_;
  ASSERT_EQ(Openssl("pkey -in theirs.p8 -pubout -out theirs.pub"), 0) << out_;
  ASSERT_EQ(Krynt("convert --from pkcs8 --to wrapped --in theirs.p8 --out theirs.key"), 0) << out_;
  ASSERT_EQ(Krynt("signdata --key theirs.key --in data --out t"), 0) << out_;
  EXPECT_EQ(OpensslVerifies("theirs.pub", "t", ""), 0) << out_;
}

TEST_P(KeyKindsTool, Pkcs12ExportedAndImportedWithOpenssl) {
  ASSERT_EQ(Krynt("cache create --out leaf.cache --key leaf.key --cert leaf.pem --cert ca.pem"), 0) << out_;
  ASSERT_EQ(Krynt("pkcs12 export --cache leaf.cache --out leaf.p12 --password-file pw"), 0) << out_;
  // openssl checks the MAC and decrypts every bag (the certificate bag is RC2-40, its legacy provider).
  ASSERT_EQ(Openssl("pkcs12 -legacy -info -in leaf.p12 -passin pass:'pfx password' -nodes -out all.pem"), 0) << out_;
  EXPECT_NE(out_.find("MAC: sha1"), std::string::npos) << out_;
  ASSERT_EQ(Openssl("pkcs12 -legacy -in leaf.p12 -passin pass:'pfx password' -nocerts -nodes -out key.pem"), 0) << out_;
  EXPECT_EQ(Pub("key.pem"), Text("leaf.pub"));
  ASSERT_EQ(Openssl("pkcs12 -legacy -in leaf.p12 -passin pass:'pfx password' -clcerts -nokeys -out cert.pem"), 0);
  ASSERT_EQ(Openssl("x509 -in cert.pem -noout -subject"), 0);
  EXPECT_NE(out_.find("leaf.example.test"), std::string::npos) << out_;

  // Imported again: the key (paired with its certificate by a signature test) and both certificates.
  ASSERT_EQ(Krynt("pkcs12 import --in leaf.p12 --cache back.cache --password-file pw"), 0) << out_;
  ASSERT_EQ(Krynt("cache list --json back.cache"), 0) << out_;
  EXPECT_EQ(JsonEval(out_, "[e['kind'] for e in d['elements']]"),
            "['wrapped key', 'certificate', 'trusted certificate']");
  ASSERT_EQ(Krynt("cache read --in back.cache --index 0 --out back.key"), 0) << out_;
  ASSERT_EQ(Krynt("signdata --key back.key --in data --out s"), 0) << out_;
  EXPECT_EQ(OpensslVerifies("leaf.pub", "s", ""), 0) << out_;

  // A PFX openssl writes (AES and PBKDF2, its defaults) from our certificate and key.
  ASSERT_EQ(Krynt("convert --from wrapped --to pkcs8 --in leaf.key --out leaf.p8 --pem"), 0) << out_;
  ASSERT_EQ(Openssl("pkcs12 -export -in leaf.pem -inkey leaf.p8 -certfile ca.pem -passout pass:'pfx password' -out theirs.p12"), 0) << out_;
  ASSERT_EQ(Krynt("pkcs12 import --in theirs.p12 --cache theirs.cache --password-file pw"), 0) << out_;
  ASSERT_EQ(Krynt("cache list --json theirs.cache"), 0) << out_;
  EXPECT_EQ(JsonEval(out_, "sorted(e['kind'] for e in d['elements'])"),
            "['certificate', 'trusted certificate', 'wrapped key']");
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeyKindsTool, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace krynt::test
