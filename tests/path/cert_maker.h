// Certificates made with libcrypto for the path tests and benchmarks that need many of
// them or fields the CLI cannot set in one line (no key identifiers, small
// keys, validity in the past).
#pragma once

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>


namespace krynt::test {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

inline Key NewKey(int bits = 1024) { return Key(EVP_RSA_gen(static_cast<unsigned>(bits)), EVP_PKEY_free); }

struct CertSpec {
  long not_before = -3600;        // seconds from now
  long not_after = 86400L * 365;  // seconds from now
  std::vector<std::pair<int, std::string>> extensions;  // NID, openssl config value
};

// A DER certificate: `subject` with `key`, issued by `issuer` under `signer`;
// a CA gets critical basic constraints (CA:TRUE) and keyCertSign, anything
// else CA:FALSE and digitalSignature, unless `spec` names those extensions.
inline std::vector<unsigned char> MakeCert(const std::string &subject, EVP_PKEY *key, const std::string &issuer, EVP_PKEY *signer,
                      long serial, bool ca, const CertSpec &spec = CertSpec{}) {
  std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), X509_free);
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), spec.not_before);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), spec.not_after);
  const auto add_cn = [](X509_NAME *n, const std::string &cn) {
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(cn.c_str()), -1, -1, 0);
  };
  add_cn(X509_get_subject_name(x.get()), subject);
  add_cn(X509_get_issuer_name(x.get()), issuer);
  X509_set_pubkey(x.get(), key);
  // The issuer as the extension code sees it: the signer's key and its key
  // identifier, for an authority key identifier taken from it.
  std::unique_ptr<X509, decltype(&X509_free)> above(X509_new(), X509_free);
  X509_set_pubkey(above.get(), signer);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, nullptr, above.get(), nullptr, nullptr, 0);
  if (X509_EXTENSION *ski = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_key_identifier, "hash")) {
    X509_add_ext(above.get(), ski, -1);
    X509_EXTENSION_free(ski);
  }
  X509V3_set_ctx(&ctx, above.get(), x.get(), nullptr, nullptr, 0);
  std::vector<std::pair<int, std::string>> extensions = spec.extensions;
  const auto named = [&](int nid) {
    for (const auto &e : spec.extensions)
      if (e.first == nid) return true;
    return false;
  };
  if (!named(NID_basic_constraints)) {
    extensions.emplace_back(NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  }
  if (!named(NID_key_usage)) extensions.emplace_back(NID_key_usage, ca ? "critical,keyCertSign" : "critical,digitalSignature");
  for (const auto &[nid, value] : extensions) {
    if (value.empty()) continue;  // an empty value leaves the extension out
    X509_EXTENSION *e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (e == nullptr) continue;
    X509_add_ext(x.get(), e, -1);
    X509_EXTENSION_free(e);
  }
  X509_sign(x.get(), signer, EVP_sha256());
  unsigned char *der = nullptr;
  const int len = i2d_X509(x.get(), &der);
  std::vector<unsigned char> out(der, der + (len > 0 ? len : 0));
  OPENSSL_free(der);
  return out;
}

}  // namespace krynt::test
