// What the process-wide handle table costs when threads work on contexts of
// their own. Every thread has its own certificate context (created once, as
// a caller would) and runs exported calls on it, so any slow-down from one
// thread to eight comes from what the calls share, not from the work:
//
//   Decode:      KRYNT_x509DecodeCertificate of one certificate, all outputs,
//                beside OpenSSL's d2i_X509 + X509_free of the same bytes.
//   Query:       KRYNT_x509KeyUsageInfo on a decoded certificate: almost
//                nothing but the handle look-up, so it shows the table alone.
//                OpenSSL's peer is X509_get_key_usage on a parsed X509.
//
// Each runs on 1 and on 8 threads; the figures are per call and per thread
// in real time, so perfect scaling shows the same time per call on 8 threads
// as on 1 (items_per_second then grows eightfold).
#include <benchmark/benchmark.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "krynt_decode.h"

namespace {

const std::vector<unsigned char> &Certificate() {
  static const std::vector<unsigned char> der = [] {
    std::ifstream in(KRYNT_TEST_DATA "/certs/generated/all_extensions.der", std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
      std::fprintf(stderr, "bench_handles: test certificate missing\n");
      std::abort();
    }
    return bytes;
  }();
  return der;
}

int32_t DecodeAll(uint32_t handle, const std::vector<unsigned char> &der) {
  const unsigned char *tbs, *sig, *serial, *mod, *exp;
  uint32_t tbs_len, sig_len, serial_len, mod_len, exp_len, extensions, version, key_size;
  const unicode *key_oid, *sig_oid, *subject, *issuer;
  const struct tm *start_date, *end_date;
  const int32_t *start_time, *end_time;
  return KRYNT_x509DecodeCertificate(handle, der.data(), static_cast<uint32_t>(der.size()), &tbs, &tbs_len,
                                     &sig, &sig_len, &serial, &serial_len, &mod, &mod_len, &exp, &exp_len,
                                     &key_oid, &sig_oid, &subject, &issuer, &start_date, &end_date,
                                     &start_time, &end_time, &extensions, &version, &key_size);
}

// One context per benchmark thread, freed when the thread's run ends.
class OwnContext {
 public:
  explicit OwnContext(benchmark::State &state) {
    if (KRYNT_x509CreateContext(&handle_) != 0) state.SkipWithError("create failed");
  }
  ~OwnContext() { KRYNT_x509FreeContext(handle_); }
  uint32_t handle() const { return handle_; }

 private:
  uint32_t handle_ = 0;
};

void BM_Decode_Ours(benchmark::State &state) {
  const auto &der = Certificate();
  OwnContext ctx(state);
  for (auto _ : state) {
    if (DecodeAll(ctx.handle(), der) != 0) {
      state.SkipWithError("decode failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Decode_OpenSSL(benchmark::State &state) {
  const auto &der = Certificate();
  for (auto _ : state) {
    const unsigned char *p = der.data();
    X509 *x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (x == nullptr) {
      state.SkipWithError("d2i_X509 failed");
      break;
    }
    X509_free(x);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Query_Ours(benchmark::State &state) {
  const auto &der = Certificate();
  OwnContext ctx(state);
  if (DecodeAll(ctx.handle(), der) != 0) state.SkipWithError("decode failed");
  uint16_t usage = 0;
  for (auto _ : state) {
    if (KRYNT_x509KeyUsageInfo(ctx.handle(), &usage) != 0) {
      state.SkipWithError("query failed");
      break;
    }
    benchmark::DoNotOptimize(usage);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Query_OpenSSL(benchmark::State &state) {
  const auto &der = Certificate();
  const unsigned char *p = der.data();
  X509 *x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (x == nullptr) state.SkipWithError("d2i_X509 failed");
  for (auto _ : state) benchmark::DoNotOptimize(X509_get_key_usage(x));
  X509_free(x);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Decode_Ours)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Decode_OpenSSL)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Query_Ours)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Query_OpenSSL)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
