// The CRL decoder beside OpenSSL on the same DER bytes: CRLs of 10, 10,000
// and 1,000,000 entries that libcrypto builds in the set-up
// (X509_CRL_add0_revoked with 16-octet serials, revocation dates one second
// apart, a reason code on every other entry and an invalidity date on every
// tenth, a CRL number, signed with SHA-256 by a fresh RSA-2048 key). The
// 1,000,000-entry CRL is kept in the temporary directory between runs.
//
//   Decode:       CX509::DecodeCRL into a new object, released again,
//                 against d2i_X509_CRL + X509_CRL_free.
//   DecodeWalk:   the same, then every entry's serial and revocation time
//                 (calendar fields and seconds): CRLEntryAt and the time
//                 reader against the revoked stack with ASN1_TIME_to_tm.
//   DecodeLookup: the same decode, then one look-up by serial:
//                 FindCRLEntry (builds the hash index) against
//                 X509_CRL_get0_by_serial (sorts the entries).
//
// Counters: seconds per decode, and the peak heap bytes one decode holds
// (ours through operator new, OpenSSL's through its memory functions, both
// counted with malloc_usable_size): peak_MB in total and B/entry.
#include <benchmark/benchmark.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_crl_data.h"
#include "bench/bench_heap.h"
#include "bench/bench_run.h"
#include "bench/bench_serials.h"
#include "core/decode/cx509.h"
#include "core/decode/validity.h"

namespace {

using bench_heap::g_openssl;
using bench_heap::g_ours;
using bench_heap::HeapCounter;
using bench_heap::PeakBytes;
using bench_serials::Serial;

// ---- the CRLs --------------------------------------------------------------------------

struct CrlData {
  std::vector<unsigned char> der;
  std::vector<unsigned char> probe_serial;  // INTEGER contents of an entry in the middle
};

bool Readable(const std::vector<unsigned char> &der, std::size_t n) {
  const unsigned char *p = der.data();
  X509_CRL *crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
  const bool ok = crl != nullptr && sk_X509_REVOKED_num(X509_CRL_get_REVOKED(crl)) == static_cast<int>(n);
  X509_CRL_free(crl);
  ERR_clear_error();
  return ok;
}

const CrlData &Crl(std::size_t n) {
  static std::map<std::size_t, CrlData> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  CrlData data;
  const char *tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/krynt_bench_crl_" + std::to_string(n) + "_v1.der";
  const bool keep = n >= 100000;
  if (keep) {
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
      std::fseek(f, 0, SEEK_END);
      const long size = std::ftell(f);
      std::fseek(f, 0, SEEK_SET);
      data.der.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
      if (size <= 0 || std::fread(data.der.data(), 1, data.der.size(), f) != data.der.size()) data.der.clear();
      std::fclose(f);
      if (!data.der.empty() && !Readable(data.der, n)) data.der.clear();
    }
  }
  if (data.der.empty()) {
    std::fprintf(stderr, "bench_crl: building a CRL of %zu entries\n", n);
    data.der = bench_crl_data::Generate(n);
    if (keep) {
      if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data.der.data(), 1, data.der.size(), f);
        std::fclose(f);
      }
    }
  }
  data.probe_serial = Serial(n / 2);
  std::fprintf(stderr, "bench_crl: %zu entries, %zu bytes of DER\n", n, data.der.size());
  return cache.emplace(n, std::move(data)).first->second;
}

void SetCounters(benchmark::State &state, std::size_t n, int64_t peak) {
  state.counters["s/decode"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["B/entry"] = static_cast<double>(peak) / static_cast<double>(n == 0 ? 1 : n);
  state.counters["entries"] = static_cast<double>(n);
}

// Measures the peak heap of one run of `once`, then times it.
template <typename Fn>
void Measure(benchmark::State &state, HeapCounter &counter, Fn &&once) {
  const int64_t peak = PeakBytes(counter, once);
  for (auto _ : state) once();
  SetCounters(state, static_cast<std::size_t>(state.range(0)), peak);
}

const CrlData &CrlOf(const benchmark::State &state) { return Crl(static_cast<std::size_t>(state.range(0))); }

// ---- ours ----------------------------------------------------------------------------------

uint64_t OurWalk(CX509 &x) {
  uint64_t sum = 0;
  const uint32_t n = x.GetNumberOfCRLEntries();
  for (uint32_t i = 0; i < n; ++i) {
    CRLEntryView view;
    if (x.CRLEntryAt(i, &view) != 0) std::abort();
    krynt::decode::DecodedTime t;
    (void)krynt::decode::ReadTime(view.revocationDate, view.revocationDateLength, &t);
    sum += view.serial[view.serialLength - 1] + static_cast<uint64_t>(t.seconds64) + static_cast<uint64_t>(t.date.tm_mday);
  }
  return sum;
}

void BM_Krynt_Decode(benchmark::State &state) {
  const CrlData &crl = CrlOf(state);
  auto once = [&] {
    CX509 x;
    if (x.DecodeCRL(crl.der.data(), crl.der.size()) != 0 || x.GetNumberOfCRLEntries() != static_cast<uint32_t>(state.range(0))) std::abort();
    benchmark::DoNotOptimize(x.GetCRLSignatureLen());
  };
  Measure(state, g_ours, once);
}

void BM_Krynt_DecodeWalk(benchmark::State &state) {
  const CrlData &crl = CrlOf(state);
  auto once = [&] {
    CX509 x;
    if (x.DecodeCRL(crl.der.data(), crl.der.size()) != 0) std::abort();
    benchmark::DoNotOptimize(OurWalk(x));
  };
  Measure(state, g_ours, once);
}

void BM_Krynt_DecodeLookup(benchmark::State &state) {
  const CrlData &crl = CrlOf(state);
  auto once = [&] {
    CX509 x;
    if (x.DecodeCRL(crl.der.data(), crl.der.size()) != 0) std::abort();
    uint32_t index = 0;
    if (x.FindCRLEntry(crl.probe_serial.data(), crl.probe_serial.size(), &index) != 0) std::abort();
    benchmark::DoNotOptimize(index);
  };
  Measure(state, g_ours, once);
}

// ---- OpenSSL -------------------------------------------------------------------------------

void BM_OpenSSL_Decode(benchmark::State &state) {
  const CrlData &crl = CrlOf(state);
  auto once = [&] {
    const unsigned char *p = crl.der.data();
    X509_CRL *c = d2i_X509_CRL(nullptr, &p, static_cast<long>(crl.der.size()));
    if (c == nullptr) std::abort();
    benchmark::DoNotOptimize(c);
    X509_CRL_free(c);
  };
  Measure(state, g_openssl, once);
}

void BM_OpenSSL_DecodeWalk(benchmark::State &state) {
  const CrlData &crl = CrlOf(state);
  auto once = [&] {
    const unsigned char *p = crl.der.data();
    X509_CRL *c = d2i_X509_CRL(nullptr, &p, static_cast<long>(crl.der.size()));
    if (c == nullptr) std::abort();
    STACK_OF(X509_REVOKED) *revoked = X509_CRL_get_REVOKED(c);
    uint64_t sum = 0;
    for (int i = 0; i < sk_X509_REVOKED_num(revoked); ++i) {
      const X509_REVOKED *rev = sk_X509_REVOKED_value(revoked, i);
      const ASN1_INTEGER *serial = X509_REVOKED_get0_serialNumber(rev);
      struct tm t;
      ASN1_TIME_to_tm(X509_REVOKED_get0_revocationDate(rev), &t);
      sum += ASN1_STRING_get0_data(serial)[ASN1_STRING_length(serial) - 1] + static_cast<uint64_t>(timegm(&t)) +
             static_cast<uint64_t>(t.tm_mday);
    }
    benchmark::DoNotOptimize(sum);
    X509_CRL_free(c);
  };
  Measure(state, g_openssl, once);
}

void BM_OpenSSL_DecodeLookup(benchmark::State &state) {
  const CrlData &crl = CrlOf(state);
  BIGNUM *bn = BN_bin2bn(crl.probe_serial.data(), static_cast<int>(crl.probe_serial.size()), nullptr);
  ASN1_INTEGER *probe = BN_to_ASN1_INTEGER(bn, nullptr);
  BN_free(bn);
  auto once = [&] {
    const unsigned char *p = crl.der.data();
    X509_CRL *c = d2i_X509_CRL(nullptr, &p, static_cast<long>(crl.der.size()));
    if (c == nullptr) std::abort();
    X509_REVOKED *found = nullptr;
    if (X509_CRL_get0_by_serial(c, &found, probe) == 0) std::abort();
    benchmark::DoNotOptimize(found);
    X509_CRL_free(c);
  };
  Measure(state, g_openssl, once);
  ASN1_INTEGER_free(probe);
}

// Side by side: for each measurement and size, ours and then OpenSSL's.
void Register() {
  const bench_run::BesidePair pairs[] = {
      {"Krynt_Decode", BM_Krynt_Decode, "OpenSSL_Decode", BM_OpenSSL_Decode},
      {"Krynt_DecodeWalk", BM_Krynt_DecodeWalk, "OpenSSL_DecodeWalk", BM_OpenSSL_DecodeWalk},
      {"Krynt_DecodeLookup", BM_Krynt_DecodeLookup, "OpenSSL_DecodeLookup", BM_OpenSSL_DecodeLookup},
  };
  for (const bench_run::BesidePair &p : pairs) bench_run::RegisterBeside(p, {10, 10000, 1000000}, benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char **argv) {
  // Before OpenSSL allocates anything.
  bench_heap::InstallOpenSSLHeapCounting();
  Register();
  return bench_run::RunBenchmarks(argc, argv);
}
