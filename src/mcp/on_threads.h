// Work on other threads: a result made beside the caller, and the calls for items 0..count-1 shared out over a
// few threads, each item taken by the next free thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <vector>

#include "mcp/call_context.h"

namespace mcp {

// A result made on a thread of its own while the caller goes on; made on the caller's thread, when the result
// is asked for, if no thread is to be had.
template <typename Make>
auto aside(Make make) -> std::future<decltype(make())> {
  try {
    return std::async(std::launch::async, make);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, make);
  }
}

namespace detail {

// The threads on_threads lends to its callers, kept from one call to the next (starting and joining a thread
// costs more than many of the calls' items). A call is lent only threads that are waiting for work, and threads
// started for it when too few wait, so a share is always taken by a thread that is free to run it: a call made
// from within a lent share is lent others, or runs alone, and never waits on a thread that waits on it.
class Helpers {
 public:
  // One call's work: `run(arg)` on each thread lent to it; `lent` counts the shares not yet done.
  struct Share {
    void (*run)(void*) = nullptr;
    void* arg = nullptr;
    std::size_t lent = 0;
  };

  static Helpers& get() {
    // Never destroyed: its threads wait on it until the process ends. A child forked from this process has none of
    // them (only the forking thread goes on there), so it starts a set of its own: the one it inherited counts
    // threads that wait in the parent alone, and a share lent to them would never be taken.
    static const bool forks_start_afresh =
        (::pthread_atfork(nullptr, nullptr, [] { current() = new Helpers; }), true);
    (void)forks_start_afresh;
    return *current();
  }

  // Lends at most `wanted` threads to `share`; returns how many it lent (a thread the system refuses is not
  // lent).
  std::size_t lend(Share& share, std::size_t wanted) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t lent = 0;
    // Each share is counted as it is queued, so that a share queued before a thread or the queue's room is
    // refused is still waited for: the caller's thread takes what is not lent.
    try {
      while (lent < wanted && waiting_ > queued_.size()) {
        queued_.push_back(&share);
        ++share.lent;
        ++lent;
      }
      while (lent < wanted && started_ < kMostThreads) {
        std::thread([this] { serve(); }).detach();
        ++started_;
        queued_.push_back(&share);
        ++share.lent;
        ++lent;
      }
    } catch (const std::exception&) {
      // no thread or no room to be had (std::system_error, std::bad_alloc)
    }
    if (lent == 1) wake_.notify_one();
    else if (lent > 1) wake_.notify_all();
    return lent;
  }

  // Takes back the shares no thread has begun, then waits for the others to end.
  void finish(Share& share) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t before = queued_.size();
    queued_.erase(std::remove(queued_.begin(), queued_.end(), &share), queued_.end());
    share.lent -= before - queued_.size();
    done_.wait(lock, [&] { return share.lent == 0; });
  }

 private:
  static constexpr std::size_t kMostThreads = 64;

  static Helpers*& current() {
    static Helpers* helpers = new Helpers;
    return helpers;
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++waiting_;
      wake_.wait(lock, [&] { return !queued_.empty(); });
      --waiting_;
      Share* share = queued_.front();
      queued_.pop_front();
      lock.unlock();
      share->run(share->arg);
      lock.lock();
      if (--share->lent == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Share*> queued_;
  std::size_t waiting_ = 0;
  std::size_t started_ = 0;
};

}  // namespace detail

// Runs `each(i)` for every i below `count`, the items taken in turn by at most `threads` threads (the caller's
// thread is one of them, the others lent by a set of threads kept between calls; a thread the system refuses
// leaves its share to the others). What a call throws reaches the caller once every call has ended; of several,
// the earliest item's. The lent threads work in the caller's request context (call_context.h).
template <typename Each>
void on_threads(std::size_t count, std::size_t threads, Each each) {
  std::vector<std::exception_ptr> errors(count);
  std::atomic<std::size_t> next{0};
  CallContext* const context = current_call();
  auto work = [&] {
    const CallScope scope(context);
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        each(i);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  };
  const std::size_t extra = std::min(threads, count);
  if (extra > 1) {
    detail::Helpers::Share share;
    share.run = [](void* arg) { (*static_cast<decltype(work)*>(arg))(); };
    share.arg = &work;
    detail::Helpers& helpers = detail::Helpers::get();
    helpers.lend(share, extra - 1);
    work();
    helpers.finish(share);
  } else {
    work();
  }
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace mcp
