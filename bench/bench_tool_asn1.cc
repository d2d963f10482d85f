// The `krynt asn1` verb as a whole process beside `openssl asn1parse -i` on
// the same DER file: a flat list of N entries shaped like a CRL's (a
// SEQUENCE of a 16-octet INTEGER and a UTCTime), for N of 10,000 and
// 1,000,000, written to the temporary directory once and kept there.
//
//   Text:  `krynt asn1 FILE` against `openssl asn1parse -i -inform DER`,
//          both to /dev/null.
//   Json:  `krynt asn1 --json FILE` against the same OpenSSL run.
//   Nested: N SEQUENCEs of indefinite length one inside the other (N of
//          100,000 and 1,000,000), `krynt asn1` against `openssl asn1parse
//          -i`. The work differs: openssl stops with "BAD RECURSION DEPTH"
//          at depth 128 (exit 1), krynt reports 64 levels and reads the rest
//          to find where they end. The counter peak_MiB shows that krynt's
//          memory does not grow with the nesting.
//
// The tool is the one built beside this program (../tools/krynt).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "bench/bench_tool.h"

namespace {

using bench_tool::RunEach;
using bench_tool::Tool;

void AppendHeader(std::vector<unsigned char> *out, unsigned char tag, std::size_t length) {
  out->push_back(tag);
  if (length < 0x80) {
    out->push_back(static_cast<unsigned char>(length));
    return;
  }
  unsigned char octets[8];
  int k = 0;
  for (; length != 0; length >>= 8) octets[k++] = static_cast<unsigned char>(length);
  out->push_back(static_cast<unsigned char>(0x80 | k));
  while (k > 0) out->push_back(octets[--k]);
}

std::vector<unsigned char> Generate(std::size_t n) {
  std::vector<unsigned char> entries;
  static const char kTime[] = "251201000000Z";
  for (std::size_t i = 0; i < n; ++i) {
    AppendHeader(&entries, 0x30, 18 + 15);
    AppendHeader(&entries, 0x02, 16);
    for (int k = 0; k < 16; ++k) entries.push_back(static_cast<unsigned char>((i * 2654435761u) >> (k % 4 * 8)) | 0x01);
    entries[entries.size() - 16] &= 0x7F;
    AppendHeader(&entries, 0x17, 13);
    entries.insert(entries.end(), kTime, kTime + 13);
  }
  std::vector<unsigned char> der;
  AppendHeader(&der, 0x30, entries.size());
  der.insert(der.end(), entries.begin(), entries.end());
  return der;
}

std::string File(const benchmark::State &state) {
  return bench_tool::CachedFile("krynt_bench_tool_asn1", static_cast<std::size_t>(state.range(0)), Generate);
}

std::vector<unsigned char> GenerateNested(std::size_t n) {
  std::vector<unsigned char> der;
  der.reserve(4 * n);
  for (std::size_t i = 0; i < n; ++i) der.insert(der.end(), {0x30, 0x80});
  der.resize(4 * n, 0x00);
  return der;
}

std::string NestedFile(const benchmark::State &state) {
  return bench_tool::CachedFile("krynt_bench_tool_asn1_nested", static_cast<std::size_t>(state.range(0)),
                                GenerateNested);
}

void BM_Krynt_Nested(benchmark::State &state) {
  RunEach(state, "'" + Tool() + "' asn1 '" + NestedFile(state) + "' > /dev/null");
}
void BM_OpenSSL_Nested(benchmark::State &state) {
  RunEach(state, "openssl asn1parse -i -inform DER -in '" + NestedFile(state) + "' > /dev/null 2>&1", 1);
}

void BM_Krynt_Text(benchmark::State &state) { RunEach(state, "'" + Tool() + "' asn1 '" + File(state) + "' > /dev/null"); }
void BM_Krynt_Json(benchmark::State &state) {
  RunEach(state, "'" + Tool() + "' asn1 --json '" + File(state) + "' > /dev/null");
}
void BM_OpenSSL_Text(benchmark::State &state) {
  RunEach(state, "openssl asn1parse -i -inform DER -in '" + File(state) + "' > /dev/null");
}

}  // namespace

int main(int argc, char **argv) {
  // Each of ours followed by OpenSSL's on the same file; the work is in a
  // child process, so the clock is the wall clock.
  const struct {
    const char *name;
    void (*run)(benchmark::State &);
  } runs[] = {{"Krynt_ToolAsn1Text", BM_Krynt_Text}, {"OpenSSL_Asn1parse", BM_OpenSSL_Text},
              {"Krynt_ToolAsn1Json", BM_Krynt_Json}, {"OpenSSL_Asn1parse", BM_OpenSSL_Text}};
  for (int64_t n : {10000, 1000000})
    for (const auto &r : runs)
      benchmark::RegisterBenchmark(r.name, r.run)->Arg(n)->UseRealTime()->Unit(benchmark::kMillisecond);
  for (int64_t n : {100000, 1000000}) {
    benchmark::RegisterBenchmark("Krynt_ToolAsn1Nested", BM_Krynt_Nested)->Arg(n)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OpenSSL_Asn1parseNested", BM_OpenSSL_Nested)->Arg(n)->UseRealTime()->Unit(benchmark::kMillisecond);
  }
  return bench_run::RunBenchmarks(argc, argv);
}
