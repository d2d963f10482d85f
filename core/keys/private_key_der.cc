/*
 * Reads and builds the DER forms of an RSA private key. Both readers first require one element
 * that fills the input, then let a template split it, then count the components again, because the
 * template alone would let extra ones pass. The contents ReadPrivateKeyInfo returns are what
 * ReadRSAPrivateKey takes, and BuildPrivateKeyInfo wraps such a key again.
 */
#include "core/keys/private_key_der.h"

#include <cstring>

#include "asn1/dasn1.h"
#include "krynt_errors.h"

namespace krynt::keys {

namespace {

// rsaEncryption with NULL parameters, and with the parameters left out.
constexpr unsigned char kRsaAlgorithm[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                           0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};
constexpr unsigned char kRsaAlgorithmNoParameters[] = {0x30, 0x0B, 0x06, 0x09, 0x2A, 0x86, 0x48,
                                                       0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};

constexpr DASN1_fieldSpec nextPrivateKeyInfo[] = {
    {0, 0x02, DASN1_REQUIRED},
    {1, 0x00, DASN1_REQUIRED},
    {2, 0x04, DASN1_REQUIRED},
    {0, 0x30, DASN1_END},
};

// Exactly one element fills `der`.
bool OneElement(std::span<const unsigned char> der) {
  // Trailing bytes make the element shorter than `der` and fail the comparison. Empty input is
  // excluded first, since a length of 0 would equal its size.
  return !der.empty() && DASN1_lengthBER(der.data(), der.size()) == der.size();
}

// The contents of the one element in `der` are exactly `count` elements:
// nothing is left after the last, since the template reader stops at the
// components it knows.
bool ExactlyElements(std::span<const unsigned char> der, std::size_t count) {
  DASN1_entryBlock contents{nullptr, 0};
  if (DASN1_decodeBERPtrLen(der.data(), der.size(), &contents) != 0 || contents.data == nullptr) return false;
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t len = DASN1_lengthBER(contents.data + at, contents.length - at);
    // A length of 0 would not move `at` forward, so it counts as a missing or unreadable element.
    if (len == 0) return false;
    at += len;
  }
  return at == contents.length;
}

// The integer must be the single octet 00; a zero padded to two octets is refused.
bool IsZeroVersion(const DASN1_entryBlock &v) { return v.length == 1 && v.data[0] == 0; }

bool Equal(const DASN1_entryBlock &v, std::span<const unsigned char> expected) {
  return v.length == expected.size() && std::memcmp(v.data, expected.data(), expected.size()) == 0;
}

}  // namespace

// The result is a view into `der`, not a copy, so `der` must outlive it. It is set only on
// success.
int32_t ReadPrivateKeyInfo(std::span<const unsigned char> der, std::span<const unsigned char> *out_private_key) {
  if (!OneElement(der)) return KRYN_E_DECODE;
  DASN1_entryBlock values[4] = {};
  if (DASN1_decodePtrLen(der.data(), der.size(), values, DASN1_PrivateKeyInfoField) != 0) return KRYN_E_DECODE;
  // Attributes with length 0 count as left out, and then exactly three elements must fill the
  // sequence.
  if (!ExactlyElements(der, values[3].length != 0 ? 4 : 3)) return KRYN_E_DECODE;
  if (!IsZeroVersion(values[0]) || values[1].data == nullptr) return KRYN_E_DECODE;
  // The whole AlgorithmIdentifier is compared, tag and length included, so other parameters are
  // refused too.
  if (!Equal(values[1], kRsaAlgorithm) && !Equal(values[1], kRsaAlgorithmNoParameters))
    return KRYN_E_UNSUPPORTED_ALGORITHM;
  if (values[2].data == nullptr || values[2].length == 0) return KRYN_E_DECODE;
  *out_private_key = {values[2].data, values[2].length};
  return 0;
}

int32_t ReadRSAPrivateKey(std::span<const unsigned char> der, uint32_t *out_modulus_bits) {
  if (!OneElement(der)) return KRYN_E_DECODE;
  DASN1_entryBlock values[9] = {};
  if (DASN1_decodePtrLen(der.data(), der.size(), values, DASN1_RSAPrivateKeyField) != 0) return KRYN_E_DECODE;
  // A tenth element, such as the list of further primes in a multi-prime key, is refused here.
  if (!ExactlyElements(der, 9)) return KRYN_E_DECODE;
  for (const DASN1_entryBlock &v : values)
    if (v.data == nullptr || v.length == 0) return KRYN_E_DECODE;
  if (!IsZeroVersion(values[0])) return KRYN_E_DECODE;

  const unsigned char *modulus = values[1].data;
  std::size_t n = values[1].length;
  // DER puts a zero octet before an integer whose top bit is set. A 2048-bit modulus comes as 257
  // octets and leaves `n` at 256.
  while (n > 0 && *modulus == 0) {
    ++modulus;
    --n;
  }
  // The upper limit keeps 8 * n within 32 bits. With `n` above 0 the first octet is not zero, so
  // the bit search below must end.
  if (n == 0 || n > (UINT32_MAX / 8)) return KRYN_E_DECODE;
  // Finds the highest set bit of the first octet. With 129 octets starting with 0x01, `top` falls
  // to 1 and the size is 8 * 129 - 8 + 1 = 1025 bits.
  uint32_t top = 8;
  while ((modulus[0] & (1u << (top - 1))) == 0) --top;
  *out_modulus_bits = static_cast<uint32_t>(8 * n - 8 + top);
  return 0;
}

int32_t BuildPrivateKeyInfo(std::span<const unsigned char> rsa_private_key, SecretBuffer *out) {
  // Leaves room for what is put around the key: version, algorithm and two headers take at most 30
  // octets.
  if (rsa_private_key.size() > UINT32_MAX - 64) return KRYN_E_ENCODE;
  unsigned char version = 0;
  const DASN1_entryBlock values[3] = {
      {&version, 1},
      {const_cast<unsigned char *>(kRsaAlgorithm), sizeof kRsaAlgorithm},
      {const_cast<unsigned char *>(rsa_private_key.data()), static_cast<uint32_t>(rsa_private_key.size())},
  };
  uint32_t len = 0;
  if (DASN1_encode(values, nullptr, &len, nextPrivateKeyInfo) != 0 || len == 0) return KRYN_E_ENCODE;
  if (!out->Allocate(len)) return KRYN_E_NO_MEMORY;
  uint32_t written = len;
  if (DASN1_encode(values, out->data(), &written, nextPrivateKeyInfo) != 0 || written != len) {
    // The buffer may already hold part of the private key; Reset wipes it before freeing.
    out->Reset();
    return KRYN_E_ENCODE;
  }
  return 0;
}

}  // namespace krynt::keys
