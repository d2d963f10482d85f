// CRL signatures of many issuers in turn: each CRL is checked under its
// issuer's decoded key, which the provider keeps by the key's bytes, so 40
// issuers in rotation are 40 keys built once, never one confused with
// another. The CAs (P-256 and RSA) and their CRLs are made by
// make_rotation_issuers.py (pyca/cryptography); openssl verify -crl_check
// accepts each CRL under its own CA.
#include <string>
#include <vector>

#include "crlcache/crlcache_fixture.h"
#include "krynt_verify.h"
#include "support/test_support.h"
#include "vexa/vxsx.h"

namespace krynt::test {
namespace {

constexpr int kIssuers = 40;

class CrlIssuerRotation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    ASSERT_EQ(krynt::test::Run("python3 '" + std::string(KRYNT_TEST_DATA) + "/../crlcache/make_rotation_issuers.py' '" +
                               dir_->path() + "' " + std::to_string(kIssuers)),
              0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(VXS_InitIfClosed(), 0); }

  static std::string Path(const std::string &stem) { return dir_->path() + "/" + stem; }
  static Bytes File(const std::string &stem) { return ReadFile(Path(stem + ".der")); }

  // verifyCRL's code and reason for the CRL `crl` under the CA `ca`.
  static int32_t Check(const Bytes &ca, const Bytes &crl, uint32_t *reason) {
    CX509 issuer, decoded;
    EXPECT_EQ(issuer.Decode(ca.data(), ca.size()), 0);
    EXPECT_EQ(decoded.DecodeCRL(crl.data(), crl.size()), 0);
    return VERIFY_CRL_CACHE::verifyCRL(ca.data(), static_cast<uint32_t>(ca.size()), &issuer, &decoded, reason,
                                       nullptr, 0, true);
  }

  static TempDir *dir_;
};

TempDir *CrlIssuerRotation::dir_ = nullptr;

TEST_F(CrlIssuerRotation, EachCrlVerifiesUnderItsOwnIssuerOnly) {
  std::vector<Bytes> cas, crls;
  for (int i = 0; i < kIssuers; ++i) {
    cas.push_back(File("ca_" + std::to_string(i)));
    crls.push_back(File("crl_" + std::to_string(i)));
    ASSERT_FALSE(cas.back().empty() || crls.back().empty()) << i;
  }
  // openssl's verdict on a leaf of each CA, with that CA's CRL.
  for (int i = 0; i < kIssuers; i += 3) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(krynt::test::Run("openssl verify -crl_check -CAfile '" + Path("ca_" + n + ".pem") + "' -CRLfile '" +
                               Path("crl_" + n + ".pem") + "' '" + Path("ee_" + n + ".pem") + "' >/dev/null 2>&1"),
              0)
        << i;
  }
  const uint32_t keys_before = VXSX_PublicKeyCacheCount();
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kIssuers; ++i) {
      uint32_t reason = 99;
      EXPECT_EQ(Check(cas[i], crls[i], &reason), 0) << "round " << round << " issuer " << i;
      EXPECT_EQ(reason, 0u) << i;
      // The next issuer's key (of the other kind every fourth turn) under
      // the same signature fails it.
      const int other = (i + 1) % kIssuers;
      reason = 0;
      EXPECT_NE(Check(cas[other], crls[i], &reason), 0) << "round " << round << " issuer " << i;
      EXPECT_EQ(reason, KRYN_REASON_CRL_SIGNATURE) << i;
    }
  }
  // Each issuer's key was built from its decoded parts, once: the provider
  // holds one key per issuer, however many turns.
  EXPECT_EQ(VXSX_PublicKeyCacheCount() - keys_before, static_cast<uint32_t>(kIssuers));
}

}  // namespace
}  // namespace krynt::test
