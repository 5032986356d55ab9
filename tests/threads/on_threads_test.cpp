// Items shared out over threads kept between calls: every item runs once, a throw reaches the caller once every
// item has ended, and a call made from within an item (the walks call the readers, which share out their own
// items) ends instead of waiting on the threads it runs on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mcp/on_threads.h"

namespace {

TEST(OnThreads, EveryItemRunsOnceOverManyCallsAndThreadCounts) {
  struct Case {
    std::size_t count, threads;
  };
  for (const Case c : {Case{0, 8}, Case{1, 8}, Case{5, 1}, Case{7, 8}, Case{300, 8}, Case{300, 2}, Case{3, 64}}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<int> runs(c.count, 0);
      mcp::on_threads(c.count, c.threads, [&](std::size_t i) { ++runs[i]; });
      ASSERT_EQ(runs, std::vector<int>(c.count, 1)) << c.count << " items on " << c.threads << " threads";
    }
  }
}

TEST(OnThreads, TheLentThreadsWorkInTheCallersRequestAndKeepNoneAfterIt) {
  mcp::CallContext context(true, std::nullopt, nullptr);
  std::vector<mcp::CallContext*> seen(64, nullptr);
  std::atomic<int> others{0};
  const std::thread::id caller = std::this_thread::get_id();
  {
    const mcp::CallScope scope(&context);
    mcp::on_threads(seen.size(), 4, [&](std::size_t i) {
      seen[i] = mcp::current_call();
      others += std::this_thread::get_id() != caller;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  EXPECT_EQ(seen, std::vector<mcp::CallContext*>(seen.size(), &context));
  EXPECT_GT(others, 0) << "no item ran on a lent thread";
  // A cancel reaches the items on every thread.
  context.cancel();
  std::atomic<int> stopped{0};
  {
    const mcp::CallScope scope(&context);
    EXPECT_THROW(mcp::on_threads(16, 4, [&](std::size_t) {
                   try {
                     mcp::checkpoint();
                   } catch (const mcp::Cancelled&) {
                     ++stopped;
                     throw;
                   }
                 }),
                 mcp::Cancelled);
  }
  EXPECT_EQ(stopped, 16);
  // Outside a request, the same threads work in none.
  std::vector<mcp::CallContext*> after(64, &context);
  mcp::on_threads(after.size(), 4, [&](std::size_t i) { after[i] = mcp::current_call(); });
  EXPECT_EQ(after, std::vector<mcp::CallContext*>(after.size(), nullptr));
}

TEST(OnThreads, OneThreadIsTheCallersOwn) {
  const std::thread::id caller = std::this_thread::get_id();
  int elsewhere = 0;
  mcp::on_threads(50, 1, [&](std::size_t) { elsewhere += std::this_thread::get_id() != caller; });
  EXPECT_EQ(elsewhere, 0);
}

TEST(OnThreads, TheEarliestThrowReachesTheCallerOnceEveryItemHasEnded) {
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> ended{0};
    try {
      mcp::on_threads(64, 8, [&](std::size_t i) {
        std::this_thread::sleep_for(std::chrono::microseconds(i % 7 * 20));
        ++ended;
        if (i == 9 || i == 40) throw std::runtime_error("item " + std::to_string(i));
      });
      FAIL() << "no throw reached the caller";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "item 9");
      EXPECT_EQ(ended.load(), 64);
    }
  }
  // The threads are free for the next call.
  std::atomic<int> sum{0};
  mcp::on_threads(100, 8, [&](std::size_t i) { sum += static_cast<int>(i); });
  EXPECT_EQ(sum.load(), 4950);
}

// Items that share out items of their own, three deep, from several callers at once, more than the threads kept:
// a hang fails by the runner's time-out.
TEST(OnThreads, NestedCallsFromManyCallersAllEnd) {
  std::atomic<long> leaves{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c)
    callers.emplace_back([&] {
      mcp::on_threads(8, 8, [&](std::size_t) {
        mcp::on_threads(8, 8, [&](std::size_t) {
          mcp::on_threads(8, 8, [&](std::size_t) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            ++leaves;
          });
        });
      });
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(leaves.load(), 4L * 8 * 8 * 8);
}

// A child forked after threads were lent (the save tests fork a saving child) shares its items out over threads of
// its own: the parent's do not exist there, and waking them, or lending them a share, may wait for ever. Forty forks
// between calls, each child given 5 s before it counts as hung (about one in ten hung before).
TEST(OnThreads, AForkedChildSharesItsItemsOutAfresh) {
  int hung = 0;
  for (int k = 0; k < 40; ++k) {
    std::atomic<int> ran{0};
    mcp::on_threads(16, 8, [&](std::size_t) { ++ran; });
    ASSERT_EQ(ran.load(), 16);
    if (k % 2) std::this_thread::sleep_for(std::chrono::microseconds(k % 7 * 100));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(5);
      std::atomic<int> again{0};
      for (int j = 0; j < 5; ++j) mcp::on_threads(16, 8, [&](std::size_t) { ++again; });
      ::_exit(again.load() == 80 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++hung;
  }
  EXPECT_EQ(hung, 0) << "of 40 forked children";
}

}  // namespace
