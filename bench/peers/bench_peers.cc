// Chain verification and certificate decoding beside the other libraries
// applications use for the same work, on the chains of bench/data/peers
// (root, CA, leaf; RSA-2048, ECDSA P-256, Ed25519), one thread, no
// revocation. Every iteration starts from the DER of the leaf and the CA;
// the root is the trust anchor each library holds already (our root is
// handed in with the chain, as callers of KRYNT_VerifyCertChain do):
//   krynt    KRYNT_VerifyCertChain through libkrynt.so.3
//   openssl  d2i_X509 x3 + X509_verify_cert, the root in an X509_STORE
//   floor    the chain's two signature verifications alone in libcrypto
//            (X509_verify, certificates and keys parsed beforehand)
//   nss      CERT_NewTempCertificate x2 + CERT_VerifyCertificate, the root
//            a temporary certificate trusted as a CA of servers and clients (built with
//            -DKRYNT_BENCH_PEERS=ON)
//   nss-pkix the same with CERT_PKIXVerifyCert and the root as the only
//            trust anchor: shown, but it remembers signature results across
//            calls (see NssVerifyClassic), so it is not the same work
//   decode   one leaf: KRYNT_x509DecodeCertificate, d2i_X509,
//            NSS's certificate decoder (CERT_DecodeDERCertificate)
// Go's figures come from go/ beside this file; run.sh runs both and prints
// one table.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "krynt_decode.h"
#include "krynt_verify.h"

#ifdef KRYNT_BENCH_NSS
#include <cert.h>
#include <certdb.h>
#include <nss.h>
#include <prerror.h>

// cert.h declares the decoder as CERT_DecodeDERCertificate, but libnss3
// exports it only under this name (same arguments).
extern "C" CERTCertificate *__CERT_DecodeDERCertificate(SECItem *derSignedCert, PRBool copyDER, char *nickname);
#endif

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct Chain {
  std::string name;
  Bytes leaf, ca, root;
};

Chain Load(const std::string &name) {
  const std::string dir = std::string(KRYNT_BENCH_DATA) + "/peers/" + name + "/";
  return Chain{name, ReadFile(dir + "leaf.der"), ReadFile(dir + "ca.der"), ReadFile(dir + "root.der")};
}

// ---- krynt -------------------------------------------------------------------

int32_t KryntVerify(const Chain &in) {
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.flags = KRYN_OPT_NO_OCSP;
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
  return KRYNT_VerifyCertChain(nodes, KRYN_DONT_CHECK_REVOCATION, &crl_reason, &reserved, &revocation_time,
                               &invalidity_time, &invalid, &reason, 0, &options);
}

void KryntChain(benchmark::State &state, const Chain &in) {
  if (KryntVerify(in) != 0) {
    state.SkipWithError("krynt refuses the chain");
    return;
  }
  for (auto _ : state) {
    if (KryntVerify(in) != 0) {
      state.SkipWithError("krynt refuses the chain");
      break;
    }
  }
}

void KryntDecode(benchmark::State &state, const Chain &in) {
  uint32_t handle = 0;
  if (KRYNT_x509CreateContext(&handle) != 0) {
    state.SkipWithError("no context");
    return;
  }
  for (auto _ : state) {
    uint32_t key_size = 0;
    if (KRYNT_x509DecodeCertificate(handle, in.leaf.data(), static_cast<uint32_t>(in.leaf.size()), nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &key_size) != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(key_size);
  }
  KRYNT_x509FreeContext(handle);
}

// ---- OpenSSL -----------------------------------------------------------------

X509 *Parse(const Bytes &der) {
  const unsigned char *p = der.data();
  return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

int OpenSSLVerify(X509_STORE *store, const Chain &in) {
  X509 *leaf = Parse(in.leaf), *ca = Parse(in.ca), *root = Parse(in.root);
  STACK_OF(X509) *untrusted = sk_X509_new_null();
  sk_X509_push(untrusted, ca);
  sk_X509_push(untrusted, root);
  X509_STORE_CTX *ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, leaf, untrusted);
  const int ok = X509_verify_cert(ctx);
  X509_STORE_CTX_free(ctx);
  sk_X509_free(untrusted);
  X509_free(leaf);
  X509_free(ca);
  X509_free(root);
  return ok;
}

void OpenSSLChain(benchmark::State &state, const Chain &in) {
  X509_STORE *store = X509_STORE_new();
  X509 *anchor = Parse(in.root);
  X509_STORE_add_cert(store, anchor);
  X509_free(anchor);
  for (auto _ : state) {
    if (OpenSSLVerify(store, in) != 1) {
      state.SkipWithError("OpenSSL refuses the chain");
      break;
    }
  }
  X509_STORE_free(store);
}

void Floor(benchmark::State &state, const Chain &in) {
  X509 *leaf = Parse(in.leaf), *ca = Parse(in.ca), *root = Parse(in.root);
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

void OpenSSLDecode(benchmark::State &state, const Chain &in) {
  for (auto _ : state) {
    X509 *x = Parse(in.leaf);
    if (x == nullptr) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(x);
    X509_free(x);
  }
}

// ---- NSS ---------------------------------------------------------------------

#ifdef KRYNT_BENCH_NSS

SECItem Item(const Bytes &der) {
  SECItem item;
  item.type = siDERCertBuffer;
  item.data = const_cast<unsigned char *>(der.data());
  item.len = static_cast<unsigned int>(der.size());
  return item;
}

CERTCertificate *NssTemp(const Bytes &der) {
  SECItem item = Item(der);
  return CERT_NewTempCertificate(CERT_GetDefaultCertDB(), &item, nullptr, PR_FALSE, PR_TRUE);
}

// Revocation off for the leaf and the chain: no CRL, no OCSP.
struct NoRevocation {
  PRUint64 methods[cert_revocation_method_count];
  CERTRevocationFlags flags;
  NoRevocation() {
    for (auto &m : methods) m = CERT_REV_M_DO_NOT_TEST_USING_THIS_METHOD;
    CERTRevocationTests tests;
    tests.number_of_defined_methods = cert_revocation_method_count;
    tests.cert_rev_flags_per_method = methods;
    tests.number_of_preferred_methods = 0;
    tests.preferred_methods = nullptr;
    tests.cert_rev_method_independent_flags = CERT_REV_MI_NO_OVERALL_INFO_REQUIREMENT;
    flags.leafTests = tests;
    flags.chainTests = tests;
  }
};

// The leaf and the CA from DER, verified under the root (a temporary
// certificate made once, the only anchor); both are released before the
// next iteration, so nothing of them is found again in NSS's temporary store.
bool NssVerify(CERTCertList *anchors, const Chain &in, NoRevocation *rev) {
  CERTCertificate *ca = NssTemp(in.ca);
  CERTCertificate *leaf = NssTemp(in.leaf);
  bool ok = false;
  if (ca != nullptr && leaf != nullptr) {
    CERTValInParam params[3];
    params[0].type = cert_pi_trustAnchors;
    params[0].value.pointer.chain = anchors;
    params[1].type = cert_pi_revocationFlags;
    params[1].value.pointer.revocation = &rev->flags;
    params[2].type = cert_pi_end;
    CERTValOutParam out[1];
    out[0].type = cert_po_end;
    ok = CERT_PKIXVerifyCert(leaf, certificateUsageSSLClient, params, out, nullptr) == SECSuccess;
  }
  if (leaf != nullptr) CERT_DestroyCertificate(leaf);
  if (ca != nullptr) CERT_DestroyCertificate(ca);
  return ok;
}

bool NssReady() {
  static const bool ready = NSS_NoDB_Init(nullptr) == SECSuccess;
  return ready;
}

// libpkix (CERT_PKIXVerifyCert) keeps process-wide tables of certificates,
// chains and signature results: from the second verification of the same
// DER on, it checks no signature at all. The classic verifier
// (CERT_VerifyCertificate, the root a temporary certificate trusted as a CA)
// checks both signatures every time, which is the work the others do.
bool NssVerifyClassic(const Chain &in) {
  CERTCertificate *ca = NssTemp(in.ca);
  CERTCertificate *leaf = NssTemp(in.leaf);
  bool ok = false;
  if (ca != nullptr && leaf != nullptr)
    ok = CERT_VerifyCertificate(CERT_GetDefaultCertDB(), leaf, PR_TRUE, certificateUsageSSLClient, PR_Now(), nullptr,
                                nullptr, nullptr) == SECSuccess;
  if (leaf != nullptr) CERT_DestroyCertificate(leaf);
  if (ca != nullptr) CERT_DestroyCertificate(ca);
  return ok;
}

void NssChain(benchmark::State &state, const Chain &in, bool pkix) {
  if (!NssReady()) {
    state.SkipWithError("NSS does not start");
    return;
  }
  CERTCertificate *root = NssTemp(in.root);
  CERTCertList *anchors = CERT_NewCertList();
  CERTCertTrust trust;
  if (root == nullptr || CERT_AddCertToListTail(anchors, CERT_DupCertificate(root)) != SECSuccess ||
      CERT_DecodeTrustString(&trust, "CT,C,C") != SECSuccess ||
      CERT_ChangeCertTrust(CERT_GetDefaultCertDB(), root, &trust) != SECSuccess) {
    state.SkipWithError("NSS does not take the root");
  } else {
    NoRevocation rev;
    auto verify = [&] { return pkix ? NssVerify(anchors, in, &rev) : NssVerifyClassic(in); };
    if (!verify()) {
      const std::string why = std::string("NSS refuses the chain: ") + PR_ErrorToName(PR_GetError());
      state.SkipWithError(why.c_str());
    } else {
      for (auto _ : state) {
        if (!verify()) {
          state.SkipWithError("NSS refuses the chain");
          break;
        }
      }
    }
  }
  CERT_DestroyCertList(anchors);
  if (root != nullptr) CERT_DestroyCertificate(root);
}

void NssDecode(benchmark::State &state, const Chain &in) {
  if (!NssReady()) {
    state.SkipWithError("NSS does not start");
    return;
  }
  for (auto _ : state) {
    SECItem item = Item(in.leaf);
    CERTCertificate *c = __CERT_DecodeDERCertificate(&item, PR_TRUE, nullptr);
    if (c == nullptr) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(c);
    CERT_DestroyCertificate(c);
  }
}

#endif

}  // namespace

int main(int argc, char **argv) {
  static std::vector<Chain> chains;
  for (const char *name : {"rsa2048", "p256", "ed25519"}) {
    chains.push_back(Load(name));
    if (chains.back().leaf.empty() || chains.back().ca.empty() || chains.back().root.empty()) {
      std::fprintf(stderr, "bench_peers: the %s chain is missing under %s/peers\n", name, KRYNT_BENCH_DATA);
      return 1;
    }
  }
  for (const Chain &c : chains) {
    const std::string chain = "chain/" + c.name + "/";
    benchmark::RegisterBenchmark((chain + "floor").c_str(), Floor, c);
    benchmark::RegisterBenchmark((chain + "krynt").c_str(), KryntChain, c);
    benchmark::RegisterBenchmark((chain + "openssl").c_str(), OpenSSLChain, c);
#ifdef KRYNT_BENCH_NSS
    benchmark::RegisterBenchmark((chain + "nss").c_str(), NssChain, c, false);
    benchmark::RegisterBenchmark((chain + "nss-pkix").c_str(), NssChain, c, true);
#endif
  }
  for (const Chain &c : chains) {
    const std::string decode = "decode/" + c.name + "/";
    benchmark::RegisterBenchmark((decode + "krynt").c_str(), KryntDecode, c);
    benchmark::RegisterBenchmark((decode + "openssl").c_str(), OpenSSLDecode, c);
#ifdef KRYNT_BENCH_NSS
    benchmark::RegisterBenchmark((decode + "nss").c_str(), NssDecode, c);
#endif
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
#ifdef KRYNT_BENCH_NSS
  if (NssReady()) NSS_Shutdown();
#endif
  return 0;
}
