// Regular expressions: a matcher that stops on its limits under a strict pattern throws rather than reading as no
// match, so a reader never takes a shortened scan for a whole one.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "wendral/text/regex.h"

namespace {

using wendral::Regex;

TEST(Regex, AStrictPatternThrowsWhenTheMatcherStops) {
  // Exponential backtracking on a text that never matches runs into the match limit.
  const std::string text = std::string(40, 'a') + "b";
  Regex::Options strict;
  strict.strict = true;
  const Regex hard("^(a|a)+$", strict);
  EXPECT_THROW(hard.search(text), wendral::RegexError);
  EXPECT_THROW(hard.find_all(text), wendral::RegexError);
  EXPECT_FALSE(Regex("^(a|a)+$").search(text)) << "an ordinary pattern reads the stop as no match";
  // A plain miss is no error under a strict pattern.
  EXPECT_FALSE(Regex("^a+$", strict).find(text));
  EXPECT_EQ(Regex("a", strict).find_all("banana").size(), 3u);
}

// The anchored forms are made, and every form compiled to machine code, on its first use: the same answers as a
// search gives, from a moved pattern and from several threads at once.
TEST(Regex, WholeAndAnchoredMatchesAgreeWhenFirstUsedFromSeveralThreads) {
  Regex moved("([a-z]+)=([0-9]+)");
  const Regex re = std::move(moved);
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        wrong[t] += !re.full_match("abc=12") + re.full_match("abc=12 ") + re.full_match("x abc=12");
        auto at = re.match_at("x abc=12;", 2);
        wrong[t] += !at || at->begin != 2 || at->end != 8 || *at->group("x abc=12;", 1) != "abc";
        wrong[t] += re.match_at("x abc=12;", 1).has_value();
        wrong[t] += !re.find("x abc=12;") || re.find("x abc=12;")->begin != 2;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
  EXPECT_THROW(Regex("(unclosed"), std::invalid_argument) << "a bad pattern still refuses at once";
}

}  // namespace
