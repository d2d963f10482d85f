/*
 * Translates signature algorithm types and DER object identifiers into entries of two constant
 * tables. Lookup by type reads the first table only; lookup by DER bytes tries the first and then
 * the second. Each SHA-2 type therefore has one identifier for signing and two that are recognised
 * when checking. Returned pointers refer to static entries, so callers keep them freely and never
 * release them.
 */
#include "provider/signature_identifiers.h"

#include <cstring>

namespace krynt::provider {

const unsigned char Md2WithRsaEncryption[11] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x02};
const unsigned char Md5WithRsaEncryption[11] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04};
const unsigned char Sha1WithRsaEncryption[11] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05};
// The second octet counts the contents: 0x0B is 11, and with the two header octets that makes the
// array's 13. FindSignatureIdentifier computes the same sum, so an array whose size and length
// octet disagree would never match.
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

// `sizeof` works here because the names are arrays, not pointers. SignatureIdentifiers exposes
// this table directly, so reordering it changes what its callers see.
const SignatureIdentifier kTable[] = {
    {KRYN_SIG_ALG_MD2_RSA, Md2WithRsaEncryption, sizeof Md2WithRsaEncryption, "Md2WithRsaEncryption"},
    {KRYN_SIG_ALG_MD5_RSA, Md5WithRsaEncryption, sizeof Md5WithRsaEncryption, "Md5WithRsaEncryption"},
    {KRYN_SIG_ALG_SHA1_RSA, Sha1WithRsaEncryption, sizeof Sha1WithRsaEncryption, "Sha1WithRsaEncryption"},
    {KRYN_SIG_ALG_SHA256_RSA, Sha256WithRsaEncryption, sizeof Sha256WithRsaEncryption, "Sha256WithRsaEncryption"},
    {KRYN_SIG_ALG_SHA384_RSA, Sha384WithRsaEncryption, sizeof Sha384WithRsaEncryption, "Sha384WithRsaEncryption"},
    {KRYN_SIG_ALG_SHA512_RSA, Sha512WithRsaEncryption, sizeof Sha512WithRsaEncryption, "Sha512WithRsaEncryption"},
};

// Kept out of kTable so that neither SignatureIdentifierForType nor SignatureIdentifiers returns
// them. A match carries the same type as the kTable entry but keeps its own `der`, so verification
// hands the provider the identifier form the peer used.
const SignatureIdentifier kAlsoRecognised[] = {
    {KRYN_SIG_ALG_SHA256_RSA, kPkcs1Sha256, sizeof kPkcs1Sha256, "sha256WithRSAEncryption"},
    {KRYN_SIG_ALG_SHA384_RSA, kPkcs1Sha384, sizeof kPkcs1Sha384, "sha384WithRSAEncryption"},
    {KRYN_SIG_ALG_SHA512_RSA, kPkcs1Sha512, sizeof kPkcs1Sha512, "sha512WithRSAEncryption"},
};

// The length test comes first, so memcmp runs only when both sides have `len` octets.
bool Equal(const SignatureIdentifier &entry, const unsigned char *der, std::size_t len) {
  return entry.length == len && std::memcmp(entry.der, der, len) == 0;
}

}  // namespace

std::span<const SignatureIdentifier> SignatureIdentifiers() { return kTable; }

const SignatureIdentifier *SignatureIdentifierForType(uint32_t type) {
  for (const SignatureIdentifier &e : kTable)
    if (e.type == type) return &e;
  return nullptr;
}

const SignatureIdentifier *FindSignatureIdentifier(const unsigned char *der) {
  // Only the two header octets are read before the length is known.
  if (der == nullptr || der[0] != 0x06 || der[1] == 0 || der[1] >= 0x80) return nullptr;
  // An octet below 0x80 holds the whole length by itself, so 0x09 gives 2 + 9 = 11 and only
  // 11-octet entries are compared further.
  const std::size_t len = 2u + der[1];
  for (const SignatureIdentifier &e : kTable)
    if (Equal(e, der, len)) return &e;
  for (const SignatureIdentifier &e : kAlsoRecognised)
    if (Equal(e, der, len)) return &e;
  return nullptr;
}

}  // namespace krynt::provider
