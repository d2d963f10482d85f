// Path building and validation beside OpenSSL on the same inputs:
//   KRYNT_ValidatePath                  vs X509_verify_cert
// A 3-certificate RSA-2048 chain (root, intermediate, leaf; SHA-256) whose
// root joins the system bundle (about 150 anchors) in a trust store / an
// X509_STORE built once; each iteration starts from the DER leaf and a pool
// of 10 intermediates (the right one among 9 others under other names), so
// both sides parse the leaf and the pool and build the path. Revocation off,
// no host name on either side. The work-bound case: a 2,000-certificate pool
// of 20 layers in which every certificate is issued by every key of the
// layer above, with no anchor at the top, through the same two calls (OpenSSL
// gives up at its first dead end; ours explores until its work bound).
#include <benchmark/benchmark.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <string>
#include <vector>

#include "bench/bench_openssl_path.h"
#include "krynt_errors.h"
#include "krynt_path.h"
#include "tests/path/cert_maker.h"

namespace {

using Der = std::vector<unsigned char>;
using krynt::test::Key;
using krynt::test::MakeCert;
using krynt::test::NewKey;

struct Case {
  Der leaf;
  std::vector<Der> pool;
  std::vector<KRYNT_DER_ITEM> items;
  uint32_t store = 0;
  X509_STORE *openssl_store = nullptr;

  void Finish(const Der &root) {
    for (const Der &d : pool) items.push_back({d.data(), static_cast<uint32_t>(d.size())});
    KRYNT_TrustStoreCreate(&store);
    KRYNT_TrustStoreAddSystem(store, nullptr);
    KRYNT_TrustStoreAddAnchors(store, root.data(), static_cast<uint32_t>(root.size()), nullptr);
    openssl_store = X509_STORE_new();
    X509_STORE_load_file(openssl_store, KRYNT_SYSTEM_TRUST_BUNDLE);
    const unsigned char *p = root.data();
    X509 *x = d2i_X509(nullptr, &p, static_cast<long>(root.size()));
    X509_STORE_add_cert(openssl_store, x);
    X509_free(x);
  }
};

Case &Chain() {
  static Case c = [] {
    Case k;
    Key root = NewKey(2048), inter = NewKey(2048), leaf = NewKey(2048), other = NewKey(2048);
    krynt::test::CertFields ca, ee;
    ca.extensions = {{NID_subject_key_identifier, "hash"}, {NID_authority_key_identifier, "keyid"}};
    ee.extensions = ca.extensions;
    const Der root_der = MakeCert("Bench Root", root.get(), "Bench Root", root.get(), 1, true, ca);
    for (int i = 0; i < 9; ++i) {
      k.pool.push_back(MakeCert("Other Inter " + std::to_string(i), other.get(), "Other Root", other.get(), 10 + i,
                                true, ca));
    }
    k.pool.insert(k.pool.begin() + 4, MakeCert("Bench Inter", inter.get(), "Bench Root", root.get(), 2, true, ca));
    k.leaf = MakeCert("bench leaf", leaf.get(), "Bench Inter", inter.get(), 3, false, ee);
    k.Finish(root_der);
    return k;
  }();
  return c;
}

Case &Explosion() {
  static Case c = [] {
    Case k;
    std::vector<Key> keys;
    for (int i = 0; i < 10; ++i) keys.push_back(NewKey(1024));
    long serial = 1;
    for (int layer = 0; layer < 20; ++layer) {
      for (int key = 0; key < 10; ++key) {
        for (int above = 0; above < 10; ++above) {
          k.pool.push_back(MakeCert("Layer " + std::to_string(layer), keys[key].get(),
                                    "Layer " + std::to_string(layer + 1), keys[above].get(), serial++, true));
        }
      }
    }
    k.leaf = MakeCert("leaf", keys[0].get(), "Layer 0", keys[0].get(), serial++, false);
    Key root = NewKey(1024);
    k.Finish(MakeCert("Bench Root", root.get(), "Bench Root", root.get(), serial++, true));
    return k;
  }();
  return c;
}

void Ours(benchmark::State &state, Case &c, int32_t expected) {
  for (auto _ : state) {
    KRYNT_PATH_REQUEST req{};
    req.size = sizeof req;
    req.endEntity = c.leaf.data();
    req.endEntityLen = static_cast<uint32_t>(c.leaf.size());
    req.untrusted = c.items.data();
    req.untrustedCount = static_cast<uint32_t>(c.items.size());
    req.trustStore = c.store;
    KRYNT_PATH_RESULT result{};
    result.size = sizeof result;
    const int32_t rc = KRYNT_ValidatePath(&req, &result);
    KRYNT_FreePathResult(&result);
    if (rc != expected) state.SkipWithError("unexpected verdict");
  }
}

void Theirs(benchmark::State &state, Case &c, int expected) {
  for (auto _ : state) {
    const int ok = krynt::bench::OpensslVerifyFromDer(c.openssl_store, c.leaf, c.pool, 0);
    if (ok != expected) state.SkipWithError("unexpected verdict");
  }
}

// OpenSSL with the leaf and the pool parsed once, outside the loop: its path
// building and checks alone (its DER parsing costs about 0.1 ms a
// certificate), for comparison only.
void TheirsPreParsed(benchmark::State &state, Case &c, int expected) {
  const unsigned char *p = c.leaf.data();
  X509 *leaf = d2i_X509(nullptr, &p, static_cast<long>(c.leaf.size()));
  STACK_OF(X509) *untrusted = sk_X509_new_null();
  for (const Der &d : c.pool) {
    const unsigned char *q = d.data();
    sk_X509_push(untrusted, d2i_X509(nullptr, &q, static_cast<long>(d.size())));
  }
  for (auto _ : state) {
    X509_STORE_CTX *ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, c.openssl_store, leaf, untrusted);
    const int ok = X509_verify_cert(ctx);
    X509_STORE_CTX_free(ctx);
    if (ok != expected) state.SkipWithError("unexpected verdict");
  }
  sk_X509_pop_free(untrusted, X509_free);
  X509_free(leaf);
}

void BM_Ours_Path_150Anchors_10Pool(benchmark::State &s) { Ours(s, Chain(), 0); }
void BM_OpenSSL_Path_150Anchors_10Pool_PreParsed(benchmark::State &s) { TheirsPreParsed(s, Chain(), 1); }
void BM_OpenSSL_Path_150Anchors_10Pool(benchmark::State &s) { Theirs(s, Chain(), 1); }
void BM_Ours_Path_Explosion2000(benchmark::State &s) { Ours(s, Explosion(), KRYN_E_CERT_INVALID); }
void BM_OpenSSL_Path_Explosion2000(benchmark::State &s) { Theirs(s, Explosion(), 0); }

}  // namespace

BENCHMARK(BM_Ours_Path_150Anchors_10Pool)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSSL_Path_150Anchors_10Pool)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSSL_Path_150Anchors_10Pool_PreParsed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_Path_Explosion2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSSL_Path_Explosion2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
