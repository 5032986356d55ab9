// The Lua data writer: the fixed layout, key order, number and text forms, and the refusal of inf/NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "kestrix/lua_table.h"
#include "kestrix/pyreal.h"

using kestrix::dumps;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Checks the exact text that dumps gives for small trees built by hand, and reads some of it back
// with loads to see that values and kinds survive. Trees are built by setting entries one after
// the other, so the order in the braces is the insertion order that the key order cases depend on.
// Numbers are also compared with python_real_repr over many bit patterns, and input that has no
// Lua form must end the whole call with an exception.
TableRef table(std::initializer_list<std::pair<kestrix::Key, Value>> entries) {
  auto t = Table::make();
  for (auto& [k, v] : entries) t->set(k, v);
  return t;
}

TableRef worked_example() {
  auto units = table({{2, "b"}, {1, "a"}});
  auto list = Table::make();
  list->push_back(1.5);
  list->push_back(Value(table({{"x", true}})));
  return table({{"version", 21},
                {"date", Value(table({{"Year", 2024}, {"Day", 1}}))},
                {"trig", Value(Table::make())},
                {"list", Value(list)},
                {"name", "Hi"},
                {"units", Value(units)}});
}

// The units table was filled as 2, 1 and is written in that order, while the tables with text keys
// come out sorted, so date precedes list although version was set first. Leaving out the indent
// gives the same one-line form as indent 0.
TEST(LuaWriter, WorkedExample) {
  const std::string expected =
      "mission=\n{\n\t[\"date\"]=\n\t{\n\t\t[\"Day\"]=1,\n\t\t[\"Year\"]=2024\n\t},\n"
      "\t[\"list\"]=\n\t{\n\t\t[1]=1.5,\n\t\t[2]=\n\t\t{\n\t\t\t[\"x\"]=true\n\t\t}\n\t},\n"
      "\t[\"name\"]=\"Hi\",\n\t[\"trig\"]=\n\t{\n\t},\n"
      "\t[\"units\"]=\n\t{\n\t\t[2]=\"b\",\n\t\t[1]=\"a\"\n\t},\n\t[\"version\"]=21\n}";
  EXPECT_EQ(dumps(Value(worked_example()), "mission", 1), expected);
  EXPECT_EQ(dumps(Value(worked_example()), "mission"),
            "mission={[\"date\"]={[\"Day\"]=1,[\"Year\"]=2024},[\"list\"]={[1]=1.5,[2]={[\"x\"]=true}},"
            "[\"name\"]=\"Hi\",[\"trig\"]={},[\"units\"]={[2]=\"b\",[1]=\"a\"},[\"version\"]=21}");
  EXPECT_EQ(dumps(Value(worked_example()), "mission", 0), dumps(Value(worked_example()), "mission"));
}

// An indent of n starts the braces n - 1 tabs in, so 3 gives two tabs. A name puts even a plain
// value on a line of its own at indent 1; an empty name drops both the name and that line break.
TEST(LuaWriter, Layouts) {
  struct Case {
    Value value;
    const char* varname;
    int indent;
    // Control bytes take decimal escapes. A zero byte is \0 before the letter a but \000 before
    // the digit 1, because Lua reads up to three digits after the backslash and would otherwise
    // take the 1 into the escape. The length 15 is passed along because a C string would end at
    // the first zero byte.
    std::string expected;
  };
  // Integer keys alone keep their insertion order, so 3, 1, 2 stays as built. One text key among
  // them makes the keys sort as text by bytes: 10 comes before 2, and B before a. The keys 1 and
  // "1" have the same text, so they stay in the order they were set.
  const Case cases[] = {
      {Value(Table::make()), "", 0, "{}"},
      {Value(Table::make()), "x", 1, "x=\n{\n}"},
      {Value(Table::make()), "", 3, "\t\t{\n\t\t}"},
      {Value(5), "x", 1, "x=\n5"},
      {Value(5), "", 1, "5"},
      {Value(table({{3, 1}, {1, 2}, {2, 3}})), "", 0, "{[3]=1,[1]=2,[2]=3}"},
      {Value(table({{1, 0}, {2, 0}, {10, 0}, {"a", 0}})), "", 0, "{[1]=0,[10]=0,[2]=0,[\"a\"]=0}"},
      {Value(table({{10, 0}, {2, 0}, {"a", 0}, {"B", 0}})), "", 0, "{[10]=0,[2]=0,[\"B\"]=0,[\"a\"]=0}"},
      {Value(table({{"1", "t"}, {1, "i"}})), "", 0, "{[\"1\"]=\"t\",[1]=\"i\"}"},
      {Value(table({{1, "i"}, {"1", "t"}})), "", 0, "{[1]=\"i\",[\"1\"]=\"t\"}"},
      {Value(table({{"ab", 0}, {"a", 0}, {"\xC3\xA9", 0}, {"z", 0}})), "", 0,
       "{[\"a\"]=0,[\"ab\"]=0,[\"z\"]=0,[\"\xC3\xA9\"]=0}"},
      {Value(table({{"t", true}, {"i", 1}, {"f", 1.0}, {"n", Value()}})), "", 0,
       "{[\"f\"]=1.0,[\"i\"]=1,[\"n\"]=nil,[\"t\"]=true}"},
      {Value(table({{"k\"q", 0}})), "", 0, "{[\"k\\\"q\"]=0}"},
      {Value(table({{true, 1}})), "", 0, "{[true]=1}"},
      {Value(std::string("\\\"\n\r\x01\t\0a\0" "1\x1f\x7f'\xC3\xA9", 15)), "", 0,
       "\"\\\\\\\"\\\n\\r\\001\t\\0a\\0001\\031\x7f'\xC3\xA9\""},
      {Value(-7), "", 0, "-7"},
      {Value(false), "", 0, "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(dumps(c.value, c.varname, c.indent), c.expected);
  }
}

TEST(LuaWriter, RealsInPythonForm) {
  // Plain notation reaches from 0.0001 to just below 1e16; outside that range the exponent has at
  // least two digits, as in 1e-05.
  const std::pair<double, const char*> known[] = {
      {1.0, "1.0"},       {100.0, "100.0"},   {0.0001, "0.0001"}, {1e15, "1000000000000000.0"},
      {0.1, "0.1"},       {1e16, "1e+16"},    {0.00001, "1e-05"}, {0.000015, "1.5e-05"},
      {-0.0, "-0.0"},     {-2.5, "-2.5"},     {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"}, {123456.789, "123456.789"},
  };
  for (auto [x, text] : known) EXPECT_EQ(dumps(Value(x)), text);
  // The fixed seed gives the same numbers on each run. Random bits reach the whole exponent range,
  // and the infinities and NaNs among them are passed over because dumps refuses those.
  std::mt19937_64 rng(7);
  for (int k = 0; k < 20000; ++k) {
    std::uint64_t bits = rng();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    ASSERT_EQ(dumps(Value(x)), kestrix::python_real_repr(x));
  }
}

TEST(LuaWriter, NonFiniteRefusesTheWholeCall) {
  const std::pair<double, std::string> cases[] = {
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (auto& [x, text] : cases) {
    // The bad number sits three tables down, so the refusal has to come out through the nested
    // levels.
    auto inner = table({{"a", 1}, {"deep", Value(table({{1, x}}))}});
    try {
      dumps(Value(table({{"t", Value(inner)}})), "mission", 1);
      FAIL();
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), text + " cannot be written as Lua: DCS would read it as a name, not a number");
    }
  }
}

TEST(LuaWriter, TableInsideItselfIsRefused) {
  auto t = Table::make();
  t->set("self", Value(t));
  EXPECT_THROW(dumps(Value(t)), std::invalid_argument);
  // The table holds a shared handle to itself, so its count would not fall to zero without this.
  t->clear();
}

TEST(LuaWriter, EveryIntegerReadsBack) {
  // The smallest integer is the hard one: its digits without the sign, 9223372036854775808, are
  // one more than the largest 64-bit integer. Each number is tried as a value and as a key.
  for (std::int64_t x : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min() + 1,
                         std::int64_t{-1}, std::int64_t{0}, std::numeric_limits<std::int64_t>::max()}) {
    SCOPED_TRACE(x);
    auto t = table({{"n", x}, {"list", Value(table({{x, x}}))}});
    auto back = kestrix::loads(dumps(Value(t), "mission", 1));
    EXPECT_TRUE(*back->find("mission") == Value(t));
  }
}

TEST(LuaWriter, ReadWriteReadIsStable) {
  const char* texts[] = {
      "x = {[3]='c', [1]='a', k = {1.5, -0.0, 2e2, 'q\\r\\0' , [true] = false}, 'p', [\"a\\\"b\"] = {}}",
      "mission = { ['date'] = {Day = 1}, list = {{x = true}, 1e-7, 1e22, 0x10}, s = [[a\\b\n]] }",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    auto first = kestrix::loads(t);
    for (int indent : {0, 1}) {
      std::string a;
      // Each global is written by itself under its own name, so the top-level keys have to be
      // texts. The line breaks between them let loads read the joined text as one file.
      for (const auto& e : *first) a += dumps(e.value, *e.key.if_text(), indent) + "\n";
      auto second = kestrix::loads(a);
      std::string b;
      for (const auto& e : *second) b += dumps(e.value, *e.key.if_text(), indent) + "\n";
      EXPECT_EQ(a, b);
      EXPECT_TRUE(Value(first) == Value(second));
    }
  }
}

}  // namespace
