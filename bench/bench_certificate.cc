// Certificate creation, CA signing of a request and data signing through
// CERTIFICATE and the provider, beside the same work done with libcrypto on
// the same key and inputs. Key generation is measured on its own: it is
// random and dominates, so its rows report the median of many repetitions.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/encode/extension.h"
#include "core/keys/certificate.h"
#include "core/names/names.h"
#include "krynt_certificate.h"
#include "krynt_x509.h"
#include "provider/signature_identifiers.h"
#include "provider/vxs.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A file that cannot be opened yields an empty vector, not an error, so callers have to test for
// emptiness. Binary mode keeps the DER bytes unchanged.
Bytes ReadFixture(const char *name) {
  std::ifstream f(std::string(KRYNT_TEST_DATA) + "/provider/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The name is CN, O, C, in the same order and with the same values as the libcrypto side adds
// them. No user of this array passes its length, so the closing 0 has to stay.
const unicode kSubject[] = {'.', 'C', 'N', '=', 'B', 'e', 'n', 'c', 'h', '.', 'O', '=', 'k', 'r',
                            'y', 'n', 't', '.', 'C', '=', 'U', 'S', 0};

// Everything the benchmarks share, prepared once outside the timed loops. The constructor leaves
// early on failure with `good` still false, so each benchmark must test that flag before it uses
// the rest.
struct Setup {
  Bytes p8 = ReadFixture("rsa2048.p8.der");
  Bytes request = ReadFixture("request.der");
  Bytes data = Bytes(1024, 0x5A);
  std::string keydir;
  int64_t now = static_cast<int64_t>(time(nullptr));
  CERTIFICATE ca;            // the CA: wrapped fixture key and its self-signed certificate
  Bytes wrapped;
  // Both pointers start out null so that the destructor can run after an early return; the
  // libcrypto free functions accept null.
  EVP_PKEY *ossl_key = nullptr;
  X509 *ossl_ca = nullptr;
  bool good = false;

  Setup() {
    char tmpl[] = "/tmp/krynt-bench-XXXXXX";
    if (mkdtemp(tmpl) != nullptr) keydir = tmpl;
    // Set before the provider is started, so that the variable is already in place during its
    // initialisation.
    setenv("KRYNT_VXS_KEYDIR", keydir.c_str(), 1);
    if (VXS_InitIfClosed() != 0) return;
    unsigned char *w = nullptr;
    uint32_t wlen = 0;
    if (ca.ConvertKeyFormat(KRYN_RAW_PRIVATE_KEY_INFO, KRYN_WRAPPED_PRIVATE_KEY, p8.data(),
                            static_cast<uint32_t>(p8.size()), &w, &wlen) != 0)
      return;
    // Copied into a vector, so later uses do not depend on the buffer the conversion handed back.
    wrapped.assign(w, w + wlen);
    // d2i functions advance the pointer they are given, so a local copy is passed.
    const unsigned char *p = p8.data();
    ossl_key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(p8.size()));
    // Needs `ossl_key`, which is why the key is parsed first. `ossl_ca` is still null at this
    // point, but the self-signed path never reads it.
    ossl_ca = MakeOpensslCertificate(nullptr);
    // An empty request means its fixture could not be read. An empty key fixture shows up earlier,
    // as a failed conversion or a null `ossl_key`.
    good = ossl_key != nullptr && ossl_ca != nullptr && !request.empty();
  }
  ~Setup() {
    EVP_PKEY_free(ossl_key);
    X509_free(ossl_ca);
    // The provider is shut down before its key directory is cleared.
    VXS_ShutdownAll();
    if (!keydir.empty()) {
      // rmdir removes only an empty directory, so the key file has to go first.
      unlink((keydir + "/storage.key").c_str());
      rmdir(keydir.c_str());
    }
  }

  // The libcrypto side: the same certificate (subject, validity, basic
  // constraints, key usage, key identifiers, 16-octet serial), self-signed
  // with the fixture key, or issued under `ossl_ca` for a request's key.
  X509 *MakeOpensslCertificate(X509_REQ *req, EVP_PKEY *signing_key = nullptr) {
    // Without an explicit key the fixture key signs. Passing one changes only the signer: the
    // issuer name and the key identifiers still come from `ossl_ca` or from the certificate
    // itself.
    if (signing_key == nullptr) signing_key = ossl_key;
    X509 *x = X509_new();
    X509_set_version(x, X509_VERSION_3);
    unsigned char serial[16];
    RAND_bytes_for_serial(serial);
    // The bytes are copied into the integer, and the integer into the certificate, so both the
    // array and `n` can go afterwards.
    ASN1_INTEGER *n = ASN1_INTEGER_new();
    ASN1_STRING_set(n, serial, sizeof serial);
    X509_set_serialNumber(x, n);
    ASN1_INTEGER_free(n);
    // Built on each call, though only the self-signed path uses it; for a request the subject
    // comes from the request and the issuer from `ossl_ca`.
    X509_NAME *name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("Bench"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("krynt"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("US"), -1, -1, 0);
    X509_set_subject_name(x, req != nullptr ? X509_REQ_get_subject_name(req) : name);
    X509_set_issuer_name(x, req != nullptr ? X509_get_subject_name(ossl_ca) : name);
    X509_NAME_free(name);
    // A null base time means the current time, so the validity runs from now to 365 days later.
    X509_time_adj_ex(X509_getm_notBefore(x), 0, 0, nullptr);
    X509_time_adj_ex(X509_getm_notAfter(x), 365, 0, nullptr);
    // Must precede the extensions: the "hash" subject key identifier is computed from the public
    // key already in `x`.
    X509_set_pubkey(x, req != nullptr ? X509_REQ_get0_pubkey(req) : ossl_key);
    X509V3_CTX v3;
    // Names the issuer and subject certificates that the extension code reads. When self-signed,
    // `x` plays both parts.
    X509V3_set_ctx(&v3, req != nullptr ? ossl_ca : x, x, nullptr, nullptr, 0);
    // The first element spells out its pair type so that the two braced ones after it can convert
    // to it.
    for (const auto &[nid, value] : {std::pair<int, const char *>{NID_basic_constraints, "critical,CA:TRUE"},
                                     {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                     {NID_subject_key_identifier, "hash"}}) {
      X509_EXTENSION *e = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
      // Position -1 appends, so the extensions keep the order of the list. The certificate takes a
      // copy, hence the free that follows.
      X509_add_ext(x, e, -1);
      X509_EXTENSION_free(e);
    }
    if (req != nullptr) {
      // "keyid" copies the issuer's subject key identifier, which `ossl_ca` has because the loop
      // above added one when it was made.
      X509_EXTENSION *e = X509V3_EXT_conf_nid(nullptr, &v3, NID_authority_key_identifier, "keyid");
      X509_add_ext(x, e, -1);
      X509_EXTENSION_free(e);
    }
    // Comes last because the signature covers every field set above; a later change would
    // invalidate it.
    X509_sign(x, signing_key, EVP_sha256());
    return x;
  }
  // The octets are fixed, 0x40 to 0x4F, so each certificate gets the same serial. The first has
  // its top bit clear, so the INTEGER needs no leading 00 and stays at 16 octets.
  static void RAND_bytes_for_serial(unsigned char *s) {
    for (int i = 0; i < 16; ++i) s[i] = static_cast<unsigned char>(0x40 + i);
  }
};

// Built on the first call and kept until the program exits. Each benchmark calls it before its
// loop, so the setup cost is not timed.
Setup &S() {
  static Setup s;
  return s;
}

// Self-signed creation with a given key: the subject, validity and two
// extensions encoded by the library, the certificate made and signed by the
// provider with the key already in it.
void BM_SelfSigned_Krynt(benchmark::State &state) {
  Setup &s = S();
  if (!s.good) return state.SkipWithError("setup failed");
  VEXA_HANDLE ctx = VEXA_NO_HANDLE, key = VEXA_NO_HANDLE;
  VXS_CreateContext(0, &ctx);
  VEXA_ATTRIBUTE t{VEXA_ATTR_VALUE, s.p8.data(), static_cast<uint32_t>(s.p8.size()), 0};
  // The key is injected once, before the loop, so no pass pays for reading it.
  VXS_InjectKey(ctx, &t, 1, &key);
  Bytes cert(4096);
  for (auto _ : state) {
    unsigned char subject[2048];
    std::size_t subject_len = 0;
    PKI_EncodeDN(KRYN_DN_UTF8, -1, kSubject, subject, sizeof subject, &subject_len);
    unsigned char *validity = nullptr;
    uint32_t validity_len = 0;
    PKI_EncodeValidityUTC(s.now, s.now + 365 * 86400, &validity, &validity_len);
    // Made anew in each pass, so encoding both extensions is part of the measured time.
    CERTIFICATE e;
    e.EncodeBasicConstraints(KRYN_BC_CA_TRUE, KRYN_BC_NO_PATH_LENGTH, KRYN_EXT_FLAG_CRITICAL);
    e.EncodeKeyUsage(0x0600, KRYN_EXT_FLAG_CRITICAL);
    // The entries hold pointers, not copies: `subject`, `validity` and `e` must all stay alive
    // until the certificate has been generated.
    const VEXA_ATTRIBUTE tmpl[4] = {
        {VEXA_ATTR_SUBJECT, subject, static_cast<uint32_t>(subject_len), 0},
        {VEXA_ATTR_VALIDITY, validity, validity_len, 0},
        {VEXA_ATTR_EXTENSION, const_cast<unsigned char *>(e.EncodedBasicConstraintsExtension()),
         e.EncodedBasicConstraintsExtensionSize(), 0},
        {VEXA_ATTR_EXTENSION, const_cast<unsigned char *>(e.EncodedKeyUsageExtension()),
         e.EncodedKeyUsageExtensionSize(), 0},
    };
    const VEXA_ALGORITHM sig{krynt::provider::Sha256WithRsaEncryption, nullptr, 0};
    // Set back to the full buffer size in each pass, since the call receives its address and can
    // overwrite it with the certificate's length.
    uint32_t len = static_cast<uint32_t>(cert.size());
    if (VXS_GenerateCertificate(ctx, &sig, key, VEXA_NO_HANDLE, key, tmpl, 4, cert.data(), &len) != 0)
      return state.SkipWithError("VXS_GenerateCertificate failed");
    // The validity buffer is allocated anew in each pass and is released only after the template
    // that points at it has been used.
    std::free(validity);
    benchmark::DoNotOptimize(len);
  }
  VXS_DestroyContext(ctx);
}
BENCHMARK(BM_SelfSigned_Krynt)->Unit(benchmark::kMicrosecond);

void BM_SelfSigned_OpenSSL(benchmark::State &state) {
  Setup &s = S();
  if (!s.good) return state.SkipWithError("setup failed");
  for (auto _ : state) {
    // The key is already parsed in the shared setup, so this times building, signing, checking and
    // encoding only.
    X509 *x = s.MakeOpensslCertificate(nullptr);
    // The provider checks every signature it makes; so does this side.
    benchmark::DoNotOptimize(X509_verify(x, s.ossl_key));
    // A null pointer makes i2d_X509 allocate the output. It has to be null again in each pass, or
    // the encoder would write through the old pointer.
    unsigned char *der = nullptr;
    benchmark::DoNotOptimize(i2d_X509(x, &der));
    OPENSSL_free(der);
    X509_free(x);
  }
}
BENCHMARK(BM_SelfSigned_OpenSSL)->Unit(benchmark::kMicrosecond);

// A CA signs a request: the whole of SignCertificate (a context, the CA
// certificate loaded, the wrapped CA key unwrapped, the request's signature
// checked, the certificate made and checked).
void BM_SignRequest_Krynt(benchmark::State &state) {
  Setup &s = S();
  if (!s.good) return state.SkipWithError("setup failed");
  unsigned char *w = nullptr;
  uint32_t wlen = 0;
  CERTIFICATE ca;
  // Wrapping happens once, ahead of the loop; only the unwrapping inside SignCertificate is timed.
  ca.ConvertKeyFormat(KRYN_RAW_PRIVATE_KEY_INFO, KRYN_WRAPPED_PRIVATE_KEY, s.p8.data(),
                      static_cast<uint32_t>(s.p8.size()), &w, &wlen);
  unsigned char *ca_der = nullptr;
  // The CA certificate made by libcrypto is encoded once, and each pass hands over the same bytes.
  const int ca_len = i2d_X509(s.ossl_ca, &ca_der);
  CERTIFICATE c;
  for (auto _ : state) {
    if (c.SignCertificate(0, w, wlen, ca_der, static_cast<uint32_t>(ca_len), s.request.data(),
                          static_cast<uint32_t>(s.request.size()), nullptr, s.now, s.now + 86400, nullptr) != 0)
      return state.SkipWithError("SignCertificate failed");
  }
  OPENSSL_free(ca_der);
}
BENCHMARK(BM_SignRequest_Krynt)->Unit(benchmark::kMicrosecond);

void BM_SignRequest_OpenSSL(benchmark::State &state) {
  Setup &s = S();
  if (!s.good) return state.SkipWithError("setup failed");
  for (auto _ : state) {
    // Taken afresh in each pass, because parsing moves `p` past the request.
    const unsigned char *p = s.request.data();
    X509_REQ *req = d2i_X509_REQ(nullptr, &p, static_cast<long>(s.request.size()));
    // The request is verified with the public key it carries, which shows that the requester holds
    // the private key. Only 1 is success; 0 and negative results both count as failure.
    if (req == nullptr || X509_REQ_verify(req, X509_REQ_get0_pubkey(req)) != 1)
      return state.SkipWithError("request");
    // No key is passed, so the already parsed fixture key signs; it is also the CA's key, which
    // the check below relies on.
    X509 *x = s.MakeOpensslCertificate(req);
    benchmark::DoNotOptimize(X509_verify(x, s.ossl_key));
    unsigned char *der = nullptr;
    benchmark::DoNotOptimize(i2d_X509(x, &der));
    OPENSSL_free(der);
    X509_free(x);
    X509_REQ_free(req);
  }
}
BENCHMARK(BM_SignRequest_OpenSSL)->Unit(benchmark::kMicrosecond);

// The same with the CA key and certificate read from DER each time, as
// SignCertificate receives them.
void BM_SignRequest_OpenSSL_FromDer(benchmark::State &state) {
  Setup &s = S();
  if (!s.good) return state.SkipWithError("setup failed");
  unsigned char *ca_der = nullptr;
  const int ca_len = i2d_X509(s.ossl_ca, &ca_der);
  for (auto _ : state) {
    const unsigned char *k = s.p8.data();
    EVP_PKEY *key = d2i_AutoPrivateKey(nullptr, &k, static_cast<long>(s.p8.size()));
    // A copy, so that `ca_der` keeps pointing at the start for the next pass and for the final
    // free.
    const unsigned char *c = ca_der;
    X509 *ca = d2i_X509(nullptr, &c, ca_len);
    const unsigned char *p = s.request.data();
    X509_REQ *req = d2i_X509_REQ(nullptr, &p, static_cast<long>(s.request.size()));
    if (key == nullptr || ca == nullptr || req == nullptr || X509_REQ_verify(req, X509_REQ_get0_pubkey(req)) != 1)
      return state.SkipWithError("inputs");
    // The freshly parsed key signs, but the issuer name and key identifier are still read from the
    // shared `ossl_ca`.
    X509 *x = s.MakeOpensslCertificate(req, key);
    // The freshly parsed CA certificate supplies the key for the check. It is the same key pair,
    // so the signature verifies.
    benchmark::DoNotOptimize(X509_verify(x, X509_get0_pubkey(ca)));
    unsigned char *der = nullptr;
    benchmark::DoNotOptimize(i2d_X509(x, &der));
    OPENSSL_free(der);
    X509_free(x);
    X509_REQ_free(req);
    X509_free(ca);
    EVP_PKEY_free(key);
  }
  OPENSSL_free(ca_der);
}
BENCHMARK(BM_SignRequest_OpenSSL_FromDer)->Unit(benchmark::kMicrosecond);

// SignData: the wrapped key unwrapped and 1 KiB signed with SHA-256.
void BM_SignData_Krynt(benchmark::State &state) {
  Setup &s = S();
  if (!s.good) return state.SkipWithError("setup failed");
  // One object serves all passes, so its construction is not timed; the wrapped key is still
  // passed in again on every call.
  CERTIFICATE c;
  for (auto _ : state) {
    unsigned char *sig = nullptr;
    uint32_t len = 0;
    if (c.SignData(s.wrapped.data(), static_cast<uint32_t>(s.wrapped.size()), KRYN_SIG_ALG_SHA256_RSA, s.data.data(),
                   static_cast<uint32_t>(s.data.size()), &sig, &len) != 0)
      return state.SkipWithError("SignData failed");
    benchmark::DoNotOptimize(sig);
  }
}
BENCHMARK(BM_SignData_Krynt)->Unit(benchmark::kMicrosecond);

void BM_SignData_OpenSSL(benchmark::State &state) {
  Setup &s = S();
  if (!s.good) return state.SkipWithError("setup failed");
  // A 2048-bit RSA signature is 2048 / 8 = 256 bytes, exactly this buffer.
  unsigned char sig[256];
  for (auto _ : state) {
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    // Goes in as the buffer's capacity and comes back as the signature's length, so it is set
    // again in each pass.
    std::size_t len = sizeof sig;
    EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, s.ossl_key);
    EVP_DigestSign(md, sig, &len, s.data.data(), s.data.size());
    // The provider verifies each signature before handing it out.
    EVP_MD_CTX_reset(md);
    // The reset before this clears the signing state, which lets the same context be set up for
    // verification.
    EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, s.ossl_key);
    benchmark::DoNotOptimize(EVP_DigestVerify(md, sig, len, s.data.data(), s.data.size()));
    EVP_MD_CTX_free(md);
  }
}
BENCHMARK(BM_SignData_OpenSSL)->Unit(benchmark::kMicrosecond);

// The same with the key read from its PKCS#8 DER each time, as SignData
// reads its key from the wrapped bytes each time.
void BM_SignData_OpenSSL_FromDer(benchmark::State &state) {
  Setup &s = S();
  if (!s.good) return state.SkipWithError("setup failed");
  unsigned char sig[256];
  for (auto _ : state) {
    const unsigned char *p = s.p8.data();
    // Parsed and freed inside the loop, which is the only difference from BM_SignData_OpenSSL.
    EVP_PKEY *key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(s.p8.size()));
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    std::size_t len = sizeof sig;
    EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, key);
    EVP_DigestSign(md, sig, &len, s.data.data(), s.data.size());
    EVP_MD_CTX_reset(md);
    EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key);
    benchmark::DoNotOptimize(EVP_DigestVerify(md, sig, len, s.data.data(), s.data.size()));
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
  }
}
BENCHMARK(BM_SignData_OpenSSL_FromDer)->Unit(benchmark::kMicrosecond);

// Key generation: CreateCertificate with a request only (the pair, its
// wrap, and one signature) beside EVP_PKEY_keygen plus one signature.
void BM_KeyGen2048_Krynt(benchmark::State &state) {
  // The fixtures themselves are not used here; the call makes sure that the provider has been
  // started.
  if (!S().good) return state.SkipWithError("setup failed");
  for (auto _ : state) {
    // A new object in each pass, so its construction and destruction count towards the time.
    CERTIFICATE c;
    if (c.CreateCertificate(KRYN_KEY_ALG_RSA, 2048, kSubject, KRYN_SIG_ALG_SHA256_RSA, KRYN_CREATE_REQUEST, 0, 0, 0,
                            0, nullptr) != 0)
      return state.SkipWithError("CreateCertificate failed");
  }
}
// Each repetition times a single key generation, and the 31 results are reduced to aggregates.
// With an odd number of samples the median is one of them, the 16th in order, so a few slow prime
// searches barely move it.
BENCHMARK(BM_KeyGen2048_Krynt)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(31)
    ->ReportAggregatesOnly(true);

void BM_KeyGen2048_OpenSSL(benchmark::State &state) {
  Setup &s = S();
  if (!s.good) return state.SkipWithError("setup failed");
  for (auto _ : state) {
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    // Must be null, so that the key generation allocates a new key and does not reuse an existing
    // one.
    EVP_PKEY *key = nullptr;
    EVP_PKEY_keygen_init(ctx);
    // The size can be set only after the context is initialised for key generation, and has to be
    // set before the key is generated.
    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 2048);
    EVP_PKEY_keygen(ctx, &key);
    unsigned char sig[256];
    std::size_t len = sizeof sig;
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, key);
    // Signs just the first 64 bytes of the shared data; hashing so little is negligible beside the
    // key generation.
    EVP_DigestSign(md, sig, &len, s.data.data(), 64);
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
  }
}
// The same unit, iterations and repetitions as the Krynt row, so the two medians can be compared
// directly.
BENCHMARK(BM_KeyGen2048_OpenSSL)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(31)
    ->ReportAggregatesOnly(true);

}  // namespace

// Supplies `main`, which runs the benchmarks registered above; the shared setup is destroyed when
// the program exits after it.
BENCHMARK_MAIN();
