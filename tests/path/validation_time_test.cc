// The verifier's validation time reaches its clock reads: the certificate
// check and the CRL freshness test judge at the time set, not at the clock.
#include <gtest/gtest.h>

#include <memory>

#include "core/crlcache/crl_choice.h"
#include "core/decode/cx509.h"
#include "core/verify/cverifycert.h"
#include "krynt_errors.h"
#include "provider/vxs.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

Bytes Pkits(const std::string &name) { return ReadFile(DataPath("certs/vectors/pkits/" + name)); }

// The CA certificate is checked directly under its anchor three times with only validationTime
// changed, so a different answer can come only from the time.
TEST(ValidationTime, CertificateCheckJudgesAtTheVerifiersTime) {
  ASSERT_EQ(VXS_InitIfClosed(), 0);
  const Bytes anchor = Pkits("TrustAnchorRootCertificate.crt");
  const Bytes ca = Pkits("GoodCACert.crt");
  ASSERT_FALSE(anchor.empty());
  ASSERT_FALSE(ca.empty());
  struct Case {
    int64_t at;
    int32_t rc;
    uint32_t reason;
  };
  // The PKITS files are valid from 2010-01-01 to 2030-12-31.
  const Case cases[] = {
      {1577836800, 0, 0},                                    // 2020-01-01
      {1230768000, KRYN_E_CERT_INVALID, KRYN_REASON_NOT_YET_VALID},  // 2009-01-01
      {1956528000, KRYN_E_CERT_INVALID, KRYN_REASON_EXPIRED},        // 2032-01-01
  };
  for (const Case &c : cases) {
    // A new verifier for each row, so no time or state carries over from the row before.
    CVERIFYCERT verifier;
    verifier.validationTime = c.at;
    uint32_t reason = 0;
    EXPECT_EQ(verifier.verifyCertificate(anchor.data(), static_cast<uint32_t>(anchor.size()), ca.data(),
                                         static_cast<uint32_t>(ca.size()), nullptr, 0, &reason, nullptr),
              c.rc)
        << c.at;
    // Both refusals return the same code; only the reason tells too early from too late.
    EXPECT_EQ(reason, c.reason) << c.at;
  }
}

TEST(ValidationTime, CRLFreshnessJudgesAtTheGivenTime) {
  const Bytes der = ReadFile(DataPath("crls/vectors/pkits/GoodCACRL.crl"));
  ASSERT_FALSE(der.empty());
  CX509 crl;
  ASSERT_EQ(crl.DecodeCRL(der.data(), der.size()), 0);
  using krynt::crlcache::FreshnessTrace;
  EXPECT_TRUE(krynt::crlcache::IsFresh(crl, nullptr, FreshnessTrace::kOther, 1577836800));
  // Taken from the CRL itself, one second past its nextUpdate. Until that date really passes, a
  // freshness test that read the clock would answer fresh here and fail this line.
  EXPECT_FALSE(krynt::crlcache::IsFresh(crl, nullptr, FreshnessTrace::kOther, crl.GetNextUpdateTime64() + 1));
  // The options hold a pointer to the grace period, so this variable must outlive both calls
  // below.
  int32_t grace = 60;
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.crlGracePeriod = &grace;
  // The grace counts in seconds and its end is inclusive: with 60, nextUpdate + 60 is still fresh
  // and nextUpdate + 61 is not.
  EXPECT_TRUE(krynt::crlcache::IsFresh(crl, &options, FreshnessTrace::kOther, crl.GetNextUpdateTime64() + 60));
  EXPECT_FALSE(krynt::crlcache::IsFresh(crl, &options, FreshnessTrace::kOther, crl.GetNextUpdateTime64() + 61));
}

}  // namespace
}  // namespace krynt::test
