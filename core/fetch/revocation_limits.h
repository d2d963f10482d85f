// The process-wide revocation bounds of inc/krynt_revocation.h, and the
// overall deadline of one verification, which every exchange it makes on
// this thread honours.
#pragma once

#include <chrono>
#include <cstdint>

#include "krynt_revocation.h"

namespace krynt::fetch {

// The limits in force, every field nonzero, `size` the full record's.
KRYNT_REVOCATION_LIMITS CurrentRevocationLimits();

// Replaces the limits; null or 0 fields take the defaults. False for a size
// below the first form's.
bool SetRevocationLimits(const KRYNT_REVOCATION_LIMITS *limits);

// While one lives, every fetch and OCSP exchange made by this thread ends at
// the latest at the deadline (now plus verificationDeadlineMs when made).
// Nested scopes keep the outer deadline.
class VerificationDeadline {
 public:
  VerificationDeadline();
  ~VerificationDeadline();
  VerificationDeadline(const VerificationDeadline &) = delete;
  VerificationDeadline &operator=(const VerificationDeadline &) = delete;

 private:
  bool owner_;
};

// The deadline of this thread's verification, or time_point::max() outside one.
std::chrono::steady_clock::time_point CurrentDeadline();

// Milliseconds left before `limit_ms` or the verification's deadline, the
// earlier; 0 once the deadline has passed.
uint32_t BoundedByDeadline(uint32_t limit_ms);

}  // namespace krynt::fetch
