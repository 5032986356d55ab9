// Reading install files side by side: the answers in the items' order, and an error as one read after the other.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "wendral/install/parallel_read.h"

namespace {

namespace pr = wendral::parallel_read;

TEST(ParallelRead, AnswersInTheItemsOrderForAnyThreadCount) {
  std::vector<int> items;
  for (int i = 0; i < 300; ++i) items.push_back(i);
  // Uneven work, so that later items often end first.
  auto read = [](int i) {
    if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return std::to_string(i * i);
  };
  const std::vector<std::string> one = pr::map(items, read, 1);
  ASSERT_EQ(one.size(), items.size());
  EXPECT_EQ(one[299], "89401");
  for (std::size_t threads : {0u, 2u, 8u, 1000u}) EXPECT_EQ(pr::map(items, read, threads), one) << threads;
  EXPECT_TRUE(pr::map(std::vector<int>{}, read).empty());
  EXPECT_GE(pr::threads(), 1u);
  EXPECT_LE(pr::threads(), 8u);
}

TEST(ParallelRead, TheEarliestItemsErrorReachesTheCaller) {
  std::vector<int> items;
  for (int i = 0; i < 100; ++i) items.push_back(i);
  for (std::size_t threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    try {
      pr::map(items, [](int i) {
        // The later failing item ends first.
        if (i == 20) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (i == 20 || i == 60) throw std::runtime_error("item " + std::to_string(i));
        return i;
      }, threads);
      FAIL() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "item 20");
    }
  }
}

}  // namespace
