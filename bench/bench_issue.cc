// Issuing beside OpenSSL on the same key and entries: a CRL of N entries
// (16-octet serials, a reason on every other entry, an invalidity date on
// every tenth) made and signed by krynt::issue::IssueCrl and by libcrypto
// (X509_REVOKED records, X509_CRL_sign, i2d_X509_CRL), with the peak heap
// each holds; and one OCSP answer beside the bare signature it carries.
//
// Counters: peak_MB and B/entry (heap held above the caller's entries), for
// the OCSP rows the time of one answer or one signature.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/ocsp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_heap.h"
#include "bench/bench_run.h"
#include "bench/bench_serials.h"
#include "core/issue/ca_signer.h"
#include "core/issue/issue_crl.h"
#include "core/issue/ocsp_responder.h"
#include "core/keys/certificate.h"
#include "krynt_certificate.h"
#include "krynt_x509.h"
#include "provider/vxs.h"

namespace {

using Bytes = std::vector<unsigned char>;
using bench_heap::PeakBytes;

// A file that cannot be opened gives an empty vector, not an error.
Bytes ReadFixture(const char *name) {
  std::ifstream f(std::string(KRYNT_TEST_DATA) + "/provider/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

constexpr time_t kBase = 1764547200;  // 2025-12-01

// The fixture key wrapped for us and loaded for libcrypto, a self-signed CA
// certificate of it (cRLSign, subject key identifier), and the entries.
struct Setup {
  // The same PKCS#8 bytes feed both sides: the wrapped key our signer opens and the EVP_PKEY
  // libcrypto signs with, so the two CRLs cost the same RSA operation.
  Bytes p8 = ReadFixture("rsa2048.p8.der");
  std::string keydir;
  Bytes wrapped, certificate;
  EVP_PKEY *key = nullptr;
  X509 *ca = nullptr;
  // Set last in the constructor, so an early return leaves it false; each benchmark tests it
  // before using the other fields.
  bool good = false;

  Setup() {
    char tmpl[] = "/tmp/krynt-bench-XXXXXX";
    // mkdtemp replaces the X's in tmpl itself, so tmpl then holds the real path. If it fails,
    // keydir stays empty and the destructor removes nothing.
    if (mkdtemp(tmpl) != nullptr) keydir = tmpl;
    // Must come before VXS_InitIfClosed, so that the variable is in place when the provider
    // starts.
    setenv("KRYNT_VXS_KEYDIR", keydir.c_str(), 1);
    if (VXS_InitIfClosed() != 0) return;
    CERTIFICATE c;
    unsigned char *w = nullptr;
    uint32_t wlen = 0;
    if (c.ConvertKeyFormat(KRYN_RAW_PRIVATE_KEY_INFO, KRYN_WRAPPED_PRIVATE_KEY, p8.data(),
                           static_cast<uint32_t>(p8.size()), &w, &wlen) != 0)
      return;
    wrapped.assign(w, w + wlen);
    // d2i moves the pointer it is given past what it parsed, hence the copy.
    const unsigned char *p = p8.data();
    key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(p8.size()));
    ca = X509_new();
    // The version field counts from zero: 2 means v3, which extensions require.
    X509_set_version(ca, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(ca), 1);
    X509_NAME *name = X509_get_subject_name(ca);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Bench Issuing CA"),
                               -1, -1, 0);
    X509_set_issuer_name(ca, name);
    X509_gmtime_adj(X509_getm_notBefore(ca), -3600);
    X509_gmtime_adj(X509_getm_notAfter(ca), 86400L * 365);
    // Must precede the extension loop: the "hash" subject key identifier is computed from the
    // public key already in the certificate.
    X509_set_pubkey(ca, key);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, ca, ca, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                              std::pair{NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature"},
                              std::pair{NID_subject_key_identifier, "hash"}}) {
      X509_EXTENSION *e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      // The certificate takes a copy, so the extension is freed here; -1 appends it.
      X509_add_ext(ca, e, -1);
      X509_EXTENSION_free(e);
    }
    // The signature covers every field set above, so any further change to the certificate belongs
    // before this call.
    X509_sign(ca, key, EVP_sha256());
    unsigned char *der = nullptr;
    // With der null, i2d allocates the buffer itself, which is why OPENSSL_free releases it.
    const int len = i2d_X509(ca, &der);
    certificate.assign(der, der + len);
    OPENSSL_free(der);
    good = key != nullptr && !wrapped.empty();
  }
  // Also runs after an early return from the constructor: both OpenSSL free functions accept null.
  // The provider is shut down before its directory goes, and storage.key is unlinked first because
  // rmdir removes only an empty directory.
  ~Setup() {
    EVP_PKEY_free(key);
    X509_free(ca);
    VXS_ShutdownAll();
    if (!keydir.empty()) {
      unlink((keydir + "/storage.key").c_str());
      rmdir(keydir.c_str());
    }
  }
};

// Built on first use, so its OpenSSL allocations come after main has installed the counting
// functions. A namespace-scope object would be constructed before main and break that order.
Setup &Fixture() {
  static Setup s;
  return s;
}

// The entries of a CRL of n, their serials owned here (the caller's side of
// the call: not counted in our peak).
struct Entries {
  // The entries hold bare pointers into these buffers. Both vectors get their full size up front
  // and must not be resized, and a copy of this struct would still point into the original.
  std::vector<Bytes> serials;
  std::vector<KRYN_CRLEntry> entries;
  explicit Entries(std::size_t n) : serials(n), entries(n) {
    for (std::size_t i = 0; i < n; ++i) {
      serials[i] = bench_serials::Serial(i);
      KRYN_CRLEntry &e = entries[i];
      // Taken after the assignment above, which may replace the vector's buffer.
      e.serial = serials[i].data();
      e.serialLength = static_cast<uint32_t>(serials[i].size());
      e.revocationDate = kBase + static_cast<int64_t>(i);
      static const uint32_t kReasons[] = {1, 2, 3, 4, 5, 0};
      // Even entries cycle through the six reasons: i = 0 gets 1, i = 8 gets 5, i = 10 gets 0, i =
      // 12 gets 1 again. Zero is a real reason code here, so absence needs its own marker.
      e.reason = i % 2 == 0 ? kReasons[(i / 2) % 6] : KRYN_CRL_ENTRY_NO_REASON;
      // Zero stands for no date. Otherwise the date is exactly one day before the entry's own
      // revocation: i = 10 gives kBase - 86400 + 10 against kBase + 10.
      e.invalidityDate = i % 10 == 0 ? kBase - 86400 + static_cast<int64_t>(i) : 0;
    }
  }
};

// Keeps only the latest size, so benchmarks of the same n share one set. Asking for another n
// destroys the old set and any reference to it.
const Entries &EntriesOf(std::size_t n) {
  static std::unique_ptr<Entries> cached;
  if (cached == nullptr || cached->entries.size() != n) cached = std::make_unique<Entries>(n);
  return *cached;
}

// OpensslCrl repeats these dates and the CRL number by hand; change both together or the two CRLs
// differ.
KRYN_CRLIssueOptions Options() {
  KRYN_CRLIssueOptions o{};
  o.size = sizeof o;
  o.thisUpdate = kBase + 86400 * 30;
  o.nextUpdate = kBase + 86400 * 37;
  o.crlNumber = 1;
  return o;
}

// Reads range(0), so only benchmarks registered with a size may call it. A size of 0 divides by 1
// instead. For example, a peak of 50,000,000 bytes over 100,000 entries gives 500 B/entry and
// about 47.7 peak_MB.
void SetCounters(benchmark::State &state, int64_t peak, std::size_t der) {
  const double n = static_cast<double>(state.range(0) == 0 ? 1 : state.range(0));
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["B/entry"] = static_cast<double>(peak) / n;
  state.counters["der_MB"] = static_cast<double>(der) / (1024.0 * 1024.0);
}

void BM_KryntIssueCrl(benchmark::State &state) {
  Setup &s = Fixture();
  if (!s.good) return state.SkipWithError("no fixture");
  const Entries &in = EntriesOf(static_cast<std::size_t>(state.range(0)));
  const krynt::issue::CaMaterial ca{s.wrapped, s.certificate};
  const KRYN_CRLIssueOptions o = Options();
  std::size_t size = 0;
  for (auto _ : state) {
    krynt::issue::Bytes out;
    if (krynt::issue::IssueCrl(o, in.entries, ca, &out, nullptr) != 0) return state.SkipWithError("IssueCrl failed");
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // One extra run after the timed loop, so counting does not slow the timings. The output lives
  // inside the lambda and is released before counting stops.
  const int64_t peak = PeakBytes(bench_heap::g_ours, [&] {
    krynt::issue::Bytes out;
    krynt::issue::IssueCrl(o, in.entries, ca, &out, nullptr);
  });
  SetCounters(state, peak, size);
}

// The same CRL through libcrypto: the records built from the same entries,
// sorted and signed by X509_CRL_sign, encoded by i2d_X509_CRL.
std::size_t OpensslCrl(const Setup &s, const Entries &in) {
  X509_CRL *crl = X509_CRL_new();
  X509_CRL_set_version(crl, X509_CRL_VERSION_2);
  X509_CRL_set_issuer_name(crl, X509_get_subject_name(s.ca));
  // One time object serves every date below, because the setters copy it; it is freed once after
  // the loop.
  ASN1_TIME *t = ASN1_TIME_set(nullptr, kBase + 86400 * 30);
  X509_CRL_set1_lastUpdate(crl, t);
  ASN1_TIME_set(t, kBase + 86400 * 37);
  X509_CRL_set1_nextUpdate(crl, t);
  for (const KRYN_CRLEntry &e : in.entries) {
    X509_REVOKED *rev = X509_REVOKED_new();
    ASN1_INTEGER *serial = ASN1_INTEGER_new();
    ASN1_STRING_set(serial, e.serial, static_cast<int>(e.serialLength));
    X509_REVOKED_set_serialNumber(rev, serial);
    ASN1_INTEGER_free(serial);
    ASN1_TIME_set(t, static_cast<time_t>(e.revocationDate));
    X509_REVOKED_set_revocationDate(rev, t);
    if (e.reason != KRYN_CRL_ENTRY_NO_REASON) {
      ASN1_ENUMERATED *r = ASN1_ENUMERATED_new();
      ASN1_ENUMERATED_set(r, e.reason);
      // The value is encoded into the extension at once, so the object can be freed straight
      // after.
      X509_REVOKED_add1_ext_i2d(rev, NID_crl_reason, r, 0, 0);
      ASN1_ENUMERATED_free(r);
    }
    if (e.invalidityDate != 0) {
      ASN1_GENERALIZEDTIME *g = ASN1_GENERALIZEDTIME_set(nullptr, static_cast<time_t>(e.invalidityDate));
      X509_REVOKED_add1_ext_i2d(rev, NID_invalidity_date, g, 0, 0);
      ASN1_GENERALIZEDTIME_free(g);
    }
    // Ownership of rev passes to the CRL, and X509_CRL_free releases it.
    X509_CRL_add0_revoked(crl, rev);
  }
  ASN1_TIME_free(t);
  X509V3_CTX ctx;
  // The CA is passed as issuer so that "keyid:always" can copy its subject key identifier, which
  // Setup added.
  X509V3_set_ctx(&ctx, s.ca, nullptr, nullptr, crl, 0);
  X509_EXTENSION *aki = X509V3_EXT_conf_nid(nullptr, &ctx, NID_authority_key_identifier, "keyid:always");
  X509_CRL_add_ext(crl, aki, -1);
  X509_EXTENSION_free(aki);
  ASN1_INTEGER *number = ASN1_INTEGER_new();
  ASN1_INTEGER_set(number, 1);
  X509_CRL_add1_ext_i2d(crl, NID_crl_number, number, 0, 0);
  ASN1_INTEGER_free(number);
  X509_CRL_sign(crl, s.key, EVP_sha256());
  unsigned char *p = nullptr;
  const int len = i2d_X509_CRL(crl, &p);
  OPENSSL_free(p);
  X509_CRL_free(crl);
  // Only the encoded length is kept; it becomes der_MB.
  return static_cast<std::size_t>(len);
}

void BM_OpensslCrlSign(benchmark::State &state) {
  Setup &s = Fixture();
  if (!s.good) return state.SkipWithError("no fixture");
  const Entries &in = EntriesOf(static_cast<std::size_t>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) size = OpensslCrl(s, in);
  // OpensslCrl frees everything it makes, as PeakBytes requires; the entries and fixture already
  // exist and stay outside the count.
  const int64_t peak = PeakBytes(bench_heap::g_openssl, [&] { OpensslCrl(s, in); });
  SetCounters(state, peak, size);
}

// One OCSP request of one CertID for the fixture CA, built by libcrypto.
Bytes OcspRequest(const Setup &s) {
  OCSP_REQUEST *req = OCSP_REQUEST_new();
  OCSP_CERTID *id = OCSP_cert_id_new(EVP_sha1(), X509_get_subject_name(s.ca), X509_get0_pubkey_bitstr(s.ca),
                                     ASN1_INTEGER_new());
  // The request now owns id, and OCSP_REQUEST_free releases it.
  OCSP_request_add0_id(req, id);
  // A null value with length 16 makes libcrypto generate a random 16-byte nonce.
  OCSP_request_add1_nonce(req, nullptr, 16);
  unsigned char *p = nullptr;
  const int len = i2d_OCSP_REQUEST(req, &p);
  Bytes out(p, p + len);
  OPENSSL_free(p);
  OCSP_REQUEST_free(req);
  return out;
}

void BM_KryntOcspAnswer(benchmark::State &state) {
  Setup &s = Fixture();
  if (!s.good) return state.SkipWithError("no fixture");
  krynt::issue::OcspResponder responder;
  if (responder.SetSource({s.wrapped, s.certificate}, {}, {}, nullptr) != 0)
    return state.SkipWithError("SetSource failed");
  // Built once, outside the loop, so each iteration answers the same request and only Respond is
  // timed.
  const Bytes request = OcspRequest(s);
  KRYN_OCSPRespondOptions o{};
  o.size = sizeof o;
  o.producedAt = kBase;
  for (auto _ : state) {
    krynt::issue::Bytes out;
    uint32_t status = 0;
    // The OCSP status is checked besides the return code: a response with a non-zero status
    // carries no signed body, so timing it would leave out the signature.
    if (responder.Respond(nullptr, o, request, &out, &status) != 0 || status != 0)
      return state.SkipWithError("Respond failed");
    benchmark::DoNotOptimize(out.data());
  }
}

// The signature an answer carries, alone: the same key open in the
// provider, the same size of signed data.
void BM_KryntSignatureOnly(benchmark::State &state) {
  Setup &s = Fixture();
  if (!s.good) return state.SkipWithError("no fixture");
  krynt::issue::CaSigner signer;
  // Certificate and key are loaded before the loop, leaving only the hash and the RSA operation of
  // Sign to be timed.
  if (signer.Load(s.certificate, 0, 0) != 0 || signer.OpenKey(s.wrapped) != 0) return state.SkipWithError("no key");
  const Bytes data(180, 0x5A);  // about a one-CertID ResponseData
  for (auto _ : state) {
    krynt::issue::Bytes sig;
    if (signer.Sign(KRYN_SIG_ALG_SHA256_RSA, data, false, &sig) != 0) return state.SkipWithError("Sign failed");
    benchmark::DoNotOptimize(sig.data());
  }
}

void Register() {
  bench_run::RegisterBeside({"BM_KryntIssueCrl", BM_KryntIssueCrl, "BM_OpensslCrlSign", BM_OpensslCrlSign},
                            {1000, 100000, 1000000}, benchmark::kMillisecond);
  // The OCSP rows take no size argument and never call SetCounters.
  benchmark::RegisterBenchmark("BM_KryntOcspAnswer", BM_KryntOcspAnswer)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_KryntSignatureOnly", BM_KryntSignatureOnly)->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char **argv) {
  // Before OpenSSL allocates anything.
  bench_heap::InstallOpenSSLHeapCounting();
  // Registering only adds the benchmarks to the list; the fixture is first built when one of them
  // runs.
  Register();
  return bench_run::RunBenchmarks(argc, argv);
}
