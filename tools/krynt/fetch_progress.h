// The one-line progress display of long CRL fetches on stderr: registered
// with the library for the life of a FetchProgressDisplay when stderr is a
// terminal, or when asked for; and the lines that say why a fetch failed.
#pragma once

#include <string>
#include <vector>

#include "krynt_fetch.h"

#include "tools/krynt/verbs.h"

namespace krynt::tool {

// Removes "--progress" and "--quiet" from `args`. Returns false (usage error)
// when both are given; *out_mode is 1 for --progress, -1 for --quiet, 0 for
// neither (show progress when stderr is a terminal).
bool TakeProgressFlags(Args *args, int *out_mode);

class FetchProgressDisplay {
 public:
  explicit FetchProgressDisplay(int mode);
  // Unregisters and clears the line.
  ~FetchProgressDisplay();
  FetchProgressDisplay(const FetchProgressDisplay &) = delete;
  FetchProgressDisplay &operator=(const FetchProgressDisplay &) = delete;

 private:
  bool on_ = false;
};

// One failed fetch as the failure lines said it.
struct FetchFailure {
  std::string url;
  std::string text;
  KRYN_FetchReport report;
};

// While one lives, every CRL fetch that fails is said on stderr in words,
// one line each: "krynt verify: cannot fetch http://...: connection refused",
// and kept for TakeFetchFailures.
class FetchFailureLines {
 public:
  explicit FetchFailureLines(const char *verb);
  ~FetchFailureLines();
  // The failures said so far, in order; the list is emptied.
  static std::vector<FetchFailure> TakeFetchFailures();
  // The "fetch_failures" array of a --json document.
  static void JsonFailures(class Json &j, const std::vector<FetchFailure> &failures);
  FetchFailureLines(const FetchFailureLines &) = delete;
  FetchFailureLines &operator=(const FetchFailureLines &) = delete;

 private:
  bool on_ = false;
};

// What a failed fetch of `url` (`report` from KRYNT_FetchCRLWithReport)
// met, in words: "connection refused", "timed out after 30 s", "HTTP 404",
// "the answer is over the size cap of 128 MiB", ...
std::string FetchFailureText(const std::string &url, const KRYN_FetchReport &report);

// "1.2 MiB", "512 B".
std::string ByteCount(unsigned long long n);

}  // namespace krynt::tool
