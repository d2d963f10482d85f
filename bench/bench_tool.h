// Benchmarks of the krynt tool as a whole process: input files made once and
// kept in the temporary directory, the tool built beside the benchmark, and
// one command run per iteration (the clock is the wall clock).
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench_tool {

// $TMPDIR/<stem>_<n>_v1.der, written from `generate(n)` the first time (the
// file appears whole or not at all).
inline const std::string &CachedFile(const std::string &stem, std::size_t n,
                                     const std::function<std::vector<unsigned char>(std::size_t)> &generate) {
  static std::map<std::string, std::string> files;
  const std::string key = stem + "_" + std::to_string(n);
  auto it = files.find(key);
  if (it != files.end()) return it->second;
  const char *tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/" + key + "_v1.der";
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    std::fprintf(stderr, "%s: making a file of %zu entries\n", stem.c_str(), n);
    const std::vector<unsigned char> der = generate(n);
    const std::string part = path + ".part";
    if (FILE *w = std::fopen(part.c_str(), "wb")) {
      std::fwrite(der.data(), 1, der.size(), w);
      std::fclose(w);
      std::rename(part.c_str(), path.c_str());
    }
  }
  return files.emplace(key, path).first->second;
}

// The tool built beside this program (../tools/krynt).
inline std::string Tool() {
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/../tools/krynt";
}

// Runs `command` once per iteration; a failure ends the benchmark with an error.
inline void RunEach(benchmark::State &state, const std::string &command) {
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
  }
  state.counters["entries"] = static_cast<double>(state.range(0));
}

}  // namespace bench_tool
