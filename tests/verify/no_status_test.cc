// A certificate without any revocation source (no CRL distribution point,
// nothing cached, no OCSP answer) under KRYNT_VerifyCertChain: it still
// counts as not revoked, but the node says no status was found, and the
// caller can ask for a status on every certificate.
#include <gtest/gtest.h>

#include "krynt_verify.h"
#include "support/test_support.h"
#include "verify/chain_support.h"

namespace krynt::test {
namespace {

TEST(NoStatusSource, RecordedInTheNodeAndRequiredOnRequest) {
  struct Case {
    const char *name;
    uint32_t option_flags;
    int32_t rc;
    uint32_t reason;
  } cases[] = {
      {"the old answer: not revoked, no status said in the node", KRYN_OPT_NO_OCSP, 0, 0},
      {"a status required on every certificate", KRYN_OPT_NO_OCSP | KRYN_OPT_REQUIRE_STATUS, KRYN_E_CERT_INVALID,
       KRYN_REASON_NO_STATUS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PrivateCache cache;
    // The CA certificate has no distribution point; the root is not checked.
    TestChain chain({DataPath("revocation/ca.der"), DataPath("revocation/root.der")});
    chain.head()->reserved = 0x80;  // other bits are kept
    KRYNT_ENHANCED_VERIFY_OPTIONS options{};
    options.flags = c.option_flags;
    const Verdict v = Verify(chain.head(), KRYN_DONT_CHECK_ROOT_VALIDITY, static_cast<uint32_t>(cache.context()), &options);
    EXPECT_EQ(v.rc, c.rc);
    EXPECT_EQ(v.invalidityReason, c.reason);
    EXPECT_EQ(chain.head()->reserved, 0x80u | KRYN_NODE_NO_STATUS);
    if (c.reason != 0) EXPECT_EQ(chain.Reasons(0), std::vector<uint32_t>{KRYN_REASON_NO_STATUS});
  }
  // Revocation off: nothing is said.
  PrivateCache cache;
  TestChain chain({DataPath("revocation/ca.der"), DataPath("revocation/root.der")});
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.flags = KRYN_OPT_NO_OCSP | KRYN_OPT_REQUIRE_STATUS;
  const Verdict v = Verify(chain.head(), KRYN_DONT_CHECK_ROOT_VALIDITY | KRYN_DONT_CHECK_REVOCATION,
                           static_cast<uint32_t>(cache.context()), &options);
  EXPECT_EQ(v.rc, 0);
  EXPECT_EQ(chain.head()->reserved, 0u);
}

}  // namespace
}  // namespace krynt::test
