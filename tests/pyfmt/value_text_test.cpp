// A value's text where a text stands: JSON values and the printed form of Lua values.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kestrix/value.h"
#include "wendral/text/value_text.h"

using wendral::value_text::kind_of;
using wendral::value_text::of_json;
using wendral::value_text::printed;
using wendral::value_text::with_article;

TEST(ValueText, JsonTextsStandBareAndAnythingElseInItsJsonForm) {
  // Compact JSON is expected here, with no space and with double quotes, where pyfmt::repr writes
  // [1, 'a']. A JSON string loses its quotes, so the text 7 and the number 7 would read alike.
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
  // The number's subtype decides the form: integer 2 prints 2 and real 2.0 prints 2.0. Nil and
  // tables have no text and give nullopt, which differs from the empty text of an empty string, so
  // a caller can tell the two apart.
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

TEST(ValueText, KindsAreNamedAsJsonAndTheMissionsLuaNameThem) {
  using json = nlohmann::ordered_json;
  // The unsigned 7u is named integer like a signed 7, though the JSON library stores the two as
  // different types. Integer, array and object take "an"; null takes no article.
  const struct {
    json value;
    std::string kind, with_article;
  } json_cases[] = {
      {"x", "string", "a string"},      {7, "integer", "an integer"},
      {json(7u), "integer", "an integer"}, {-2.5, "number", "a number"},
      {true, "boolean", "a boolean"},   {nullptr, "null", "null"},
      {json::array(), "array", "an array"}, {json::object(), "object", "an object"},
  };
  for (const auto& c : json_cases) {
    EXPECT_EQ(kind_of(c.value), c.kind) << c.value.dump();
    EXPECT_EQ(with_article(kind_of(c.value)), c.with_article) << c.value.dump();
  }
  // A table with a value under key 1 is list-like, yet it must be named table just as an empty one
  // is, not array.
  auto sequence = kestrix::Table::make();
  sequence->set(kestrix::Key(1), kestrix::Value("a"));
  const struct {
    kestrix::Value value;
    std::string kind, with_article;
  } lua_cases[] = {
      {kestrix::Value("x"), "string", "a string"},
      {kestrix::Value(3), "integer", "an integer"},
      {kestrix::Value(3.0), "number", "a number"},
      {kestrix::Value(false), "boolean", "a boolean"},
      {kestrix::Value(), "nil", "nil"},
      {kestrix::Value(kestrix::Table::make()), "table", "a table"},
      {kestrix::Value(sequence), "table", "a table"},
  };
  for (const auto& c : lua_cases) {
    EXPECT_EQ(kind_of(c.value), c.kind) << static_cast<int>(c.value.kind());
    EXPECT_EQ(with_article(kind_of(c.value)), c.with_article) << static_cast<int>(c.value.kind());
  }
}
