// Path validation from the tests: a trust store, a pool and CRLs held as
// bytes, one call through the exported interface, and what it reported.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "krynt_errors.h"
#include "krynt_path.h"
#include "support/test_support.h"

namespace krynt::test {

// A trust store handle freed at the end of the scope.
class Store {
 public:
  // A failed create is recorded as a test failure but does not stop the test, since gtest's fatal
  // ASSERT macros cannot be used in a constructor.
  Store() { EXPECT_EQ(KRYNT_TrustStoreCreate(&handle_), 0); }
  ~Store() { KRYNT_TrustStoreFree(handle_); }
  // Copying is deleted because two objects holding one handle would both free it.
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;
  uint32_t handle() const { return handle_; }
  int32_t Add(const Bytes &der) { return KRYNT_TrustStoreAddAnchors(handle_, der.data(), static_cast<uint32_t>(der.size()), nullptr); }
  int32_t AddFile(const std::string &path) { return KRYNT_TrustStoreAddPath(handle_, path.c_str(), nullptr); }

 private:
  uint32_t handle_ = 0;
};

// What one path validation reported, copied out of the result record.
struct PathVerdict {
  int32_t rc = 0;
  // Filled in step with path and sources, so one index means the same certificate in all three; an
  // empty inner list means no reasons for that certificate.
  std::vector<std::vector<uint32_t>> reasons;  // per certificate of the reported path
  std::vector<Bytes> path;
  std::vector<uint32_t> sources;
  std::vector<std::string> user_policies;
  uint32_t candidates = 0;
  uint32_t invalidity_reason = 0;
  uint32_t unknown_status = 0;
  uint32_t work = 0;

  bool HasReason(uint32_t reason) const {
    for (const auto &r : reasons)
      for (uint32_t x : r)
        if (x == reason) return true;
    return false;
  }
  // Text for failure messages: rc 0 with reasons {{}, {5}} and one candidate gives "rc 0, reasons:
  // [0:] [1: 5], candidates 1".
  std::string Describe() const {
    std::string s = "rc " + std::to_string(rc) + ", reasons:";
    for (std::size_t i = 0; i < reasons.size(); ++i) {
      s += " [" + std::to_string(i) + ":";
      for (uint32_t x : reasons[i]) s += " " + std::to_string(x);
      s += "]";
    }
    return s + ", candidates " + std::to_string(candidates);
  }
};

// The inputs of one request, kept alive for the call.
struct PathInputs {
  Bytes leaf;
  std::vector<Bytes> pool;
  std::vector<Bytes> crls;
  std::vector<std::string> purposes;
  std::vector<std::string> policies;
};

// The request is taken by value, so filling it in leaves the caller's copy unchanged. Fields not
// set here, such as the revocation mode, fetch options and stapled answers, pass through as the
// caller gave them.
inline PathVerdict Validate(uint32_t store, const PathInputs &inputs, KRYNT_PATH_REQUEST request) {
  // These arrays only point into the bytes and strings of inputs, so both must stay alive until
  // the call returns.
  std::vector<KRYNT_DER_ITEM> pool, crls;
  for (const Bytes &b : inputs.pool) pool.push_back(KRYNT_DER_ITEM{b.data(), static_cast<uint32_t>(b.size())});
  for (const Bytes &b : inputs.crls) crls.push_back(KRYNT_DER_ITEM{b.data(), static_cast<uint32_t>(b.size())});
  std::vector<const char *> purposes, policies;
  for (const std::string &p : inputs.purposes) purposes.push_back(p.c_str());
  for (const std::string &p : inputs.policies) policies.push_back(p.c_str());
  request.size = sizeof request;
  request.endEntity = inputs.leaf.data();
  request.endEntityLen = static_cast<uint32_t>(inputs.leaf.size());
  request.untrusted = pool.data();
  request.untrustedCount = static_cast<uint32_t>(pool.size());
  request.crls = crls.data();
  request.crlCount = static_cast<uint32_t>(crls.size());
  request.trustStore = store;
  // An empty list leaves the caller's own pointer and count in place, whereas the pool and CRL
  // fields above are overwritten even when empty.
  if (!purposes.empty()) {
    request.purposes = purposes.data();
    request.purposeCount = static_cast<uint32_t>(purposes.size());
  }
  if (!policies.empty()) {
    request.initialPolicies = policies.data();
    request.initialPolicyCount = static_cast<uint32_t>(policies.size());
  }
  KRYNT_PATH_RESULT result{};
  result.size = sizeof result;
  PathVerdict v;
  v.rc = KRYNT_ValidatePath(&request, &result);
  // Read whatever rc says, because a refused path still carries its reasons; the zeroed result
  // makes this loop do nothing if no path was written.
  for (uint32_t i = 0; i < result.pathLength; ++i) {
    const KRYNT_PATH_CERT &c = result.path[i];
    v.path.emplace_back(c.cert, c.cert + c.certLen);
    v.sources.push_back(c.source);
    // The count is capped so that the copy never runs past the maximum; reasons beyond it are
    // dropped.
    v.reasons.emplace_back(c.reasons, c.reasons + std::min(c.reasonCount, KRYNT_PATH_MAX_REASONS));
  }
  for (uint32_t i = 0; i < result.userPolicyCount; ++i) v.user_policies.emplace_back(result.userPolicies[i]);
  v.candidates = result.candidateCount;
  v.invalidity_reason = result.invalidityReason;
  v.unknown_status = result.unknownStatusCount;
  v.work = result.workDone;
  // Everything kept was copied above, as the result's pointers must not be used after this.
  KRYNT_FreePathResult(&result);
  EXPECT_EQ(result.path, nullptr);
  return v;
}

}  // namespace krynt::test
