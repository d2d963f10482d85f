// OpenSSL's side of the path benchmarks: one X509_verify_cert from DER, as
// an application that receives a leaf and its intermediates does it.
#pragma once

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <vector>

namespace krynt::bench {

// The leaf and every pool certificate parsed from DER, then verified against
// `store` with `flags`; X509_verify_cert's answer (1 valid, 0 not).
inline int OpensslVerifyFromDer(X509_STORE *store, const std::vector<unsigned char> &leaf_der,
                                const std::vector<std::vector<unsigned char>> &pool, unsigned long flags) {
  const unsigned char *p = leaf_der.data();
  X509 *leaf = d2i_X509(nullptr, &p, static_cast<long>(leaf_der.size()));
  STACK_OF(X509) *untrusted = sk_X509_new_null();
  for (const std::vector<unsigned char> &d : pool) {
    const unsigned char *q = d.data();
    sk_X509_push(untrusted, d2i_X509(nullptr, &q, static_cast<long>(d.size())));
  }
  X509_STORE_CTX *ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, leaf, untrusted);
  if (flags != 0) X509_STORE_CTX_set_flags(ctx, flags);
  const int ok = X509_verify_cert(ctx);
  X509_STORE_CTX_free(ctx);
  sk_X509_pop_free(untrusted, X509_free);
  X509_free(leaf);
  return ok;
}

}  // namespace krynt::bench
