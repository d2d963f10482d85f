// The other signature algorithms beside OpenSSL, on inputs the openssl CLI
// makes when the benchmark starts:
//   chain verification, revocation off, from DER (root, CA, leaf), ECDSA
//   P-256 and Ed25519:  KRYNT_VerifyCertChain  vs d2i_X509 x3 + X509_verify_cert
//   the floor: the chain's two signature verifications through libcrypto
//     alone (X509_verify, certificates parsed beforehand)
//   decoding one certificate (CX509::Decode), ECDSA P-256 beside RSA-2048
//   key generation (P-256, Ed25519) through the provider vs EVP_PKEY_Q_keygen,
//     and vs EVP_PKEY_generate on a context kept across calls, alone and
//     with the public key's octets read out (the provider keeps its
//     generation contexts and reads the public half of each key: the last is
//     the same work)
//   signing 64 bytes (P-256, Ed25519) through the provider vs
//     EVP_DigestSign, and vs EVP_DigestSign + EVP_DigestVerify: the provider
//     checks every signature it makes with the key's public half, so the
//     second is the same work
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_openssl_path.h"
#include "core/decode/cx509.h"
#include "krynt_verify.h"
#include "provider/vxs.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A file that cannot be opened gives an empty vector and no error; MakeChain relies on that when
// it tests the three results for emptiness.
Bytes ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// DER bytes of the three certificates. The benchmarks test `ok` before they use the bytes, since a
// chain that could not be made is still handed out, with `ok` false.
struct Chain {
  Bytes leaf, ca, root;
  bool ok = false;
};

// A chain of the key algorithm `genpkey` (openssl genpkey options) and
// signing options `sign`, made once.
Chain MakeChain(const std::string &genpkey, const std::string &sign) {
  Chain out;
  // A writable array, because mkdtemp replaces the XXXXXX in place with the name it made.
  char tmpl[] = "/tmp/krynt-bench-algs-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return out;
  const std::string dir = tmpl;
  // The root signs itself, the root key signs the CA and the CA key signs the leaf, so the order
  // of the steps matters. The steps are joined with && so that the first failure ends the script.
  // The closing loop is different: its status is that of its last conversion, the leaf, so a
  // failed root or CA conversion shows only as an empty file, caught by the test on `out.ok`.
  const std::string script =
      "cd '" + dir + "' && printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=critical,keyCertSign\\n' > ca.ext && "
      "printf 'basicConstraints=CA:FALSE\\nkeyUsage=critical,digitalSignature\\n' > leaf.ext && "
      "for n in root ca leaf; do openssl genpkey " + genpkey + " -out $n.key || exit 1; done && "
      "openssl req -x509 -new -key root.key -subj /CN=Bench-Root -days 30 " + sign +
      " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign -out root.pem && "
      "openssl req -new -key ca.key -subj /CN=Bench-CA -out ca.csr && "
      "openssl x509 -req -in ca.csr -CA root.pem -CAkey root.key -set_serial 2 -days 30 " + sign +
      " -extfile ca.ext -out ca.pem && "
      "openssl req -new -key leaf.key -subj /CN=bench.leaf -out leaf.csr && "
      "openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 3 -days 30 " + sign +
      " -extfile leaf.ext -out leaf.pem && "
      "for n in root ca leaf; do openssl x509 -in $n.pem -outform DER -out $n.der; done";
  // The parentheses make the redirection cover the whole script; without them it would apply to
  // the last command only.
  if (std::system(("(" + script + ") >/dev/null 2>&1").c_str()) != 0) return out;
  out.leaf = ReadFile(dir + "/leaf.der");
  out.ca = ReadFile(dir + "/ca.der");
  out.root = ReadFile(dir + "/root.der");
  out.ok = !out.leaf.empty() && !out.ca.empty() && !out.root.empty();
  // The certificates are in memory by now, so the directory can go, and the generated private keys
  // go with it.
  std::system(("rm -rf '" + dir + "'").c_str());
  return out;
}

// The first call makes all three chains, whichever one it asks for, and later calls only look them
// up. Callers do this before their timed loop, so the openssl runs are not measured. A chain that
// failed is kept as it is and not tried again. An unknown name makes at() throw.
const Chain &Get(const std::string &alg) {
  static std::map<std::string, Chain> chains = [] {
    std::map<std::string, Chain> m;
    m["p256"] = MakeChain("-algorithm EC -pkeyopt ec_paramgen_curve:P-256", "-sha256");
    // Ed25519 takes no separate digest, so no digest option is passed.
    m["ed25519"] = MakeChain("-algorithm ED25519", "");
    m["rsa2048"] = MakeChain("-algorithm RSA -pkeyopt rsa_keygen_bits:2048", "-sha256");
    return m;
  }();
  return chains.at(alg);
}

// d2i_X509 advances the pointer it is given, hence the local copy. The caller owns the result,
// which is null when the bytes do not parse.
X509 *Parse(const Bytes &der) {
  const unsigned char *p = der.data();
  return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

void Ours(benchmark::State &state, const char *alg) {
  const Chain &in = Get(alg);
  if (!in.ok || VXS_InitIfClosed() != 0) {
    state.SkipWithError("inputs not made");
    return;
  }
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.flags = KRYN_OPT_NO_OCSP;
  for (auto _ : state) {
    // The list is rebuilt in every iteration from zeroed nodes, so nothing carries over from the
    // call before. It runs leaf, CA, root, and the root's `next` is null. The nodes point at the
    // shared bytes of the chain and copy nothing.
    KRYN_CertChain nodes[3] = {};
    const Bytes *ders[3] = {&in.leaf, &in.ca, &in.root};
    for (int i = 0; i < 3; ++i) {
      nodes[i].cert = const_cast<unsigned char *>(ders[i]->data());
      nodes[i].certLen = static_cast<uint32_t>(ders[i]->size());
      nodes[i].next = i < 2 ? &nodes[i + 1] : nullptr;
    }
    uint32_t crl_reason = 0, reserved = 0, reason = 0;
    int32_t revocation_time = 0, invalidity_time = 0;
    KRYN_CertChain *invalid = nullptr;
    const int32_t rc = KRYNT_VerifyCertChain(nodes, KRYN_DONT_CHECK_REVOCATION, &crl_reason, &reserved,
                                             &revocation_time, &invalidity_time, &invalid, &reason, 0, &options);
    if (rc != 0) {
      state.SkipWithError("our verification failed");
      return;
    }
  }
}

void OpenSSL(benchmark::State &state, const char *alg) {
  const Chain &in = Get(alg);
  if (!in.ok) {
    state.SkipWithError("inputs not made");
    return;
  }
  // The store is filled once, outside the loop, so parsing and adding the anchor is not part of
  // the measured time.
  X509_STORE *store = X509_STORE_new();
  X509 *anchor = Parse(in.root);
  X509_STORE_add_cert(store, anchor);
  // The store holds its own reference to the anchor; this drops only ours.
  X509_free(anchor);
  for (auto _ : state) {
    const int ok = krynt::bench::OpensslVerifyFromDer(store, in.leaf, {in.ca, in.root}, 0);
    if (ok != 1) {
      state.SkipWithError("OpenSSL's verification failed");
      // Leaves the loop instead of returning, so that the store is still freed.
      break;
    }
  }
  X509_STORE_free(store);
}

void Floor(benchmark::State &state, const char *alg) {
  const Chain &in = Get(alg);
  if (!in.ok) {
    state.SkipWithError("inputs not made");
    return;
  }
  X509 *leaf = Parse(in.leaf), *ca = Parse(in.ca), *root = Parse(in.root);
  // Both keys are borrowed from their certificates: they are not freed here and last only as long
  // as `ca` and `root`.
  EVP_PKEY *ca_key = X509_get0_pubkey(ca), *root_key = X509_get0_pubkey(root);
  for (auto _ : state) {
    if (X509_verify(leaf, ca_key) != 1 || X509_verify(ca, root_key) != 1) {
      state.SkipWithError("a signature does not verify");
      break;
    }
  }
  X509_free(leaf);
  X509_free(ca);
  X509_free(root);
}

void Decode(benchmark::State &state, const char *alg) {
  const Chain &in = Get(alg);
  if (!in.ok) {
    state.SkipWithError("inputs not made");
    return;
  }
  for (auto _ : state) {
    // A new object for each iteration, so its construction and destruction are timed with the
    // decoding.
    CX509 x;
    if (x.Decode(in.leaf.data(), in.leaf.size()) != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    // Using a decoded value keeps the compiler from discarding the work as unused.
    benchmark::DoNotOptimize(x.GetKeyBits());
  }
}

// ---- key generation and signing --------------------------------------------

const unsigned char kEcOid[] = VEXA_OID_BYTES_EC_PUBLIC_KEY;
// Names the key type in Generate and also the signature algorithm in OursSign; the EC case needs a
// separate identifier for each.
const unsigned char kEd25519Oid[] = VEXA_OID_BYTES_ED25519;
const unsigned char kEcdsaSha256[] = VEXA_OID_BYTES_ECDSA_SHA256;

struct Pair {
  VEXA_HANDLE context = VEXA_NO_HANDLE, pub = VEXA_NO_HANDLE, priv = VEXA_NO_HANDLE;
};

// `out->context` must already be open. Any name other than "p256" selects Ed25519. No parameters
// go with the algorithm, so the 256 key bits in the template are the only size given, for both key
// types.
int32_t Generate(const char *alg, Pair *out) {
  const bool ec = std::string(alg) == "p256";
  const VEXA_ALGORITHM algorithm{ec ? kEcOid : kEd25519Oid, nullptr, 0};
  const VEXA_ATTRIBUTE tmpl[1] = {{VEXA_ATTR_KEY_BITS, nullptr, 0, 256}};
  return VXS_GenerateKeyPair(out->context, &algorithm, tmpl, 1, nullptr, &out->pub, &out->priv, 0);
}

void OursKeyGen(benchmark::State &state, const char *alg) {
  Pair p;
  if (VXS_InitIfClosed() != 0 || VXS_CreateContext(0, &p.context) != 0) {
    state.SkipWithError("no provider");
    return;
  }
  for (auto _ : state) {
    if (Generate(alg, &p) != 0) {
      state.SkipWithError("generation failed");
      break;
    }
    // The next Generate overwrites both handles, so the objects have to be destroyed here. This is
    // timed, as EVP_PKEY_free is in the OpenSSL counterparts.
    VXS_DestroyObject(p.context, p.pub);
    VXS_DestroyObject(p.context, p.priv);
  }
  VXS_DestroyContext(p.context);
}

// The caller frees the key; null means generation failed.
EVP_PKEY *LibcryptoKey(const char *alg) {
  return std::string(alg) == "p256" ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")
                                    : EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
}

void OpenSSLKeyGen(benchmark::State &state, const char *alg) {
  for (auto _ : state) {
    EVP_PKEY *k = LibcryptoKey(alg);
    if (k == nullptr) {
      state.SkipWithError("generation failed");
      break;
    }
    EVP_PKEY_free(k);
  }
}

// The same with one generation context made before the loop, as the
// provider keeps its contexts ready (EVP_PKEY_Q_keygen also makes and frees
// a context every call); with `point`, the public key's octets are also
// read out, as the provider reads them for the public half of every new key:
// that one is the same work as ours.
void OpenSSLKeyGenKeptContext(benchmark::State &state, const char *alg, bool point) {
  const bool ec = std::string(alg) == "p256";
  EVP_PKEY_CTX *gen = EVP_PKEY_CTX_new_from_name(nullptr, ec ? "EC" : "ED25519", nullptr);
  // OSSL_PARAM_construct_utf8_string takes a non-const char pointer, hence the array. The size 0
  // makes it measure the string itself.
  char curve[] = "P-256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, curve, 0),
                               OSSL_PARAM_construct_end()};
  // The order counts: the group can be set only after keygen_init, and only EC has one to set.
  // EVP_PKEY_CTX_free accepts the null that a failed creation leaves.
  if (gen == nullptr || EVP_PKEY_keygen_init(gen) != 1 || (ec && EVP_PKEY_CTX_set_params(gen, params) != 1)) {
    state.SkipWithError("no generation context");
    EVP_PKEY_CTX_free(gen);
    return;
  }
  for (auto _ : state) {
    // Reset to null each time so that EVP_PKEY_generate makes a new key. If it fails, `k` stays
    // null and the free below does nothing; if only the readout fails, that free releases the key.
    EVP_PKEY *k = nullptr;
    // Ample for both: an uncompressed P-256 point takes 1 + 32 + 32 = 65 octets, an Ed25519 public
    // key 32.
    unsigned char octets[160];
    std::size_t octets_len = 0;
    if (EVP_PKEY_generate(gen, &k) != 1 ||
        (point && EVP_PKEY_get_octet_string_param(k, OSSL_PKEY_PARAM_PUB_KEY, octets, sizeof octets, &octets_len) != 1)) {
      state.SkipWithError("generation failed");
      EVP_PKEY_free(k);
      break;
    }
    EVP_PKEY_free(k);
  }
  EVP_PKEY_CTX_free(gen);
}

// The remaining 61 bytes are zero.
const unsigned char kMessage[64] = {1, 2, 3};

void OursSign(benchmark::State &state, const char *alg) {
  Pair p;
  if (VXS_InitIfClosed() != 0 || VXS_CreateContext(0, &p.context) != 0 || Generate(alg, &p) != 0) {
    state.SkipWithError("no key");
    return;
  }
  const bool ec = std::string(alg) == "p256";
  const VEXA_ALGORITHM algorithm{ec ? kEcdsaSha256 : kEd25519Oid, nullptr, 0};
  unsigned char sig[160];
  for (auto _ : state) {
    // Set again in each iteration because VXS_Sign receives its address; every call starts from
    // the full buffer size.
    uint32_t len = sizeof sig;
    // Initialisation is repeated for every signature, matching OpenSSLSign, which sets up a new
    // context each time.
    if (VXS_SignInit(p.context, &algorithm, p.priv) != 0 ||
        VXS_Sign(p.context, kMessage, sizeof kMessage, sig, &len) != 0) {
      state.SkipWithError("signing failed");
      break;
    }
  }
  VXS_DestroyContext(p.context);
}

void OpenSSLSign(benchmark::State &state, const char *alg, bool and_verify) {
  EVP_PKEY *key = LibcryptoKey(alg);
  // Ed25519 hashes internally, and EVP_DigestSignInit requires a null digest for it.
  const EVP_MD *md = std::string(alg) == "p256" ? EVP_sha256() : nullptr;
  // Large enough for either: a DER-encoded P-256 signature is at most 2 + 2 * (2 + 33) = 72 bytes,
  // an Ed25519 one 64.
  unsigned char sig[160];
  for (auto _ : state) {
    // Capacity on the way in, actual signature length on the way out; the verification below needs
    // the latter, as the DER form varies in length.
    std::size_t len = sizeof sig;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    bool ok = EVP_DigestSignInit(ctx, nullptr, md, nullptr, key) == 1 &&
              EVP_DigestSign(ctx, sig, &len, kMessage, sizeof kMessage) == 1;
    EVP_MD_CTX_free(ctx);
    if (ok && and_verify) {
      EVP_MD_CTX *v = EVP_MD_CTX_new();
      ok = EVP_DigestVerifyInit(v, nullptr, md, nullptr, key) == 1 &&
           EVP_DigestVerify(v, sig, len, kMessage, sizeof kMessage) == 1;
      EVP_MD_CTX_free(v);
    }
    if (!ok) {
      state.SkipWithError("signing failed");
      break;
    }
  }
  EVP_PKEY_free(key);
}

}  // namespace

// The second argument only labels the result, as in Floor/p256_two_verifications; what follows it
// is passed to the function.
BENCHMARK_CAPTURE(Floor, p256_two_verifications, "p256");
BENCHMARK_CAPTURE(Ours, p256_chain, "p256");
BENCHMARK_CAPTURE(OpenSSL, p256_chain, "p256");
BENCHMARK_CAPTURE(Floor, ed25519_two_verifications, "ed25519");
BENCHMARK_CAPTURE(Ours, ed25519_chain, "ed25519");
BENCHMARK_CAPTURE(OpenSSL, ed25519_chain, "ed25519");
BENCHMARK_CAPTURE(Decode, p256_certificate, "p256");
// The only benchmark that uses the RSA chain, and only its leaf.
BENCHMARK_CAPTURE(Decode, rsa2048_certificate, "rsa2048");
BENCHMARK_CAPTURE(OursKeyGen, p256, "p256");
BENCHMARK_CAPTURE(OpenSSLKeyGen, p256, "p256");
BENCHMARK_CAPTURE(OpenSSLKeyGenKeptContext, p256, "p256", false);
BENCHMARK_CAPTURE(OpenSSLKeyGenKeptContext, p256_and_public_point, "p256", true);
BENCHMARK_CAPTURE(OursKeyGen, ed25519, "ed25519");
BENCHMARK_CAPTURE(OpenSSLKeyGen, ed25519, "ed25519");
BENCHMARK_CAPTURE(OpenSSLKeyGenKeptContext, ed25519, "ed25519", false);
BENCHMARK_CAPTURE(OpenSSLKeyGenKeptContext, ed25519_and_public_point, "ed25519", true);
BENCHMARK_CAPTURE(OursSign, p256, "p256");
BENCHMARK_CAPTURE(OpenSSLSign, p256_sign, "p256", false);
BENCHMARK_CAPTURE(OpenSSLSign, p256_sign_and_verify, "p256", true);
BENCHMARK_CAPTURE(OursSign, ed25519, "ed25519");
BENCHMARK_CAPTURE(OpenSSLSign, ed25519_sign, "ed25519", false);
BENCHMARK_CAPTURE(OpenSSLSign, ed25519_sign_and_verify, "ed25519", true);

BENCHMARK_MAIN();
