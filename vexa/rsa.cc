/*
 * Hashes the data in one step, then signs or verifies the digest with an RSA key. RsaSign and
 * RsaVerify don't repeat the checks of SignatureDigest and CheckRsaKey, so the digest and key they
 * are given must already have passed them. Each call builds its own libcrypto context, so nothing
 * carries over between operations. Both paths end in VerifyHash, which RsaSign runs on its own
 * output.
 */
#include "vexa/rsa.h"

namespace vexa {
namespace {

bool Hash(const EVP_MD *md, std::span<const unsigned char> data, unsigned char *out, unsigned int *out_len) {
  // An empty span may hold a null pointer; with size 0 this byte is never read, and the result is
  // the digest of the empty message.
  static const unsigned char kEmpty = 0;
  return EVP_Digest(data.empty() ? &kEmpty : data.data(), data.size(), out, out_len, md, nullptr) == 1;
}

// Sets `ctx` up for one operation on a digest. RSA keys use PKCS#1 v1.5
// padding unless told otherwise; the digest's identifier goes into the
// DigestInfo.
bool Prepare(EVP_PKEY_CTX *ctx, const EVP_MD *md, bool sign) {
  return (sign ? EVP_PKEY_sign_init(ctx) : EVP_PKEY_verify_init(ctx)) == 1 &&
         EVP_PKEY_CTX_set_signature_md(ctx, md) == 1;
}

int32_t VerifyHash(EVP_PKEY_CTX *ctx, const EVP_MD *md, const unsigned char *hash, unsigned int hash_len,
                   std::span<const unsigned char> signature) {
  // Initialising again matters for RsaSign, whose context is still set up for signing when it
  // arrives here.
  if (!Prepare(ctx, md, false)) return VXSX_E_CRYPTO;
  // Any result but 1 counts as an invalid signature, including libcrypto's negative error codes
  // and a signature of the wrong length.
  return EVP_PKEY_verify(ctx, signature.data(), signature.size(), hash, hash_len) == 1 ? VXSX_OK
                                                                                       : VXSX_E_SIGNATURE_INVALID;
}

}  // namespace

int32_t SignatureDigest(const State &state, const VEXA_ALGORITHM *algorithm, Digest *out) {
  Digest d = Digest::kSha256;
  if (algorithm != nullptr) {
    std::span<const VEXA_PARAMETER> params;
    if (const int32_t rc = ReadParameters(*algorithm, &params); rc != VXSX_OK) return rc;
    if (!params.empty()) return VXSX_E_BAD_ARGUMENT;
    if (algorithm->oid != nullptr) {
      const KnownOid *k = FindOid(algorithm->oid, OidRole::kRsaSignature);
      if (k == nullptr) return VXSX_E_UNKNOWN_ALGORITHM;
      d = k->digest;
    }
  }
  // Checked for the default digest too; `*out` is written only on success.
  if (state.digest(d) == nullptr) return VXSX_E_ALGORITHM_UNAVAILABLE;
  *out = d;
  return VXSX_OK;
}

int32_t CheckRsaKey(const Object *key, bool for_signing) {
  if (key == nullptr) return VXSX_E_BAD_OBJECT;
  if (key->key_type != VEXA_KEY_TYPE_RSA || !key->pkey) return VXSX_E_WRONG_KEY;
  // A private key also holds the public half, so it serves both signing and verifying.
  if (key->klass == VEXA_CLASS_PRIVATE_KEY) return VXSX_OK;
  if (key->klass == VEXA_CLASS_PUBLIC_KEY && !for_signing) return VXSX_OK;
  return VXSX_E_WRONG_KEY;
}

int32_t RsaSign(const State &state, Digest digest, EVP_PKEY *key, std::span<const unsigned char> data,
                unsigned char *out, uint32_t *inout_len) {
  // For RSA this is the modulus length in bytes: a 2048-bit key needs 256.
  const int size = EVP_PKEY_get_size(key);
  if (size <= 0) return VXSX_E_CRYPTO;
  const uint32_t needed = static_cast<uint32_t>(size);
  if (out == nullptr) {
    *inout_len = needed;
    return VXSX_OK;
  }
  if (*inout_len < needed) {
    *inout_len = needed;
    return VXSX_E_BUFFER_TOO_SMALL;
  }
  const EVP_MD *md = state.digest(digest);
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int hash_len = 0;
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  // Passed as the capacity and overwritten with the length written. An RSA signature fills the
  // whole modulus length, so any other length is an error.
  std::size_t sig_len = needed;
  if (!ctx || !Hash(md, data, hash, &hash_len) || !Prepare(ctx.get(), md, true) ||
      EVP_PKEY_sign(ctx.get(), out, &sig_len, hash, hash_len) != 1 || sig_len != needed)
    return VXSX_E_CRYPTO;
  // A fault in signing shows here, not in a peer: the same digest, checked
  // with the key's public half.
  if (VerifyHash(ctx.get(), md, hash, hash_len, {out, sig_len}) != VXSX_OK) {
    // A faulty RSA signature can give away the private key, so it must not stay in the caller's
    // buffer.
    OPENSSL_cleanse(out, sig_len);
    return VXSX_E_SELF_CHECK;
  }
  *inout_len = static_cast<uint32_t>(sig_len);
  return VXSX_OK;
}

int32_t RsaVerify(const State &state, Digest digest, EVP_PKEY *key, std::span<const unsigned char> data,
                  std::span<const unsigned char> signature) {
  const EVP_MD *md = state.digest(digest);
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int hash_len = 0;
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!ctx || !Hash(md, data, hash, &hash_len)) return VXSX_E_CRYPTO;
  return VerifyHash(ctx.get(), md, hash, hash_len, signature);
}

}  // namespace vexa
