/*
 * Maps between signature algorithm types, DER identifiers and the descriptors the provider takes.
 * Type lookups search kTable and then kOtherSchemes; OID lookups also search kAlsoRecognised
 * between the two. The entry found goes to DescribeSignature, which fills a descriptor, while
 * DescribeAlgorithmIdentifier parses a whole AlgorithmIdentifier and handles RSASSA-PSS itself.
 * The tables are constant, so lookups need no lock.
 */
#include "provider/signature_identifiers.h"

#include <cstring>

namespace krynt::provider {

const unsigned char Md2WithRsaEncryption[11] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x02};
const unsigned char Md5WithRsaEncryption[11] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04};
const unsigned char Sha1WithRsaEncryption[11] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05};
// The arc 246813 takes three base-128 octets, 8F 88 1D: 15 * 16384 + 8 * 128 + 29. The last octet,
// 65, is 101.
const unsigned char Sha256WithRsaEncryption[13] = {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F,
                                                   0x88, 0x1D, 0x01, 0x02, 0x08, 0x65};
const unsigned char Sha384WithRsaEncryption[13] = {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F,
                                                   0x88, 0x1D, 0x01, 0x02, 0x08, 0x66};
const unsigned char Sha512WithRsaEncryption[13] = {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0x8F,
                                                   0x88, 0x1D, 0x01, 0x02, 0x08, 0x67};

namespace {

constexpr unsigned char kPkcs1Sha256[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
constexpr unsigned char kPkcs1Sha384[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0C};
constexpr unsigned char kPkcs1Sha512[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0D};

// This table decides which identifier a type stands for: type 8 gives the private-arc SHA-256 OID.
// SignatureIdentifiers exposes it, so its order is visible to callers.
const SignatureIdentifier kTable[] = {
    {KRYN_SIG_ALG_MD2_RSA, Md2WithRsaEncryption, sizeof Md2WithRsaEncryption, "Md2WithRsaEncryption"},
    {KRYN_SIG_ALG_MD5_RSA, Md5WithRsaEncryption, sizeof Md5WithRsaEncryption, "Md5WithRsaEncryption"},
    {KRYN_SIG_ALG_SHA1_RSA, Sha1WithRsaEncryption, sizeof Sha1WithRsaEncryption, "Sha1WithRsaEncryption"},
    {KRYN_SIG_ALG_SHA256_RSA, Sha256WithRsaEncryption, sizeof Sha256WithRsaEncryption, "Sha256WithRsaEncryption"},
    {KRYN_SIG_ALG_SHA384_RSA, Sha384WithRsaEncryption, sizeof Sha384WithRsaEncryption, "Sha384WithRsaEncryption"},
    {KRYN_SIG_ALG_SHA512_RSA, Sha512WithRsaEncryption, sizeof Sha512WithRsaEncryption, "Sha512WithRsaEncryption"},
};

// Searched by OID only. The types repeat those of kTable, so a type lookup never yields these
// entries.
const SignatureIdentifier kAlsoRecognised[] = {
    {KRYN_SIG_ALG_SHA256_RSA, kPkcs1Sha256, sizeof kPkcs1Sha256, "sha256WithRSAEncryption"},
    {KRYN_SIG_ALG_SHA384_RSA, kPkcs1Sha384, sizeof kPkcs1Sha384, "sha384WithRSAEncryption"},
    {KRYN_SIG_ALG_SHA512_RSA, kPkcs1Sha512, sizeof kPkcs1Sha512, "sha512WithRSAEncryption"},
};

constexpr unsigned char kEcdsaSha256[] = VEXA_OID_BYTES_ECDSA_SHA256;
constexpr unsigned char kEcdsaSha384[] = VEXA_OID_BYTES_ECDSA_SHA384;
constexpr unsigned char kEcdsaSha512[] = VEXA_OID_BYTES_ECDSA_SHA512;
constexpr unsigned char kRsassaPss[] = VEXA_OID_BYTES_RSASSA_PSS;
constexpr unsigned char kEd25519[] = VEXA_OID_BYTES_ED25519;
constexpr unsigned char kEd448[] = VEXA_OID_BYTES_ED448;
constexpr unsigned char kDsaSha1[] = VEXA_OID_BYTES_DSA_SHA1;
constexpr unsigned char kDsaSha256[] = VEXA_OID_BYTES_DSA_SHA256;

// RSASSA-PSS-params: SHA-2 hash, MGF1 over the same hash, salt of the hash's
// length, as libcrypto writes them.
#define PSS_PARAMS(h, salt)                                                                                     \
  {0x30, 0x34, 0xA0, 0x0F, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, h,   0x05, \
   0x00, 0xA1, 0x1C, 0x30, 0x1A, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x08, 0x30, 0x0D, \
   0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, h,    0x05, 0x00, 0xA2, 0x03, 0x02, 0x01, salt}
// The arguments are the last octet of the hash OID and the salt length: 01 is SHA-256 with a salt
// of 0x20 = 32 octets. The outer length 0x34 is the sum of the three fields, 17 + 30 + 5 = 52; the
// trailer is left out because it has its default value.
constexpr unsigned char kPssSha256[] = PSS_PARAMS(0x01, 0x20);
constexpr unsigned char kPssSha384[] = PSS_PARAMS(0x02, 0x30);
constexpr unsigned char kPssSha512[] = PSS_PARAMS(0x03, 0x40);
#undef PSS_PARAMS

// The three PSS entries share one OID and differ only in their parameters, so the type can select
// one of them but the OID cannot.
const SignatureIdentifier kOtherSchemes[] = {
    {KRYN_SIG_ALG_ECDSA_SHA256, kEcdsaSha256, sizeof kEcdsaSha256, "ecdsa-with-SHA256"},
    {KRYN_SIG_ALG_ECDSA_SHA384, kEcdsaSha384, sizeof kEcdsaSha384, "ecdsa-with-SHA384"},
    {KRYN_SIG_ALG_ECDSA_SHA512, kEcdsaSha512, sizeof kEcdsaSha512, "ecdsa-with-SHA512"},
    {KRYN_SIG_ALG_PSS_SHA256, kRsassaPss, sizeof kRsassaPss, "RSASSA-PSS SHA-256", kPssSha256, sizeof kPssSha256},
    {KRYN_SIG_ALG_PSS_SHA384, kRsassaPss, sizeof kRsassaPss, "RSASSA-PSS SHA-384", kPssSha384, sizeof kPssSha384},
    {KRYN_SIG_ALG_PSS_SHA512, kRsassaPss, sizeof kRsassaPss, "RSASSA-PSS SHA-512", kPssSha512, sizeof kPssSha512},
    {KRYN_SIG_ALG_ED25519, kEd25519, sizeof kEd25519, "Ed25519"},
    {KRYN_SIG_ALG_ED448, kEd448, sizeof kEd448, "Ed448"},
    {KRYN_SIG_ALG_DSA_SHA1, kDsaSha1, sizeof kDsaSha1, "dsa-with-SHA1"},
    {KRYN_SIG_ALG_DSA_SHA256, kDsaSha256, sizeof kDsaSha256, "dsa-with-SHA256"},
};

// The length is compared first, so memcmp never reads past the end of the entry.
bool Equal(const SignatureIdentifier &entry, const unsigned char *der, std::size_t len) {
  return entry.length == len && std::memcmp(entry.der, der, len) == 0;
}

}  // namespace

std::span<const SignatureIdentifier> SignatureIdentifiers() { return kTable; }

// Types are compared whole, not as masks: 3 (MD2 and MD5 together) or 0x108 (SHA-256 with
// KRYN_SIG_ALG_STANDARD_IDS) finds nothing, so a caller has to remove that flag first.
const SignatureIdentifier *SignatureIdentifierForType(uint32_t type) {
  for (const SignatureIdentifier &e : kTable)
    if (e.type == type) return &e;
  for (const SignatureIdentifier &e : kOtherSchemes)
    if (e.type == type) return &e;
  return nullptr;
}

void DescribeSignature(const SignatureIdentifier &id, SignatureDescriptor *out) {
  out->algorithm = VEXA_ALGORITHM{id.der, nullptr, 0};
  if (id.parameters == nullptr) return;
  out->parameters.count = 1;
  out->parameters.entries[0] = {VEXA_PARAM_PSS_PARAMETERS, static_cast<uint32_t>(id.parameters_length),
                                id.parameters};
  // The descriptor now points into itself. A copy of `*out` would still refer to the original's
  // parameters, so fill it where it will be used.
  out->algorithm.parameters = &out->parameters;
  out->algorithm.parametersLength = VEXA_PARAMETER_DATA_SIZE(1);
}

bool DescribeAlgorithmIdentifier(const unsigned char *alg_id, std::size_t len, SignatureDescriptor *out) {
  // SEQUENCE { OBJECT IDENTIFIER, parameters ANY OPTIONAL }, short lengths:
  // every identifier of this table is far below 128 octets, and so are the
  // PSS parameters; a long SEQUENCE form is read too.
  if (alg_id == nullptr || len < 4 || alg_id[0] != 0x30) return false;
  // For 30 0D 06 09 ..., header is 2 and contents 13; the OID takes 11 octets and leaves 2 for the
  // parameters.
  std::size_t header = 2, contents = alg_id[1];
  if (alg_id[1] == 0x81) {
    header = 3;
    contents = alg_id[2];
  } else if (alg_id[1] >= 0x80) {
    // Refuses the indefinite form (80) and lengths of two or more octets (82 and up).
    return false;
  }
  // The SEQUENCE must fit in the buffer, though octets may follow it, and must have room for the
  // two OID header octets read next.
  if (header + contents > len || contents < 2) return false;
  const unsigned char *oid = alg_id + header;
  // Keeps the whole OID inside the SEQUENCE. FindSignatureIdentifier below takes no length and
  // relies on this.
  if (oid[0] != 0x06 || oid[1] == 0 || oid[1] >= 0x80 || 2u + oid[1] > contents) return false;
  const std::size_t oid_len = 2u + oid[1];
  // PSS is handled before the general lookup, which skips it. Its parameters are required, and are
  // passed on unparsed, as a pointer into `alg_id`.
  if (Equal({0, kRsassaPss, sizeof kRsassaPss, ""}, oid, oid_len)) {
    const std::size_t params_len = contents - oid_len;
    if (params_len == 0 || params_len > UINT32_MAX) return false;
    out->algorithm = VEXA_ALGORITHM{kRsassaPss, &out->parameters, VEXA_PARAMETER_DATA_SIZE(1)};
    out->parameters.count = 1;
    out->parameters.entries[0] = {VEXA_PARAM_PSS_PARAMETERS, static_cast<uint32_t>(params_len), oid + oid_len};
    return true;
  }
  const SignatureIdentifier *id = FindSignatureIdentifier(oid);
  if (id == nullptr) return false;
  DescribeSignature(*id, out);
  return true;
}

const SignatureIdentifier *FindSignatureIdentifier(const unsigned char *der) {
  // Only the two header octets are read before the length is known.
  if (der == nullptr || der[0] != 0x06 || der[1] == 0 || der[1] >= 0x80) return nullptr;
  // The tag and length octets count too, as in the table entries: a length octet of 09 gives 11.
  const std::size_t len = 2u + der[1];
  for (const SignatureIdentifier &e : kTable)
    if (Equal(e, der, len)) return &e;
  // The entry returned holds the PKCS#1 OID, so a descriptor made from it names the algorithm as
  // the peer wrote it, while its type equals that of the private-arc entry.
  for (const SignatureIdentifier &e : kAlsoRecognised)
    if (Equal(e, der, len)) return &e;
  for (const SignatureIdentifier &e : kOtherSchemes)
    if (e.parameters == nullptr && Equal(e, der, len)) return &e;
  return nullptr;
}

}  // namespace krynt::provider
