// What the fetch tests share: the CRLs they serve (made by the openssl CLI),
// a trace recorder, and a scope for the process-wide fetch limits.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/fetch/crl_list.h"
#include "krynt_crlcache.h"
#include "krynt_fetch.h"
#include "krynt_frame.h"
#include "support/test_support.h"
#include "fetch/peers.h"

namespace krynt::test {

// A CA with its CRL (one serial revoked) and an empty ARL, made in `dir`.
struct CRLSet {
  Bytes ca, crl, arl;
};
inline bool MakeCRLs(const std::string &dir, CRLSet *out) {
  if (Run("bash '" + std::string(KRYNT_TEST_DATA) + "/../fetch/make_ca.sh' '" + dir + "' >/dev/null 2>&1") != 0)
    return false;
  out->ca = ReadFile(dir + "/ca.der");
  out->crl = ReadFile(dir + "/crl.der");
  out->arl = ReadFile(dir + "/arl.der");
  return !out->ca.empty() && !out->crl.empty() && !out->arl.empty();
}

// The CRLs of a handed-over list, in order.
inline std::vector<Bytes> Contents(const crl_List *list) {
  std::vector<Bytes> out;
  for (const CRL_NODE *n = list != nullptr ? list->crls : nullptr; n != nullptr; n = n->next) {
    EXPECT_EQ(n->crl, n->buffer);
    EXPECT_EQ(n->type, 0u);
    EXPECT_EQ(n->decodedCRL, nullptr);
    EXPECT_EQ(n->table, nullptr);
    out.emplace_back(n->crl, n->crl + n->crlLen);
  }
  return out;
}

// Owns a fetched list.
struct ListHolder {
  crl_List *list = nullptr;
  ~ListHolder() { krynt::fetch::FreeCRLList(list); }
};

// Records every trace line as an application's callback would format it
// ("%U": unicode; newlines arrive as blanks).
class TraceRecorder {
 public:
  static std::vector<std::string> &Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::mutex &Lock() {
    static std::mutex m;
    return m;
  }
  static int32_t Record(int32_t, int32_t, const char *format, va_list args) {
    std::string line;
    for (const char *p = format; *p != 0; ++p) {
      if (*p != '%') {
        line += *p;
        continue;
      }
      char buf[32];
      switch (*++p) {
        case 'U': line += Utf8(va_arg(args, const unicode *)); break;
        case 'd': line += std::to_string(va_arg(args, int)); break;
        case 'u': line += std::to_string(va_arg(args, unsigned)); break;
        case 'x': std::snprintf(buf, sizeof buf, "%x", va_arg(args, unsigned)); line += buf; break;
        case 's': line += va_arg(args, const char *); break;
        default: line += '%'; line += *p; break;
      }
      if (*p == 0) break;
    }
    std::lock_guard<std::mutex> hold(Lock());
    Lines().push_back(line);
    return 0;
  }
  TraceRecorder() {
    KRYNT_ReleaseTrace();
    Lines().clear();
    KRYNT_SetTrace(Record);
  }
  ~TraceRecorder() { KRYNT_ReleaseTrace(); }
  bool Has(const std::string &line) const {
    std::lock_guard<std::mutex> hold(Lock());
    for (const std::string &l : Lines())
      if (l == line) return true;
    return false;
  }
  std::vector<std::string> Snapshot() const {
    std::lock_guard<std::mutex> hold(Lock());
    return Lines();
  }
};

// Sets the fetch limits for one test; the defaults come back afterwards.
class LimitsScope {
 public:
  LimitsScope(uint32_t connect_ms, uint32_t receive_ms, uint32_t total_ms, uint32_t max_bytes) {
    const KRYNT_FETCH_LIMITS l{connect_ms, receive_ms, total_ms, max_bytes};
    KRYNT_SetFetchLimits(&l);
  }
  ~LimitsScope() { KRYNT_SetFetchLimits(nullptr); }
};

}  // namespace krynt::test
