// The picture room's share of the kept threads (mcp/on_threads, started when first asked for and kept for the
// process, so that each keeps what it loaded, Pango's font map being one a thread, from one picture to the next).
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

#include "mcp/on_threads.h"

namespace wendral::picture::workers {

// How many jobs run at once, the caller's among them: at most four (the pictures' time is spent in a few bands and
// blocks, and the host is shared), at most one a core.
inline std::size_t width() {
  static const std::size_t most = std::min<std::size_t>(4, std::max(1u, std::thread::hardware_concurrency()));
  return most;
}

// Runs job(0) .. job(n - 1), each once, on the kept threads and the calling one, and returns when all are done;
// of the jobs that throw, the earliest's exception is thrown here once all are done.
template <typename Job>
void run_each(std::size_t n, Job job) {
  mcp::on_threads(n, width(), job);
}

}  // namespace wendral::picture::workers
