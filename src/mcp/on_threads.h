// Work on other threads: a result made beside the caller, and the calls for items 0..count-1 shared out over a
// few threads, each item taken by the next free thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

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

// Runs `each(i)` for every i below `count`, the items taken in turn by at most `threads` threads (the caller's
// thread is one of them; a thread the system refuses leaves its share to the others). What a call throws reaches
// the caller once every call has ended; of several, the earliest item's.
template <typename Each>
void on_threads(std::size_t count, std::size_t threads, Each each) {
  std::vector<std::exception_ptr> errors(count);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        each(i);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  const std::size_t extra = std::min(threads, count);
  if (extra > 1) pool.reserve(extra - 1);
  for (std::size_t t = 1; t < extra; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : pool) t.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace mcp
