// Benchmarks of the krynt tool as a whole process: input files made once and
// kept in the temporary directory, the tool built beside the benchmark, and
// one command run per iteration (the clock is the wall clock).
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// Runs `command` (through /bin/sh) and waits for it: true when it exits with
// 0 or `accepted_exit`. `*peak_kib` gets the largest resident size the
// process reached.
inline bool RunMeasured(const std::string &command, long *peak_kib, int accepted_exit = 0) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return false;
  }
  *peak_kib = usage.ru_maxrss;
  return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == accepted_exit);
}

// Runs `command` once per iteration; a failure ends the benchmark with an
// error. The counter peak_MiB is the largest resident size of one run (of
// the shell's child, which exec runs in its place when the command is one).
// A command whose refusal is part of the comparison names the exit status
// that counts as done.
inline void RunEach(benchmark::State &state, const std::string &command, int accepted_exit = 0) {
  long peak = 0;
  for (auto _ : state) {
    long kib = 0;
    if (!RunMeasured(command, &kib, accepted_exit)) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
    if (kib > peak) peak = kib;
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["entries"] = static_cast<double>(state.range(0));
}

}  // namespace bench_tool
