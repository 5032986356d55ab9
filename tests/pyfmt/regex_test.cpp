// Regular expressions: a matcher that stops on its limits under a strict pattern throws rather than reading as no
// match, so a reader never takes a shortened scan for a whole one.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
