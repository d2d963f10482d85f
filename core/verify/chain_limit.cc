/*
 * Keeps the chain-length cap in one atomic word that threads may read or replace at any time, and
 * measures certificate lists against it.
 */
#include "core/verify/chain_limit.h"

#include <atomic>

namespace krynt::verify {

namespace {
std::atomic<uint32_t> g_max_chain_length{kDefaultMaxChainLength};
}  // namespace

uint32_t MaxChainLength() { return g_max_chain_length.load(std::memory_order_relaxed); }

void SetMaxChainLength(uint32_t certificates) {
  g_max_chain_length.store(certificates == 0 ? kDefaultMaxChainLength : certificates, std::memory_order_relaxed);
}

bool ChainWithinLimit(const KRYN_CertChain *chain) {
  // Read once, so a concurrent change cannot move the bound mid-count.
  const uint32_t limit = MaxChainLength();
  uint32_t n = 0;
  for (const KRYN_CertChain *c = chain; c != nullptr; c = c->next) {
    if (++n > limit) return false;
  }
  return true;
}

}  // namespace krynt::verify
