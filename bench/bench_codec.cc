// Pointer-form decoding of a real certificate (tests/data/asn1/cert.der,
// 1,325 bytes, RSA-2048, v3 with seven extensions) beside OpenSSL's decoders
// on the same bytes.
//
// The codec run decodes the certificate level by level as a certificate
// reader does: the outer SIGNED SEQUENCE, the TBSCertificate, and the inner
// templates of its raw components (both AlgorithmIdentifiers, Validity,
// SubjectPublicKeyInfo and the RSAPublicKey inside its BIT STRING). OpenSSL
// builds its whole X509 object (every field, extensions parsed lazily) and
// frees it again, which is what a caller of d2i_X509 pays for each
// certificate.
#include <benchmark/benchmark.h>
#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "asn1/dasn1.h"

namespace {

const std::vector<unsigned char> &Certificate() {
  static const std::vector<unsigned char> der = [] {
    std::vector<unsigned char> b;
    FILE *f = std::fopen(KRYNT_TEST_DATA "/asn1/cert.der", "rb");
    if (f == nullptr) {
      std::fprintf(stderr, "bench_codec: cannot read %s\n", KRYNT_TEST_DATA "/asn1/cert.der");
      std::exit(1);
    }
    unsigned char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    return b;
  }();
  return der;
}

// Decodes the certificate's structure; returns the number of components
// found so that the compiler cannot drop the work.
int DecodeCertificate(const unsigned char *der, std::size_t len) {
  DASN1_entryBlock cert[3], tbs[10], alg[2], sig_alg[2], validity[2], spki[2], key_alg[2], rsa[2];
  if (DASN1_decodePtrLen(der, len, cert, DASN1_SignedField) != 0) return -1;
  if (DASN1_decodePtrLen(cert[0].data, cert[0].length, tbs, DASN1_TBSCertificateField) != 0) return -1;
  if (DASN1_decodePtrLen(cert[1].data, cert[1].length, sig_alg, DASN1_AlgorithmIdentifierField) != 0) return -1;
  if (DASN1_decodePtrLen(tbs[2].data, tbs[2].length, alg, DASN1_AlgorithmIdentifierField) != 0) return -1;
  if (DASN1_decodePtrLen(tbs[4].data, tbs[4].length, validity, DASN1_ValidityField) != 0) return -1;
  if (DASN1_decodePtrLen(tbs[6].data, tbs[6].length, spki, DASN1_SubjectPublicKeyInfoField) != 0) return -1;
  if (DASN1_decodePtrLen(spki[0].data, spki[0].length, key_alg, DASN1_AlgorithmIdentifierField) != 0) return -1;
  if (DASN1_decodePtrLen(spki[1].data, spki[1].length, rsa, DASN1_RSAPublicKeyField) != 0) return -1;
  benchmark::DoNotOptimize(rsa[0].data);
  benchmark::DoNotOptimize(validity[1].data);
  return 3 + 10 + 2 + 2 + 2 + 2 + 2 + 2;
}

void BM_Codec_DecodePtrLen_Certificate(benchmark::State &state) {
  const auto &der = Certificate();
  for (auto _ : state) {
    int n = DecodeCertificate(der.data(), der.size());
    benchmark::DoNotOptimize(n);
    if (n < 0) state.SkipWithError("decode failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * der.size()));
}
BENCHMARK(BM_Codec_DecodePtrLen_Certificate);

// Only the outer two levels, the part every certificate reader runs first.
void BM_Codec_DecodePtrLen_SignedAndTbs(benchmark::State &state) {
  const auto &der = Certificate();
  for (auto _ : state) {
    DASN1_entryBlock cert[3], tbs[10];
    int r = DASN1_decodePtrLen(der.data(), der.size(), cert, DASN1_SignedField);
    r |= DASN1_decodePtrLen(cert[0].data, cert[0].length, tbs, DASN1_TBSCertificateField);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(tbs[6].data);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * der.size()));
}
BENCHMARK(BM_Codec_DecodePtrLen_SignedAndTbs);

void BM_OpenSSL_d2i_X509(benchmark::State &state) {
  const auto &der = Certificate();
  for (auto _ : state) {
    const unsigned char *p = der.data();
    X509 *x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (x == nullptr) state.SkipWithError("d2i_X509 failed");
    benchmark::DoNotOptimize(x);
    X509_free(x);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * der.size()));
}
BENCHMARK(BM_OpenSSL_d2i_X509);

void BM_OpenSSL_ASN1_item_d2i_X509(benchmark::State &state) {
  const auto &der = Certificate();
  for (auto _ : state) {
    const unsigned char *p = der.data();
    ASN1_VALUE *v = ASN1_item_d2i(nullptr, &p, static_cast<long>(der.size()), ASN1_ITEM_rptr(X509));
    if (v == nullptr) state.SkipWithError("ASN1_item_d2i failed");
    benchmark::DoNotOptimize(v);
    ASN1_item_free(v, ASN1_ITEM_rptr(X509));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * der.size()));
}
BENCHMARK(BM_OpenSSL_ASN1_item_d2i_X509);

// OpenSSL's nearest allocation-free counterpart: walking the same elements
// with ASN1_get_object (headers only, no templates, no values).
void BM_OpenSSL_ASN1_get_object_Walk(benchmark::State &state) {
  const auto &der = Certificate();
  for (auto _ : state) {
    const unsigned char *p = der.data();
    long left = static_cast<long>(der.size());
    int count = 0;
    while (left > 0) {
      const unsigned char *start = p;
      long len = 0;
      int tag = 0, cls = 0;
      const int r = ASN1_get_object(&p, &len, &tag, &cls, left);
      if (r & 0x80) break;
      left -= static_cast<long>(p - start);
      if (!(r & V_ASN1_CONSTRUCTED)) {  // step over primitive contents
        p += len;
        left -= len;
      }
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * der.size()));
}
BENCHMARK(BM_OpenSSL_ASN1_get_object_Walk);

}  // namespace

BENCHMARK_MAIN();
