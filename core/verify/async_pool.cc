#include "core/verify/async_pool.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "krynt_errors.h"

namespace krynt::verify {
namespace {

class Pool {
 public:
  // Joins every worker: those running finish their request, queued requests
  // are dropped (their callbacks are never called).
  ~Pool() {
    std::vector<std::thread> workers;
    std::deque<Job> dropped;
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
      dropped.swap(queue_);
      workers.swap(workers_);
    }
    wake_.notify_all();
    for (Job &j : dropped) j.drop();
    for (std::thread &w : workers) {
      // A callback that ends the process runs on a worker: that one cannot
      // wait for itself.
      if (w.get_id() == std::this_thread::get_id()) {
        w.detach();
      } else {
        w.join();
      }
    }
  }

  int32_t Submit(std::function<void()> job, std::function<void()> drop) {
    std::unique_lock<std::mutex> hold(lock_);
    if (stopping_) return EAGAIN;
    queue_.push_back(Job{std::move(job), std::move(drop)});
    if (idle_ == 0 && workers_.size() < kMaxAsyncWorkers) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error &e) {
        if (workers_.empty()) {
          queue_.pop_back();
          return e.code().value() != 0 ? e.code().value() : KRYN_E_NO_MEMORY;
        }
      }
    }
    hold.unlock();
    wake_.notify_one();
    return 0;
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      ++idle_;
      wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (stopping_) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      hold.unlock();
      job.run();
      job = Job{};
      hold.lock();
    }
  }

  struct Job {
    std::function<void()> run;
    std::function<void()> drop;
  };

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace

int32_t SubmitAsyncJob(std::function<void()> job, std::function<void()> drop) {
  // Made on first use, after the crypto library has set up its own exit
  // clean-up (the verification call opens the provider first): destroyed,
  // and its workers joined, before that clean-up runs.
  static Pool pool;
  try {
    return pool.Submit(std::move(job), std::move(drop));
  } catch (const std::bad_alloc &) {
    return KRYN_E_NO_MEMORY;
  }
}

}  // namespace krynt::verify
