// Registering our benchmarks beside OpenSSL's, and running what the command
// line selects.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace bench_run {

using Function = void (*)(benchmark::State &);

// One measurement of ours and OpenSSL's of the same work.
struct BesidePair {
  const char *ours_name;
  Function ours;
  const char *theirs_name;
  Function theirs;
};

// Registers ours and then theirs for every size, so that each of our
// results is followed by OpenSSL's on the same input.
inline void RegisterBeside(const BesidePair &pair, const std::vector<int64_t> &sizes, benchmark::TimeUnit unit) {
  for (int64_t n : sizes) {
    benchmark::RegisterBenchmark(pair.ours_name, pair.ours)->Arg(n)->Unit(unit);
    benchmark::RegisterBenchmark(pair.theirs_name, pair.theirs)->Arg(n)->Unit(unit);
  }
}

// Runs the registered benchmarks; 1 for a command-line argument that is not
// understood.
inline int RunBenchmarks(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_run
