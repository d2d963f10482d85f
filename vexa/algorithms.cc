/*
 * Translates between DER object identifiers and the provider's own notions of digest, role and key
 * type, and checks the parameter block of a caller's algorithm descriptor. Lookups by identifier
 * measure the element from its own header, then scan one constant table for an exact byte match; a
 * second form also demands a role. The reverse direction, from key type to identifier, is a plain
 * switch over the same byte arrays. Nothing here allocates or changes shared state, and the
 * results are views of constant data or, for parameters, of the caller's memory.
 */
#include "vexa/algorithms.h"

#include <cstring>

namespace vexa {
namespace {

// Each array holds the complete element, tag and length octets included, because lookups compare
// whole elements. The second octet must equal the count of octets after it: kSha1 has 0x05 there
// and is 7 bytes long.
constexpr unsigned char kMd2[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x02};
constexpr unsigned char kMd5[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05};
constexpr unsigned char kSha1[] = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};
// Macro-supplied arrays need the same tag and length header as the literal ones, or FindOid cannot
// match them.
constexpr unsigned char kVexaSha1[] = VEXA_OID_BYTES_SHA1;
constexpr unsigned char kSha256[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
constexpr unsigned char kSha384[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02};
constexpr unsigned char kSha512[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03};

constexpr unsigned char kMd2Rsa[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x02};
constexpr unsigned char kMd5Rsa[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04};
constexpr unsigned char kSha1Rsa[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05};
constexpr unsigned char kSha256Rsa[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
constexpr unsigned char kSha384Rsa[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0C};
constexpr unsigned char kSha512Rsa[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0D};
constexpr unsigned char kVexaSha256Rsa[] = VEXA_OID_BYTES_SHA256_RSA;
constexpr unsigned char kVexaSha384Rsa[] = VEXA_OID_BYTES_SHA384_RSA;
constexpr unsigned char kVexaSha512Rsa[] = VEXA_OID_BYTES_SHA512_RSA;

constexpr unsigned char kRsa[] = VEXA_OID_BYTES_RSA;
constexpr unsigned char kEcdsaSha256[] = VEXA_OID_BYTES_ECDSA_SHA256;
constexpr unsigned char kEcdsaSha384[] = VEXA_OID_BYTES_ECDSA_SHA384;
constexpr unsigned char kEcdsaSha512[] = VEXA_OID_BYTES_ECDSA_SHA512;
constexpr unsigned char kRsassaPss[] = VEXA_OID_BYTES_RSASSA_PSS;
constexpr unsigned char kEd25519[] = VEXA_OID_BYTES_ED25519;
constexpr unsigned char kEd448[] = VEXA_OID_BYTES_ED448;
constexpr unsigned char kDsaSha1[] = VEXA_OID_BYTES_DSA_SHA1;
constexpr unsigned char kDsaSha256[] = VEXA_OID_BYTES_DSA_SHA256;
constexpr unsigned char kEcPublicKey[] = VEXA_OID_BYTES_EC_PUBLIC_KEY;
constexpr unsigned char kDsa[] = VEXA_OID_BYTES_DSA;
constexpr unsigned char kDesCbcIv8[] = VEXA_OID_BYTES_DES_CBC_IV8;
constexpr unsigned char kDesCbcPadIv8[] = VEXA_OID_BYTES_DES_CBC_PAD_IV8;
constexpr unsigned char kDesEde3CbcIv8[] = VEXA_OID_BYTES_DES_EDE3_CBC_IV8;
constexpr unsigned char kDesEde3CbcPadIv8[] = VEXA_OID_BYTES_DES_EDE3_CBC_PAD_IV8;

// The scan takes the first match, so an identifier should appear once, under one role. Several
// identifiers may share a digest, as the two SHA-1 rows do. Digest::kCount means the identifier
// fixes no digest. Digest and RSA signature rows leave key_type at 0, so take the key type from
// the role there.
const KnownOid kKnown[] = {
    {kMd2, OidRole::kDigest, Digest::kMd2, 0, "md2"},
    {kMd5, OidRole::kDigest, Digest::kMd5, 0, "md5"},
    {kSha1, OidRole::kDigest, Digest::kSha1, 0, "sha1"},
    {kVexaSha1, OidRole::kDigest, Digest::kSha1, 0, "sha1 (provider arc)"},
    {kSha256, OidRole::kDigest, Digest::kSha256, 0, "sha256"},
    {kSha384, OidRole::kDigest, Digest::kSha384, 0, "sha384"},
    {kSha512, OidRole::kDigest, Digest::kSha512, 0, "sha512"},
    {kMd2Rsa, OidRole::kRsaSignature, Digest::kMd2, 0, "md2WithRSAEncryption"},
    {kMd5Rsa, OidRole::kRsaSignature, Digest::kMd5, 0, "md5WithRSAEncryption"},
    {kSha1Rsa, OidRole::kRsaSignature, Digest::kSha1, 0, "sha1WithRSAEncryption"},
    {kSha256Rsa, OidRole::kRsaSignature, Digest::kSha256, 0, "sha256WithRSAEncryption"},
    {kSha384Rsa, OidRole::kRsaSignature, Digest::kSha384, 0, "sha384WithRSAEncryption"},
    {kSha512Rsa, OidRole::kRsaSignature, Digest::kSha512, 0, "sha512WithRSAEncryption"},
    {kVexaSha256Rsa, OidRole::kRsaSignature, Digest::kSha256, 0, "sha256WithRSA (provider arc)"},
    {kVexaSha384Rsa, OidRole::kRsaSignature, Digest::kSha384, 0, "sha384WithRSA (provider arc)"},
    {kVexaSha512Rsa, OidRole::kRsaSignature, Digest::kSha512, 0, "sha512WithRSA (provider arc)"},
    {kRsa, OidRole::kRsaKey, Digest::kCount, VEXA_KEY_TYPE_RSA, "rsaEncryption"},
    {kEcdsaSha256, OidRole::kEcdsaSignature, Digest::kSha256, VEXA_KEY_TYPE_EC, "ecdsa-with-SHA256"},
    {kEcdsaSha384, OidRole::kEcdsaSignature, Digest::kSha384, VEXA_KEY_TYPE_EC, "ecdsa-with-SHA384"},
    {kEcdsaSha512, OidRole::kEcdsaSignature, Digest::kSha512, VEXA_KEY_TYPE_EC, "ecdsa-with-SHA512"},
    {kRsassaPss, OidRole::kPssSignature, Digest::kCount, VEXA_KEY_TYPE_RSA, "RSASSA-PSS"},
    {kEd25519, OidRole::kEdSignature, Digest::kCount, VEXA_KEY_TYPE_ED25519, "Ed25519"},
    {kEd448, OidRole::kEdSignature, Digest::kCount, VEXA_KEY_TYPE_ED448, "Ed448"},
    {kDsaSha1, OidRole::kDsaSignature, Digest::kSha1, VEXA_KEY_TYPE_DSA, "dsa-with-SHA1"},
    {kDsaSha256, OidRole::kDsaSignature, Digest::kSha256, VEXA_KEY_TYPE_DSA, "dsa-with-SHA256"},
    {kEcPublicKey, OidRole::kPublicKey, Digest::kCount, VEXA_KEY_TYPE_EC, "id-ecPublicKey"},
    {kDsa, OidRole::kPublicKey, Digest::kCount, VEXA_KEY_TYPE_DSA, "id-dsa"},
    {kDesCbcIv8, OidRole::kStorageKey, Digest::kCount, VEXA_KEY_TYPE_DES, "des-cbc-iv8"},
    {kDesEde3CbcIv8, OidRole::kStorageKey, Digest::kCount, VEXA_KEY_TYPE_DES3, "des-ede3-cbc-iv8"},
    {kDesCbcPadIv8, OidRole::kWrap, Digest::kCount, VEXA_KEY_TYPE_DES, "des-cbc-pad-iv8"},
    {kDesEde3CbcPadIv8, OidRole::kWrap, Digest::kCount, VEXA_KEY_TYPE_DES3, "des-ede3-cbc-pad-iv8"},
};

}  // namespace

// The extern declarations in the header give these constants external linkage; a const at
// namespace scope would otherwise be local to this source file.
const std::span<const unsigned char> kOidRsaEncryption{kRsa};
const std::span<const unsigned char> kOidDesEde3CbcIv8{kDesEde3CbcIv8};

// The result views a static array and needs no freeing. DES and triple-DES key types take the
// default branch and give an empty span. Looking a result up again does not always give role
// kPublicKey: the RSA identifier is listed as kRsaKey and the Edwards-curve ones as kEdSignature.
std::span<const unsigned char> KeyAlgorithmOid(uint32_t key_type) {
  switch (key_type) {
    case VEXA_KEY_TYPE_RSA: return kRsa;
    case VEXA_KEY_TYPE_EC: return kEcPublicKey;
    case VEXA_KEY_TYPE_ED25519: return kEd25519;
    case VEXA_KEY_TYPE_ED448: return kEd448;
    case VEXA_KEY_TYPE_DSA: return kDsa;
    default: return {};
  }
}

// There is no buffer length to check against, so the caller must make sure that both header
// octets, and the contents they announce, are readable.
std::size_t OidLength(const unsigned char *der) {
  // Identifiers are short: one length octet in short form, at least one
  // contents octet.
  if (der == nullptr || der[0] != 0x06) return 0;
  // Values from 0x80 up are not short-form lengths. The largest result is therefore 2 + 127 = 129.
  if (der[1] == 0 || der[1] >= 0x80) return 0;
  return 2u + der[1];
}

// Null or malformed input has length 0 and ends as a null result, the same as an unlisted
// identifier. A non-null result points into the static table.
const KnownOid *FindOid(const unsigned char *der) {
  const std::size_t len = OidLength(der);
  if (len == 0) return nullptr;
  for (const KnownOid &k : kKnown) {
    // Sizes are compared first, so memcmp never reads past the end of a shorter table entry.
    if (k.der.size() == len && std::memcmp(k.der.data(), der, len) == 0) return &k;
  }
  return nullptr;
}

// Null covers both an unlisted identifier and a listed one with another role; callers that must
// tell them apart need the form without a role.
const KnownOid *FindOid(const unsigned char *der, OidRole role) {
  const KnownOid *k = FindOid(der);
  return (k != nullptr && k->role == role) ? k : nullptr;
}

// The output is cleared first, so a failure leaves an empty span. On success it points at the
// caller's entries without copying them, and must not outlive them.
int32_t ReadParameters(const VEXA_ALGORITHM &algorithm, std::span<const VEXA_PARAMETER> *out) {
  *out = {};
  if (algorithm.parameters == nullptr) return VXSX_OK;
  const std::size_t header = offsetof(VEXA_PARAMETER_DATA, entries);
  // The length must reach the entries before count is read, and this also keeps the subtraction
  // below from wrapping.
  if (algorithm.parametersLength < header) return VXSX_E_BAD_ARGUMENT;
  const uint32_t count = algorithm.parameters->count;
  if (count > VEXA_MAX_PARAMETERS) return VXSX_E_BAD_ARGUMENT;
  // Dividing the remaining bytes avoids the overflow that multiplying count by the entry size
  // could bring. Room for two and a half entries divides to 2, so a count of 3 is refused; surplus
  // bytes are accepted.
  if ((algorithm.parametersLength - header) / sizeof(VEXA_PARAMETER) < count) return VXSX_E_BAD_ARGUMENT;
  for (uint32_t i = 0; i < count; ++i) {
    const VEXA_PARAMETER &p = algorithm.parameters->entries[i];
    // A byte-valued entry may have a null pointer only when its length is 0.
    if (VEXA_ATTR_IS_BYTES(p.type) && p.length != 0 && p.value == nullptr) return VXSX_E_BAD_ARGUMENT;
  }
  *out = std::span<const VEXA_PARAMETER>(algorithm.parameters->entries, count);
  return VXSX_OK;
}

// kCount is not a digest and yields an empty string, not null. With no default label, compilers
// can warn when a new enumerator is left out.
const char *DigestName(Digest d) {
  switch (d) {
    case Digest::kMd2: return "MD2";
    case Digest::kMd5: return "MD5";
    case Digest::kSha1: return "SHA1";
    case Digest::kSha256: return "SHA2-256";
    case Digest::kSha384: return "SHA2-384";
    case Digest::kSha512: return "SHA2-512";
    case Digest::kCount: break;
  }
  return "";
}

}  // namespace vexa
