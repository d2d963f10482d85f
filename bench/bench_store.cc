// The store's engine pieces (they link the static engine; the same work
// through the exported calls, linking the shared library, is in
// bench_exported_store.cc): PKCS#12 export and import of an RSA-2048 key
// with a 3-certificate chain (triple-DES and SHA-1, about 2,048 iterations)
// through the provider's own context beside PKCS12_create/i2d and
// d2i/PKCS12_parse, and reading a 144-certificate PEM bundle with DPEM beside
// PEM_read_bio_X509 and PEM_read_bio, on the same inputs in one run.
#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_store_data.h"
#include "core/store/dpem.h"
#include "krynt_pkcs12.h"
#include "provider/vxs.h"

namespace {

using Bytes = std::vector<unsigned char>;

using bench_store::Read;

// The caller owns the returned X509, which is null if the bytes do not parse. d2i_X509 advances p,
// a local copy, so the vector's own pointer is untouched.
X509 *Cert(const Bytes &der) {
  const unsigned char *p = der.data();
  return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

// Zero-terminated, and the same text as the "bench" given to PKCS12_create; the Krynt import opens
// ossl_pfx with it, so the two must stay equal.
const unicode kPassword[] = {'b', 'e', 'n', 'c', 'h', 0};
const unicode kName[] = {'b', 'e', 'n', 'c', 'h', ' ', 'k', 'e', 'y', 0};

struct Setup {
  Bytes p8 = Read("provider/rsa2048.p8.der");
  Bytes cert = Read("provider/rsa2048.cert.der");
  Bytes chain1 = Read("certlist/ca.der"), chain2 = Read("certlist/root.der");
  Bytes chain;
  VEXA_HANDLE ctx = VEXA_NO_HANDLE, key = VEXA_NO_HANDLE;
  EVP_PKEY *ossl_key = nullptr;
  X509 *ossl_cert = nullptr;
  STACK_OF(X509) *ossl_chain = nullptr;
  Bytes ossl_pfx;  // triple-DES for key and certificates, readable by both
  std::string bundle;

  Setup() {
    char tmpl[] = "/tmp/krynt-bench-XXXXXX";
    if (mkdtemp(tmpl) != nullptr) setenv("KRYNT_VXS_KEYDIR", tmpl, 1);
    VXS_InitIfClosed();
    VXS_CreateContext(0, &ctx);
    VEXA_ATTRIBUTE t{VEXA_ATTR_VALUE, p8.data(), static_cast<uint32_t>(p8.size()), 0};
    VXS_InjectKey(ctx, &t, 1, &key);
    chain = chain1;
    chain.insert(chain.end(), chain2.begin(), chain2.end());
    const unsigned char *p = p8.data();
    ossl_key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(p8.size()));
    ossl_cert = Cert(cert);
    ossl_chain = sk_X509_new_null();
    sk_X509_push(ossl_chain, Cert(chain1));
    sk_X509_push(ossl_chain, Cert(chain2));
    ossl_pfx = bench_store::OpensslPfx(ossl_key, ossl_cert, ossl_chain);
    bundle = bench_store::PemBundle(144);
  }
  std::size_t Count() const { return bench_store::CountBlocks(bundle); }
};

Setup &S() {
  static Setup s;
  return s;
}

void BM_Pkcs12Export_Krynt(benchmark::State &state) {
  Setup &s = S();
  for (auto _ : state) {
    // Through the exported calls (the class shares its name with libcrypto's type).
    uint32_t h = 0, length = 0;
    const unsigned char *pfx = nullptr;
    // Context creation, encoding and release all fall within one pass. The || skips the encoding
    // when no context could be made.
    if (KRYNT_PKCS12CreateContext(&h, s.ctx, kPassword) != 0 ||
        KRYNT_PKCS12Encode(h, kName, s.key, nullptr, s.cert.data(), s.chain.data(), 2, &pfx, &length) != 0) {
      state.SkipWithError("export failed");
      break;
    }
    benchmark::DoNotOptimize(length);
    KRYNT_PKCS12FreeContext(h);
  }
}

void BM_Pkcs12Export_OpenSSL(benchmark::State &state) {
  Setup &s = S();
  for (auto _ : state) {
    // Same names, algorithms and iteration counts as the file built in Setup; 2048 is given once
    // for the encryption and once for the MAC.
    PKCS12 *p12 = PKCS12_create("bench", "bench key", s.ossl_key, s.ossl_cert, s.ossl_chain,
                                NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And3_Key_TripleDES_CBC, 2048,
                                2048, 0);
    unsigned char *der = nullptr;
    benchmark::DoNotOptimize(i2d_PKCS12(p12, &der));
    OPENSSL_free(der);
    PKCS12_free(p12);
  }
}

void BM_Pkcs12Import_Krynt(benchmark::State &state) {
  Setup &s = S();
  for (auto _ : state) {
    uint32_t h = 0, chain = 0, key = 0;
    // Decodes the file OpenSSL wrote, so both importers work on identical bytes. Only the key and
    // the chain are asked for; the other outputs are null.
    if (KRYNT_PKCS12CreateContext(&h, s.ctx, kPassword) != 0 ||
        KRYNT_PKCS12Decode(h, s.ossl_pfx.data(), static_cast<uint32_t>(s.ossl_pfx.size()), &key, nullptr, nullptr,
                           nullptr, nullptr, nullptr, &chain) != 0) {
      state.SkipWithError("import failed");
      break;
    }
    benchmark::DoNotOptimize(chain);
    KRYNT_PKCS12FreeContext(h);
  }
}

void BM_Pkcs12Import_OpenSSL(benchmark::State &state) {
  Setup &s = S();
  for (auto _ : state) benchmark::DoNotOptimize(bench_store::OpensslPkcs12Parse(s.ossl_pfx));
}

void BM_PemBundle_Krynt(benchmark::State &state) {
  Setup &s = S();
  const auto *text = reinterpret_cast<const unsigned char *>(s.bundle.data());
  for (auto _ : state) {
    DPEM pem;
    pem.addElement(1, text, static_cast<uint32_t>(s.bundle.size()));
    std::size_t total = 0;
    // No count is fetched first; the loop ends at the first index elementInfo refuses. Summing the
    // lengths gives DoNotOptimize a value that depends on every element.
    for (uint32_t i = 0;; ++i) {
      const unsigned char *der = nullptr;
      uint32_t length = 0;
      if (pem.elementInfo(i, nullptr, &der, &length, nullptr) != 0) break;
      total += length;
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["certificates"] = static_cast<double>(s.Count());
}

void BM_PemBundle_OpenSSL(benchmark::State &state) {
  Setup &s = S();
  for (auto _ : state) benchmark::DoNotOptimize(bench_store::OpensslPemX509(s.bundle));
}

// Like for like: OpenSSL's PEM reader without building X509 objects (the
// figure above includes OpenSSL parsing each certificate, which ours leaves
// to the decoder).
void BM_PemBundleRaw_OpenSSL(benchmark::State &state) {
  Setup &s = S();
  for (auto _ : state) benchmark::DoNotOptimize(bench_store::OpensslPemRaw(s.bundle));
}

}  // namespace

// Both sides of a comparison use the same unit, so their figures can be read against each other
// directly.
BENCHMARK(BM_Pkcs12Export_Krynt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pkcs12Export_OpenSSL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pkcs12Import_Krynt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pkcs12Import_OpenSSL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PemBundle_Krynt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PemBundle_OpenSSL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PemBundleRaw_OpenSSL)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
