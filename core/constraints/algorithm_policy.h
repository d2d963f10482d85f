// The algorithm and key-size policy: MD2 and MD5 signatures refused, SHA-1
// signatures refused on certificates below the anchor, RSA keys below a
// size refused. One rule for both verification calls (the path call takes
// it from its request, the chain check from the process-wide setting).
#pragma once

#include <cstdint>

class CX509;

namespace krynt::constraints {

struct AlgorithmPolicy {
  uint32_t min_rsa_bits = 0;  // 0: any size
  bool no_md5 = false;        // MD2 and MD5 signatures
  bool no_sha1 = false;       // SHA-1 signatures
};

// The reason `x` breaks the policy, or 0. `signature_checked`: its
// signature is one the path relies on (a certificate below the anchor);
// the key size is judged on every certificate.
uint32_t CheckAlgorithmPolicy(const AlgorithmPolicy &policy, const CX509 &x, bool signature_checked);

// The process-wide setting the chain check reads (all off at start).
void SetProcessAlgorithmPolicy(const AlgorithmPolicy &policy);
AlgorithmPolicy ProcessAlgorithmPolicy();

}  // namespace krynt::constraints
