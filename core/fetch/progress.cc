#include "core/fetch/progress.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "krynt_errors.h"

namespace krynt::fetch {
namespace {

// Shortest time between two KRYN_FETCH_RECEIVING reports of one fetch.
constexpr std::chrono::milliseconds kInterval{100};

// The registration. Reports hold the lock shared while the callback runs, so
// a registration change (exclusive) waits for the running reports and the
// context of a callback outlives every call that was given it. The lock is
// never destroyed: a fetch on another thread, or a release from an exit
// handler, may still take it while the process ends.
std::shared_mutex &g_lock = *new std::shared_mutex;
KRYNT_FetchProgressCallback g_callback = nullptr;
void *g_context = nullptr;
// Set while a callback is registered: lets fetches skip the lock otherwise.
std::atomic<bool> g_registered{false};
// The report callback, under the same lock.
KRYNT_FetchReportCallback g_report = nullptr;
void *g_report_context = nullptr;
std::atomic<bool> g_report_registered{false};
// True on a thread while it runs a report.
thread_local bool t_in_report = false;

// A registration change of either callback: waits for the reports running.
template <typename Callback>
int32_t Register(Callback callback, void *context, Callback *slot, void **context_slot,
                 std::atomic<bool> *registered) {
  if (t_in_report) return KRYN_E_CALLBACK_STATE;
  std::unique_lock<std::shared_mutex> hold(g_lock);
  *slot = callback;
  *context_slot = callback != nullptr ? context : nullptr;
  registered->store(callback != nullptr, std::memory_order_release);
  return 0;
}

}  // namespace

int32_t SetProgressCallback(KRYNT_FetchProgressCallback callback, void *context) {
  return Register(callback, context, &g_callback, &g_context, &g_registered);
}

int32_t SetReportCallback(KRYNT_FetchReportCallback callback, void *context) {
  return Register(callback, context, &g_report, &g_report_context, &g_report_registered);
}

std::string ShownURL(const char *url) {
  if (url == nullptr) return {};
  std::string shown(url);
  shown = shown.substr(0, shown.find_first_of("?#"));
  const std::size_t scheme = shown.find("://");
  const std::size_t host = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t path = shown.find('/', host);
  const std::size_t at = shown.rfind('@', path == std::string::npos ? std::string::npos : path);
  if (at != std::string::npos && at >= host) shown.erase(host, at + 1 - host);
  return shown;
}

Progress::Progress(const char *url, const char *path) noexcept {
  try {
    url_ = ShownURL((std::string(url != nullptr ? url : "") + (path != nullptr ? path : "")).c_str());
    shown_ = true;
  } catch (...) {
    return;
  }
  if (g_registered.load(std::memory_order_acquire)) Report(KRYN_FETCH_STARTED, 0);
}

Progress::Progress(const char *url, OcspExchange) noexcept : kind_(KRYN_FETCH_KIND_OCSP) {
  try {
    url_ = ShownURL(url != nullptr ? url : "");
    shown_ = true;
  } catch (...) {
  }
}

Progress::~Progress() {
  if (!done_) Done(-1);
}

void Progress::Update(uint64_t received, uint64_t total) {
  const bool total_new = total != total_;
  received_ = received;
  total_ = total;
  if (!g_registered.load(std::memory_order_acquire)) return;
  const auto now = std::chrono::steady_clock::now();
  if (!total_new && now - last_ < kInterval) return;
  last_ = now;
  Report(KRYN_FETCH_RECEIVING, 0);
}

void Progress::Done(int32_t result) {
  done_ = true;
  if (kind_ == KRYN_FETCH_KIND_CRL && g_registered.load(std::memory_order_acquire)) Report(KRYN_FETCH_DONE, result);
  if (g_report_registered.load(std::memory_order_acquire)) Summary(result);
}

void Progress::Summary(int32_t result) {
  if (!shown_) return;
  KRYN_FetchReport report{};
  report.size = sizeof report;
  report.result = result;
  report.httpStatus = http_status_;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
  report.elapsedMs = static_cast<uint32_t>(std::min<int64_t>(ms.count(), UINT32_MAX));
  // LDAP hands its answer over whole: the CRL data is what it received.
  report.receivedBytes = wire_bytes_ != 0 ? wire_bytes_ : received_;
  report.kind = kind_;
  std::shared_lock<std::shared_mutex> hold(g_lock);
  if (g_report == nullptr) return;
  t_in_report = true;
  g_report(g_report_context, url_.c_str(), &report);
  t_in_report = false;
}

void Progress::Report(uint32_t state, int32_t result) {
  if (!shown_) return;
  std::shared_lock<std::shared_mutex> hold(g_lock);
  if (g_callback == nullptr) return;
  t_in_report = true;
  g_callback(g_context, url_.c_str(), received_, total_, state, result);
  t_in_report = false;
}

}  // namespace krynt::fetch
