/*
 * Holds the process-wide revocation limits and each thread's verification deadline. The limits are
 * replaced and copied out as a whole record under one mutex. The deadline is thread-local: the
 * outermost VerificationDeadline sets it from the limits and clears it again, and fetch code reads
 * it through CurrentDeadline or BoundedByDeadline.
 */
#include "core/fetch/revocation_limits.h"

#include <algorithm>
#include <mutex>

namespace krynt::fetch {
namespace {

constexpr KRYNT_REVOCATION_LIMITS kDefaults{sizeof(KRYNT_REVOCATION_LIMITS),
                                            KRYN_REVOCATION_MAX_CRLS_PER_ENTRY,
                                            KRYN_REVOCATION_VERIFICATION_DEADLINE,
                                            KRYN_REVOCATION_OCSP_MAX_AGE,
                                            KRYN_REVOCATION_FAILED_FETCH_HOLD,
                                            KRYN_REVOCATION_MAX_CACHED_CRLS,
                                            KRYN_REVOCATION_REFRESH_AHEAD,
                                            KRYN_REVOCATION_REFRESH_RETRY,
                                            KRYN_REVOCATION_MAX_CACHE_BYTES,
                                            KRYN_REVOCATION_MAX_ISSUER_ENTRIES,
                                            0};
// A field added to the record without a new size form stops the build here.
static_assert(sizeof(KRYNT_REVOCATION_LIMITS) == KRYN_REVOCATION_LIMITS_SIZE_3);

// Never destroyed: verifications still running while the process ends find
// it as it was.
std::mutex &g_lock = *new std::mutex;
KRYNT_REVOCATION_LIMITS g_limits = kDefaults;

// time_point::max() means that no verification is running on this thread.
thread_local std::chrono::steady_clock::time_point t_deadline = std::chrono::steady_clock::time_point::max();

uint32_t OrDefault(uint32_t value, uint32_t fallback) { return value != 0 ? value : fallback; }

}  // namespace

KRYNT_REVOCATION_LIMITS CurrentRevocationLimits() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_limits;
}

bool SetRevocationLimits(const KRYNT_REVOCATION_LIMITS *limits) {
  // Starting from the defaults means that fields the caller leaves out fall back to them, not to
  // the values set before.
  KRYNT_REVOCATION_LIMITS next = kDefaults;
  if (limits != nullptr) {
    // The size is checked before other fields are read, because a caller using a shorter form owns
    // only that many bytes; the later fields wait for the larger sizes below.
    if (limits->size < KRYN_REVOCATION_LIMITS_SIZE_1) return false;
    next.maxCRLsPerEntry = OrDefault(limits->maxCRLsPerEntry, kDefaults.maxCRLsPerEntry);
    next.verificationDeadlineMs = OrDefault(limits->verificationDeadlineMs, kDefaults.verificationDeadlineMs);
    next.ocspMaxAgeSeconds = OrDefault(limits->ocspMaxAgeSeconds, kDefaults.ocspMaxAgeSeconds);
    next.failedFetchHoldMs = OrDefault(limits->failedFetchHoldMs, kDefaults.failedFetchHoldMs);
    if (limits->size >= KRYN_REVOCATION_LIMITS_SIZE_2) {
      next.maxCachedCRLs = OrDefault(limits->maxCachedCRLs, kDefaults.maxCachedCRLs);
      next.refreshAheadSeconds = OrDefault(limits->refreshAheadSeconds, kDefaults.refreshAheadSeconds);
      next.refreshRetrySeconds = OrDefault(limits->refreshRetrySeconds, kDefaults.refreshRetrySeconds);
      next.maxCacheBytes = limits->maxCacheBytes != 0 ? limits->maxCacheBytes : kDefaults.maxCacheBytes;
    }
    if (limits->size >= KRYN_REVOCATION_LIMITS_SIZE_3)
      next.maxIssuerEntries = OrDefault(limits->maxIssuerEntries, kDefaults.maxIssuerEntries);
  }
  std::lock_guard<std::mutex> hold(g_lock);
  g_limits = next;
  return true;
}

// A nested scope finds a deadline set and does not own it: with a limit of 10000 ms, an inner
// scope made after 4000 ms still has 6000 left.
VerificationDeadline::VerificationDeadline() : owner_(t_deadline == std::chrono::steady_clock::time_point::max()) {
  if (owner_)
    t_deadline = std::chrono::steady_clock::now() +
                 std::chrono::milliseconds(CurrentRevocationLimits().verificationDeadlineMs);
}

VerificationDeadline::~VerificationDeadline() {
  // The scope must end on the thread that made it, since another thread would reset its own
  // deadline.
  if (owner_) t_deadline = std::chrono::steady_clock::time_point::max();
}

std::chrono::steady_clock::time_point CurrentDeadline() { return t_deadline; }

uint32_t BoundedByDeadline(uint32_t limit_ms) {
  if (t_deadline == std::chrono::steady_clock::time_point::max()) return limit_ms;
  // Rounded down to whole milliseconds, so less than 1 ms counts as passed. With 1200 ms left, a
  // limit of 5000 becomes 1200.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t_deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<uint32_t>(std::min<long long>(left, limit_ms));
}

}  // namespace krynt::fetch
