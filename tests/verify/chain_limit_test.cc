// The chain calls refuse a chain longer than the chain-length limit before
// any work: the outputs cleared, no certificate decoded, the callback never
// called; a circular list ends at the limit; the limit is a setting.
#include <gtest/gtest.h>

#include <vector>

#include "krynt_errors.h"
#include "krynt_verify.h"
#include "provider/provider_fixture.h"

namespace krynt::test {
namespace {

class ChainLimit : public ProviderTest {
 protected:
  void TearDown() override {
    KRYNT_SetMaxChainLength(0);
    ProviderTest::TearDown();
  }
  // `n` nodes of one undecodable byte, linked in order.
  std::vector<KRYN_CertChain> Nodes(std::size_t n) {
    std::vector<KRYN_CertChain> nodes(n);
    for (std::size_t i = 0; i < n; ++i) {
      nodes[i].cert = junk_;
      nodes[i].certLen = 1;
      nodes[i].next = i + 1 < n ? &nodes[i + 1] : nullptr;
    }
    return nodes;
  }
  int32_t Verify(KRYN_CertChain *chain, uint32_t *reason) {
    uint32_t crl = 9, reserved = 9;
    int32_t revoked = 9, since = 9;
    KRYN_CertChain *invalid = chain;
    *reason = 9;
    const int32_t rc = KRYNT_VerifyCertChain(chain, 0, &crl, &reserved, &revoked, &since, &invalid, reason, 0, nullptr);
    if (rc == KRYN_E_CHAIN_TOO_LONG) {
      EXPECT_EQ(crl + reserved + *reason, 0u);
      EXPECT_EQ(revoked, 0);
      EXPECT_EQ(since, 0);
      EXPECT_EQ(invalid, nullptr);
    }
    return rc;
  }
  unsigned char junk_[1] = {0x55};
};

TEST_F(ChainLimit, LongerChainsAreRefusedBeforeAnyWork) {
  EXPECT_EQ(KRYNT_MaxChainLength(), KRYN_DEFAULT_MAX_CHAIN_LENGTH);
  EXPECT_EQ(KRYN_DEFAULT_MAX_CHAIN_LENGTH, 32u);
  uint32_t reason = 0;
  std::vector<KRYN_CertChain> at_limit = Nodes(32), over = Nodes(33), huge = Nodes(100000);
  // 32 nodes are verified (and their undecodable certificate found).
  EXPECT_EQ(Verify(at_limit.data(), &reason), KRYN_E_CERT_INVALID);
  EXPECT_EQ(reason, KRYN_REASON_DECODE);
  EXPECT_EQ(Verify(over.data(), &reason), KRYN_E_CHAIN_TOO_LONG);
  EXPECT_EQ(Verify(huge.data(), &reason), KRYN_E_CHAIN_TOO_LONG);
  EXPECT_EQ(over[0].numErrors, 0u) << "a node was worked on";
  // A circular list ends at the limit.
  std::vector<KRYN_CertChain> ring = Nodes(3);
  ring[2].next = &ring[0];
  EXPECT_EQ(Verify(ring.data(), &reason), KRYN_E_CHAIN_TOO_LONG);

  ASSERT_EQ(KRYNT_SetMaxChainLength(33), 0);
  EXPECT_EQ(KRYNT_MaxChainLength(), 33u);
  EXPECT_EQ(Verify(over.data(), &reason), KRYN_E_CERT_INVALID);
  ASSERT_EQ(KRYNT_SetMaxChainLength(0), 0);
  EXPECT_EQ(KRYNT_MaxChainLength(), 32u);

  // The asynchronous form refuses at once; the callback never runs.
  static int calls = 0;
  KRYN_VerifyCallBackStruct request{};
  request.callback = [](KRYN_VerifyCallBackStruct *) { ++calls; };
  request.chain = over.data();
  EXPECT_EQ(KRYNT_VerifyCertChainWithCallback(&request), KRYN_E_CHAIN_TOO_LONG);
  EXPECT_EQ(request.verifier, nullptr);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace krynt::test
