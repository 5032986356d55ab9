// Reads many install files at once: one call per item on a few threads, the answers in the items' order.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace wendral::parallel_read {

// The threads a walk of the install uses: the machine's cores, at most eight.
inline std::size_t threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores, 1, 8);
}

// `read(item)` for every item, each on one of at most `at_most` threads, answered in the items' order. `read`
// must touch nothing the other calls touch (each call makes its own parser and its own text). What one call
// throws reaches the caller once every call has ended; of several, the one of the earliest item.
template <typename T, typename Read>
auto map(const std::vector<T>& items, Read read, std::size_t at_most = threads())
    -> std::vector<std::invoke_result_t<Read&, const T&>> {
  using Answer = std::invoke_result_t<Read&, const T&>;
  std::vector<Answer> out;
  out.reserve(items.size());
  const std::size_t count = std::min(at_most, items.size());
  if (count <= 1) {
    for (const T& item : items) out.push_back(read(item));
    return out;
  }
  std::vector<std::optional<Answer>> answers(items.size());
  std::vector<std::exception_ptr> errors(items.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < items.size(); i = next++) {
      try {
        answers[i].emplace(read(items[i]));
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(count - 1);
  // A thread the system refuses leaves its share to the others.
  for (std::size_t t = 1; t < count; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : pool) t.join();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (errors[i]) std::rethrow_exception(errors[i]);
    out.push_back(std::move(*answers[i]));
  }
  return out;
}

}  // namespace wendral::parallel_read
