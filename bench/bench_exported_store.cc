// The store through the exported calls, linking libkrynt.so.3 as an
// application does, beside libcrypto on the same inputs in one run:
//
//   PemBundle:   a 144-certificate PEM bundle into a new cache context
//                (KRYNT_CacheAddElement) and every element read back decoded
//                (KRYNT_CacheElementInfo), the context freed; beside
//                PEM_read_bio over a memory BIO (the raw reader: name,
//                headers and decoded bytes of each block) and
//                PEM_read_bio_X509 (which also parses each certificate).
//   Pkcs12Import: the PFX libcrypto writes for an RSA-2048 key, its
//                self-signed certificate and two CA certificates of another
//                hierarchy (bench_store's file) into a new cache context
//                (KRYNT_CacheAddPKCS12Elements: MAC, decryption, the trial
//                signature that pairs key and certificate, the chain
//                ordered, the key wrapped for the cache: two elements, the
//                key and its certificate); beside d2i_PKCS12
//                + PKCS12_parse, which pairs by comparing public keys and
//                wraps nothing.
#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_store_data.h"
#include "krynt_cache.h"
#include "krynt_errors.h"
#include "krynt_frame.h"

namespace {

using bench_store::Bytes;

const unicode kPassword[] = {'b', 'e', 'n', 'c', 'h', 0};

X509 *Cert(const Bytes &der) {
  const unsigned char *p = der.data();
  return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

struct Inputs {
  std::string bundle = bench_store::PemBundle(144);
  Bytes pfx;
  Inputs() {
    const Bytes p8 = bench_store::Read("provider/rsa2048.p8.der");
    const unsigned char *p = p8.data();
    EVP_PKEY *key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(p8.size()));
    X509 *cert = Cert(bench_store::Read("provider/rsa2048.cert.der"));
    STACK_OF(X509) *chain = sk_X509_new_null();
    sk_X509_push(chain, Cert(bench_store::Read("certlist/ca.der")));
    sk_X509_push(chain, Cert(bench_store::Read("certlist/root.der")));
    pfx = bench_store::OpensslPfx(key, cert, chain);
    sk_X509_pop_free(chain, X509_free);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (bench_store::CountBlocks(bundle) != 144 || pfx.empty()) std::abort();
  }
};

const Inputs &In() {
  static const Inputs inputs;
  return inputs;
}

void BM_PemBundle_Krynt(benchmark::State &state) {
  const Inputs &in = In();
  const auto *text = reinterpret_cast<const unsigned char *>(in.bundle.data());
  std::size_t elements = 0;
  for (auto _ : state) {
    uint32_t cache = 0;
    if (KRYNT_CacheCreateContext(&cache) != 0 ||
        KRYNT_CacheAddElement(cache, KRYN_PEM_CERTIFICATE, text, static_cast<uint32_t>(in.bundle.size())) != 0) {
      state.SkipWithError("the bundle is not taken");
      break;
    }
    std::size_t total = 0;
    elements = 0;
    for (uint32_t i = 0;; ++i, ++elements) {
      const unsigned char *der = nullptr;
      uint32_t length = 0;
      if (KRYNT_CacheElementInfo(cache, i, nullptr, &der, &length, nullptr) != 0) break;
      total += length;
    }
    benchmark::DoNotOptimize(total);
    KRYNT_CacheFreeContext(cache);
  }
  if (elements != 144) state.SkipWithError("not every certificate was read");
}

void BM_PemBundleRaw_OpenSSL(benchmark::State &state) {
  const Inputs &in = In();
  for (auto _ : state) benchmark::DoNotOptimize(bench_store::OpensslPemRaw(in.bundle));
}

void BM_PemBundleX509_OpenSSL(benchmark::State &state) {
  const Inputs &in = In();
  for (auto _ : state) benchmark::DoNotOptimize(bench_store::OpensslPemX509(in.bundle));
}

void BM_Pkcs12Import_Krynt(benchmark::State &state) {
  const Inputs &in = In();
  for (auto _ : state) {
    uint32_t cache = 0, count = 0;
    int32_t rc = KRYNT_CacheCreateContext(&cache);
    if (rc == 0)
      rc = KRYNT_CacheAddPKCS12Elements(cache, kPassword, in.pfx.data(), static_cast<uint32_t>(in.pfx.size()), &count);
    if (rc != 0 || count != 2) {
      const char *name = KRYNT_ErrorName(rc);
      const std::string why = "import failed: " + std::string(name != nullptr ? name : "0") + ", " +
                              std::to_string(count) + " elements";
      state.SkipWithError(why.c_str());
      break;
    }
    KRYNT_CacheFreeContext(cache);
  }
}

void BM_Pkcs12Import_OpenSSL(benchmark::State &state) {
  const Inputs &in = In();
  for (auto _ : state) {
    if (!bench_store::OpensslPkcs12Parse(in.pfx)) {
      state.SkipWithError("PKCS12_parse failed");
      break;
    }
  }
}

}  // namespace

BENCHMARK(BM_PemBundle_Krynt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PemBundleRaw_OpenSSL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PemBundleX509_OpenSSL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pkcs12Import_Krynt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pkcs12Import_OpenSSL)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
