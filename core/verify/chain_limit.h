// The longest chain a verification takes: each certificate costs a
// decoding, a signature check and perhaps a network fetch, so a chain (or a
// caller's object that claims one) past the limit is refused before any
// work. Process-wide.
#pragma once

#include <cstdint>

#include "krynt_verify.h"

namespace krynt::verify {

inline constexpr uint32_t kDefaultMaxChainLength = 32;
uint32_t MaxChainLength();
// 0 restores the default.
void SetMaxChainLength(uint32_t certificates);
// Whether `chain` holds at most MaxChainLength() nodes; at most one node
// past the limit is visited, so a circular list ends too.
bool ChainWithinLimit(const KRYN_CertChain *chain);

}  // namespace krynt::verify
