/*
 * Judges a certificate against a policy on weak signature algorithms and short RSA keys.
 * CheckAlgorithmPolicy works from the policy it is handed and touches no shared state. The
 * process-wide setting lives in two atomics, which SetProcessAlgorithmPolicy writes and
 * ProcessAlgorithmPolicy turns back into a policy by value.
 */
#include "core/constraints/algorithm_policy.h"

#include <atomic>
#include <cstring>

#include "core/decode/cx509.h"
#include "krynt_verify.h"

namespace krynt::constraints {
namespace {

// Signature algorithm OIDs as the decoder writes them.
bool OidIs(const unicode *text, const char *want) {
  if (text == nullptr) return false;
  std::size_t i = 0;
  for (; text[i] != 0 && want[i] != 0; ++i)
    if (text[i] != static_cast<unicode>(static_cast<unsigned char>(want[i]))) return false;
  // Both must end together, so a text that is only a prefix of the other does not match.
  return text[i] == 0 && want[i] == 0;
}

bool IsMd(const CX509 &x) {
  const uint32_t t = x.GetSignatureAlgorithmType();
  return t == KRYN_SIG_ALG_MD2_RSA || t == KRYN_SIG_ALG_MD5_RSA;
}

// The type covers SHA-1 with RSA; the other SHA-1 algorithms are told apart by OID text.
bool IsSha1(const CX509 &x) {
  if (x.GetSignatureAlgorithmType() == KRYN_SIG_ALG_SHA1_RSA) return true;
  const unicode *oid = x.GetSignatureKeyAlgorithmOID();
  return OidIs(oid, "{1 2 840 10045 4 1}") ||  // ecdsa-with-SHA1
         OidIs(oid, "{1 2 840 10040 4 3}") ||  // dsa-with-sha1
         OidIs(oid, "{1 3 14 3 2 29}");        // sha1WithRSASignature (OIW)
}

std::atomic<uint32_t> g_min_rsa_bits{0};
std::atomic<uint32_t> g_flags{0};

}  // namespace

uint32_t CheckAlgorithmPolicy(const AlgorithmPolicy &policy, const CX509 &x, bool signature_checked) {
  if (signature_checked && policy.no_md5 && IsMd(x)) return KRYN_REASON_WEAK_ALGORITHM;
  if (signature_checked && policy.no_sha1 && IsSha1(x)) return KRYN_REASON_WEAK_ALGORITHM;
  // A key of exactly min_rsa_bits passes; keys of other kinds are not measured.
  if (policy.min_rsa_bits != 0 && x.IsRSAKey() != 0 && x.GetKeySize() < policy.min_rsa_bits)
    return KRYN_REASON_SMALL_RSA_KEY;
  return 0;
}

void SetProcessAlgorithmPolicy(const AlgorithmPolicy &policy) {
  g_min_rsa_bits.store(policy.min_rsa_bits);
  // Bit 0 holds no_md5 and bit 1 no_sha1, so both together store 3.
  g_flags.store((policy.no_md5 ? 1u : 0u) | (policy.no_sha1 ? 2u : 0u));
}

AlgorithmPolicy ProcessAlgorithmPolicy() {
  AlgorithmPolicy p;
  p.min_rsa_bits = g_min_rsa_bits.load();
  const uint32_t f = g_flags.load();
  p.no_md5 = (f & 1u) != 0;
  p.no_sha1 = (f & 2u) != 0;
  return p;
}

}  // namespace krynt::constraints
