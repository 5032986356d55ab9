// Tests of the readers of the editor's Lua source: comment removal, values, enums, call arguments.
#include <gtest/gtest.h>

#include <string>

#include "wendral/install/dcs_task_filter_lua.h"

namespace {

using namespace wendral::dcs_task_filter;

// A line comment goes but its newline stays, and a long comment shrinks to the newlines inside it,
// so "a --[[ one\ntwo\nthree ]] b" keeps two. A long bracket closes only at the same number of
// equals signs. An unclosed quote ends at its line break here, so the comment on the next line
// still goes.
TEST(StripComments, KeepsStringsAndLineNumbers) {
  struct Case {
    std::string src, want;
  } cases[] = {
      {"a = 'x -- y' -- gone\nb", "a = 'x -- y' \nb"},
      {"a --[[ one\ntwo\nthree ]] b", "a \n\n b"},
      {"x --[[ c ]]-- rest\ny", "x \ny"},
      {"--[==[ a ]] still\n]==] z", "\n z"},
      {"--[[ open\nforever", "\n"},
      {"s = [[ -- kept ]] t", "s = [[ -- kept ]] t"},
      {"s = 'it\\'s -- in' -- out", "s = 'it\\'s -- in' "},
      {"s = 'open -- in\nnext -- out", "s = 'open -- in\nnext "},
      {"v = [=[ ]] -- ]=] w", "v = [=[ ]] -- ]=] w"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_lua_comments(c.src), c.want) << c.src;
}

// One keyed entry turns the whole table into an object and drops its positional entries, whichever
// comes first. Explicit number keys do not set the order: [2] = 'b', [1] = 'a' gives b, then a. A
// semicolon after a positional entry is read as a value of its own, the null in [1,null,2].
TEST(LuaValue, ReadsTheValueForms) {
  struct Case {
    std::string text;
    std::string want;  // the value as JSON
  } cases[] = {
      {"{}", "[]"},
      {"{ 'a', \"b\", 3 }", R"(["a","b",3])"},
      {"{ x = 1, 'a' }", R"({"x":1})"},
      {"{ 'a', x = 1 }", R"({"x":1})"},
      {"{ ['x'] = 1, [\"y\"] = 2, z = 3 }", R"({"x":1,"y":2,"z":3})"},
      {"{ a = 1; b = 2 }", R"({"a":1,"b":2})"},
      {"{ 1; 2 }", R"([1,null,2])"},
      {"{[2] = 'b', [1] = 'a'}", R"(["b","a"])"},
      {"{ id = 'Orbit', params = { pattern = AI.Task.OrbitPattern.RACE_TRACK } }",
       R"({"id":"Orbit","params":{"pattern":{"__enum__":"AI","name":"Task"}}})"},
      {"{ a = 1, b = { 2", R"({"a":1,"b":[2]})"},
      {"10.", "10.0"},
      {"-3", "-3"},
      {"0x1F", "0"},
      {"nilValue", R"({"__ref__":"nilValue"})"},
      {"true", "true"},
      {"{ name = _('Orbit'), x = 1 }", R"({"name":{"__ref__":"_"},"x":1})"},
      {"{ a = 1, a = 2 }", R"({"a":2})"},
      {"'it\\'s'", R"("it\\'s")"},
      {"{ t = 'é' , 'x' }", R"({"t":"é"})"},
  };
  // Comparing the dumped text rather than the values also checks key order and tells 10.0 from 10.
  for (const auto& c : cases) {
    EXPECT_EQ(lua_value(c.text, 0).first.dump(), c.want) << c.text;
  }
}

TEST(LuaValue, PositionsAndFailures) {
  // Reading continues after the value; an unclosed table ends beyond the text.
  EXPECT_EQ(lua_value("  abc def", 0).second, 5u);
  // The text has 16 characters, and each of the two unclosed tables adds one, which gives 18.
  EXPECT_EQ(lua_value("{ a = 1, b = { 2", 0).second, 18u);
  // An unreadable character gives null but is still passed over, so a caller's loop moves on.
  EXPECT_EQ(lua_value("-x", 0), std::make_pair(Json(nullptr), std::size_t(1)));
  EXPECT_EQ(lua_value(")", 0).second, 1u);
  EXPECT_EQ(lua_value("   ", 0), std::make_pair(Json(nullptr), std::size_t(3)));
  // A quote with no partner anywhere fails; a far partner closes the string.
  EXPECT_THROW(lua_value("{ a = 'abc }", 0), LuaReadError);
  EXPECT_EQ(lua_value("'abc\nmore' x", 0).first, "abc\nmore");
  // An escaped quote does not end the string.
  EXPECT_THROW(lua_value("'abc\\'", 0), LuaReadError);
}

TEST(LuaValue, DeepNestingNeedsNoRecursion) {
  std::string deep(200000, '{');
  auto [v, end] = lua_value(deep, 0);
  EXPECT_TRUE(v.is_array());
  // One step for each brace read and one for each table left unclosed.
  EXPECT_EQ(end, deep.size() * 2);
  // A large flat table of several megabytes.
  std::string big = "{";
  for (int i = 0; i < 200000; ++i) big += "{ id = 'T" + std::to_string(i) + "', n = " + std::to_string(i) + " },\n";
  big += "}";
  auto [list, pos] = lua_value(big, 0);
  ASSERT_EQ(list.size(), 200000u);
  EXPECT_EQ(list[199999]["n"], 199999);
  EXPECT_EQ(pos, big.size());
}

TEST(NthCallArg, SplitsTopLevelCommasOnly) {
  const std::string chunk = "f(a, g(b, c), {d, e}, 'x,y', function() local p, q = 1, 2 end, z)";
  // Indexes count from 0, and the blank after the comma stays in the argument.
  EXPECT_EQ(nth_call_arg(chunk, 5), " z");
  EXPECT_EQ(nth_call_arg(chunk, 2), " {d, e}");
  EXPECT_EQ(nth_call_arg(chunk, 3), " 'x,y'");
  // An index past the last argument gives nothing, while the empty call f() has an empty argument
  // 0.
  EXPECT_EQ(nth_call_arg(chunk, 6), std::nullopt);
  EXPECT_EQ(nth_call_arg("f()", 0), "");
  EXPECT_EQ(nth_call_arg("f(a", 0), std::nullopt);
  EXPECT_EQ(nth_call_arg("no call", 0), std::nullopt);
}

TEST(LuaEnum, ReadsIntegerMembers) {
  // Only a brace at the start of a line ends the table. The indented one does not, so X is still
  // read, and the ROE of Other does not replace 0.
  const std::string text =
      "local OptionName = {\n  ROE = 0,\n  NEG = -4,\n  REAL = 1.5,\n  F = f(),\n  nested = { IN = 7 },\n  }\n"
      "  X = 9\n}\nlocal Other = { ROE = 99 }\n";
  Json e = lua_enum(text, "OptionName");
  // Members of a nested table are listed flat, 1.5 is cut to 1 and the call f() is left out.
  EXPECT_EQ(e.dump(), R"({"ROE":0,"NEG":-4,"REAL":1,"IN":7,"X":9})");
  EXPECT_TRUE(lua_enum(text, "Missing").empty());
  ASSERT_TRUE(named_table(text, "Other"));
  EXPECT_EQ(named_table(text, "Other")->dump(), R"({"ROE":99})");
  EXPECT_FALSE(named_table(text, "Missing"));
}

}  // namespace
