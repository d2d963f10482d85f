// The `krynt crl` verb as a whole process beside `openssl crl -noout -text`
// on the same DER file: CRLs of 10,000 and 1,000,000 entries that libcrypto
// builds in the set-up (bench_crl_data.h), written to the temporary directory
// and kept there.
//
//   Text:  `krynt crl FILE` against `openssl crl -noout -text`, both to
//          /dev/null.
//   Json:  `krynt crl --json FILE` against the same OpenSSL run.
//   Pem:   `krynt crl` against `openssl crl -noout -text` on the same CRL as
//          PEM text (written by `openssl crl -outform PEM` once): the tool
//          holds the file's text and one copy of the DER at most.
//
// Counters: peak_MiB, the largest resident size of one run, and file_MiB,
// the size of the CRL: the tool reads the entries one by one from the file's
// bytes, so its peak stays near the file's size, where openssl keeps an
// object per entry.
//
// The tool is the one built beside this program (../tools/krynt).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_crl_data.h"
#include "bench/bench_run.h"
#include "bench/bench_tool.h"

namespace {

using bench_tool::RunEach;
using bench_tool::Tool;

std::string File(const benchmark::State &state) {
  return bench_tool::CachedFile("krynt_bench_tool_crl", static_cast<std::size_t>(state.range(0)),
                                bench_crl_data::Generate);
}

void SetFileSize(benchmark::State &state) {
  struct stat st {};
  if (stat(File(state).c_str(), &st) == 0) state.counters["file_MiB"] = static_cast<double>(st.st_size) / 1048576.0;
}

// The same CRL as PEM text beside the DER file.
std::string PemFile(const benchmark::State &state) {
  const std::string der = File(state), pem = der + ".pem";
  struct stat st {};
  if (stat(pem.c_str(), &st) != 0 &&
      std::system(("openssl crl -inform DER -outform PEM -in '" + der + "' -out '" + pem + "'").c_str()) != 0)
    std::remove(pem.c_str());
  return pem;
}

void SetPemFileSize(benchmark::State &state) {
  struct stat st {};
  if (stat(PemFile(state).c_str(), &st) == 0) state.counters["file_MiB"] = static_cast<double>(st.st_size) / 1048576.0;
}

void BM_Krynt_Pem(benchmark::State &state) {
  RunEach(state, "'" + Tool() + "' crl '" + PemFile(state) + "' > /dev/null");
  SetPemFileSize(state);
}
void BM_OpenSSL_Pem(benchmark::State &state) {
  RunEach(state, "openssl crl -noout -text -in '" + PemFile(state) + "' > /dev/null");
  SetPemFileSize(state);
}

void BM_Krynt_Text(benchmark::State &state) {
  RunEach(state, "'" + Tool() + "' crl '" + File(state) + "' > /dev/null");
  SetFileSize(state);
}
void BM_Krynt_Json(benchmark::State &state) {
  RunEach(state, "'" + Tool() + "' crl --json '" + File(state) + "' > /dev/null");
  SetFileSize(state);
}
void BM_OpenSSL_Text(benchmark::State &state) {
  RunEach(state, "openssl crl -inform DER -noout -text -in '" + File(state) + "' > /dev/null");
  SetFileSize(state);
}

}  // namespace

int main(int argc, char **argv) {
  // Each of ours followed by OpenSSL's on the same file; the work is in a
  // child process, so the clock is the wall clock.
  const struct {
    const char *name;
    void (*run)(benchmark::State &);
  } runs[] = {{"Krynt_ToolCrlText", BM_Krynt_Text}, {"OpenSSL_CrlText", BM_OpenSSL_Text},
              {"Krynt_ToolCrlJson", BM_Krynt_Json}, {"OpenSSL_CrlText", BM_OpenSSL_Text},
              {"Krynt_ToolCrlPem", BM_Krynt_Pem},   {"OpenSSL_CrlPem", BM_OpenSSL_Pem}};
  for (int64_t n : {10000, 1000000})
    for (const auto &r : runs) benchmark::RegisterBenchmark(r.name, r.run)->Arg(n)->UseRealTime()->Unit(benchmark::kMillisecond);
  return bench_run::RunBenchmarks(argc, argv);
}
