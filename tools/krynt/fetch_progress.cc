/*
 * Reports CRL and OCSP fetches on stderr through two library callbacks: Draw keeps one progress
 * line up to date, and SayFailure prints a line for a failed fetch and stores it. The callbacks
 * share the screen, so g_line guards both the drawn width and the stored failures. The two classes
 * register a callback in their constructor and remove it in their destructor. Stored failures stay
 * until TakeFetchFailures collects them, and JsonFailures writes a collected list.
 */
#include "tools/krynt/fetch_progress.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "krynt_errors.h"
#include "krynt_fetch.h"
#include "tools/krynt/format.h"
#include "tools/krynt/json.h"

namespace krynt::tool {
namespace {

// Fetches of several verification threads report at once: one line at a time.
std::mutex g_line;
std::size_t g_drawn = 0;  // width of the line on the screen, 0 when none

// The caller must hold g_line. Locking here would deadlock, since std::mutex is not recursive and
// the callers already own it.
void ClearLine() {
  if (g_drawn == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(g_drawn), "");
  std::fflush(stderr);
  g_drawn = 0;
}

void Draw(void *, const char *url, uint64_t received, uint64_t total, uint32_t state, int32_t) {
  std::lock_guard<std::mutex> hold(g_line);
  // The line is shared by all fetches, so one that finishes also wipes the progress of another;
  // the next report draws it again.
  if (state == KRYN_FETCH_DONE) {
    ClearLine();
    return;
  }
  std::string line = std::string("fetching ") + url + ": " + ByteCount(received);
  if (total != 0) line += " of " + ByteCount(total);
  // The new line covers the old one entirely.
  const std::size_t width = line.size();
  // When a line of 40 characters is followed by one of 35, five spaces are added and g_drawn stays
  // 40.
  if (width < g_drawn) line.append(g_drawn - width, ' ');
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  g_drawn = line.size();
}

bool IsOcsp(const KRYN_FetchReport &report) {
  // The size is tested first, so `kind` is read only from a report large enough to contain it.
  return report.size >= sizeof(KRYN_FetchReport) && report.kind == KRYN_FETCH_KIND_OCSP;
}

// The verb the failure lines name (one FetchFailureLines at a time), and
// the failures said (under g_line).
std::string g_verb;
std::vector<FetchFailure> g_failures;

void SayFailure(void *, const char *url, const KRYN_FetchReport *report) {
  if (report == nullptr || report->result == 0) return;
  // The text is made before the lock is taken, which keeps the library queries behind it out of
  // the locked section.
  const std::string text = FetchFailureText(url, *report);
  std::lock_guard<std::mutex> hold(g_line);
  // Without this the message would be written onto the end of the progress line.
  ClearLine();
  std::fprintf(stderr, "%s: %s %s: %s\n", g_verb.c_str(), IsOcsp(*report) ? "cannot ask the OCSP responder" : "cannot fetch",
               url, text.c_str());
  std::fflush(stderr);
  g_failures.push_back({url, text, *report});
}

}  // namespace

FetchFailureLines::FetchFailureLines(const char *verb) {
  // Set before registration, because a failure can be reported as soon as the callback is in
  // place.
  g_verb = std::string("krynt ") + verb;
  on_ = KRYNT_SetFetchReport(SayFailure, nullptr) == 0;
}

FetchFailureLines::~FetchFailureLines() {
  if (on_) KRYNT_SetFetchReport(nullptr, nullptr);
}

std::vector<FetchFailure> FetchFailureLines::TakeFetchFailures() {
  std::lock_guard<std::mutex> hold(g_line);
  std::vector<FetchFailure> out;
  // The swap empties the shared list under the lock, so a failure is handed out once.
  out.swap(g_failures);
  return out;
}

// Adds a key to the object the caller has open in `j`; an empty list still gives an empty array.
void FetchFailureLines::JsonFailures(Json &j, const std::vector<FetchFailure> &failures) {
  j.Key("fetch_failures").BeginArray();
  for (const FetchFailure &f : failures) {
    j.BeginObject().Field("url", f.url).Field("what", f.text).Field("result", f.report.result);
    if (IsOcsp(f.report)) j.Field("kind", "ocsp");
    j.Field("http_status", f.report.httpStatus).Field("elapsed_ms", f.report.elapsedMs).EndObject();
  }
  j.EndArray();
}

// The flags are removed and *out_mode is set even when the result is false.
bool TakeProgressFlags(Args *args, int *out_mode) {
  bool progress = false, quiet = false;
  Args kept;
  for (std::string &a : *args) {
    if (a == "--progress") {
      progress = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else {
      kept.push_back(std::move(a));
    }
  }
  *args = std::move(kept);
  *out_mode = progress ? 1 : quiet ? -1 : 0;
  return !(progress && quiet);
}

std::string FetchFailureText(const std::string &url, const KRYN_FetchReport &report) {
  KRYNT_FETCH_LIMITS limits{};
  KRYNT_GetFetchLimits(&limits);
  // Whole seconds, rounded; tenths below one second.
  const auto seconds = [](uint32_t ms) {
    if (ms < 1000) return "0." + std::to_string((ms + 50) / 100 % 10) + " s";
    return std::to_string((ms + 500) / 1000) + " s";
  };
  const int32_t rc = report.result;
  const std::string ldap = url.rfind("ldap", 0) == 0 || url.rfind("LDAP", 0) == 0 ? "the LDAP search failed" : "";
  // An OCSP responder's status is what it said, even when it then reset the
  // connection (as one that answers before reading the request does).
  if (IsOcsp(report) && rc != 0 && report.httpStatus != 0 && report.httpStatus != 200)
    return "HTTP " + std::to_string(report.httpStatus);
  // These small results have to be handled before the strerror fallback, which would read them as
  // errno values: 1 would become "Operation not permitted" instead of a name that does not
  // resolve.
  if (rc == 6) return "connection refused";
  if (rc == 1) return "the host name does not resolve";
  if (rc == 3) return "no connection within " + seconds(limits.connectTimeoutMs);
  if (rc == 4 || rc == 5) return "the connection cannot be made";
  if (rc == ETIMEDOUT || rc == EAGAIN) return "timed out after " + seconds(report.elapsedMs);
  if (rc == EFBIG) return "the answer is over the size cap of " + ByteCount(limits.maxResponseBytes);
  // An OCSP exchange ends in KRYN_E_NOT_PRESENT for every answer that is not
  // a complete 200 one, and KRYN_E_TLS for a failed TLS session.
  if (IsOcsp(report) && rc == KRYN_E_NOT_PRESENT)
    return report.receivedBytes == 0 ? "no answer" : "no usable HTTP answer";
  if (rc == -1 && report.httpStatus != 0 && report.httpStatus != 200)
    return "HTTP " + std::to_string(report.httpStatus);
  if (rc == -1) return report.receivedBytes == 0 ? "no answer" : "no usable HTTP answer";
  // Result 16 has its own words only for an LDAP URL; for others it goes on to strerror.
  if (rc == 16 && !ldap.empty()) return ldap;
  if (rc > 0) return std::strerror(rc);
  return DescribeError(rc);
}

// Units are powers of 1024, with one decimal from KiB up: 1536 gives "1.5 KiB" and 134217728 gives
// "128.0 MiB".
std::string ByteCount(unsigned long long n) {
  char b[48];
  if (n < 1024) {
    std::snprintf(b, sizeof b, "%llu B", n);
  } else if (n < 1024ull * 1024) {
    std::snprintf(b, sizeof b, "%.1f KiB", static_cast<double>(n) / 1024);
  } else if (n < 1024ull * 1024 * 1024) {
    std::snprintf(b, sizeof b, "%.1f MiB", static_cast<double>(n) / (1024 * 1024));
  } else {
    std::snprintf(b, sizeof b, "%.1f GiB", static_cast<double>(n) / (1024.0 * 1024 * 1024));
  }
  return b;
}

FetchProgressDisplay::FetchProgressDisplay(int mode) {
  on_ = mode > 0 || (mode == 0 && isatty(STDERR_FILENO) == 1);
  // on_ stays true only if the registration succeeded, so the destructor never removes a callback
  // this object did not install.
  if (on_) on_ = KRYNT_SetFetchProgress(Draw, nullptr) == 0;
}

FetchProgressDisplay::~FetchProgressDisplay() {
  if (!on_) return;
  // Unregistered before the line is cleared, so that a later report does not draw it again.
  KRYNT_SetFetchProgress(nullptr, nullptr);
  std::lock_guard<std::mutex> hold(g_line);
  ClearLine();
}

}  // namespace krynt::tool
