// The Lua data reader: statements, values, tables, numbers, strings and every refusal with its position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrix/lua_table.h"
#include "show.h"

using kestrix::loads;
using kestrix::LuaSyntaxError;
using kestrix::Table;
using kestrix::Value;
using lua_test::show;

namespace {

// One text and what reading it gives. The default offset of -1 marks a text that must be read; a
// row that gives an offset, 0 included, must be refused there.
struct ReadCase {
  const char* input;
  std::string expected;  // show() of the variables, or the error message when offset >= 0
  // Counted from 0 over the whole text, in characters and not bytes: in "x = 'é' + 1" the plus
  // sign is at 8, though é takes two bytes and its byte index is 9. It does not restart on a new
  // line.
  long offset = -1;
  long lineno = 1;
};

// Builds n nested tables: deep(3) is "x = {{{}}}", with the first brace at offset 4.
std::string deep(int n) { return "x = " + std::string(static_cast<std::size_t>(n), '{') + std::string(static_cast<std::size_t>(n), '}'); }

// The table rows fix two rules that are easy to break. A later entry replaces an earlier one with
// the same key, positional or not: {[1] = 'a', 'b'} and {'a', [1] = 'b'} both end with "b".
// Integer keys given out of order are sorted, so 3, 1, 2 becomes 1, 2, 3, but a table that also
// has a text key keeps its written order, as in {[3] = 1, k = 2, [1] = 3}.
const std::vector<ReadCase>& cases() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<ReadCase> v = {
      // statements
      {"", "{}"},
      {"  -- note\n --[==[ block\n ]==] \t", "{}"},
      {"a, b = 1", "{a=1,b=nil}"},
      {"a = 1, 2", "{a=1}"},
      {"local x", "{x=nil}"},
      {"local a, b = 1, 2", "{a=1,b=2}"},
      {"t = {1} return t", "{t={[1]=1}}"},
      {"return {1, 2}", "{}"},
      {"return {1} y = 2", "{y=2}"},
      {"return\nx = 1", "use of undefined variable x", 7, 2},
      {"x = 1 return\nx = 1", "expected a statement, got '='", 15, 2},
      {"x = 1 y = 2", "{x=1,y=2}"},
      {"x = 1; ; y = 2", "{x=1,y=2}"},
      {"x = 1 x = 2 y = 3", "{x=2,y=3}"},
      {"true = 5 x = true", "{true=5,x=true}"},
      {"local y x = y", "{y=nil,x=nil}"},
      {"a = {} b = {a, a}", "{a={},b={[1]={},[2]={}}}"},
      // tables
      {"t = {'a', 'b', [5] = 'c', k = 1}", "{t={[1]=\"a\",[2]=\"b\",[5]=\"c\",k=1}}"},
      {"t = {[3] = 'c', [1] = 'a', [2] = 'b'}", "{t={[1]=\"a\",[2]=\"b\",[3]=\"c\"}}"},
      {"t = {[2] = 'b', [-1] = 'z'}", "{t={[-1]=\"z\",[2]=\"b\"}}"},
      {"t = {[3] = 1, k = 2, [1] = 3}", "{t={[3]=1,k=2,[1]=3}}"},
      {"t = {[1] = 'a', 'b'}", "{t={[1]=\"b\"}}"},
      {"t = {'a', [1] = 'b'}", "{t={[1]=\"b\"}}"},
      {"t = {}", "{t={}}"},
      {"t = {1, 2,}", "{t={[1]=1,[2]=2}}"},
      {"t = {1; 2;}", "{t={[1]=1,[2]=2}}"},
      {"t = {a = nil}", "{t={a=nil}}"},
      {"t = {true = 1}", "{t={true=1}}"},
      {"t = {[true] = 1, [0] = 2}", "{t={[true]=1,[0]=2}}"},
      {"t = {[2.0] = 0}", "{t={[2]=0}}"},
      {"t = {[\"k\"] = {[\"in\"] = 1}}", "{t={k={in=1}}}"},
      {"t = {a == 1}", "use of undefined variable a", 5},
      {"t = {1,,2}", "unexpected ','", 7},
      {"t = {1 2}", "unexpected '2' in a table", 7},
      {"t = {1", "unexpected '' in a table", 6},
      {"x = {", "unexpected end of file", 5},
      {"t = {[1.5] = 0}", "illegal floating point index 1.5", 5},
      {"t = {[-0.25] = 0}", "illegal floating point index -0.25", 5},
      {"t = {[1e400] = 0}", "illegal floating point index inf", 5},
      {"t = {[1 = 0}", "expected ']', got '='", 8},
      {"t = {[1] 0}", "expected '=', got '0'", 9},
      {"t = {[{}] = 0}", "a table cannot be a table key", 5},
      // numbers
      {"x = 1.0", "{x=1}"},
      {"x = 2e2", "{x=200}"},
      {"x = 0.5", "{x=0.5f}"},
      {"x = .5e1", "{x=5}"},
      {"x = 1e400", "{x=inff}"},
      {"x = -1e400", "{x=-inff}"},
      {"x = 1e-400", "{x=0}"},
      {"x = 1e-310", "{x=1e-310f}"},
      {"x = 1e300", "{x=1e+300f}"},
      {"x = -0", "{x=0}"},
      {"x = -0.0", "{x=0}"},
      {"x = -1.5", "{x=-1.5f}"},
      {"x = 0x1F", "{x=31}"},
      {"x = - 5", "{x=-5}"},
      {"x = - --[[c]] 5", "{x=-5}"},
      {"x = 0012", "{x=12}"},
      {"x = 9223372036854775807", "{x=9223372036854775807}"},
      {"x = 0x7FFFFFFFFFFFFFFF", "{x=9223372036854775807}"},
      {"x = 99999999999999999999", "integer out of range 99999999999999999999", 4},
      {"x = 0x10000000000000000", "integer out of range 0x10000000000000000", 4},
      {"x = 9223372036854775808", "integer out of range 9223372036854775808", 4},
      {"x = -9223372036854775807", "{x=-9223372036854775807}"},
      {"x = -9223372036854775808", "{x=-9223372036854775808}"},
      {"x = - 9223372036854775808", "{x=-9223372036854775808}"},
      {"x = -0x8000000000000000", "{x=-9223372036854775808}"},
      {"t = {[-9223372036854775808] = 1}", "{t={[-9223372036854775808]=1}}"},
      {"x = -9223372036854775809", "integer out of range -9223372036854775809", 4},
      {"x = -18446744073709551616", "integer out of range -18446744073709551616", 4},
      {"x = -0x8000000000000001", "integer out of range -0x8000000000000001", 4},
      {"x = -9.223372036854775808e18", "{x=-9223372036854775808}"},
      {"x = -2e2", "{x=-200}"},
      {"x = 0x", "expected '=' after 'x'", 6},
      {"x = 1e", "expected '=' after 'e'", 6},
      {"x = - y", "expected a number after '-'", 6},
      {"x = -", "unexpected end of file", 5},
      {"x = --5", "unexpected end of file", 7},
      // strings
      {R"(x = "\n\t\r\a\b\f\v\\\"\'")", "{x=\"\\\n\t\\r\\007\\008\\012\\011\\\\\\\"'\"}"},
      {"x = \"a\\\nb\"", "{x=\"a\\\nb\"}"},
      {"x = \"a\nb\"", "{x=\"a\\\nb\"}"},
      {R"(x = "\q")", "{x=\"q\"}"},
      {R"(x = "\x41")", "{x=\"A\"}"},
      {R"(x = "\x4")", "{x=\"x4\"}"},
      {"x = \"\\z  \n\t abc\"", "{x=\"abc\"}"},
      {R"(x = "\u{48}")", "{x=\"H\"}"},
      {R"(x = "\u48")", "{x=\"u48\"}"},
      {R"(x = "\0651")", "{x=\"A1\"}"},
      {R"(x = "\233")", "{x=\"\xC3\xA9\"}"},
      {R"(x = "a\0b")", "{x=\"a\\0b\"}"},
      {R"(x = "\é")", "{x=\"\xC3\xA9\"}"},
      {R"(x = 'it\'s "q"')", "{x=\"it's \\\"q\\\"\"}"},
      {R"(x = "it's \"q\"")", "{x=\"it's \\\"q\\\"\"}"},
      {"x = [==[\na]]b]==]", "{x=\"a]]b\"}"},
      {"x = [[\r\na\\n]]", "{x=\"\\r\\\na\\\\n\"}"},
      {"x = [=[]=]", "{x=\"\"}"},
      {R"(x = "\xZZ")", "invalid escape '\\\\xZZ'", 5},
      {R"(x = "\u{110000}")", "invalid escape '\\\\u{110000}'", 5},
      {R"(x = "\u{D800}")", "invalid escape '\\\\u{D800}'", 5},
      {R"(x = "\u{}")", "invalid escape '\\\\u{}'", 5},
      {R"(x = "\u{41")", "invalid escape '\\\\u{41'", 5},
      {"x = \"abc", "unexpected character '\"'", 4},
      {"x = 'abc", "unexpected character \"'\"", 4},
      {"x = \"abc\\", "unexpected character '\"'", 4},
      // comments
      {"--[[ a\nb ]] x = 1", "{x=1}"},
      {"--[[ a\nx = 1", "{x=1}"},
      {"x = [[ a\n", "unexpected '['", 4},
      // localisation call
      {"x = _('Hello')", "{x=\"Hello\"}"},
      {"x = _(5)", "{x=5}"},
      {"x = _(_({1}))", "{x={[1]=1}}"},
      {"x = _('a', 'b')", "expected ')', got ','", 9},
      {"x = _('a'", "unexpected end of file", 9},
      {"_ = 3 x = _", "{_=3,x=3}"},
      // programs and stray characters
      {"x = 1\ny = +2", "unexpected character '+'", 10, 2},
      {"\xEF\xBB\xBFx = 1", "unexpected character '\\ufeff'", 0},
      {"x = 'é' + 1", "unexpected character '+'", 8},
      {"x = 1 x(\n#", "unexpected character '#'", 9, 2},
      {"x = a.b", "unexpected character '.'", 5},
      {"x = \xC3\xA9", "unexpected character '\xC3\xA9'", 4},
      {"x = \x01", "unexpected character '\\x01'", 4},
      {"function f() end", "expected '=' after 'function'", 9},
      {"x = function() end", "use of undefined variable function", 4},
      {"for i = 1, 2 do end", "expected '=' after 'for'", 4},
      {"print('x')", "expected '=' after 'print'", 5},
      {"t = {} x = t[1]", "expected a statement, got '['", 12},
      {"x = 1 == 2", "expected a statement, got '=='", 6},
      {"local 5", "expected a name, got '5'", 6},
      {"a, = 1", "expected a name, got '='", 3},
      {"= 1", "expected a statement, got '='", 0},
      {"x = )", "unexpected ')'", 4},
      {"x = 'a\xFF'", "invalid UTF-8 byte 0xff", 6},
      {"x = 'a\xC0\xAF'", "invalid UTF-8 byte 0xc0", 6},
      {"x = 'a\xED\xA0\x80'", "invalid UTF-8 byte 0xed", 6},
      {"x = 'a\xE2\x82'", "invalid UTF-8 byte 0xe2", 6},
  };
  // In the number rows the sign counts in the range check: 9223372036854775808 is refused, yet the
  // same digits after a minus are the lowest 64-bit integer and are read, even with a space
  // between. A broken number ends where its valid part ends: "x = 0x" reads 0, then takes x as a
  // new statement and misses its '=' at offset 6.
  return v;
}

TEST(LuaReader, CasesTable) {
  for (const ReadCase& c : cases()) {
    SCOPED_TRACE(c.input);
    if (c.offset < 0) {
      try {
        // Comparing through show makes kinds and entry order count. A real prints with an f, so "x
        // = 1.0" giving 1 and not 1f proves that a whole real became an integer.
        EXPECT_EQ(show(Value(loads(c.input))), c.expected);
      } catch (const LuaSyntaxError& e) {
        // Reported without leaving the loop, so the remaining rows still run.
        ADD_FAILURE() << "refused: " << e.what() << " at " << e.offset();
      }
      continue;
    }
    try {
      auto r = loads(c.input);
      ADD_FAILURE() << "read as " << show(Value(r));
    } catch (const LuaSyntaxError& e) {
      EXPECT_EQ(e.message(), c.expected);
      EXPECT_EQ(e.offset(), static_cast<std::size_t>(c.offset));
      EXPECT_EQ(e.lineno(), static_cast<std::size_t>(c.lineno));
      // The error carries the whole input, not just the line at fault.
      EXPECT_EQ(e.text(), c.input);
    }
  }
}

TEST(LuaReader, ErrorShowsLine) {
  try {
    loads("x = 1\ny = +2");
    FAIL();
  } catch (const std::runtime_error& e) {
    // Only what() adds the line; message(), compared in the table above, leaves it out. Catching
    // std::runtime_error also proves that callers can handle a refusal without naming
    // LuaSyntaxError.
    EXPECT_STREQ(e.what(), "unexpected character '+' (line 2)");
  }
}

TEST(LuaReader, DeepNestingIsRefusedNotOverflowed) {
  auto shallow = loads(deep(200));
  ASSERT_NE(shallow->find("x"), nullptr);
  EXPECT_EQ(shallow->find("x")->kind(), Value::Kind::table);
  // 257 is the first refused depth, and 100000 checks that the reader stops there instead of
  // descending further.
  for (int n : {257, 100000}) {
    try {
      loads(deep(n));
      FAIL() << n;
    } catch (const LuaSyntaxError& e) {
      EXPECT_EQ(e.message(), "tables nested deeper than 256 levels");
      // The text before the braces takes 4 characters, so brace number 257 is at 4 + 256 = 260.
      // Both depths report this same place, the first brace past the limit.
      EXPECT_EQ(e.offset(), 4u + 256u);
    }
  }
  try {
    std::string s = "x = ";
    // A localisation call builds no table but counts as a level. The calls are never closed, so
    // getting the nesting message, not the end-of-file one, shows that the limit is met first.
    for (int k = 0; k < 100000; ++k) s += "_(";
    loads(s);
    FAIL();
  } catch (const LuaSyntaxError& e) {
    EXPECT_EQ(e.message(), "tables nested deeper than 256 levels");
  }
}

TEST(LuaReader, UnclosedLongBracketsStayLinear) {
  // Every "[[" searches for its close; the failed search is remembered, so this stays fast.
  std::string s = "x = {" + std::string(200000, '[');
  EXPECT_THROW(loads(s), LuaSyntaxError);
  std::string c;
  // An unclosed "--[[" is only a comment to the end of its line, so each line is skipped and no
  // variable results. If every one searched to the end of these 250000 characters, the total would
  // be about six billion steps.
  for (int k = 0; k < 50000; ++k) c += "--[[\n";
  EXPECT_EQ(loads(c)->size(), 0u);
}

TEST(LuaReader, LookupAnswersUnknownNamesEveryTime) {
  std::vector<std::string> asked;
  auto lookup = [&](const std::string& name) {
    asked.push_back(name);
    // Returns the number of calls so far, so each value shows which call produced it.
    return Value(static_cast<int>(asked.size()));
  };
  auto r = loads("x = y z = y local w w2 = w", nullptr, lookup);
  // y is asked for twice, giving 1 and then 2: an answer is not stored as a variable. w is never
  // asked for, since "local w" already declares it as nil.
  EXPECT_EQ(show(Value(r)), "{x=1,z=2,w=nil,w2=nil}");
  EXPECT_EQ(asked, (std::vector<std::string>{"y", "y"}));
  auto thrower = [](const std::string&) -> Value { throw std::out_of_range("no such"); };
  // The lookup's own exception reaches the caller as it is, not turned into a LuaSyntaxError.
  EXPECT_THROW(loads("x = q", nullptr, thrower), std::out_of_range);
}

TEST(LuaReader, SeedsComeFirstAndStayUnchanged) {
  Table seeds;
  auto shared = Table::make();
  seeds.set("a", 1);
  seeds.set("t", Value(shared));
  auto r = loads("b = 2 a = 3 u = t", &seeds);
  // The seeds a and t hold the first places. Assigning a again changes its value but not its
  // place; b and u follow in the order of the text.
  EXPECT_EQ(show(Value(r)), "{a=3,t={},b=2,u={}}");
  // The assignment a = 3 went to the result's own entry, not to the seeds.
  EXPECT_EQ(*seeds.find("a")->if_integer(), 1);
  // The tables themselves are shared, not copied: u is the very table the seed holds, so a change
  // made through the result would show in the seeds.
  EXPECT_EQ(r->find("u")->table(), shared.get());
}

TEST(LuaReader, NamedTableIsOneTable) {
  auto r = loads("a = {} b = {x = a}");
  // Pointers are compared because two separate empty tables would look alike by content.
  EXPECT_EQ(r->find("a")->table(), r->find("b")->table()->find("x")->table());
  EXPECT_EQ(r->find("a")->table()->meta().origin, kestrix::Origin::file);
}

}  // namespace
