// Progress reports of CRL fetches to the application's registered callback
// (KRYNT_SetFetchProgress). A fetch makes one Progress, which reports the
// start, then the bytes received at a bounded rate, then the end; at the end
// it also hands the fetch's report (outcome, HTTP status, time taken, octets
// received) to the report callback (KRYNT_SetFetchReport).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "krynt_fetch.h"

namespace krynt::fetch {

// Registers `callback` with `context` (a null callback unregisters). Waits
// for the reports running on other threads to return, so that once it has
// returned the previous callback is never called again. KRYN_E_CALLBACK_STATE
// when called from within a report (the wait would never end).
int32_t SetProgressCallback(KRYNT_FetchProgressCallback callback, void *context);

// The same for the report callback; the same wait and refusal.
int32_t SetReportCallback(KRYNT_FetchReportCallback callback, void *context);

// The form of `url` that is shown to the callback: scheme, host, port and
// path only. User information, query and fragment are dropped (any of them
// may carry a credential).
std::string ShownURL(const char *url);

// The reports of one fetch. Without a registered callback every call costs
// one atomic load.
class Progress {
 public:
  // Reports KRYN_FETCH_STARTED for the URL `url` followed by `path` (shown
  // as ShownURL gives it). Never throws: without memory for the URL nothing
  // is reported.
  explicit Progress(const char *url, const char *path = "") noexcept;
  // The reports of one exchange with an OCSP responder: no progress reports,
  // only the report at the end, of kind KRYN_FETCH_KIND_OCSP.
  struct OcspExchange {};
  Progress(const char *url, OcspExchange) noexcept;
  // Reports KRYN_FETCH_DONE with the last counts, unless Done was called.
  ~Progress();
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  // `received` octets of a body of `total` (0: not announced). Reported as
  // KRYN_FETCH_RECEIVING at most once per interval, and always when the
  // total has just become known.
  void Update(uint64_t received, uint64_t total);
  // Reports KRYN_FETCH_DONE with `result` (0 for a complete fetch), and
  // the fetch's report.
  void Done(int32_t result);
  // What the report says beside the result: the HTTP status of the answer
  // whose headers arrived, and octets received from the peer (headers too).
  void SetHttpStatus(int status) { http_status_ = status > 0 ? static_cast<uint32_t>(status) : 0u; }
  void AddWireBytes(uint64_t n) { wire_bytes_ += n; }

 private:
  void Report(uint32_t state, int32_t result);
  void Summary(int32_t result);

  std::string url_;
  uint64_t received_ = 0;
  uint64_t total_ = 0;
  bool done_ = false;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  uint32_t http_status_ = 0;
  uint64_t wire_bytes_ = 0;
  uint32_t kind_ = KRYN_FETCH_KIND_CRL;
};

}  // namespace krynt::fetch
