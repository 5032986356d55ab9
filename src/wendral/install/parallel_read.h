// Reads many install files at once: one call per item on a few threads, the answers in the items' order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "mcp/on_threads.h"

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
  mcp::on_threads(items.size(), count, [&](std::size_t i) { answers[i].emplace(read(items[i])); });
  for (std::optional<Answer>& answer : answers) out.push_back(std::move(*answer));
  return out;
}

}  // namespace wendral::parallel_read
