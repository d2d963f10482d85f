// Chain verification on 1, 2, 4 and 8 threads, and under many issuers,
// beside OpenSSL in one run. The inputs are made by the openssl CLI when the
// benchmark starts: an RSA-2048 root, 40 RSA-2048 intermediates under it
// and one leaf under each (SHA-256). Figures are wall time per verification
// over all threads; items_per_second is the throughput.
//   Ours_Chain                 KRYNT_VerifyCertChain from DER, revocation off
//   OpenSSL_Chain_FromDER      d2i_X509 x3 + X509_verify_cert
//   OpenSSL_Chain_Reused       X509_verify_cert over objects parsed once
//   OpenSSL_TwoX509Verify      the chain's two X509_verify calls, keys parsed
//                              once: the floor of the work
//   Ours_Rotation/N            KRYNT_VerifyCertChain, the chain of issuer
//                              i % N at iteration i (N = 1 or 40)
//   OpenSSL_Rotation_FromDER/N the same chains through OpenSSL from DER
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "krynt_verify.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Sizes both the shell script's loop and the loop that reads the files back. A rotation argument
// must not exceed it, because issuer numbers index cas and leaves without a bounds check.
constexpr int kIssuers = 40;

// A file that cannot be opened gives an empty vector rather than an error, so Inputs tests for
// emptiness.
Bytes ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// DER certificates shared by all the benchmarks. cas and leaves run in parallel: leaves[i] is
// signed by cas[i], which is signed by root.
struct Inputs {
  Bytes root;
  std::vector<Bytes> cas, leaves;
  bool ok = false;

  // Every early return leaves ok false, which each benchmark checks before it touches the vectors,
  // as they may be empty or only partly filled.
  Inputs() {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/krynt-bench-threads-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    const std::string dir = tmpl;
    // With set -e the first failing command ends the script with a nonzero status. All leaves
    // share one key, so 42 RSA keys are generated (root, 40 intermediates, one leaf key) instead
    // of 81.
    const std::string script = "set -e; cd '" + dir + R"(';
printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n' > ca.ext
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n' > leaf.ext
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 30 -sha256 -subj '/CN=Threads Root' \
  -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null
openssl x509 -in root.pem -outform DER -out root.der
openssl genrsa -out leaf.key 2048 2>/dev/null
i=0
while [ $i -lt )" + std::to_string(kIssuers) + R"( ]; do
  openssl req -new -newkey rsa:2048 -nodes -keyout ca$i.key -out ca$i.csr -subj "/CN=Threads CA $i" 2>/dev/null
  openssl x509 -req -in ca$i.csr -CA root.pem -CAkey root.key -set_serial $((1000 + i)) -days 30 -sha256 \
    -extfile ca.ext -out ca$i.pem 2>/dev/null
  openssl req -new -key leaf.key -out leaf$i.csr -subj "/CN=leaf$i.threads" 2>/dev/null
  openssl x509 -req -in leaf$i.csr -CA ca$i.pem -CAkey ca$i.key -set_serial $((5000 + i)) -days 30 -sha256 \
    -extfile leaf.ext -out leaf$i.pem 2>/dev/null
  openssl x509 -in ca$i.pem -outform DER -out ca$i.der
  openssl x509 -in leaf$i.pem -outform DER -out leaf$i.der
  i=$((i + 1))
done
)";
    if (std::system(script.c_str()) != 0) return;
    root = ReadFile(dir + "/root.der");
    for (int i = 0; i < kIssuers; ++i) {
      cas.push_back(ReadFile(dir + "/ca" + std::to_string(i) + ".der"));
      leaves.push_back(ReadFile(dir + "/leaf" + std::to_string(i) + ".der"));
      if (cas.back().empty() || leaves.back().empty()) return;
    }
    // The certificates are in memory by now, so the directory can go; its removal has no bearing
    // on ok.
    std::system(("rm -rf '" + dir + "'").c_str());
    ok = !root.empty();
  }
};

// The static is initialised once even when several threads arrive together: the others wait until
// the inputs are made. Benchmarks call this before their timed loop, which keeps key generation
// out of the figures. The object is never destroyed.
Inputs &Get() {
  static Inputs *inputs = new Inputs;
  return *inputs;
}

// d2i_X509 advances the pointer it is given, hence the local copy. The caller owns the result,
// which is null if the bytes do not parse.
X509 *Parse(const Bytes &der) {
  const unsigned char *p = der.data();
  return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

// ---- ours ------------------------------------------------------------------

int32_t VerifyOurs(const Inputs &in, int issuer) {
  // A linked list from leaf to intermediate to root. Zero initialisation leaves nodes[2].next
  // null, which ends it. The nodes point into the shared Inputs, so no certificate is copied per
  // call.
  KRYN_CertChain nodes[3] = {};
  nodes[0].cert = const_cast<unsigned char *>(in.leaves[issuer].data());
  nodes[0].certLen = static_cast<uint32_t>(in.leaves[issuer].size());
  nodes[0].next = &nodes[1];
  nodes[1].cert = const_cast<unsigned char *>(in.cas[issuer].data());
  nodes[1].certLen = static_cast<uint32_t>(in.cas[issuer].size());
  nodes[1].next = &nodes[2];
  nodes[2].cert = const_cast<unsigned char *>(in.root.data());
  nodes[2].certLen = static_cast<uint32_t>(in.root.size());
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.flags = KRYN_OPT_NO_OCSP;
  // The output variables are local to each call, so threads do not share them. Their values are
  // dropped; callers look only at the return value, where 0 counts as success.
  uint32_t crl_reason = 0, reserved = 0, reason = 0;
  int32_t revocation_time = 0, invalidity_time = 0;
  KRYN_CertChain *invalid = nullptr;
  return KRYNT_VerifyCertChain(nodes, KRYN_DONT_CHECK_REVOCATION, &crl_reason, &reserved, &revocation_time,
                               &invalidity_time, &invalid, &reason, 0, &options);
}

void BM_Ours_Chain(benchmark::State &state) {
  Inputs &in = Get();
  if (!in.ok) return state.SkipWithError("inputs not made");
  for (auto _ : state) {
    if (VerifyOurs(in, 0) != 0) return state.SkipWithError("our verification failed");
  }
  // Each thread reports its own iterations; the library adds them up, so items_per_second covers
  // all threads.
  state.SetItemsProcessed(state.iterations());
}

void BM_Ours_Rotation(benchmark::State &state) {
  Inputs &in = Get();
  if (!in.ok) return state.SkipWithError("inputs not made");
  const int n = static_cast<int>(state.range(0));
  int i = 0;
  for (auto _ : state) {
    if (VerifyOurs(in, i) != 0) return state.SkipWithError("our verification failed");
    // With n = 40 the issuers go 0, 1, ..., 39, 0; with n = 1 the index stays 0, giving a baseline
    // through the same loop.
    i = (i + 1) % n;
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- OpenSSL -----------------------------------------------------------------

X509_STORE *RootStore() {
  // Built once and then used by every verification, with the root as its only trust anchor.
  // X509_STORE_add_cert takes its own reference, so the local one is released.
  static X509_STORE *store = [] {
    X509_STORE *s = X509_STORE_new();
    X509 *root = Parse(Get().root);
    X509_STORE_add_cert(s, root);
    X509_free(root);
    return s;
  }();
  return store;
}

// Borrows all three certificates. Pushing them takes no reference and sk_X509_free releases only
// the stack, so the caller's objects survive and can be reused.
bool OpensslVerify(X509 *leaf, X509 *ca, X509 *root) {
  STACK_OF(X509) *untrusted = sk_X509_new_null();
  sk_X509_push(untrusted, ca);
  sk_X509_push(untrusted, root);
  X509_STORE_CTX *ctx = X509_STORE_CTX_new();
  // No CRL flags are set, so OpenSSL checks no revocation either, matching the options given to
  // our side.
  X509_STORE_CTX_init(ctx, RootStore(), leaf, untrusted);
  const int ok = X509_verify_cert(ctx);
  X509_STORE_CTX_free(ctx);
  sk_X509_free(untrusted);
  // X509_verify_cert can also return a negative value on an internal error, so only 1 counts as
  // verified.
  return ok == 1;
}

// Parsing and freeing the three objects on each call is part of what is timed here.
bool OpensslFromDer(const Inputs &in, int issuer) {
  X509 *leaf = Parse(in.leaves[issuer]), *ca = Parse(in.cas[issuer]), *root = Parse(in.root);
  const bool ok = OpensslVerify(leaf, ca, root);
  X509_free(leaf);
  X509_free(ca);
  X509_free(root);
  return ok;
}

void BM_OpenSSL_Chain_FromDER(benchmark::State &state) {
  Inputs &in = Get();
  if (!in.ok) return state.SkipWithError("inputs not made");
  for (auto _ : state) {
    if (!OpensslFromDer(in, 0)) return state.SkipWithError("OpenSSL's verification failed");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_OpenSSL_Rotation_FromDER(benchmark::State &state) {
  Inputs &in = Get();
  if (!in.ok) return state.SkipWithError("inputs not made");
  // Same argument and same issuer order as BM_Ours_Rotation, so both sides see identical chains.
  const int n = static_cast<int>(state.range(0));
  int i = 0;
  for (auto _ : state) {
    if (!OpensslFromDer(in, i)) return state.SkipWithError("OpenSSL's verification failed");
    i = (i + 1) % n;
  }
  state.SetItemsProcessed(state.iterations());
}

// Objects parsed once and shared by every thread (only read).
struct Parsed {
  X509 *leaf, *ca, *root;
  // Indexes element 0 directly, so Objects() may be called only after Get().ok has been found
  // true.
  Parsed() : leaf(Parse(Get().leaves[0])), ca(Parse(Get().cas[0])), root(Parse(Get().root)) {}
};
Parsed &Objects() {
  static Parsed *p = new Parsed;
  return *p;
}

void BM_OpenSSL_Chain_Reused(benchmark::State &state) {
  Inputs &in = Get();
  if (!in.ok) return state.SkipWithError("inputs not made");
  Parsed &o = Objects();
  for (auto _ : state) {
    if (!OpensslVerify(o.leaf, o.ca, o.root)) return state.SkipWithError("OpenSSL's verification failed");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_OpenSSL_TwoX509Verify(benchmark::State &state) {
  Inputs &in = Get();
  if (!in.ok) return state.SkipWithError("inputs not made");
  Parsed &o = Objects();
  // Borrowed pointers owned by the certificates, so they are not freed here.
  EVP_PKEY *ca_key = X509_get0_pubkey(o.ca), *root_key = X509_get0_pubkey(o.root);
  for (auto _ : state) {
    // Leaf against the intermediate's key, then intermediate against the root's. No path building,
    // validity dates or extensions are checked, nor the root's own signature.
    if (X509_verify(o.leaf, ca_key) != 1 || X509_verify(o.ca, root_key) != 1)
      return state.SkipWithError("a signature does not verify");
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// UseRealTime bases the rates on elapsed time rather than CPU time, so gains from added threads
// show up in the throughput.
BENCHMARK(BM_Ours_Chain)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_OpenSSL_Chain_Reused)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_OpenSSL_Chain_FromDER)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_OpenSSL_TwoX509Verify)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
// Single-threaded; the argument is the number of issuers to cycle through, read back as
// state.range(0).
BENCHMARK(BM_Ours_Rotation)->Arg(1)->Arg(kIssuers)->UseRealTime();
BENCHMARK(BM_OpenSSL_Rotation_FromDER)->Arg(1)->Arg(kIssuers)->UseRealTime();

BENCHMARK_MAIN();
