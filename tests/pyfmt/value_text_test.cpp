// A value's text where a text stands: JSON values.
#include <gtest/gtest.h>

#include <string>

#include "wendral/text/value_text.h"

using wendral::value_text::of_json;

TEST(ValueText, JsonTextsStandBareAndAnythingElseInItsJsonForm) {
  const struct {
    nlohmann::ordered_json value;
    std::string text;
  } cases[] = {
      {"F-16C_50", "F-16C_50"}, {"", ""}, {7, "7"}, {2.5, "2.5"}, {true, "true"}, {nullptr, "null"},
      {nlohmann::ordered_json::array({1, "a"}), "[1,\"a\"]"},
  };
  for (const auto& c : cases) EXPECT_EQ(of_json(c.value), c.text) << c.value.dump();
}
