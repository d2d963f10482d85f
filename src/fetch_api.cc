// Exported calls of CRL retrieval: the bounds on network peers, the fetch of
// one URL's CRLs, and the registration of progress reports.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/fetch/crl_list.h"
#include "core/fetch/http_fetch.h"
#include "core/fetch/limits.h"
#include "core/fetch/progress.h"
#include "core/fetch/read_crl.h"
#include "krynt_crlcache.h"
#include "krynt_errors.h"
#include "krynt_fetch.h"

extern "C" {

// A null pointer is passed on to SetLimits rather than refused, unlike in the getter below.
KRYNT_API int32_t KRYNT_SetFetchLimits(const KRYNT_FETCH_LIMITS *limits) {
  krynt::fetch::SetLimits(limits);
  return 0;
}

KRYNT_API int32_t KRYNT_GetFetchLimits(KRYNT_FETCH_LIMITS *limits) {
  if (limits == nullptr) return KRYN_E_BAD_PARAMETER;
  *limits = krynt::fetch::CurrentLimits();
  return 0;
}

KRYNT_API int32_t KRYNT_FetchCRL(const char *url, crl_List **list) {
  // Cleared before the URL is checked, so a refused call does not leave an old pointer in the
  // caller's variable.
  if (list != nullptr) *list = nullptr;
  if (url == nullptr || list == nullptr) return KRYN_E_BAD_PARAMETER;
  try {
    const int32_t rc = readCRL(KRYN_NAME_URI, url, nullptr, list, nullptr);
    // A failing readCRL may still have stored entries. They are released here, so the caller gets
    // the code with a null list and has nothing to free.
    if (rc != 0 && *list != nullptr) {
      krynt::fetch::FreeCRLList(*list);
      *list = nullptr;
    }
    return rc;
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
}

KRYNT_API int32_t KRYNT_FetchCRLWithReport(const char *url, crl_List **list, KRYN_FetchReport *report) {
  // A report smaller than the first layout is not written to, not even its result. The list is
  // cleared here because this return comes before KRYNT_FetchCRL, which would otherwise do it.
  if (report != nullptr && report->size < KRYN_FETCH_REPORT_SIZE_V1) {
    if (list != nullptr) *list = nullptr;
    return KRYN_E_BAD_PARAMETER;
  }
  HttpFetchWatch seen;
  // The steady clock does not jump when the system time is changed, so the elapsed time cannot
  // come out negative.
  const auto start = std::chrono::steady_clock::now();
  int32_t rc = 0;
  {
    // The watch lives only for this block: it covers the one fetch and is gone before `seen` is
    // read below.
    const FetchWatch watch(&seen);
    rc = KRYNT_FetchCRL(url, list);
  }
  if (report != nullptr) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    report->result = rc;
    report->httpStatus = seen.status > 0 ? static_cast<uint32_t>(seen.status) : 0u;
    // Capped instead of wrapped: anything above 4294967295 ms, about 49.7 days, is reported as
    // that maximum.
    report->elapsedMs = static_cast<uint32_t>(std::min<int64_t>(ms.count(), UINT32_MAX));
    report->receivedBytes = seen.received;
    // A caller built with a smaller structure can pass the first size check but not this one, so
    // `kind` is not written past the end of its memory.
    if (report->size >= sizeof(KRYN_FetchReport)) report->kind = KRYN_FETCH_KIND_CRL;
  }
  return rc;
}

KRYNT_API void KRYNT_FreeCRLList(crl_List *list) { krynt::fetch::FreeCRLList(list); }

KRYNT_API int32_t KRYNT_SetFetchProgress(KRYNT_FetchProgressCallback callback, void *context) {
  try {
    return krynt::fetch::SetProgressCallback(callback, context);
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
}

KRYNT_API int32_t KRYNT_SetFetchReport(KRYNT_FetchReportCallback callback, void *context) {
  try {
    return krynt::fetch::SetReportCallback(callback, context);
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
}

}  // extern "C"
