/*
 * Turns algorithm identifiers into printable names, from dotted OID text by a linear search of a
 * constant table and from KRYN_SIG_ALG_ types by a switch. The two share no data, so the six RSA
 * signature names of the switch also stand in the table and must be kept equal. Results are string
 * literals: callers may keep them and must not free them.
 */
#include "core/decode/algorithm_name.h"

#include <cstring>

#include "krynt_x509.h"

namespace krynt::decode {
namespace {

struct Named {
  const char *dotted, *name;
};
constexpr Named kAlgorithms[] = {
    {"1.2.840.113549.1.1.1", "rsaEncryption"},       {"1.2.840.10045.2.1", "id-ecPublicKey"},
    {"1.2.840.10040.4.1", "dsaEncryption"},          {"1.3.101.112", "ED25519"},
    {"1.3.101.113", "ED448"},                        {"1.2.840.113549.1.1.10", "rsassaPss"},
    {"1.2.840.10045.4.3.2", "ecdsa-with-SHA256"},    {"1.2.840.10045.4.3.3", "ecdsa-with-SHA384"},
    {"1.2.840.10045.4.3.4", "ecdsa-with-SHA512"},    {"1.2.840.10040.4.3", "dsaWithSHA1"},
    {"2.16.840.1.101.3.4.3.2", "dsa_with_SHA256"},   {"1.2.840.113549.1.1.14", "sha224WithRSAEncryption"},
    {"1.2.840.113549.1.1.2", "md2WithRSAEncryption"}, {"1.2.840.113549.1.1.4", "md5WithRSAEncryption"},
    {"1.2.840.113549.1.1.5", "sha1WithRSAEncryption"}, {"1.2.840.113549.1.1.11", "sha256WithRSAEncryption"},
    {"1.2.840.113549.1.1.12", "sha384WithRSAEncryption"}, {"1.2.840.113549.1.1.13", "sha512WithRSAEncryption"},
};

}  // namespace

const char *AlgorithmNameOfOid(const char *dotted) {
  if (dotted == nullptr) return nullptr;
  // Whole strings are compared, so "1.2.840.113549.1.1.1" does not match the entry ending in .11,
  // and a bare prefix finds nothing.
  for (const Named &n : kAlgorithms)
    if (std::strcmp(dotted, n.dotted) == 0) return n.name;
  return nullptr;
}

const char *SignatureTypeName(uint32_t type) {
  switch (type) {
    case KRYN_SIG_ALG_MD2_RSA: return "md2WithRSAEncryption";
    case KRYN_SIG_ALG_MD5_RSA: return "md5WithRSAEncryption";
    case KRYN_SIG_ALG_SHA1_RSA: return "sha1WithRSAEncryption";
    case KRYN_SIG_ALG_SHA256_RSA: return "sha256WithRSAEncryption";
    case KRYN_SIG_ALG_SHA384_RSA: return "sha384WithRSAEncryption";
    case KRYN_SIG_ALG_SHA512_RSA: return "sha512WithRSAEncryption";
    default: return nullptr;
  }
}

}  // namespace krynt::decode
