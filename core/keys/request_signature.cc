/*
 * Maps a request's signature code to the DER bytes that name the algorithm, and to the type passed
 * to the signer. The two lookups are separate because the flag for standard identifiers changes
 * only what is written into the request, not how it is signed.
 */
#include "core/keys/request_signature.h"

#include "krynt_x509.h"

namespace krynt::keys {

namespace {

// Each AlgorithmIdentifier ends with NULL parameters (05 00).
constexpr unsigned char kSha1WithRsaEncryption[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                    0xF7, 0x0D, 0x01, 0x01, 0x05, 0x05, 0x00};
// 2.16.840.1.246813.1.2.8.101 to .103
constexpr unsigned char kSha256WithRsaEncryption[] = {0x30, 0x0F, 0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F,
                                                      0x88, 0x1D, 0x01, 0x02, 0x08, 0x65, 0x05, 0x00};
// Differs from the SHA-256 identifier only in the last OID octet: 0x66 is arc 102.
constexpr unsigned char kSha384WithRsaEncryption[] = {0x30, 0x0F, 0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F,
                                                      0x88, 0x1D, 0x01, 0x02, 0x08, 0x66, 0x05, 0x00};
constexpr unsigned char kSha512WithRsaEncryption[] = {0x30, 0x0F, 0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F,
                                                      0x88, 0x1D, 0x01, 0x02, 0x08, 0x67, 0x05, 0x00};
// 1.2.840.113549.1.1.11 to .13
constexpr unsigned char kPkcs1Sha256[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                          0xF7, 0x0D, 0x01, 0x01, 0x0B, 0x05, 0x00};
// The last OID octet 0x0C is arc 12; the SHA-512 one below has 0x0D, arc 13.
constexpr unsigned char kPkcs1Sha384[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                          0xF7, 0x0D, 0x01, 0x01, 0x0C, 0x05, 0x00};
constexpr unsigned char kPkcs1Sha512[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                          0xF7, 0x0D, 0x01, 0x01, 0x0D, 0x05, 0x00};

// The spans refer to the constant arrays above, so what the lookup returns stays valid for the
// whole run.
struct Entry {
  uint32_t code;
  std::span<const unsigned char> identifier;
};

// Codes match as whole values, not bit by bit: 4 and 8 combined into 12 find no row. SHA-1 has the
// same identifier with and without the flag, so both its rows are needed for the flag to be
// accepted.
constexpr Entry kTable[] = {
    {KRYN_SIG_ALG_SHA1_RSA, kSha1WithRsaEncryption},
    {KRYN_SIG_ALG_SHA256_RSA, kSha256WithRsaEncryption},
    {KRYN_SIG_ALG_SHA384_RSA, kSha384WithRsaEncryption},
    {KRYN_SIG_ALG_SHA512_RSA, kSha512WithRsaEncryption},
    {KRYN_SIG_ALG_SHA1_RSA | KRYN_SIG_ALG_STANDARD_IDS, kSha1WithRsaEncryption},
    {KRYN_SIG_ALG_SHA256_RSA | KRYN_SIG_ALG_STANDARD_IDS, kPkcs1Sha256},
    {KRYN_SIG_ALG_SHA384_RSA | KRYN_SIG_ALG_STANDARD_IDS, kPkcs1Sha384},
    {KRYN_SIG_ALG_SHA512_RSA | KRYN_SIG_ALG_STANDARD_IDS, kPkcs1Sha512},
};

}  // namespace

std::span<const unsigned char> RequestSignatureAlgorithm(uint32_t code) {
  for (const Entry &e : kTable)
    if (e.code == code) return e.identifier;
  // The empty span is the only sign of an unknown code, and BuildRequest turns it into an error.
  return {};
}

// Clears the flag without checking the rest, so an unknown code passes through. BuildRequest
// therefore looks the code up first.
uint32_t SignatureType(uint32_t code) { return code & ~KRYN_SIG_ALG_STANDARD_IDS; }

}  // namespace krynt::keys
