#include "wendral/picture/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace wendral::picture::workers {

namespace {

// At most four jobs at once: the pictures' time is spent in a few bands and blocks, and the host is shared.
constexpr std::size_t MOST = 4;

// One run_each call: its jobs taken in turn by whichever thread is free, until none is left.
struct Batch {
  std::size_t n;
  const std::function<void(std::size_t)>* job;
  std::atomic<std::size_t> next{0};
  std::size_t done = 0;  // under the pool's lock
  std::exception_ptr error;
  std::condition_variable finished;
  // Runs jobs until none is left untaken; how many it ran.
  std::size_t drain(std::mutex& lock) {
    std::size_t ran = 0;
    for (std::size_t k; (k = next.fetch_add(1)) < n; ++ran) {
      try {
        (*job)(k);
      } catch (...) {
        std::lock_guard<std::mutex> hold(lock);
        if (!error) error = std::current_exception();
      }
    }
    return ran;
  }
};

class Pool {
 public:
  Pool() {
    const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    for (std::size_t k = 1; k < std::min(MOST, cores); ++k) {
      try {
        std::thread([this] { serve(); }).detach();
        ++threads_;
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  std::size_t width() const { return threads_ + 1; }
  void run(std::size_t n, const std::function<void(std::size_t)>& job) {
    if (n == 0) return;
    auto batch = std::make_shared<Batch>();
    batch->n = n;
    batch->job = &job;
    if (n > 1 && threads_ > 0) {
      std::lock_guard<std::mutex> hold(lock_);
      for (std::size_t k = 1; k < std::min(n, width()); ++k) queue_.push_back(batch);
      wake_.notify_all();
    }
    const std::size_t ran = batch->drain(lock_);
    std::unique_lock<std::mutex> hold(lock_);
    batch->done += ran;
    batch->finished.wait(hold, [&] { return batch->done == n; });
    if (batch->error) std::rethrow_exception(batch->error);
  }

 private:
  // A kept thread: takes a batch with jobs left and runs what it can of it.
  void serve() {
    for (;;) {
      std::shared_ptr<Batch> batch;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [&] { return !queue_.empty(); });
        batch = std::move(queue_.front());
        queue_.pop_front();
      }
      const std::size_t ran = batch->drain(lock_);
      std::lock_guard<std::mutex> hold(lock_);
      batch->done += ran;
      if (batch->done == batch->n) batch->finished.notify_all();
    }
  }
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Batch>> queue_;
  std::size_t threads_ = 0;
};

Pool& pool() {
  // Never destroyed: its threads serve until the process ends.
  static Pool* const kept = new Pool();
  return *kept;
}

}  // namespace

std::size_t width() { return pool().width(); }

void run_each(std::size_t n, const std::function<void(std::size_t)>& job) { pool().run(n, job); }

}  // namespace wendral::picture::workers
