// The picture room's threads: a fixed few, started at the first picture and kept for the process, so that each
// keeps what it loaded (Pango's font map is one a thread) from one picture to the next.
#pragma once

#include <cstddef>
#include <functional>

namespace wendral::picture::workers {

// How many jobs run at once: the kept threads and the caller.
std::size_t width();

// Runs job(0) .. job(n - 1), each once, on the kept threads and the calling one, and returns when all are done;
// the first exception a job throws is thrown here once all are done.
void run_each(std::size_t n, const std::function<void(std::size_t)>& job);

}  // namespace wendral::picture::workers
