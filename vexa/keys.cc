/*
 * Wraps libcrypto RSA keys in objects and converts keys to and from DER. An object shares its
 * EVP_PKEY by reference count, while a public key's SubjectPublicKeyInfo is kept beside it as its
 * own copy of the bytes.
 */
#include "vexa/keys.h"

#include <openssl/x509.h>

#include "vexa/algorithms.h"

namespace vexa {

bool EncodePublicKey(EVP_PKEY *key, Bytes *out) {
  const int len = i2d_PUBKEY(key, nullptr);
  if (len <= 0) return false;
  out->resize(static_cast<std::size_t>(len));
  unsigned char *p = out->data();
  return i2d_PUBKEY(key, &p) == len;
}

std::unique_ptr<Object> MakeRsaKeyObject(EVP_PKEY *key, uint32_t klass, VEXA_HANDLE owner, const Bytes *spki) {
  if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) return nullptr;
  auto o = std::make_unique<Object>();
  o->owner = owner;
  o->klass = klass;
  o->key_type = VEXA_KEY_TYPE_RSA;
  o->key_bits = static_cast<uint32_t>(EVP_PKEY_get_bits(key));
  o->algorithm.assign(kOidRsaEncryption.begin(), kOidRsaEncryption.end());
  if (klass == VEXA_CLASS_PUBLIC_KEY) {
    if (spki != nullptr) o->spki = *spki;
    else if (!EncodePublicKey(key, &o->spki)) return nullptr;
  }
  // Taken after the other steps that can fail, so their early returns leave the count as it was.
  // The caller keeps its own reference and still has to release it.
  if (EVP_PKEY_up_ref(key) != 1) return nullptr;
  o->pkey.reset(key);
  return o;
}

PkeyPtr DecodeRsaPrivateKeyInfo(const unsigned char *der, std::size_t len) {
  if (der == nullptr || len == 0 || len > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  const unsigned char *p = der;
  Pkcs8Ptr info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(len)));
  // The decoder leaves p just after the structure, so trailing data is refused: a 100-byte
  // structure in a 101-byte buffer gives null.
  if (!info || p != der + len) return nullptr;
  PkeyPtr key(EVP_PKCS82PKEY(info.get()));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return nullptr;
  return key;
}

bool EncodePrivateKeyInfo(EVP_PKEY *key, SecretBytes *out) {
  Pkcs8Ptr info(EVP_PKEY2PKCS8(key));
  if (!info) return false;
  const int len = i2d_PKCS8_PRIV_KEY_INFO(info.get(), nullptr);
  if (len <= 0) return false;
  // Encoded into a local first, so *out is replaced only when the whole encoding succeeded.
  SecretBytes der(static_cast<std::size_t>(len));
  unsigned char *p = der.data();
  if (i2d_PKCS8_PRIV_KEY_INFO(info.get(), &p) != len) return false;
  *out = std::move(der);
  return true;
}

}  // namespace vexa
