// The state file of one CRL number scope: the last number issued and which
// kinds (complete, delta) were issued with it. One line of text,
// "crlNumber N complete|delta|both", owner-only, replaced by rename; a lock
// file beside it (FILE.lock) orders issuers of the same scope.
#pragma once

#include <cstdint>
#include <string>

namespace krynt::issue {

enum CrlKind : uint32_t { kComplete = 1, kDelta = 2 };

class CrlNumberState {
 public:
  explicit CrlNumberState(std::string path) : path_(std::move(path)) {}

  // Reads the file; a missing file is an empty scope. KRYN_E_ISSUE_STATE_FILE
  // for a file that is not an owner's regular file or not of the form above.
  int32_t Read();

  // The number a CRL of `kind` takes: `requested`, or the next one for 0.
  // KRYN_E_ISSUE_CRL_NUMBER when `requested` is not above the last number
  // (or equal to it with `kind` not yet issued under it).
  int32_t Resolve(uint64_t requested, CrlKind kind, uint64_t *out_number) const;

  // Records `number` for `kind` and replaces the file, after reading it
  // again under the scope's lock file (FILE.lock): KRYN_E_ISSUE_CRL_NUMBER
  // when another issuer took the number since Read.
  int32_t Commit(uint64_t number, CrlKind kind);

 private:
  int32_t Replace(uint64_t number, CrlKind kind);

  std::string path_;
  bool present_ = false;
  uint64_t last_ = 0;
  uint32_t kinds_ = 0;
};

}  // namespace krynt::issue
