// A value's text where a text stands: JSON values and the printed form of Lua values.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kestrix/value.h"
#include "wendral/text/value_text.h"

using wendral::value_text::of_json;
using wendral::value_text::printed;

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

TEST(ValueText, LuaValuesPrintIntegersAsIntegersRealsShortestAndTruthCapitalised) {
  const struct {
    kestrix::Value value;
    std::optional<std::string> text;
  } cases[] = {
      {kestrix::Value("it's"), "it's"},
      {kestrix::Value(""), ""},
      {kestrix::Value(2), "2"},
      {kestrix::Value(-40), "-40"},
      {kestrix::Value(2.0), "2.0"},
      {kestrix::Value(0.1), "0.1"},
      {kestrix::Value(1e16), "1e+16"},
      {kestrix::Value(true), "true"},
      {kestrix::Value(false), "false"},
      {kestrix::Value(), std::nullopt},
      {kestrix::Value(kestrix::Table::make()), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(printed(c.value), c.text) << static_cast<int>(c.value.kind());
}
