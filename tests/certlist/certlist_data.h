// The files of tests/data/certlist and libcrypto's reading of them, shared by
// the certificate-list and decoding-call tests.
#pragma once

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace krynt::test::certlist {

inline Bytes Load(const std::string &name) { return ReadFile(DataPath("certlist/" + name)); }

struct X509Free {
  void operator()(X509 *x) const { X509_free(x); }
};
struct PKCS7Free {
  void operator()(PKCS7 *p) const { PKCS7_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PKCS7Ptr = std::unique_ptr<PKCS7, PKCS7Free>;

inline X509Ptr OpenSSLCert(const Bytes &der) {
  const unsigned char *p = der.data();
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

inline Bytes Der(X509 *x) {
  unsigned char *out = nullptr;
  const int n = i2d_X509(x, &out);
  Bytes b;
  if (n > 0) b.assign(out, out + n);
  OPENSSL_free(out);
  return b;
}

// The certificates of a SignedData as libcrypto reads them, in wire order.
// Empty when libcrypto does not read the data as a SignedData.
inline std::vector<Bytes> OpenSSLBundle(const Bytes &der) {
  std::vector<Bytes> out;
  const unsigned char *p = der.data();
  PKCS7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
  if (p7 == nullptr || !PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr) return out;
  STACK_OF(X509) *certs = p7->d.sign->cert;
  for (int i = 0; i < sk_X509_num(certs); ++i) out.push_back(Der(sk_X509_value(certs, i)));
  return out;
}

// The subject's common name, as libcrypto reads it.
inline std::string CommonName(const Bytes &der) {
  X509Ptr x = OpenSSLCert(der);
  if (x == nullptr) return "";
  char buf[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(x.get()), NID_commonName, buf, sizeof buf);
  return buf;
}

}  // namespace krynt::test::certlist
