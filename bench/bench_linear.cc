// Reading every item of a long list, beside OpenSSL on the same DER bytes
// (all inputs are built with libcrypto in the set-up):
//
//   SubjectAltNames:    a certificate whose subject alternative name holds
//                       N dNSNames: CX509::Decode and every name read by
//                       GetSubjectAltName, against d2i_X509,
//                       X509_get_ext_d2i of the name list and every
//                       GENERAL_NAME of the stack.
//   CertExtensions:     a certificate carrying N private extensions, each
//                       read by position through the exported calls:
//                       KRYNT_x509DecodeCertificate and
//                       KRYNT_x509GetExtensionData for every position,
//                       against d2i_X509 and every X509_get_ext.
//   EntryExtensions:    a CRL of one entry carrying N extensions:
//                       DecodeCRL, CRLEntryInfo of the entry and every
//                       CRLEntryExtensionInfo, against d2i_X509_CRL and
//                       every X509_EXTENSION of the entry.
//   DuplicateLookup:    a CRL listing one serial N times: DecodeCRL and one
//                       FindCRLEntry of that serial and one of a serial it
//                       does not list, against d2i_X509_CRL and
//                       X509_CRL_get0_by_serial of both.
//   CertListBundle:     a PKCS#7 bundle of N small certificates (N = 0:
//                       the system CA bundle): a CX509List filled from it
//                       and every entry read back (GetCertInfo and
//                       GetCert), against d2i_PKCS7 and every X509 of its
//                       stack.
//
// Counters: seconds per run, and the peak heap one run holds (ours through
// operator new, OpenSSL's through its memory functions, both counted with
// malloc_usable_size), per item (B/item); the bundle also reports the
// average DER size of its certificates (cert_B).
#include <benchmark/benchmark.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_heap.h"
#include "bench/bench_run.h"
#include "core/decode/cx509.h"
#include "core/decode/cx509_list.h"
#include "krynt_decode.h"

namespace {

using bench_heap::g_openssl;
using bench_heap::g_ours;
using bench_heap::HeapCounter;
using bench_heap::PeakBytes;

using Der = std::vector<unsigned char>;

// Takes the peak first, in one extra untimed run of `once` with heap counting on, then times
// `once` in the benchmark loop with counting off. Whatever the caller prepares before this call
// enters neither figure, so inputs must be built beforehand, and `once` has to release what it
// allocates for the peak to start from zero.
template <typename Fn>
void Measure(benchmark::State &state, HeapCounter &counter, Fn &&once, std::size_t items = 0) {
  const int64_t peak = PeakBytes(counter, once);
  for (auto _ : state) once();
  // `items` of 0 means the benchmark argument is itself the item count. A caller whose argument
  // isn't a count passes the real one, as the bundle pair does.
  const double n = static_cast<double>(items != 0 ? items : static_cast<std::size_t>(state.range(0)));
  // The rate flag turns the 1 into iterations divided by elapsed time, and the invert flag flips
  // that into seconds per iteration: 200 iterations in 4 s are shown as 0.02 s/run.
  state.counters["s/run"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["B/item"] = static_cast<double>(peak) / n;
}

// ---- inputs ------------------------------------------------------------------------------

EVP_PKEY *Key() {
  // One key signs every certificate and CRL here, so a bundle of 30000 certificates costs one key
  // generation. It is made on first use and kept until the process ends. ECDSA signatures vary
  // slightly in DER length, so the sizes printed for an input can differ by some bytes between
  // runs.
  static EVP_PKEY *key = EVP_EC_gen("P-256");
  return key;
}

// Returns a name the caller must free. In each call the length -1 means a NUL-terminated string,
// the location -1 appends, and the set 0 starts a new RDN, so the order of the calls is the order
// in the encoding: O, then CN.
X509_NAME *MakeName(const char *cn) {
  X509_NAME *name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Krynt Bench"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(cn), -1, -1, 0);
  return name;
}

// With a null pointer passed in, i2d_X509 allocates the output and leaves `p` at its start, so the
// bytes are copied out and the buffer is released with OPENSSL_free. The certificate stays the
// caller's.
Der ToDer(X509 *c) {
  unsigned char *p = nullptr;
  const int len = i2d_X509(c, &p);
  Der der(p, p + len);
  OPENSSL_free(p);
  return der;
}

// A certificate signed by the bench key; `names` dNSNames in its subject
// alternative name (none: no such extension), key usage and basic
// constraints when `small_extensions`.
X509 *MakeCert(long serial, std::size_t names, bool small_extensions) {
  // The caller owns the result. The serial also appears in the subject, so serial 1000 gives CN
  // "host 1000" and the certificates of one bundle have different subjects.
  X509 *c = X509_new();
  X509_set_version(c, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  X509_NAME *issuer = MakeName("Bench CA");
  X509_NAME *subject = MakeName(("host " + std::to_string(serial)).c_str());
  // Both setters copy the name, which is why the originals are freed straight afterwards.
  X509_set_issuer_name(c, issuer);
  X509_set_subject_name(c, subject);
  X509_NAME_free(issuer);
  X509_NAME_free(subject);
  // Validity runs from the moment of creation for 365 days, so the bytes of a generated
  // certificate change from one process to the next.
  X509_gmtime_adj(X509_getm_notBefore(c), 0);
  X509_gmtime_adj(X509_getm_notAfter(c), 86400L * 365);
  X509_set_pubkey(c, Key());
  if (names != 0) {
    GENERAL_NAMES *list = sk_GENERAL_NAME_new_null();
    // Ownership moves inwards: the string goes to its GENERAL_NAME, and that to the list, so the
    // one GENERAL_NAMES_free below releases everything. The names are "h0.bench.example",
    // "h1.bench.example" and so on; the shortest has 16 characters, so none is empty.
    for (std::size_t i = 0; i < names; ++i) {
      const std::string dns = "h" + std::to_string(i) + ".bench.example";
      ASN1_IA5STRING *s = ASN1_IA5STRING_new();
      ASN1_STRING_set(s, dns.data(), static_cast<int>(dns.size()));
      GENERAL_NAME *gn = GENERAL_NAME_new();
      GENERAL_NAME_set0_value(gn, GEN_DNS, s);
      sk_GENERAL_NAME_push(list, gn);
    }
    // This encodes the list into the certificate and doesn't take it over, so the list still has
    // to be freed here.
    X509_add1_ext_i2d(c, NID_subject_alt_name, list, 0, 0);
    GENERAL_NAMES_free(list);
  }
  if (small_extensions) {
    X509V3_CTX ctx;
    // The certificate serves as its own issuer and subject in the context from which the textual
    // extension values are built.
    X509V3_set_ctx(&ctx, c, c, nullptr, nullptr, 0);
    for (const auto &[nid, value] : {std::pair<int, const char *>{NID_basic_constraints, "critical,CA:FALSE"},
                                     {NID_key_usage, "critical,digitalSignature"}}) {
      X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      X509_add_ext(c, ext, -1);
      X509_EXTENSION_free(ext);
    }
  }
  // Signing comes last because the signature covers the names, dates, key and extensions set
  // above. A caller that changes the certificate afterwards has to sign it again, as
  // ExtensionsCert does.
  X509_sign(c, Key(), EVP_sha256());
  return c;
}

// The benchmark library may call a benchmark function several times while it settles the iteration
// count, so each size is built once and cached. std::map never moves its elements, so a returned
// reference stays valid when other sizes are added later.
const Der &SanCert(std::size_t n) {
  static std::map<std::size_t, Der> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  X509 *c = MakeCert(1, n, false);
  Der der = ToDer(c);
  X509_free(c);
  std::fprintf(stderr, "bench_linear: certificate with %zu names, %zu bytes\n", n, der.size());
  return cache.emplace(n, std::move(der)).first->second;
}

// All `n` extensions carry the same OID and differ only in their values "v0", "v1" and so on, so
// only the position tells them apart. MakeCert is asked for no extensions of its own, which makes
// the certificate's total exactly `n`, the count both benchmarks check.
const Der &ExtensionsCert(std::size_t n) {
  static std::map<std::size_t, Der> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  X509 *c = MakeCert(1, 0, false);
  // The final 1 accepts only the dotted form, so no look-up by name takes place.
  ASN1_OBJECT *oid = OBJ_txt2obj("1.3.6.1.4.1.55555.7", 1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string value = "v" + std::to_string(i);
    ASN1_OCTET_STRING *octets = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(octets, reinterpret_cast<const unsigned char *>(value.data()), static_cast<int>(value.size()));
    // The extension gets its own copies of the OID and the octets, and X509_add_ext in turn stores
    // a copy of the extension. The three temporaries therefore remain ours to free, and one `oid`
    // serves the whole loop.
    X509_EXTENSION *ext = X509_EXTENSION_create_by_OBJ(nullptr, oid, 0, octets);
    X509_add_ext(c, ext, -1);
    X509_EXTENSION_free(ext);
    ASN1_OCTET_STRING_free(octets);
  }
  ASN1_OBJECT_free(oid);
  // MakeCert signed the certificate before these extensions existed, so it is signed again to
  // cover them.
  X509_sign(c, Key(), EVP_sha256());
  Der der = ToDer(c);
  X509_free(c);
  std::fprintf(stderr, "bench_linear: certificate with %zu extensions, %zu bytes\n", n, der.size());
  return cache.emplace(n, std::move(der)).first->second;
}

// An unsigned CRL without entries, owned by the caller until SignCrl consumes it. Version 2 is the
// one that permits extensions on entries, which ExtensionsCrl needs.
X509_CRL *NewCrl() {
  X509_CRL *crl = X509_CRL_new();
  X509_CRL_set_version(crl, X509_CRL_VERSION_2);
  X509_NAME *name = MakeName("Bench CRL Issuer");
  X509_CRL_set_issuer_name(crl, name);
  X509_NAME_free(name);
  ASN1_TIME *t = ASN1_TIME_set(nullptr, 1764547200);  // 2025-12-01
  X509_CRL_set1_lastUpdate(crl, t);
  // The same time object is reused for the second date, which works because the set1 calls copy
  // it. The next update falls seven days, or 604800 seconds, after the last.
  ASN1_TIME_set(t, 1764547200 + 86400 * 7);
  X509_CRL_set1_nextUpdate(crl, t);
  ASN1_TIME_free(t);
  return crl;
}

// Serial and date are copied into the entry, so the temporaries are freed here. The caller owns
// the entry until X509_CRL_add0_revoked takes it over.
X509_REVOKED *NewEntry(long serial, time_t when) {
  X509_REVOKED *rev = X509_REVOKED_new();
  ASN1_INTEGER *s = ASN1_INTEGER_new();
  ASN1_INTEGER_set(s, serial);
  X509_REVOKED_set_serialNumber(rev, s);
  ASN1_INTEGER_free(s);
  ASN1_TIME *t = ASN1_TIME_set(nullptr, when);
  X509_REVOKED_set_revocationDate(rev, t);
  ASN1_TIME_free(t);
  return rev;
}

// Consumes the CRL: it is signed, encoded and then freed together with its entries, so the caller
// must not use it afterwards. All entries have to be in place before this call because the
// signature covers them.
Der SignCrl(X509_CRL *crl) {
  X509_CRL_sign(crl, Key(), EVP_sha256());
  unsigned char *p = nullptr;
  const int len = i2d_X509_CRL(crl, &p);
  Der der(p, p + len);
  OPENSSL_free(p);
  X509_CRL_free(crl);
  return der;
}

// One entry with `n` extensions of private OIDs, each a short OCTET STRING.
const Der &ExtensionsCrl(std::size_t n) {
  static std::map<std::size_t, Der> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  X509_CRL *crl = NewCrl();
  X509_REVOKED *rev = NewEntry(4242, 1764547200);
  ASN1_OCTET_STRING *value = ASN1_OCTET_STRING_new();
  // The length 4 is given explicitly and counts the two header octets and the two letters. Every
  // extension is created with its own copy, so one value object is enough for the loop.
  ASN1_OCTET_STRING_set(value, reinterpret_cast<const unsigned char *>("\x04\x02vv"), 4);
  for (std::size_t i = 0; i < n; ++i) {
    // The last arc is the loop counter, so unlike those of ExtensionsCert these OIDs are all
    // different: they end in 7.0, 7.1, 7.2 and so on.
    ASN1_OBJECT *oid = OBJ_txt2obj(("1.3.6.1.4.1.55555.7." + std::to_string(i)).c_str(), 1);
    X509_EXTENSION *ext = X509_EXTENSION_create_by_OBJ(nullptr, oid, 0, value);
    X509_REVOKED_add_ext(rev, ext, -1);
    X509_EXTENSION_free(ext);
    ASN1_OBJECT_free(oid);
  }
  ASN1_OCTET_STRING_free(value);
  // From here the CRL owns `rev`, and SignCrl frees both, so there is no separate free of the
  // entry.
  X509_CRL_add0_revoked(crl, rev);
  Der der = SignCrl(crl);
  std::fprintf(stderr, "bench_linear: CRL entry with %zu extensions, %zu bytes\n", n, der.size());
  return cache.emplace(n, std::move(der)).first->second;
}

// Both serials encode to four content octets, 01 23 45 67 and 07 65 43 21, so the unlisted one
// can't be ruled out by its length alone.
constexpr long kDuplicateSerial = 0x1234567;
constexpr long kMissingSerial = 0x7654321;

// `n` entries, all of serial kDuplicateSerial, revoked one second apart.
const Der &DuplicatesCrl(std::size_t n) {
  static std::map<std::size_t, Der> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  X509_CRL *crl = NewCrl();
  // The entries differ only in their dates: entry 0 is revoked at 1764547200 and entry 999 at
  // 1764548199. Each new entry passes straight into the CRL's ownership.
  for (std::size_t i = 0; i < n; ++i) X509_CRL_add0_revoked(crl, NewEntry(kDuplicateSerial, 1764547200 + static_cast<time_t>(i)));
  Der der = SignCrl(crl);
  std::fprintf(stderr, "bench_linear: CRL of %zu equal serials, %zu bytes\n", n, der.size());
  return cache.emplace(n, std::move(der)).first->second;
}

// `cert_bytes` is the average DER size of one certificate, not the total, and `count` is the
// number of certificates both list benchmarks must find.
struct Bundle {
  Der der;
  double cert_bytes = 0;
  std::size_t count = 0;
};

// A SignedData without signers carrying `n` small certificates.
const Bundle &CertBundle(std::size_t n) {
  // `n` must not be 0, since the average below divides by it; BundleOf sends the argument 0 to
  // CABundle instead.
  static std::map<std::size_t, Bundle> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  PKCS7 *p7 = PKCS7_new();
  PKCS7_set_type(p7, NID_pkcs7_signed);
  PKCS7_content_new(p7, NID_pkcs7_data);
  std::size_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    X509 *c = MakeCert(static_cast<long>(1000 + i), 1, true);
    // With no output pointer i2d_X509 only returns the encoded length. PKCS7_add_certificate then
    // takes a reference of its own, so the X509_free below drops just ours.
    total += static_cast<std::size_t>(i2d_X509(c, nullptr));
    PKCS7_add_certificate(p7, c);
    X509_free(c);
  }
  unsigned char *p = nullptr;
  const int len = i2d_PKCS7(p7, &p);
  Bundle b;
  b.der.assign(p, p + len);
  b.cert_bytes = static_cast<double>(total) / static_cast<double>(n);
  b.count = n;
  OPENSSL_free(p);
  PKCS7_free(p7);
  std::fprintf(stderr, "bench_linear: PKCS#7 bundle of %zu certificates, %zu bytes\n", n, b.der.size());
  return cache.emplace(n, std::move(b)).first->second;
}

// The system CA bundle (the checked-in sample of it when it is not
// installed) as one SignedData, for the cost of real certificates.
const Bundle &CABundle() {
  static const Bundle bundle = [] {
    Bundle b;
    PKCS7 *p7 = PKCS7_new();
    PKCS7_set_type(p7, NID_pkcs7_signed);
    PKCS7_content_new(p7, NID_pkcs7_data);
    std::size_t total = 0, n = 0;
    // The first file that yields at least one certificate is used alone. A file that can't be
    // opened, or that holds no certificate, passes the turn to the next.
    for (const char *path : {"/etc/ssl/certs/ca-certificates.crt", KRYNT_TEST_DATA "/certs/ca_bundle_sample.pem"}) {
      BIO *bio = BIO_new_file(path, "rb");
      if (bio == nullptr) continue;
      while (X509 *c = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        total += static_cast<std::size_t>(i2d_X509(c, nullptr));
        ++n;
        PKCS7_add_certificate(p7, c);
        X509_free(c);
      }
      // The PEM loop ends when the reader finds no further block, and that leaves an error in
      // OpenSSL's queue even after a good read. It is cleared so that it isn't taken for a later
      // failure.
      ERR_clear_error();
      BIO_free(bio);
      if (n != 0) break;
    }
    unsigned char *p = nullptr;
    const int len = i2d_PKCS7(p7, &p);
    b.der.assign(p, p + len);
    b.cert_bytes = n != 0 ? static_cast<double>(total) / static_cast<double>(n) : 0;
    b.count = n;
    OPENSSL_free(p);
    PKCS7_free(p7);
    std::fprintf(stderr, "bench_linear: CA bundle of %zu certificates\n", n);
    return b;
  }();
  return bundle;
}

std::size_t N(const benchmark::State &state) { return static_cast<std::size_t>(state.range(0)); }

// ---- subject alternative names -------------------------------------------------------------

void BM_Krynt_SubjectAltNames(benchmark::State &state) {
  // Fetched outside the lambda, so building the certificate on first use is neither timed nor
  // counted in the peak. The other benchmarks prepare their inputs in the same place.
  const Der &der = SanCert(N(state));
  auto once = [&] {
    // The object lives inside the run, so its construction, the decoding and the release of its
    // buffers are all timed, just as the OpenSSL side pays for its X509_free.
    CX509 x;
    if (x.Decode(der.data(), der.size()) != 0) std::abort();
    const uint32_t n = x.GetNumberOfSubjectAltNames();
    // A wrong count aborts the process, so no figure is ever reported for a decode that found
    // fewer or more names than the input holds.
    if (n != N(state)) std::abort();
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
      unsigned char type = 0;
      const unsigned char *raw = nullptr;
      uint32_t len = 0;
      const unicode *text = nullptr;
      if (x.GetSubjectAltName(i, &type, &raw, &len, &text) != 0) std::abort();
      // One byte of the raw name and one character of its text go into the sum, so both forms are
      // really read, and DoNotOptimize keeps the compiler from dropping the loop.
      sum += type + len + raw[len - 1] + text[0];
    }
    benchmark::DoNotOptimize(sum);
  };
  Measure(state, g_ours, once);
}

void BM_OpenSSL_SubjectAltNames(benchmark::State &state) {
  const Der &der = SanCert(N(state));
  auto once = [&] {
    const unsigned char *p = der.data();
    X509 *c = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (c == nullptr) std::abort();
    // Decodes the extension into a new list that belongs to this run and is freed below. The
    // strings read from it are borrowed and must not outlive it.
    auto *names = static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(c, NID_subject_alt_name, nullptr, nullptr));
    if (names == nullptr || sk_GENERAL_NAME_num(names) != static_cast<int>(N(state))) std::abort();
    uint64_t sum = 0;
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
      const GENERAL_NAME *gn = sk_GENERAL_NAME_value(names, i);
      int type = 0;
      const auto *s = static_cast<const ASN1_STRING *>(GENERAL_NAME_get0_value(gn, &type));
      const int len = ASN1_STRING_length(s);
      sum += static_cast<uint64_t>(type + len) + ASN1_STRING_get0_data(s)[len - 1];
    }
    benchmark::DoNotOptimize(sum);
    GENERAL_NAMES_free(names);
    X509_free(c);
  };
  Measure(state, g_openssl, once);
}

// ---- certificate extensions by position ---------------------------------------------------

void BM_Krynt_CertExtensions(benchmark::State &state) {
  const Der &der = ExtensionsCert(N(state));
  uint32_t handle = 0;
  // The context is created once and reused by every run, so creating and freeing it is left out of
  // the timing, while each run decodes the certificate into it afresh.
  if (KRYNT_x509CreateContext(&handle) != 0) std::abort();
  auto once = [&] {
    uint32_t count = 0;
    // Every output except the extension count is passed as null; the extensions themselves are
    // fetched one by one in the loop below.
    if (KRYNT_x509DecodeCertificate(handle, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                                    nullptr) != 0 ||
        count != N(state))
      std::abort();
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t type = 0, length = 0;
      unsigned char critical = 0;
      const unsigned char *encoding = nullptr;
      KRYNT_x509GetExtensionData(handle, i, &type, nullptr, &critical, &length, &encoding);
      sum += type + length + encoding[length - 1];
    }
    benchmark::DoNotOptimize(sum);
  };
  Measure(state, g_ours, once);
  KRYNT_x509FreeContext(handle);
}

void BM_OpenSSL_CertExtensions(benchmark::State &state) {
  const Der &der = ExtensionsCert(N(state));
  auto once = [&] {
    const unsigned char *p = der.data();
    X509 *c = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (c == nullptr || X509_get_ext_count(c) != static_cast<int>(N(state))) std::abort();
    uint64_t sum = 0;
    for (int i = 0; i < X509_get_ext_count(c); ++i) {
      X509_EXTENSION *ext = X509_get_ext(c, i);
      const ASN1_OCTET_STRING *value = X509_EXTENSION_get_data(ext);
      const int len = ASN1_STRING_length(value);
      sum += static_cast<uint64_t>(len + X509_EXTENSION_get_critical(ext)) + ASN1_STRING_get0_data(value)[len - 1];
    }
    benchmark::DoNotOptimize(sum);
    X509_free(c);
  };
  Measure(state, g_openssl, once);
}

// ---- CRL entry extensions ------------------------------------------------------------------

void BM_Krynt_EntryExtensions(benchmark::State &state) {
  const Der &der = ExtensionsCrl(N(state));
  auto once = [&] {
    CX509 x;
    if (x.DecodeCRL(der.data(), der.size()) != 0) std::abort();
    uint32_t count = 0;
    // CRLEntryExtensionInfo takes an extension's position but no entry number, so entry 0 is named
    // here first. This call also supplies the loop's bound.
    if (x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, &count) != 0 || count != N(state)) std::abort();
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
      CX509::ExtensionType type = CX509::kExtNone;
      const unicode *oid = nullptr;
      unsigned char critical = 0;
      uint32_t len = 0;
      const unsigned char *value = nullptr;
      if (x.CRLEntryExtensionInfo(i, &type, &oid, &critical, &len, &value) != 0) std::abort();
      sum += type + oid[1] + critical + len + value[0];
    }
    benchmark::DoNotOptimize(sum);
  };
  Measure(state, g_ours, once);
}

void BM_OpenSSL_EntryExtensions(benchmark::State &state) {
  const Der &der = ExtensionsCrl(N(state));
  auto once = [&] {
    const unsigned char *p = der.data();
    X509_CRL *c = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
    if (c == nullptr) std::abort();
    // The entry, its extension stack and the values read below are all borrowed from the CRL, so
    // the single X509_CRL_free at the end releases them.
    const X509_REVOKED *rev = sk_X509_REVOKED_value(X509_CRL_get_REVOKED(c), 0);
    const STACK_OF(X509_EXTENSION) *exts = X509_REVOKED_get0_extensions(rev);
    if (sk_X509_EXTENSION_num(exts) != static_cast<int>(N(state))) std::abort();
    uint64_t sum = 0;
    for (int i = 0; i < sk_X509_EXTENSION_num(exts); ++i) {
      X509_EXTENSION *ext = sk_X509_EXTENSION_value(exts, i);
      const ASN1_OCTET_STRING *value = X509_EXTENSION_get_data(ext);
      // Adds the length of the encoded OID, whereas the loop on our side receives the OID as text;
      // OpenSSL isn't asked to produce that text here.
      sum += static_cast<uint64_t>(OBJ_length(X509_EXTENSION_get_object(ext)) + X509_EXTENSION_get_critical(ext) +
                                   ASN1_STRING_length(value)) +
             ASN1_STRING_get0_data(value)[0];
    }
    benchmark::DoNotOptimize(sum);
    X509_CRL_free(c);
  };
  Measure(state, g_openssl, once);
}

// ---- look-up among equal serials -----------------------------------------------------------

void SerialContents(long v, Der *out) {
  // Yields the content octets alone, the form FindCRLEntry is given. For 0x1234567 the encoding is
  // 02 04 01 23 45 67, six octets, and skipping two leaves 01 23 45 67. The fixed skip holds while
  // the length fits in one octet, that is for contents below 128 octets.
  ASN1_INTEGER *s = ASN1_INTEGER_new();
  ASN1_INTEGER_set(s, v);
  unsigned char *p = nullptr;
  const int len = i2d_ASN1_INTEGER(s, &p);
  out->assign(p + 2, p + len);  // a short serial: two header octets
  OPENSSL_free(p);
  ASN1_INTEGER_free(s);
}

void BM_Krynt_DuplicateLookup(benchmark::State &state) {
  const Der &der = DuplicatesCrl(N(state));
  Der listed, missing;
  SerialContents(kDuplicateSerial, &listed);
  SerialContents(kMissingSerial, &missing);
  auto once = [&] {
    CX509 x;
    if (x.DecodeCRL(der.data(), der.size()) != 0) std::abort();
    uint32_t index = 0;
    // Among equal serials the answer has to be entry 0, the first one listed; any other index
    // aborts.
    if (x.FindCRLEntry(listed.data(), listed.size(), &index) != 0 || index != 0) std::abort();
    if (x.FindCRLEntry(missing.data(), missing.size(), &index) == 0) std::abort();
    benchmark::DoNotOptimize(index);
  };
  Measure(state, g_ours, once);
}

void BM_OpenSSL_DuplicateLookup(benchmark::State &state) {
  const Der &der = DuplicatesCrl(N(state));
  ASN1_INTEGER *listed = ASN1_INTEGER_new();
  ASN1_INTEGER *missing = ASN1_INTEGER_new();
  ASN1_INTEGER_set(listed, kDuplicateSerial);
  ASN1_INTEGER_set(missing, kMissingSerial);
  auto once = [&] {
    // The CRL is decoded anew in each run, so whatever the first look-up prepares inside it is
    // paid for every time and not only once.
    const unsigned char *p = der.data();
    X509_CRL *c = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
    if (c == nullptr) std::abort();
    X509_REVOKED *found = nullptr;
    if (X509_CRL_get0_by_serial(c, &found, listed) == 0) std::abort();
    if (X509_CRL_get0_by_serial(c, &found, missing) != 0) std::abort();
    benchmark::DoNotOptimize(found);
    X509_CRL_free(c);
  };
  Measure(state, g_openssl, once);
  ASN1_INTEGER_free(listed);
  ASN1_INTEGER_free(missing);
}

// ---- certificate list ----------------------------------------------------------------------

// Argument 0 stands for the CA bundle.
const Bundle &BundleOf(const benchmark::State &state) { return N(state) == 0 ? CABundle() : CertBundle(N(state)); }

void BM_Krynt_CertListBundle(benchmark::State &state) {
  // The bundle is built or fetched here, before Measure, for the argument in this state.
  const Bundle &bundle = BundleOf(state);
  auto once = [&] {
    CX509List list;
    uint32_t count = 0;
    if (list.Modify(bundle.der.data(), static_cast<uint32_t>(bundle.der.size()), KRYN_CERTLIST_ADD, &count) != 0 ||
        count != bundle.count)
      std::abort();
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const unsigned char *der = nullptr;
      uint32_t len = 0;
      if (list.GetCertInfo(i, &der, &len) != 0) std::abort();
      // The pointer belongs to the list and is valid only within this run, so it isn't freed.
      const CX509 *x = list.GetCert(i);
      sum += len + der[len - 1] + x->GetSerialNumberLen() + x->GetSubjectName()[0];
    }
    benchmark::DoNotOptimize(sum);
  };
  // The real count is passed because the argument is 0 for the CA bundle, and B/item would
  // otherwise be divided by 0. With cert_B beside it, a reader can set the heap held per
  // certificate against the size of its encoding.
  Measure(state, g_ours, once, bundle.count);
  state.counters["cert_B"] = bundle.cert_bytes;
}

void BM_OpenSSL_CertListBundle(benchmark::State &state) {
  const Bundle &bundle = BundleOf(state);
  auto once = [&] {
    const unsigned char *p = bundle.der.data();
    PKCS7 *p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(bundle.der.size()));
    if (p7 == nullptr) std::abort();
    // Reading the signed member directly relies on the bundle being a SignedData, which both
    // builders ensure. The stack remains part of `p7`.
    STACK_OF(X509) *certs = p7->d.sign->cert;
    if (sk_X509_num(certs) != static_cast<int>(bundle.count)) std::abort();
    uint64_t sum = 0;
    for (int i = 0; i < sk_X509_num(certs); ++i) {
      X509 *c = sk_X509_value(certs, i);
      char name[256];
      X509_NAME_oneline(X509_get_subject_name(c), name, sizeof name);
      // Asking for the extension flags makes libcrypto parse and cache the certificate's
      // extensions, work that d2i_PKCS7 leaves undone, so that cost shows up in the time and the
      // peak.
      sum += static_cast<uint64_t>(ASN1_STRING_length(X509_get0_serialNumber(c))) +
             static_cast<unsigned char>(name[0]) + static_cast<uint64_t>(X509_get_extension_flags(c));
    }
    benchmark::DoNotOptimize(sum);
    PKCS7_free(p7);
  };
  Measure(state, g_openssl, once, bundle.count);
  state.counters["cert_B"] = bundle.cert_bytes;
}

// Each entry joins our benchmark and its OpenSSL counterpart under one list of sizes, so both
// sides run on the same inputs. The sizes are item counts read through N(), apart from the 0 in
// the last row, which selects the CA bundle.
void Register() {
  struct Pair {
    bench_run::BesidePair pair;
    std::vector<int64_t> sizes;
  };
  const Pair pairs[] = {
      {{"Krynt_SubjectAltNames", BM_Krynt_SubjectAltNames, "OpenSSL_SubjectAltNames", BM_OpenSSL_SubjectAltNames},
       {1000, 100000}},
      {{"Krynt_CertExtensions", BM_Krynt_CertExtensions, "OpenSSL_CertExtensions", BM_OpenSSL_CertExtensions},
       {1000, 20000}},
      {{"Krynt_EntryExtensions", BM_Krynt_EntryExtensions, "OpenSSL_EntryExtensions", BM_OpenSSL_EntryExtensions},
       {1000, 100000}},
      {{"Krynt_DuplicateLookup", BM_Krynt_DuplicateLookup, "OpenSSL_DuplicateLookup", BM_OpenSSL_DuplicateLookup},
       {1000, 100000, 1000000}},
      {{"Krynt_CertListBundle", BM_Krynt_CertListBundle, "OpenSSL_CertListBundle", BM_OpenSSL_CertListBundle},
       {0, 1000, 30000}},
  };
  for (const Pair &p : pairs) bench_run::RegisterBeside(p.pair, p.sizes, benchmark::kMillisecond);
}

}  // namespace

// libcrypto refuses new memory functions once it has allocated, so nothing may call it during
// static initialisation. That is why the key and all inputs sit in function-local statics, built
// when a benchmark first asks for them. A non-zero result from the run becomes the exit code and
// skips the closing size line.
int main(int argc, char **argv) {
  // Before OpenSSL allocates anything.
  bench_heap::InstallOpenSSLHeapCounting();
  Register();
  const int rc = bench_run::RunBenchmarks(argc, argv);
  if (rc != 0) return rc;
  std::printf("one CX509 is %zu bytes before its buffers\n", sizeof(CX509));
  return 0;
}
