// The workers of the asynchronous chain verification: at most
// kMaxAsyncWorkers threads, made when requests wait and none is idle, that
// take requests in order. At process exit (or when the library is unloaded)
// the pool stops taking requests and joins its workers before the crypto
// library's own clean-up runs, so no worker is still running, or destroying
// its thread-local state, while that clean-up frees what it uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace krynt::verify {

inline constexpr std::size_t kMaxAsyncWorkers = 16;

// Queues `job` for a worker; `drop` runs instead when the pool stops before
// a worker took the job. 0, KRYN_E_NO_MEMORY, EAGAIN when the pool is
// stopping (the process is ending), or the thread-creation error number when
// no worker exists and none could be made (neither function runs then).
// Requests already running when the process ends are finished first: exit
// waits for them, at most for the verification's deadline.
int32_t SubmitAsyncJob(std::function<void()> job, std::function<void()> drop);

}  // namespace krynt::verify
