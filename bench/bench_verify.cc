// Chain verification beside OpenSSL on the same 3-certificate RSA-2048 chain
// (root, CA, leaf; SHA-256), made by the openssl CLI when the benchmark
// starts. Every iteration starts from DER on both sides:
//   KRYNT_VerifyCertChain            vs d2i_X509 x3 + X509_verify_cert
//   ... revocation off               vs no CRL check
//   ... the leaf's CRL (10,000       vs X509_V_FLAG_CRL_CHECK with that CRL
//       entries) already cached         in the store
// The floor is the chain's two RSA signature verifications alone (OpenSSL,
// keys and certificates parsed beforehand). The Threads(8) variants measure
// throughput with 8 threads verifying at once against 1 thread (the time
// shown is wall time per verification over all threads). The cost of
// parsing one certificate in libcrypto is shown beside them.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_openssl_path.h"
#include "core/crlcache/cache_table.h"
#include "core/crlcache/crl_cache.h"
#include "core/decode/cx509.h"
#include "core/fetch/crl_list.h"
#include "krynt_crlcache.h"
#include "krynt_verify.h"
#include "provider/vxs.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr const char *kDistributionPoint = "http://crl.bench.invalid/ca.crl";
constexpr int kRevokedEntries = 10000;

Bytes ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The chain and the CRL, made once per process.
struct Inputs {
  Bytes leaf, ca, root, crl;
  int32_t cache = -1;  // a private CRL cache holding the leaf's CRL
  bool ok = false;

  Inputs() {
    char tmpl[] = "/tmp/krynt-bench-verify-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    const std::string dir = tmpl;
    // 10,000 revoked serials that are not the leaf's, in the CA's index.
    {
      std::ofstream index(dir + "/index.txt");
      for (int i = 0; i < kRevokedEntries; ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "R\t300101000000Z\t240101000000Z\t%08X\tunknown\t/CN=r%d\n", 0x10000000 + i,
                      i);
        index << line;
      }
    }
    const std::string script = "set -e; cd '" + dir + R"(';
cat > ext.cnf <<X
[ca]
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
[leaf]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
crlDistributionPoints=URI:)" + std::string(kDistributionPoint) + R"(
[this]
database = index.txt
serial = serial
crlnumber = crlnumber
default_md = sha256
default_crl_days = 30
[req]
distinguished_name = dn
[dn]
X
echo 01 > crlnumber
echo 1000 > serial
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 30 -sha256 -subj '/CN=Bench Root' \
  -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -keyout ca.key -out ca.csr -subj '/CN=Bench CA' 2>/dev/null
openssl x509 -req -in ca.csr -CA root.pem -CAkey root.key -CAcreateserial -days 30 -sha256 -extfile ext.cnf -extensions ca -out ca.pem 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj '/CN=bench.leaf' 2>/dev/null
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -sha256 -extfile ext.cnf -extensions leaf -out leaf.pem 2>/dev/null
openssl ca -config ext.cnf -name this -keyfile ca.key -cert ca.pem -gencrl -out ca.crl.pem 2>/dev/null
for f in root ca leaf; do openssl x509 -in $f.pem -outform DER -out $f.der; done
openssl crl -in ca.crl.pem -outform DER -out ca.crl
)";
    if (std::system(script.c_str()) != 0) return;
    leaf = ReadFile(dir + "/leaf.der");
    ca = ReadFile(dir + "/ca.der");
    root = ReadFile(dir + "/root.der");
    crl = ReadFile(dir + "/ca.crl");
    std::system(("rm -rf '" + dir + "'").c_str());
    if (leaf.empty() || ca.empty() || root.empty() || crl.empty() || VXS_InitIfClosed() != 0) return;
    ok = AddCRL();
  }

  // The leaf's CRL in a private cache, admitted as a fetch would admit it.
  bool AddCRL() {
    if (KRYNT_CreateCRLCacheContext(&cache) != 0) return false;
    VERIFY_CRL_CACHE *c = krynt::crlcache::CRLCacheAt(cache);
    crl_List *entry = krynt::fetch::NewCRLList();
    CRL_NODE *tail = nullptr;
    if (c == nullptr || entry == nullptr || krynt::fetch::AppendCRLCopy(entry, &tail, crl.data(), crl.size()) != 0)
      return false;
    std::vector<unicode> name;
    for (const char *p = kDistributionPoint; *p != '\0'; ++p) name.push_back(static_cast<unicode>(*p));
    name.push_back(0);
    if (krynt::crlcache::SetEntryName(entry, name.data()) != 0) return false;
    CX509 subject;
    if (subject.Decode(leaf.data(), leaf.size()) != 0) return false;
    KRYN_ERROR *errors = nullptr;
    const int32_t rc = c->addCRL(&errors, entry, ca.data(), static_cast<uint32_t>(ca.size()), &subject, nullptr);
    krynt::crlcache::FreePendingErrors(&errors);
    return rc == 0;
  }
};

Inputs &Get() {
  static Inputs *inputs = new Inputs;
  return *inputs;
}

// ---- ours ------------------------------------------------------------------

void VerifyOurs(benchmark::State &state, bool revocation) {
  Inputs &in = Get();
  if (!in.ok) {
    state.SkipWithError("inputs not made");
    return;
  }
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.flags = KRYN_OPT_NO_OCSP;
  const uint32_t flags = revocation ? 0u : KRYN_DONT_CHECK_REVOCATION;
  for (auto _ : state) {
    KRYN_CertChain nodes[3] = {};
    nodes[0].cert = in.leaf.data();
    nodes[0].certLen = static_cast<uint32_t>(in.leaf.size());
    nodes[0].next = &nodes[1];
    nodes[1].cert = in.ca.data();
    nodes[1].certLen = static_cast<uint32_t>(in.ca.size());
    nodes[1].next = &nodes[2];
    nodes[2].cert = in.root.data();
    nodes[2].certLen = static_cast<uint32_t>(in.root.size());
    uint32_t crl_reason = 0, reserved = 0, reason = 0;
    int32_t revocation_time = 0, invalidity_time = 0;
    KRYN_CertChain *invalid = nullptr;
    const int32_t rc =
        KRYNT_VerifyCertChain(nodes, flags, &crl_reason, &reserved, &revocation_time, &invalidity_time, &invalid,
                              &reason, static_cast<uint32_t>(in.cache), &options);
    if (rc != 0) {
      state.SkipWithError("our verification failed");
      return;
    }
    benchmark::DoNotOptimize(rc);
  }
}

void BM_Ours_Chain_RevocationOff(benchmark::State &state) { VerifyOurs(state, false); }
void BM_Ours_Chain_CachedCRL10000(benchmark::State &state) { VerifyOurs(state, true); }

// ---- OpenSSL -----------------------------------------------------------------

X509 *Parse(const Bytes &der) {
  const unsigned char *p = der.data();
  return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

// The trust anchor, and for the CRL variant the CRL, in a store made once:
// the counterpart of our cache that holds the CRL already.
struct Store {
  X509_STORE *store = nullptr;
  explicit Store(bool with_crl) {
    Inputs &in = Get();
    store = X509_STORE_new();
    X509 *root = Parse(in.root);
    X509_STORE_add_cert(store, root);
    X509_free(root);
    if (with_crl) {
      const unsigned char *p = in.crl.data();
      X509_CRL *crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(in.crl.size()));
      X509_STORE_add_crl(store, crl);
      X509_CRL_free(crl);
      X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK);
    }
  }
};

void VerifyOpenSSL(benchmark::State &state, bool revocation) {
  Inputs &in = Get();
  if (!in.ok) {
    state.SkipWithError("inputs not made");
    return;
  }
  static Store *plain = new Store(false);
  static Store *with_crl = new Store(true);
  X509_STORE *store = revocation ? with_crl->store : plain->store;
  for (auto _ : state) {
    const int ok = krynt::bench::OpensslVerifyFromDer(store, in.leaf, {in.ca, in.root}, 0);
    if (ok != 1) {
      state.SkipWithError("OpenSSL's verification failed");
      return;
    }
  }
}

void BM_OpenSSL_Chain_RevocationOff(benchmark::State &state) { VerifyOpenSSL(state, false); }
void BM_OpenSSL_Chain_CRL10000(benchmark::State &state) { VerifyOpenSSL(state, true); }

// ---- the floor ---------------------------------------------------------------

void BM_Floor_TwoRSAVerifications(benchmark::State &state) {
  Inputs &in = Get();
  if (!in.ok) {
    state.SkipWithError("inputs not made");
    return;
  }
  X509 *leaf = Parse(in.leaf), *ca = Parse(in.ca), *root = Parse(in.root);
  EVP_PKEY *ca_key = X509_get0_pubkey(ca), *root_key = X509_get0_pubkey(root);
  for (auto _ : state) {
    const int a = X509_verify(leaf, ca_key);
    const int b = X509_verify(ca, root_key);
    if (a != 1 || b != 1) {
      state.SkipWithError("a signature does not verify");
      break;
    }
  }
  X509_free(leaf);
  X509_free(ca);
  X509_free(root);
}

// What parsing one certificate costs in libcrypto: the provider parses each
// issuer this way to load its public key.
void BM_OpenSSL_d2i_X509_One(benchmark::State &state) {
  Inputs &in = Get();
  if (!in.ok) {
    state.SkipWithError("inputs not made");
    return;
  }
  for (auto _ : state) {
    X509 *x = Parse(in.ca);
    benchmark::DoNotOptimize(X509_get0_pubkey(x));
    X509_free(x);
  }
}

}  // namespace

BENCHMARK(BM_OpenSSL_d2i_X509_One);
BENCHMARK(BM_Floor_TwoRSAVerifications)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Ours_Chain_RevocationOff)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_OpenSSL_Chain_RevocationOff)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Ours_Chain_CachedCRL10000)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_OpenSSL_Chain_CRL10000)->Threads(1)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
