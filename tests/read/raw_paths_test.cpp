// Tests of the raw path machinery: tokens, rendering, the strict step's refusals, both walks and the read-back checks.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "wendral/tools/raw/raw.h"

namespace {

using namespace wendral::tools::raw;
using kestrix::Table;
using kestrix::Value;
using json = nlohmann::ordered_json;

// Joins the tokens with blanks and puts # before an index, so that a[1] comes out as "a #1" and
// a.1 as "a 1". The two forms reach different keys, and the texts alone would look the same.
std::string tokens_shown(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) out += (out.empty() ? "" : " ") + (t.is_index ? "#" + t.text : t.text);
  return out;
}

TEST(RawPath, Tokens) {
  // Digits alone between closed brackets make an index, with leading zeros dropped. Other
  // bracketed text, and an unclosed bracket as in "a[1", gives a text token without the bracket.
  // Empty pieces between dots or brackets vanish, so "a..b" equals "a.b" and "[]" gives no token
  // at all.
  const std::pair<std::string, std::string> cases[] = {
      {"weather.clouds.density", "weather clouds density"},
      {"trig.conditions[2]", "trig conditions #2"},
      {"a[1].b", "a #1 b"},
      {"a.[1]b", "a #1 b"},
      {"a..b", "a b"},
      {".a.b.", "a b"},
      {"a[01]", "a #1"},
      {"a.1", "a 1"},
      {"a[-1]", "a -1"},
      {"a[x]", "a x"},
      {"a['x']", "a 'x'"},
      {"a[1", "a 1"},
      {"[2]", "#2"},
      {"a[\xd9\xa3]", "a #3"},  // ARABIC-INDIC DIGIT THREE
      {"key with blanks.x", "key with blanks x"},
      {"", ""},
      {".", ""},
      {"[]", ""},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(tokens_shown(_parse_path(path)), want) << path;
  // Rendering starts from the tokens, not the typed path, so a[007] comes back as a[7]. No dot is
  // written before an index or at the start.
  EXPECT_EQ(_fmt_path(_parse_path("a[1].b")), "a[1].b");
  EXPECT_EQ(_fmt_path(_parse_path("[2].a")), "[2].a");
  EXPECT_EQ(_fmt_path(_parse_path("a[007]")), "a[7]");
  EXPECT_EQ(_fmt_path({}), "<root>");
  // An index beyond the integer range matches nothing and is shown by its digits.
  auto big = _parse_path("a[000123456789012345678901234567890]");
  // The index is optional, so code that uses it must check it first. The text still loses its
  // leading zeros.
  EXPECT_FALSE(big[1].index.has_value());
  EXPECT_EQ(big[1].text, "123456789012345678901234567890");
}

// Wraps the text in an assignment to v, parses it and takes v out again. The result of find is
// dereferenced unchecked, so the text must give v a value.
Value lua(const std::string& text) { return *kestrix::loads("v = " + text)->find("v"); }

// Returns the message of the refusal, or an empty text when the walk succeeds. The path goes in
// twice: parsed for the walk, and as typed for the message, which is why 'four..x[007]' is quoted
// unchanged.
std::string read_refusal(const Value& root, const std::string& path) {
  try {
    _walk_read(root, _parse_path(path), "get_raw_lua", path);
  } catch (const RawRefusal& e) {
    return e.what();
  }
  return {};
}

TEST(RawPath, StrictStepRefusals) {
  Value root = lua(R"({four = {10, 20, 30, 40}, gap = {[1] = 1, [2] = 2, [4] = 4}, country = {"a", "b"},
                       mixed = {a = 1, b = 2, [1] = 3}, fog = false, name = "x"})");
  // The place after "failure at" is the last value reached, not the step that failed: gap[1].3
  // stops at gap[1], which holds the integer 1. The range hint depends on keys without gaps: four
  // has 1 to 4 and gets [1..4], while gap has 1, 2 and 4 and gets none. In the key lists a text
  // key carries its own quotes inside the outer ones, which tells it from a number key.
  const std::pair<std::string, std::string> cases[] = {
      {"four[0]",
       "get_raw_lua failed on path 'four[0]': index [0] not found in 1-indexed table (available integer keys: [1, 2, 3, "
       "4]) (failure at four). Hint: DCS Lua tables (zones, triggers, units, etc.) are 1-indexed; the lowest valid "
       "index is 1, not 0."},
      {"four[5]",
       "get_raw_lua failed on path 'four[5]': index [5] not found in 1-indexed table (available integer keys: [1, 2, 3, "
       "4]) (failure at four). Hint: valid index range is [1..4]."},
      {"gap[3]",
       "get_raw_lua failed on path 'gap[3]': index [3] not found in 1-indexed table (available integer keys: [1, 2, "
       "4]) (failure at gap)."},
      // A text token that is a number key's digits is told the form that reaches it; one the table lacks is not.
      {"country.1",
       "get_raw_lua failed on path 'country.1': key '1' not found (available keys at this level: ['1', '2']) (failure "
       "at country). Hint: the key 1 of this table is a number, which a name after a dot never matches; write it as "
       "an index: country[1]."},
      {"mixed.01.x",
       "get_raw_lua failed on path 'mixed.01.x': key '01' not found (available keys at this level: [\"'a'\", \"'b'\", "
       "'1']) (failure at mixed). Hint: the key 1 of this table is a number, which a name after a dot never matches; "
       "write it as an index: mixed[1]."},
      {"gap[1].3",
       "get_raw_lua failed on path 'gap[1].3': cannot read key '3' from value of type integer (failure at gap[1])."},
      {"gap.3",
       "get_raw_lua failed on path 'gap.3': key '3' not found (available keys at this level: ['1', '2', '4']) (failure "
       "at gap)."},
      {"mixed.c",
       "get_raw_lua failed on path 'mixed.c': key 'c' not found (available keys at this level: [\"'a'\", \"'b'\", "
       "'1']) (failure at mixed)."},
      {"fog.x", "get_raw_lua failed on path 'fog.x': cannot read key 'x' from value of type boolean (failure at fog)."},
      {"name[1]",
       "get_raw_lua failed on path 'name[1]': cannot apply integer index [1] to value of type string (failure at name)."},
      {"nope", "get_raw_lua failed on path 'nope': key 'nope' not found (available keys at this level: [\"'country'\", "
               "\"'fog'\", \"'four'\", \"'gap'\", \"'mixed'\", \"'name'\"]) (failure at <root>)."},
      {"four..x[007]",
       "get_raw_lua failed on path 'four..x[007]': key 'x' not found (available keys at this level: ['1', '2', '3', "
       "'4']) (failure at four)."},
      {"", "get_raw_lua failed: empty path"},
      {"[]", "get_raw_lua failed: empty path"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(read_refusal(root, path), want) << path;
  EXPECT_EQ(kestrix::as_json(_walk_read(root, _parse_path("country[1]"), "op", "country[1]")), "a");
  // A stored false is a value that was found; it must not be taken for a missing key.
  EXPECT_EQ(kestrix::as_json(_walk_read(root, _parse_path("fog"), "op", "fog")), false);
}

// The walk goes through all tokens but the last and returns the container together with that last
// token, still unapplied. A missing text key on the way gets a new table, but a missing index is
// refused. For foo[1].x, foo is therefore added empty, and [1] then fails with no integer keys to
// list.
TEST(RawPath, WalkForSet) {
  Value root = lua("{enable_fog = false, clouds = {density = 1}}");
  try {
    _walk_for_set(root, _parse_path("foo[1].x"), "set_raw_lua", "foo[1].x");
    // Without this, a walk that refused nothing would skip the catch block and the test would
    // pass.
    FAIL();
  } catch (const RawRefusal& e) {
    EXPECT_STREQ(e.what(), "set_raw_lua failed on path 'foo[1].x': index [1] not found in 1-indexed table (available "
                           "integer keys: []) (failure at foo).");
  }
  EXPECT_TRUE(root.table()->contains("foo"));  // the table added on the way stays
  try {
    // The value false at enable_fog is present, so it is refused as a container rather than
    // replaced by a new table.
    _walk_for_set(root, _parse_path("enable_fog.x"), "set_raw_lua", "enable_fog.x");
    FAIL();
  } catch (const RawRefusal& e) {
    EXPECT_STREQ(e.what(), "set_raw_lua failed on path 'enable_fog.x': cannot apply key 'x' at terminal step to value "
                           "of type boolean (failure at enable_fog).");
  }
  // A number key named as a text on the way is refused with the form that reaches it, nothing added.
  Value zones = lua("{zones = {[1] = {radius = 100}}}");
  try {
    _walk_for_set(zones, _parse_path("zones.1.radius"), "set_raw_lua", "zones.1.radius");
    FAIL();
  } catch (const RawRefusal& e) {
    EXPECT_STREQ(e.what(), "set_raw_lua failed on path 'zones.1.radius': key '1' not found (available keys at this "
                           "level: ['1']) (failure at zones). Hint: the key 1 of this table is a number, which a name "
                           "after a dot never matches; write it as an index: zones[1].");
  }
  // This looks for the text key "1", which could stand beside the number key 1 and be mistaken for
  // it.
  EXPECT_FALSE(zones.table()->find("zones")->table()->contains("1"));
  // The last token need not exist yet: clouds has no key 9, and the walk still succeeds.
  auto [container, last] = _walk_for_set(root, _parse_path("clouds[9]"), "set_raw_lua", "clouds[9]");
  EXPECT_EQ(container.table(), root.table()->find("clouds")->table());
  EXPECT_EQ(last, Token::number(9));
}

TEST(RawReadBack, NoneAsTextAndDroppedKeys) {
  auto j = [](const char* text) { return kestrix::value_of_json(json::parse(text)); };
  // The key here is the number 1, while the JSON key "1" is a text. Written as a text and read
  // back as a number, it counts as dropped.
  Value numbered = lua("{[1] = {x = 1}}");
  // The path is the prefix of every reported path, and a lone value is reported under the path
  // itself. A null that comes back absent is not a dropped key, as with b.d in the first case. A
  // dropped table is named once, without its contents: p.1, not p.1.x. If a table comes back as a
  // plain value, nothing below it is reported. Paths keep the order in which the keys were
  // written, so z precedes y.
  struct Case {
    Value written, back;
    std::string path;
    std::vector<std::string> none, dropped;
  } cases[] = {
      {j(R"({"a": 1, "b": {"c": 2, "d": null}})"), j(R"({"a": 1, "b": {}})"), "weather.x", {}, {"weather.x.b.c"}},
      {j(R"({"preset": null})"), j(R"({"preset": "None"})"), "weather.halo", {"weather.halo.preset"}, {}},
      {Value(), Value("None"), "weather.halo.preset", {"weather.halo.preset"}, {}},
      {Value(), Value(), "weather.halo.preset", {}, {}},
      {Value("None"), Value("None"), "p", {}, {}},
      {j(R"({"a": {"b": 1}})"), j(R"({"a": 5})"), "p", {}, {}},
      {j(R"([{"x": 1}])"), j("[]"), "p", {}, {"p.1"}},
      {j(R"({"1": {"x": 1}})"), numbered, "p", {}, {"p.1"}},
      {j(R"({"a": {"z": 1, "y": 2}, "b": 3})"), j(R"({"a": {}})"), "p", {}, {"p.a.z", "p.a.y", "p.b"}},
  };
  // Both checks run on each case, so a finding of one must not also turn up in the other.
  for (const Case& c : cases) {
    EXPECT_EQ(_none_as_text(c.written, c.back, c.path), c.none) << shown(c.written);
    EXPECT_EQ(_dropped_keys(c.written, c.back, c.path), c.dropped) << shown(c.written);
  }
}

TEST(RawValues, ShownFormAndLooseEquality) {
  // A JSON list is the table a mission file holds, keyed from 1.
  const std::string text = "{\"a\": [1, 0.25, true, null, \"it's\"], \"b\": 1e-05}";
  // Texts take single quotes unless they contain one, as "it's" does.
  const std::string want = "{'a': {1: 1, 2: 0.25, 3: true, 4: null, 5: \"it's\"}, 'b': 1e-05}";
  EXPECT_EQ(shown(kestrix::value_of_json(json::parse(text))), want);
  // A whole real keeps its ".0" when shown, so 5.0 and 5 stay distinct there even though
  // same_value treats them as equal.
  auto real_under_one = Table::make();
  real_under_one->set(1, Value(5.0));
  EXPECT_EQ(shown(Value(real_under_one)), "{1: 5.0}");
  EXPECT_TRUE(same_value(Value(5), Value(5.0)));
  EXPECT_TRUE(same_value(Value(true), Value(1)));
  // Looseness covers number types and booleans, but null equals no zero.
  EXPECT_FALSE(same_value(Value(), Value(0)));
  EXPECT_TRUE(same_value(kestrix::value_of_json(json::parse("[1]")), lua("{1}")));
  // Key order does not count, and the loose number comparison also applies inside nested tables: 2
  // matches 2.0 under b.
  EXPECT_TRUE(same_value(lua("{a = 1, b = {2}}"), lua("{b = {2.0}, a = 1}")));
}

}  // namespace
