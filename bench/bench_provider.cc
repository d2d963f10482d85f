// RSA-2048 signing and verification through the VXS_ layer and the provider,
// beside raw libcrypto EVP calls on the same key and the same data.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "provider/signature_identifiers.h"
#include "provider/signing.h"
#include "provider/vxs.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A file that cannot be opened gives an empty vector, not an error. Parsing that as a key yields
// null, so the failure shows up later in ok().
Bytes ReadFixture(const char *name) {
  std::ifstream f(std::string(KRYNT_TEST_DATA) + "/provider/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Holds one key in two forms, as VXS_ handles and as EVP_PKEY objects, both built from the same
// DER bytes. The fixtures are member initialisers, so they are loaded before the constructor body
// uses them.
struct Setup {
  Bytes p8 = ReadFixture("rsa2048.p8.der");
  Bytes cert = ReadFixture("rsa2048.cert.der");
  Bytes data = Bytes(1024, 0x5A);
  std::string keydir;
  VEXA_HANDLE ctx = VEXA_NO_HANDLE, priv = VEXA_NO_HANDLE, pub = VEXA_NO_HANDLE;
  EVP_PKEY *ossl_priv = nullptr;
  EVP_PKEY *ossl_pub = nullptr;
  Bytes signature;

  Setup() {
    // The storage key of a benchmark run lives and dies with the run.
    char tmpl[] = "/tmp/krynt-bench-XXXXXX";
    // mkdtemp writes the final name over the X's, which is why tmpl is a writable array. On
    // failure keydir stays empty, and the destructor then deletes nothing.
    if (mkdtemp(tmpl) != nullptr) keydir = tmpl;
    // Set ahead of the first VXS_ call, so that the layer finds the private directory whenever it
    // looks; the 1 replaces a value already in the environment.
    setenv("KRYNT_VXS_KEYDIR", keydir.c_str(), 1);
    VXS_InitIfClosed();
    VXS_CreateContext(0, &ctx);
    VEXA_ATTRIBUTE t{VEXA_ATTR_VALUE, p8.data(), static_cast<uint32_t>(p8.size()), 0};
    VXS_InjectKey(ctx, &t, 1, &priv);
    VEXA_HANDLE c = VEXA_NO_HANDLE;
    VXS_LoadUnverifiedCertificate(ctx, cert.data(), static_cast<uint32_t>(cert.size()), 0, 0, &c, &pub);
    // d2i functions move the pointer past what they parsed, so they get a copy, which is pointed
    // at the certificate afterwards.
    const unsigned char *p = p8.data();
    ossl_priv = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(p8.size()));
    p = cert.data();
    X509 *x = d2i_X509(nullptr, &p, static_cast<long>(cert.size()));
    // X509_get_pubkey returns a reference of its own, so the key outlives the X509 freed on the
    // next line.
    ossl_pub = X509_get_pubkey(x);
    X509_free(x);
    // An RSA-2048 signature is as long as the modulus: 2048 / 8 = 256 bytes. This one, made by
    // signObject, is what both verify benchmarks check, so BM_Verify_EVP also confirms that
    // libcrypto accepts it.
    signature.resize(256);
    uint32_t len = 256;
    signObject(ctx, KRYN_SIG_ALG_SHA256_RSA, priv, data.data(), static_cast<uint32_t>(data.size()),
               signature.data(), &len);
  }
  // Runs at process exit, since the object is a static. The layer is shut down before its key
  // directory goes, and storage.key is unlinked first because rmdir removes only an empty
  // directory.
  ~Setup() {
    EVP_PKEY_free(ossl_priv);
    EVP_PKEY_free(ossl_pub);
    VXS_ShutdownAll();
    if (!keydir.empty()) {
      unlink((keydir + "/storage.key").c_str());
      rmdir(keydir.c_str());
    }
  }
  bool ok() const { return priv != VEXA_NO_HANDLE && pub != VEXA_NO_HANDLE && ossl_priv && ossl_pub; }
};

// The set-up runs once, on the first call, and is shared by the benchmarks. Each calls this ahead
// of its timed loop, so the set-up cost stays out of the figures.
Setup &S() {
  static Setup s;
  return s;
}

const VEXA_ALGORITHM kSha256Rsa{krynt::provider::Sha256WithRsaEncryption, nullptr, 0};

void BM_Verify_VXS(benchmark::State &state) {
  Setup &s = S();
  if (!s.ok()) return state.SkipWithError("set-up failed");
  for (auto _ : state) {
    int32_t rc = VXS_VerifyInit(s.ctx, &kSha256Rsa, s.pub);
    // OR-ing the two codes keeps a failure of either call: rc is zero only if both returned zero.
    rc |= VXS_Verify(s.ctx, s.data.data(), static_cast<uint32_t>(s.data.size()), s.signature.data(),
                     static_cast<uint32_t>(s.signature.size()));
    if (rc != 0) return state.SkipWithError("verify failed");
  }
}

void BM_Verify_EVP(benchmark::State &state) {
  Setup &s = S();
  if (!s.ok()) return state.SkipWithError("set-up failed");
  for (auto _ : state) {
    EVP_MD_CTX *m = EVP_MD_CTX_new();
    // The digest is set up anew on each pass, matching the VXS_VerifyInit in the loop above. The
    // result is kept in a bool so that the context is freed before a failure leaves the function.
    const bool ok = EVP_DigestVerifyInit(m, nullptr, EVP_sha256(), nullptr, s.ossl_pub) == 1 &&
                    EVP_DigestVerify(m, s.signature.data(), s.signature.size(), s.data.data(), s.data.size()) == 1;
    EVP_MD_CTX_free(m);
    if (!ok) return state.SkipWithError("verify failed");
  }
}

void BM_Sign_VXS(benchmark::State &state) {
  Setup &s = S();
  if (!s.ok()) return state.SkipWithError("set-up failed");
  unsigned char sig[256];
  for (auto _ : state) {
    // Reset on each pass, because signObject takes its address and must be given the full 256
    // bytes of room.
    uint32_t len = sizeof sig;
    if (signObject(s.ctx, KRYN_SIG_ALG_SHA256_RSA, s.priv, s.data.data(), static_cast<uint32_t>(s.data.size()), sig,
                   &len) != 0)
      return state.SkipWithError("sign failed");
    benchmark::DoNotOptimize(sig);
  }
}

void BM_Sign_EVP(benchmark::State &state) {
  Setup &s = S();
  if (!s.ok()) return state.SkipWithError("set-up failed");
  unsigned char sig[256];
  for (auto _ : state) {
    // EVP_DigestSign reads this as the buffer's capacity and overwrites it with the signature's
    // length, so it is set afresh each time.
    std::size_t len = sizeof sig;
    EVP_MD_CTX *m = EVP_MD_CTX_new();
    const bool ok = EVP_DigestSignInit(m, nullptr, EVP_sha256(), nullptr, s.ossl_priv) == 1 &&
                    EVP_DigestSign(m, sig, &len, s.data.data(), s.data.size()) == 1;
    EVP_MD_CTX_free(m);
    if (!ok) return state.SkipWithError("sign failed");
    benchmark::DoNotOptimize(sig);
  }
}

// The whole helper as verification uses it (context, certificate load,
// verify, clean-up), beside decoding the certificate and verifying with EVP.
void BM_CheckWithCertificate_VXS(benchmark::State &state) {
  Setup &s = S();
  if (!s.ok()) return state.SkipWithError("set-up failed");
  for (auto _ : state) {
    if (checkSignatureWithCertificate(s.cert.data(), static_cast<uint32_t>(s.cert.size()),
                                      krynt::provider::Sha256WithRsaEncryption, s.data.data(),
                                      static_cast<uint32_t>(s.data.size()), s.signature.data(),
                                      static_cast<uint32_t>(s.signature.size())) != 0)
      return state.SkipWithError("check failed");
  }
}

void BM_CheckWithCertificate_EVP(benchmark::State &state) {
  Setup &s = S();
  if (!s.ok()) return state.SkipWithError("set-up failed");
  for (auto _ : state) {
    const unsigned char *p = s.cert.data();
    // Decoded inside the loop, because parsing the certificate is part of the work being compared.
    // The null test below comes first in the chain, and X509_get0_pubkey only lends the key, so x
    // is freed after the verification and the key is not freed at all.
    X509 *x = d2i_X509(nullptr, &p, static_cast<long>(s.cert.size()));
    EVP_MD_CTX *m = EVP_MD_CTX_new();
    const bool ok = x != nullptr &&
                    EVP_DigestVerifyInit(m, nullptr, EVP_sha256(), nullptr, X509_get0_pubkey(x)) == 1 &&
                    EVP_DigestVerify(m, s.signature.data(), s.signature.size(), s.data.data(), s.data.size()) == 1;
    EVP_MD_CTX_free(m);
    X509_free(x);
    if (!ok) return state.SkipWithError("check failed");
  }
}

BENCHMARK(BM_Verify_VXS);
BENCHMARK(BM_Verify_EVP);
BENCHMARK(BM_Sign_VXS);
BENCHMARK(BM_Sign_EVP);
BENCHMARK(BM_CheckWithCertificate_VXS);
BENCHMARK(BM_CheckWithCertificate_EVP);

}  // namespace

BENCHMARK_MAIN();
