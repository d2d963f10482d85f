// The store benchmarks' inputs, made the same way for the engine's and the
// exported calls' benchmarks: a bundle of 144 certificates (the sample
// bundle's, repeated) and a PFX of an RSA-2048 key with a 3-certificate
// chain that libcrypto writes (triple-DES and SHA-1, 2,048 iterations).
#pragma once

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench_store {

using Bytes = std::vector<unsigned char>;

inline Bytes Read(const std::string &name) {
  std::ifstream f(std::string(KRYNT_TEST_DATA) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline std::size_t CountBlocks(const std::string &text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("-----BEGIN "); at != std::string::npos; at = text.find("-----BEGIN ", at + 1)) ++n;
  return n;
}

// `count` certificates: the sample bundle's, repeated, topped up from its
// first blocks.
inline std::string PemBundle(std::size_t count) {
  const Bytes sample = Read("certs/ca_bundle_sample.pem");
  const std::string one(sample.begin(), sample.end());
  const std::size_t blocks = CountBlocks(one);
  std::string bundle;
  while (blocks != 0 && CountBlocks(bundle) + blocks <= count) bundle += one;
  std::size_t at = 0;
  while (blocks != 0 && CountBlocks(bundle) < count) {
    const std::size_t begin = one.find("-----BEGIN CERTIFICATE-----", at);
    const std::size_t end = one.find("-----END CERTIFICATE-----\n", at) + 26;
    bundle += one.substr(begin, end - begin);
    at = end;
  }
  return bundle;
}

// The PFX libcrypto writes for `key`, `cert` and `chain` under the password
// "bench" and the name "bench key".
inline Bytes OpensslPfx(EVP_PKEY *key, X509 *cert, STACK_OF(X509) * chain) {
  PKCS12 *p12 = PKCS12_create("bench", "bench key", key, cert, chain, NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
                              NID_pbe_WithSHA1And3_Key_TripleDES_CBC, 2048, 2048, 0);
  unsigned char *der = nullptr;
  const int n = i2d_PKCS12(p12, &der);
  Bytes out(der, der + (n > 0 ? n : 0));
  OPENSSL_free(der);
  PKCS12_free(p12);
  return out;
}

// libcrypto's side of the benchmarks, one run each. The raw PEM reader:
// name, headers and decoded bytes of every block; the number of blocks.
inline std::size_t OpensslPemRaw(const std::string &bundle) {
  BIO *bio = BIO_new_mem_buf(bundle.data(), static_cast<int>(bundle.size()));
  std::size_t n = 0;
  char *name = nullptr, *header = nullptr;
  unsigned char *data = nullptr;
  long len = 0;
  while (PEM_read_bio(bio, &name, &header, &data, &len) == 1) {
    ++n;
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
  ERR_clear_error();
  BIO_free(bio);
  return n;
}

// Every certificate parsed (PEM_read_bio_X509); the number read.
inline std::size_t OpensslPemX509(const std::string &bundle) {
  BIO *bio = BIO_new_mem_buf(bundle.data(), static_cast<int>(bundle.size()));
  std::size_t n = 0;
  for (X509 *x; (x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) != nullptr; ++n) X509_free(x);
  ERR_clear_error();
  BIO_free(bio);
  return n;
}

// d2i_PKCS12 + PKCS12_parse under "bench"; whether it parsed.
inline bool OpensslPkcs12Parse(const Bytes &pfx) {
  const unsigned char *p = pfx.data();
  PKCS12 *p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(pfx.size()));
  EVP_PKEY *key = nullptr;
  X509 *cert = nullptr;
  STACK_OF(X509) *ca = nullptr;
  const bool ok = p12 != nullptr && PKCS12_parse(p12, "bench", &key, &cert, &ca) == 1;
  EVP_PKEY_free(key);
  X509_free(cert);
  sk_X509_pop_free(ca, X509_free);
  PKCS12_free(p12);
  return ok;
}

}  // namespace bench_store
