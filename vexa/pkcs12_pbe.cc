// PKCS#12 password-based encryption, key shrouding and the MacData MAC.
#include <openssl/evp.h>
#include <openssl/pkcs12.h>

#include <cstring>

#include "vexa/algorithms.h"
#include "vexa/keys.h"
#include "vexa/pkcs12_libctx.h"
#include "vexa/state.h"
#include "vexa/vxsx_pkcs12.h"

using vexa::Context;
using vexa::PbeCipher;
using vexa::SecretBytes;
using vexa::State;

namespace {

// Also keeps the count within int, to which Derive casts it.
constexpr uint32_t kMaxIterations = 10000000;
constexpr uint32_t kMaxSalt = 64;
// The purpose numbers of the PKCS#12 derivation. They go into the hash, so one password and salt
// give unrelated bytes for the cipher key, the IV and the MAC key.
constexpr int kKeyId = 1, kIvId = 2, kMacId = 3;

// The spans are views, not copies: the memory behind the algorithm must stay valid while this is
// in use.
struct PbeParameters {
  std::span<const unsigned char> oid;
  std::span<const unsigned char> salt;
  uint32_t iterations = 0;
};

// Collects the identifier, salt and iteration count. Whether the identifier names a usable
// algorithm is left to the callers, since encryption and MAC accept different ones.
int32_t ReadPbe(const VEXA_ALGORITHM *algorithm, PbeParameters *out) {
  if (algorithm == nullptr || algorithm->oid == nullptr) return VXSX_E_BAD_ARGUMENT;
  const std::size_t oid_length = vexa::OidLength(algorithm->oid);
  if (oid_length == 0) return VXSX_E_BAD_ARGUMENT;
  out->oid = {algorithm->oid, oid_length};
  std::span<const VEXA_PARAMETER> params;
  if (const int32_t rc = vexa::ReadParameters(*algorithm, &params); rc != VXSX_OK) return rc;
  bool have_salt = false, have_iterations = false;
  // The order is free, but a repeated or foreign parameter falls through to the last branch and is
  // refused.
  for (const VEXA_PARAMETER &p : params) {
    if (p.type == VEXA_PARAM_SALT && !have_salt) {
      out->salt = {static_cast<const unsigned char *>(p.value), p.length};
      have_salt = true;
    } else if (p.type == VEXA_PARAM_ITERATIONS && !have_iterations) {
      // The count itself travels in the `length` field, and `value` is not read: 2048 iterations
      // are given as length 2048.
      out->iterations = p.length;
      have_iterations = true;
    } else {
      return VXSX_E_BAD_ARGUMENT;
    }
  }
  // The salt must have 1 to 64 bytes and the count must lie between 1 and 10000000.
  if (!have_salt || !have_iterations || out->salt.empty() || out->salt.size() > kMaxSalt ||
      out->iterations == 0 || out->iterations > kMaxIterations)
    return VXSX_E_BAD_ARGUMENT;
  return VXSX_OK;
}

int32_t CheckPassword(const unsigned char *password, uint32_t length) {
  // BMPString contents with the terminating zero unit.
  if (password == nullptr || length < 2 || length % 2 != 0 || length > 2048) return VXSX_E_BAD_ARGUMENT;
  // Derive feeds these bytes to the hash as they are, and PKCS#12 includes the zero unit; without
  // it the derived key would differ from that of other software. The password "ab" is 00 61 00 62
  // 00 00 with length 6, the empty one 00 00 with length 2.
  if (password[length - 1] != 0 || password[length - 2] != 0) return VXSX_E_BAD_ARGUMENT;
  return VXSX_OK;
}

// PKCS#12 key derivation (SHA-1) of `n` bytes for purpose `id`.
bool Derive(const unsigned char *password, uint32_t password_length, const PbeParameters &pbe, int id,
            std::size_t n, unsigned char *out) {
  // The copies are needed because libcrypto takes the password and the salt through non-const
  // pointers.
  SecretBytes pass(password, password_length);
  vexa::Bytes salt(pbe.salt.begin(), pbe.salt.end());
  EVP_MD *sha1 = EVP_MD_fetch(vexa::Pkcs12LibraryContext(), "SHA1", nullptr);
  if (sha1 == nullptr) return false;
  const int ok = PKCS12_key_gen_uni_ex(pass.data(), static_cast<int>(pass.size()), salt.data(),
                                       static_cast<int>(salt.size()), id, static_cast<int>(pbe.iterations),
                                       static_cast<int>(n), out, sha1, vexa::Pkcs12LibraryContext(), nullptr);
  EVP_MD_free(sha1);
  return ok == 1;
}

// Encrypts `data` with the PBE of `pbe`: sized, as the exported calls are.
int32_t PbeEncrypt(const PbeParameters &pbe, const unsigned char *password, uint32_t password_length,
                   std::span<const unsigned char> data, unsigned char *out, uint32_t *inout_length) {
  const EVP_CIPHER *cipher = vexa::FetchPbeCipher(vexa::PbeCipherOf(pbe.oid));
  // The cipher is null both for an unknown identifier and for a known one this build cannot run,
  // so the identifier is tested first to report the right error.
  if (vexa::PbeCipherOf(pbe.oid) == PbeCipher::kNone) return VXSX_E_UNKNOWN_ALGORITHM;
  if (cipher == nullptr) return VXSX_E_ALGORITHM_UNAVAILABLE;
  const std::size_t block = static_cast<std::size_t>(EVP_CIPHER_get_block_size(cipher));
  // The padding adds 1 to a full block of bytes: with 8-byte blocks, 13 bytes become 16, and 16
  // become 24. This is the exact output size, not just an upper bound.
  const std::size_t needed = (data.size() / block + 1) * block;
  // The bound keeps the later casts of the data length and of the result to int in range.
  if (needed > INT32_MAX) return VXSX_E_BAD_ARGUMENT;
  // A size query ends here, before the derivation, whose cost grows with the iteration count.
  if (out == nullptr) {
    *inout_length = static_cast<uint32_t>(needed);
    return VXSX_OK;
  }
  if (*inout_length < needed) {
    *inout_length = static_cast<uint32_t>(needed);
    return VXSX_E_BUFFER_TOO_SMALL;
  }
  SecretBytes key(static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher)));
  SecretBytes iv(static_cast<std::size_t>(EVP_CIPHER_get_iv_length(cipher)));
  // Two separate derivations with the same salt and count, differing in purpose and length. The
  // lengths come from the cipher: 24 key bytes for triple DES and 5 for 40-bit RC2, each with an
  // 8-byte IV.
  if (!Derive(password, password_length, pbe, kKeyId, key.size(), key.data()) ||
      !Derive(password, password_length, pbe, kIvId, iv.size(), iv.data()))
    return VXSX_E_CRYPTO;
  vexa::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  int n1 = 0, n2 = 0;
  // The final call writes the padded last block behind what the update wrote. For 13 bytes the
  // update gives 8 and the final call 8 more.
  if (!ctx || EVP_EncryptInit_ex2(ctx.get(), cipher, key.data(), iv.data(), nullptr) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out, &n1, data.data(), static_cast<int>(data.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + n1, &n2) != 1)
    return VXSX_E_CRYPTO;
  *inout_length = static_cast<uint32_t>(n1 + n2);
  return VXSX_OK;
}

}  // namespace

extern "C" {

VXSX_API int32_t VXSX_GetAlgorithmInfo(const unsigned char *oid, uint32_t *outAlgorithm) {
  if (oid == nullptr || outAlgorithm == nullptr) return VXSX_E_BAD_ARGUMENT;
  return vexa::Run([&](State &) -> int32_t {
    const std::size_t n = vexa::OidLength(oid);
    if (n == 0) return VXSX_E_BAD_ARGUMENT;
    // Digests are looked up first, and SHA-1 is the only one reported; another digest goes on to
    // the PBE check and ends as unknown.
    const vexa::KnownOid *known = vexa::FindOid(oid, vexa::OidRole::kDigest);
    if (known != nullptr && known->digest == vexa::Digest::kSha1) {
      *outAlgorithm = VEXA_ALG_SHA1;
      return VXSX_OK;
    }
    const PbeCipher cipher = vexa::PbeCipherOf({oid, n});
    if (cipher == PbeCipher::kNone) return VXSX_E_UNKNOWN_ALGORITHM;
    // A known identifier whose cipher did not load gets its own error, so a caller can tell it
    // from one the library has never heard of.
    if (vexa::FetchPbeCipher(cipher) == nullptr) return VXSX_E_ALGORITHM_UNAVAILABLE;
    *outAlgorithm = cipher == PbeCipher::kDes3 ? VEXA_ALG_PBE_SHA1_3DES : VEXA_ALG_PBE_SHA1_RC2_40;
    return VXSX_OK;
  });
}

VXSX_API int32_t VXSX_GetPolicyInfo(uint32_t algorithm, uint32_t selector, uint32_t *outValue) {
  if (outValue == nullptr || selector != VEXA_POLICY_STRENGTH) return VXSX_E_BAD_ARGUMENT;
  return vexa::Run([&](State &) -> int32_t {
    switch (algorithm) {
      case VEXA_ALG_SHA1: *outValue = 160; return VXSX_OK;
      // A cipher that did not load is reported as strength 0 with success, unlike in
      // VXSX_GetAlgorithmInfo, which returns an error for it.
      case VEXA_ALG_PBE_SHA1_3DES: *outValue = vexa::FetchPbeCipher(PbeCipher::kDes3) ? 168 : 0; return VXSX_OK;
      case VEXA_ALG_PBE_SHA1_RC2_40: *outValue = vexa::FetchPbeCipher(PbeCipher::kRc2_40) ? 40 : 0; return VXSX_OK;
      default: return VXSX_E_UNKNOWN_ALGORITHM;
    }
  });
}

VXSX_API int32_t VXSX_pbeEncrypt(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, const unsigned char *password,
                                 uint32_t passwordLength, const unsigned char *data, uint32_t length,
                                 unsigned char *out, uint32_t *inoutLength) {
  if (inoutLength == nullptr || (data == nullptr && length != 0)) return VXSX_E_BAD_ARGUMENT;
  // Password and parameters are checked before the context is entered, so a bad argument is
  // reported ahead of a bad handle.
  if (const int32_t rc = CheckPassword(password, passwordLength); rc != VXSX_OK) return rc;
  PbeParameters pbe;
  if (const int32_t rc = ReadPbe(algorithm, &pbe); rc != VXSX_OK) return rc;
  return vexa::RunInContext(context, [&](State &, Context &) -> int32_t {
    return PbeEncrypt(pbe, password, passwordLength, {data, length}, out, inoutLength);
  });
}

// Derives a MAC key from the password and computes HMAC-SHA1 over the data, as the MacData of a
// PFX needs it.
VXSX_API int32_t VXSX_pbeSign(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, const unsigned char *password,
                              uint32_t passwordLength, const unsigned char *data, uint32_t length,
                              unsigned char *out, uint32_t *inoutLength) {
  if (inoutLength == nullptr || (data == nullptr && length != 0)) return VXSX_E_BAD_ARGUMENT;
  if (const int32_t rc = CheckPassword(password, passwordLength); rc != VXSX_OK) return rc;
  PbeParameters pbe;
  if (const int32_t rc = ReadPbe(algorithm, &pbe); rc != VXSX_OK) return rc;
  return vexa::RunInContext(context, [&](State &, Context &) -> int32_t {
    const vexa::KnownOid *known = vexa::FindOid(pbe.oid.data(), vexa::OidRole::kDigest);
    const bool sha1 = known != nullptr && known->digest == vexa::Digest::kSha1;
    // The SHA-1 identifier and both PBE identifiers are accepted and give the same result, since
    // only the salt and the count enter the derivation. No cipher is used, so RC2 need not be
    // available here.
    if (!sha1 && vexa::PbeCipherOf(pbe.oid) == PbeCipher::kNone) return VXSX_E_UNKNOWN_ALGORITHM;
    constexpr uint32_t kMacLength = 20;
    if (out == nullptr) {
      *inoutLength = kMacLength;
      return VXSX_OK;
    }
    if (*inoutLength < kMacLength) {
      *inoutLength = kMacLength;
      return VXSX_E_BUFFER_TOO_SMALL;
    }
    // The key is as long as the SHA-1 output, 20 bytes, as PKCS#12 prescribes for its MAC.
    SecretBytes key(kMacLength);
    if (!Derive(password, passwordLength, pbe, kMacId, key.size(), key.data())) return VXSX_E_CRYPTO;
    std::size_t mac_length = 0;
    if (EVP_Q_mac(vexa::Pkcs12LibraryContext(), "HMAC", nullptr, "SHA1", nullptr, key.data(), key.size(), data,
                  length, out, kMacLength, &mac_length) == nullptr ||
        mac_length != kMacLength)
      return VXSX_E_CRYPTO;
    *inoutLength = kMacLength;
    return VXSX_OK;
  });
}

// Encodes the key as PrivateKeyInfo and encrypts that with PbeEncrypt. The output is the bare
// ciphertext; the algorithm identifier is not wrapped around it, so a caller building a shrouded
// key bag adds it.
VXSX_API int32_t VXSX_pbeShroudPrivateKey(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm,
                                          const unsigned char *password, uint32_t passwordLength, VEXA_HANDLE key,
                                          unsigned char *out, uint32_t *inoutLength) {
  if (inoutLength == nullptr) return VXSX_E_BAD_ARGUMENT;
  if (const int32_t rc = CheckPassword(password, passwordLength); rc != VXSX_OK) return rc;
  PbeParameters pbe;
  if (const int32_t rc = ReadPbe(algorithm, &pbe); rc != VXSX_OK) return rc;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    const vexa::Object *k = state.FindObject(ctx, key);
    if (k == nullptr) return VXSX_E_BAD_OBJECT;
    if (k->klass != VEXA_CLASS_PRIVATE_KEY || !k->pkey) return VXSX_E_WRONG_KEY;
    SecretBytes der;
    // Needed for a size query too, as the output size follows from the length of the encoding.
    if (!vexa::EncodePrivateKeyInfo(k->pkey.get(), &der)) return VXSX_E_CRYPTO;
    return PbeEncrypt(pbe, password, passwordLength, {der.data(), der.size()}, out, inoutLength);
  });
}

}  // extern "C"
