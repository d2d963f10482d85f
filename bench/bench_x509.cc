// The certificate decoder beside OpenSSL on the whole system CA bundle
// (/etc/ssl/certs/ca-certificates.crt; the checked-in sample of it when the
// bundle is not installed), the same DER bytes for both:
//
//   Decode:          CX509::Decode of every certificate into one reused
//                    object, against d2i_X509 + X509_free.
//   DecodeAllFields: the same, then every field read: serial, both names
//                    as text, validity as calendar fields and seconds, key
//                    algorithm, modulus and exponent, signature algorithm,
//                    and the values of key usage, basic constraints, both
//                    alternative names, both key identifiers, extended key
//                    usage, CRL distribution points, authority information
//                    access and certificate policies. OpenSSL does the
//                    equivalent with its getters and X509_get_ext_d2i.
//   DecodeFresh:     our decode into a new object per certificate, to show
//                    what the object's own storage costs when it is not
//                    reused.
//
// Counters: seconds per certificate, and allocations per certificate (ours
// through operator new, OpenSSL's through its memory functions). The run
// ends with the process's peak resident size.
#include <benchmark/benchmark.h>
#include <openssl/crypto.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/decode/cx509.h"

namespace {

// Both counters cover the whole process and only ever grow, so each benchmark takes the difference
// between a reading before its loop and one after it. The atomics keep the counts right whichever
// thread allocates.
std::atomic<uint64_t> g_our_allocations{0};
std::atomic<uint64_t> g_openssl_allocations{0};

// OpenSSL passes its source file and line as the last two arguments; they go unused. Relaxed order
// is enough because only the total matters and no other data is published through it.
void *CountingMalloc(size_t n, const char *, int) {
  g_openssl_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n);
}
// A realloc counts as one allocation even when the block grows in place, so the OpenSSL figure is
// a number of calls, not of distinct blocks.
void *CountingRealloc(void *p, size_t n, const char *, int) {
  g_openssl_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::realloc(p, n);
}
// Has to be plain free, since the two hooks above hand out blocks from malloc and realloc. Frees
// are not counted.
void CountingFree(void *p, const char *, int) { std::free(p); }

using Bundle = std::vector<std::vector<unsigned char>>;

// Tries the paths in order and returns the first file that yields at least one certificate. A file
// that opens but holds none is passed over just like one that cannot be opened.
Bundle LoadBundle() {
  Bundle out;
  const char *paths[] = {"/etc/ssl/certs/ca-certificates.crt", KRYNT_TEST_DATA "/certs/ca_bundle_sample.pem"};
  for (const char *path : paths) {
    BIO *bio = BIO_new_file(path, "rb");
    if (bio == nullptr) continue;
    for (;;) {
      char *name = nullptr, *header = nullptr;
      unsigned char *data = nullptr;
      long len = 0;
      // Anything but 1 ends this file: the end of the input, but also a block that cannot be read.
      // The certificates collected up to there are kept.
      if (PEM_read_bio(bio, &name, &header, &data, &len) != 1) break;
      // The label has to match exactly, so keys, CRLs and "TRUSTED CERTIFICATE" blocks are
      // skipped. The bytes are copied into the vector, which is why data can be freed just below.
      if (std::strcmp(name, "CERTIFICATE") == 0) out.emplace_back(data, data + len);
      // PEM_read_bio allocates all three for the caller, so they are freed for skipped blocks as
      // well.
      OPENSSL_free(name);
      OPENSSL_free(header);
      OPENSSL_free(data);
    }
    BIO_free(bio);
    if (!out.empty()) {
      std::fprintf(stderr, "bench_x509: %zu certificates from %s\n", out.size(), path);
      return out;
    }
  }
  std::fprintf(stderr, "bench_x509: no CA bundle found\n");
  // No benchmark can run without input, and stopping here spares the others a check for an empty
  // bundle, which would make SetCounters divide by zero.
  std::exit(1);
}

// Loaded on the first call and then shared, so both decoders see the same bytes in the same order.
// main makes that first call before any benchmark is timed.
const Bundle &Certificates() {
  static const Bundle bundle = LoadBundle();
  return bundle;
}

// The allocation count is an argument, so callers read it before this function adds its named
// counters, which may allocate themselves.
void SetCounters(benchmark::State &state, uint64_t allocations) {
  const double n = static_cast<double>(Certificates().size());
  // The flags multiply n by the iterations, divide by the time and invert the result. With 100
  // certificates, 1,000 iterations and 0.5 s that is 100,000 / 0.5 = 200,000 per second, inverted
  // to 5 microseconds per certificate.
  state.counters["s/cert"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // The total is spread over every decode in the loop: 300,000 allocations in 1,000 passes over
  // 100 certificates give 3 per certificate.
  state.counters["allocs/cert"] = static_cast<double>(allocations) / (n * static_cast<double>(state.iterations()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Certificates().size()));
}

// ---- reading every field ----------------------------------------------------------

uint64_t ReadNames(CX509 &x, uint32_t n, bool subject) {
  // Serves both alternative name lists, with subject choosing the getter. A name whose getter does
  // not return 0 adds nothing, and one without a text form adds only its type and length.
  uint64_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    unsigned char type = 0;
    const unsigned char *raw = nullptr;
    uint32_t len = 0;
    const unicode *text = nullptr;
    if ((subject ? x.GetSubjectAltName(i, &type, &raw, &len, &text) : x.GetIssuerAltName(i, &type, &raw, &len, &text)) == 0)
      sum += type + len + (text != nullptr ? text[0] : 0);
  }
  return sum;
}

// Call this only after a Decode that returned 0, as both callers do, because many getters are
// dereferenced without a check. The sum has no meaning of its own: the callers pass it to
// DoNotOptimize so that the compiler has to keep the reads.
uint64_t ReadAllFields(CX509 &x) {
  uint64_t sum = x.GetSerialNumberLen() + x.GetSerialNumber()[0];
  sum += x.GetSubjectName()[0] + x.GetIssuerName()[0];
  sum += static_cast<uint64_t>(x.GetStartDate()->tm_year + x.GetEndDate()->tm_year);
  sum += static_cast<uint64_t>(x.GetStartTime64() + x.GetEndTime64());
  sum += x.GetPublicKeyAlgorithmOID()[0] + x.GetKeySize() + x.GetKeyModulusLen() + x.GetKeyExponentLen();
  sum += x.GetSignatureAlgorithmType() + x.GetSignatureKeyAlgorithmOID()[0] + x.GetVersionNumber();
  sum += x.GetKeyUsage();
  const unsigned char *ca = nullptr;
  const uint32_t *path = nullptr;
  uint32_t present = 0;
  x.GetBasicConstraintsInfo(&ca, &path, &present);
  sum += *ca + *path + present;
  sum += ReadNames(x, x.GetNumberOfSubjectAltNames(), true) + ReadNames(x, x.GetNumberOfIssuerAltNames(), false);
  sum += x.GetSubjectKeyIdentifierLen() + x.GetAuthorityKeyIdentifierLen();
  for (uint32_t i = 0; i < x.GetNumberOfExtendedKeyUsages(); ++i) {
    uint32_t bit = 0;
    const unicode *oid = nullptr;
    if (x.GetExtendedKeyUsage(i, &bit, &oid) == 0) sum += bit + oid[0];
  }
  // Starts at 0 so that the loop does not run if the call leaves it untouched; the return value is
  // not looked at. The access count further down works the same way.
  uint32_t points = 0;
  x.CRLDistributionPointsInfo(&points);
  for (uint32_t i = 0; i < points; ++i) {
    uint32_t flags = 0, full = 0;
    // This call has to come before the names are read: DistributionPointName takes only the name's
    // index, so the point it refers to is the one selected here. A point that cannot be read is
    // skipped with its names.
    if (x.CRLDistributionPoint(i, &flags, nullptr, nullptr, &full, nullptr) != 0) continue;
    for (uint32_t j = 0; j < full; ++j) {
      const unicode *text = nullptr;
      if (x.DistributionPointName(j, nullptr, nullptr, nullptr, &text) == 0) sum += text != nullptr ? text[0] : 0;
    }
  }
  uint32_t access = 0;
  x.numberOfAuthorityInfoAccess(&access);
  for (uint32_t i = 0; i < access; ++i) {
    uint32_t method = 0;
    const unicode *text = nullptr;
    if (x.AuthorityInfoAccessInfo(i, &method, nullptr, nullptr, nullptr, &text) == 0) sum += method;
  }
  for (uint32_t i = 0; i < x.GetNumberOfCertificatePolicies(); ++i) {
    const unicode *oid = nullptr;
    uint32_t quals = 0;
    // The qualifiers depend on this call in the same way: GetPolicyQualifier is given only q, not
    // the policy's index i.
    if (x.GetCertificatePolicy(i, &oid, &quals) != 0) continue;
    sum += oid[0];
    for (uint32_t q = 0; q < quals; ++q) {
      uint32_t type = 0, cps_len = 0;
      if (x.GetPolicyQualifier(q, &type, &cps_len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr) == 0)
        sum += type + cps_len;
    }
  }
  return sum;
}

// The OpenSSL counterpart of ReadAllFields. Its sum is built from other quantities, such as
// element counts and NIDs, so the two sums are not expected to agree; only the work is comparable.
uint64_t OpensslReadAllFields(X509 *c) {
  uint64_t sum = 0;
  const ASN1_INTEGER *serial = X509_get0_serialNumber(c);
  sum += static_cast<uint64_t>(ASN1_STRING_length(serial));
  // With a caller's buffer X509_NAME_oneline returns that buffer, cutting longer names to fit, and
  // allocates no result string. Both names are rendered in full although only the first character
  // enters the sum.
  char name[1024];
  sum += static_cast<unsigned char>(X509_NAME_oneline(X509_get_subject_name(c), name, sizeof name)[0]);
  sum += static_cast<unsigned char>(X509_NAME_oneline(X509_get_issuer_name(c), name, sizeof name)[0]);
  struct tm t {};
  ASN1_TIME_to_tm(X509_get0_notBefore(c), &t);
  sum += static_cast<uint64_t>(t.tm_year);
  ASN1_TIME_to_tm(X509_get0_notAfter(c), &t);
  sum += static_cast<uint64_t>(t.tm_year);
  // The get0 calls return pointers into the certificate, so neither key_oid nor pkey is freed
  // here.
  ASN1_OBJECT *key_oid = nullptr;
  X509_PUBKEY_get0_param(&key_oid, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(c));
  sum += static_cast<uint64_t>(OBJ_obj2nid(key_oid));
  EVP_PKEY *pkey = X509_get0_pubkey(c);
  if (pkey != nullptr && EVP_PKEY_get_base_id(pkey) == EVP_PKEY_RSA) {
    // Both must start as null: EVP_PKEY_get_bn_param then allocates a new BIGNUM for the caller to
    // free. Other key types skip this block, as they have no modulus or exponent.
    BIGNUM *n = nullptr, *e = nullptr;
    EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &e);
    sum += static_cast<uint64_t>(BN_num_bits(n) + BN_num_bits(e));
    BN_free(n);
    BN_free(e);
  }
  sum += static_cast<uint64_t>(X509_get_signature_nid(c) + X509_get_version(c));
  // X509_get_ext_d2i decodes the extension anew on each call and gives the result to the caller,
  // so every block from here on frees what it got. It returns null when the extension is absent or
  // cannot be decoded, and that field then adds nothing.
  if (auto *ku = static_cast<ASN1_BIT_STRING *>(X509_get_ext_d2i(c, NID_key_usage, nullptr, nullptr))) {
    sum += static_cast<uint64_t>(ku->length);
    ASN1_BIT_STRING_free(ku);
  }
  if (auto *bc = static_cast<BASIC_CONSTRAINTS *>(X509_get_ext_d2i(c, NID_basic_constraints, nullptr, nullptr))) {
    sum += static_cast<uint64_t>(bc->ca);
    BASIC_CONSTRAINTS_free(bc);
  }
  for (int nid : {NID_subject_alt_name, NID_issuer_alt_name}) {
    if (auto *names = static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(c, nid, nullptr, nullptr))) {
      sum += static_cast<uint64_t>(sk_GENERAL_NAME_num(names));
      GENERAL_NAMES_free(names);
    }
  }
  if (auto *skid = static_cast<ASN1_OCTET_STRING *>(X509_get_ext_d2i(c, NID_subject_key_identifier, nullptr, nullptr))) {
    sum += static_cast<uint64_t>(skid->length);
    ASN1_OCTET_STRING_free(skid);
  }
  if (auto *akid = static_cast<AUTHORITY_KEYID *>(X509_get_ext_d2i(c, NID_authority_key_identifier, nullptr, nullptr))) {
    sum += akid->keyid != nullptr ? static_cast<uint64_t>(akid->keyid->length) : 0;
    AUTHORITY_KEYID_free(akid);
  }
  if (auto *eku = static_cast<EXTENDED_KEY_USAGE *>(X509_get_ext_d2i(c, NID_ext_key_usage, nullptr, nullptr))) {
    sum += static_cast<uint64_t>(sk_ASN1_OBJECT_num(eku));
    // A stack owns its elements only by convention, so the pop_free form is needed to release the
    // objects along with the stack.
    sk_ASN1_OBJECT_pop_free(eku, ASN1_OBJECT_free);
  }
  if (auto *dps = static_cast<CRL_DIST_POINTS *>(X509_get_ext_d2i(c, NID_crl_distribution_points, nullptr, nullptr))) {
    sum += static_cast<uint64_t>(sk_DIST_POINT_num(dps));
    CRL_DIST_POINTS_free(dps);
  }
  if (auto *aia = static_cast<AUTHORITY_INFO_ACCESS *>(X509_get_ext_d2i(c, NID_info_access, nullptr, nullptr))) {
    sum += static_cast<uint64_t>(sk_ACCESS_DESCRIPTION_num(aia));
    AUTHORITY_INFO_ACCESS_free(aia);
  }
  if (auto *cp = static_cast<CERTIFICATEPOLICIES *>(X509_get_ext_d2i(c, NID_certificate_policies, nullptr, nullptr))) {
    sum += static_cast<uint64_t>(sk_POLICYINFO_num(cp));
    sk_POLICYINFO_pop_free(cp, POLICYINFO_free);
  }
  return sum;
}

// ---- benchmarks -------------------------------------------------------------------

void BM_Ours_Decode(benchmark::State &state) {
  const Bundle &certs = Certificates();
  CX509 x;
  for (const auto &der : certs) x.Decode(der.data(), der.size());  // grow the object's storage once
  // Read after the warm-up pass, so the growth of the reused object is left out and the counter
  // shows what a decode costs once the buffers exist.
  const uint64_t before = g_our_allocations.load();
  for (auto _ : state) {
    for (const auto &der : certs) benchmark::DoNotOptimize(x.Decode(der.data(), der.size()));
  }
  SetCounters(state, g_our_allocations.load() - before);
  // The object's fixed size plus what StorageBytes reports after the whole bundle has gone through
  // this one object.
  state.counters["object_bytes"] = static_cast<double>(sizeof(CX509) + x.StorageBytes());
}

void BM_OpenSSL_Decode(benchmark::State &state) {
  const Bundle &certs = Certificates();
  const uint64_t before = g_openssl_allocations.load();
  for (auto _ : state) {
    for (const auto &der : certs) {
      // d2i_X509 advances the pointer it is given, so each decode needs a fresh copy. The null
      // first argument makes it allocate a new X509.
      const unsigned char *p = der.data();
      X509 *c = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
      benchmark::DoNotOptimize(c);
      X509_free(c);
    }
  }
  SetCounters(state, g_openssl_allocations.load() - before);
}

void BM_Ours_DecodeAllFields(benchmark::State &state) {
  const Bundle &certs = Certificates();
  CX509 x;
  for (const auto &der : certs) x.Decode(der.data(), der.size());
  const uint64_t before = g_our_allocations.load();
  for (auto _ : state) {
    for (const auto &der : certs) {
      // A certificate that our decoder refuses is not read, but it still counts in the
      // per-certificate figures, which divide by the size of the bundle.
      if (x.Decode(der.data(), der.size()) == 0) benchmark::DoNotOptimize(ReadAllFields(x));
    }
  }
  SetCounters(state, g_our_allocations.load() - before);
}

void BM_OpenSSL_DecodeAllFields(benchmark::State &state) {
  const Bundle &certs = Certificates();
  const uint64_t before = g_openssl_allocations.load();
  for (auto _ : state) {
    for (const auto &der : certs) {
      const unsigned char *p = der.data();
      X509 *c = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
      // Only the reads need the null check: X509_free accepts null.
      if (c != nullptr) benchmark::DoNotOptimize(OpensslReadAllFields(c));
      X509_free(c);
    }
  }
  SetCounters(state, g_openssl_allocations.load() - before);
}

void BM_Ours_DecodeFresh(benchmark::State &state) {
  const Bundle &certs = Certificates();
  const uint64_t before = g_our_allocations.load();
  for (auto _ : state) {
    for (const auto &der : certs) {
      // Built and destroyed inside the timed loop, with no warm-up pass. The fields are read too,
      // so the figure to compare with is BM_Ours_DecodeAllFields, not BM_Ours_Decode.
      CX509 x;
      if (x.Decode(der.data(), der.size()) == 0) benchmark::DoNotOptimize(ReadAllFields(x));
    }
  }
  SetCounters(state, g_our_allocations.load() - before);
}

BENCHMARK(BM_Ours_Decode);
BENCHMARK(BM_OpenSSL_Decode);
BENCHMARK(BM_Ours_DecodeAllFields);
BENCHMARK(BM_OpenSSL_DecodeAllFields);
BENCHMARK(BM_Ours_DecodeFresh);

}  // namespace

// Every allocation of our code goes through these. They pair malloc with
// free themselves, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t n) {
  g_our_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here, while operator new must
  // return a usable pointer even for size 0. One byte is requested instead.
  if (void *p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Reports failure by returning null instead of throwing. The default array forms call these two
// functions, so new[] is counted as well.
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
  g_our_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n == 0 ? 1 : n);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }

// Written out instead of BENCHMARK_MAIN because work is needed on both sides of the run: the
// memory functions and the bundle before it, the peak size after it.
int main(int argc, char **argv) {
  // Before OpenSSL allocates anything.
  CRYPTO_set_mem_functions(CountingMalloc, CountingRealloc, CountingFree);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Loads the bundle now, so that reading and parsing the PEM file falls into no benchmark's time
  // or allocation count.
  Certificates();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // ru_maxrss is a high-water mark in KiB on Linux. It covers the bundle and every benchmark that
  // ran, so filter the run to one benchmark to see the peak of one decoder.
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident size: %ld KiB; one CX509 is %zu bytes before its buffers\n", usage.ru_maxrss,
              sizeof(CX509));
  return 0;
}
