// The CRL the CRL benchmarks read: N entries built by libcrypto with
// 16-octet serials, revocation dates one second apart, a reason code on every
// other entry and an invalidity date on every tenth, a CRL number, signed
// with SHA-256 by a fresh RSA-2048 key.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <vector>

#include "bench/bench_serials.h"

namespace bench_crl_data {

// Builds one CRL in memory, signs it and returns its DER bytes. Each pass of the loop turns an
// index i into one entry whose serial, dates and reason follow from i, and hands that entry to the
// CRL. Signing comes after the last entry and the CRL number, because the signature covers them.
// The key is new on each call, so two calls with the same n differ in their signatures.
inline std::vector<unsigned char> Generate(std::size_t n) {
  EVP_PKEY *key = EVP_RSA_gen(2048);
  X509_CRL *crl = X509_CRL_new();
  X509_CRL_set_version(crl, X509_CRL_VERSION_2);
  X509_NAME *name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("US"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Krynt Bench"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Bench CRL Issuer"), -1,
                             -1, 0);
  X509_CRL_set_issuer_name(crl, name);
  X509_NAME_free(name);
  const time_t base = 1764547200;  // 2025-12-01
  ASN1_TIME *t = ASN1_TIME_set(nullptr, base + 86400 * 30);
  X509_CRL_set1_lastUpdate(crl, t);
  ASN1_TIME_set(t, base + 86400 * 37);
  X509_CRL_set1_nextUpdate(crl, t);
  for (std::size_t i = 0; i < n; ++i) {
    X509_REVOKED *rev = X509_REVOKED_new();
    const std::vector<unsigned char> s = bench_serials::Serial(i);
    ASN1_INTEGER *serial = ASN1_INTEGER_new();
    BIGNUM *bn = BN_bin2bn(s.data(), static_cast<int>(s.size()), nullptr);
    BN_to_ASN1_INTEGER(bn, serial);
    BN_free(bn);
    X509_REVOKED_set_serialNumber(rev, serial);
    ASN1_INTEGER_free(serial);
    // One ASN1_TIME is rewritten for each date, since the setters store copies. With n = 1,000,000
    // the last date is 999,999 seconds after base, about 11.6 days, still before lastUpdate at 30
    // days.
    ASN1_TIME_set(t, base + static_cast<time_t>(i));
    X509_REVOKED_set_revocationDate(rev, t);
    if (i % 2 == 0) {
      static const int kReasons[] = {1, 2, 3, 4, 5, 0};
      ASN1_ENUMERATED *r = ASN1_ENUMERATED_new();
      // Entry 0 gets reason 1, entry 2 gets 2, entry 10 gets 0, and entry 12 starts again at 1.
      ASN1_ENUMERATED_set(r, kReasons[(i / 2) % 6]);
      X509_REVOKED_add1_ext_i2d(rev, NID_crl_reason, r, 0, 0);
      ASN1_ENUMERATED_free(r);
    }
    if (i % 10 == 0) {
      ASN1_GENERALIZEDTIME *g = ASN1_GENERALIZEDTIME_set(nullptr, base - 86400 + static_cast<time_t>(i));
      X509_REVOKED_add1_ext_i2d(rev, NID_invalidity_date, g, 0, 0);
      ASN1_GENERALIZEDTIME_free(g);
    }
    // The CRL owns rev from here on, so rev is not freed.
    X509_CRL_add0_revoked(crl, rev);
  }
  ASN1_TIME_free(t);
  ASN1_INTEGER *number = ASN1_INTEGER_new();
  ASN1_INTEGER_set(number, static_cast<long>(n));
  X509_CRL_add1_ext_i2d(crl, NID_crl_number, number, 0, 0);
  ASN1_INTEGER_free(number);
  X509_CRL_sign(crl, key, EVP_sha256());
  // A null p makes i2d_X509_CRL allocate the buffer, which is why it goes back through
  // OPENSSL_free.
  unsigned char *p = nullptr;
  const int len = i2d_X509_CRL(crl, &p);
  std::vector<unsigned char> der(p, p + len);
  OPENSSL_free(p);
  X509_CRL_free(crl);
  EVP_PKEY_free(key);
  return der;
}

}  // namespace bench_crl_data
