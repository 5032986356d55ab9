// The evaluator of the editor's trigger vocabulary files: what it reads, what it refuses, and the two
// editor helpers it stands in for.
#include <gtest/gtest.h>

#include "wendral/triggers/ed_eval.h"

using namespace wendral::ed_triggers;

namespace {

// Evaluates from offset 0. With the default empty maps, names and calls are unknown to the
// evaluator.
EValue eval(const std::string& text, const Env& env = {}, const Calls& calls = {}) { return _eval_at(text, 0, env, calls); }

// A compact printed form of an evaluated value, for the tables below.
std::string shown(const EValue& v) {
  // Integers get the prefix i, reals r, and texts quotes, so the tables can tell 1 from '1' and
  // show when a real was turned into an integer.
  if (v.is_nil()) return "nil";
  if (auto b = v.if_boolean()) return *b ? "true" : "false";
  if (auto i = v.if_integer()) return "i" + std::to_string(*i);
  if (v.if_real()) return "r" + number_text(v);
  if (auto s = v.if_text()) return "'" + *s + "'";
  if (auto f = v.if_fn()) return f->text_form();
  std::string out = "{";
  // Entries print in their stored order, so the tables also check that order. The size test leaves
  // out the comma before the first entry.
  for (const auto& [k, val] : v.table()->entries) out += (out.size() > 1 ? ", " : "") + shown(k) + "=" + shown(val);
  return out + "}";
}

// Returns "" when the text evaluates. Other exception types pass through and fail the test.
std::string refusal(const std::string& text, const Env& env = {}) {
  try {
    eval(text, env);
  } catch (const DefinitionsUnavailable& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(EditorEvaluator, ReadsTheSubsetTheEditorFilesUse) {
  // Names found here are replaced by their values, also behind "predicates."; an unknown name
  // becomes a function value that prints its source form.
  const Env env{{"ZONE_SELECTOR", EValue("zone")}, {"N", EValue(5)}};
  // Unkeyed values are numbered on their own, so 'b' is 2 although x stands before it. A repeated
  // key keeps its first place and takes the last value. Whole reals become integers where they
  // fit: 1e3 is i1000, but 1e300 stays real. Hex too wide for an integer turns real as well: 18 F
  // digits make about 4.72e+21. Function bodies are skipped by matching their blocks to the right
  // end, and an end inside a text does not count.
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"{ 'a', x = 1, 'b', [10] = 'c'; }", "{i1='a', 'x'=i1, i2='b', i10='c'}"},
      {"{ 1 2 }", "{i1=i1, i2=i2}"},
      {"{ nil, 2 }", "{i1=nil, i2=i2}"},
      {"{}", "{}"},
      {"{ x = 1, x = 2, y = 3 }", "{'x'=i2, 'y'=i3}"},
      {"'a' .. 1 .. 2.5", "'a12.5'"},
      {"'a' .. NAME", "<fn ..>"},
      {"1.0", "i1"},
      {"0x10", "i16"},
      {".5", "r0.5"},
      {"1e3", "i1000"},
      {"-2", "i-2"},
      {"2.5e-05", "r2.5e-05"},
      {"1e999", "rinf"},
      {"-1e999", "r-inf"},
      {"1e-999", "i0"},
      {"1e300", "r1e+300"},
      {"0xFFFFFFFFFFFFFFFFFF", "r4.722366482869645e+21"},
      {"'it\\'s'", "'it's'"},
      {"'a\\tb'", "'a\tb'"},
      {"'\\65'", "'65'"},
      {"\"two\nlines\"", "'two\nlines'"},
      {"_('Start delay')", "'Start delay'"},
      {"_()", "''"},
      {"foo(1, 2)", "<fn foo()>"},
      {"predicates.ZONE_SELECTOR", "'zone'"},
      {"predicates.OTHER", "<fn predicates.OTHER>"},
      {"N", "i5"},
      {"function(a) if a then return 1 elseif b then return 2 else return 3 end end", "<fn <inline>>"},
      {"function() for i = 1, 3 do f(i) end repeat g() until h() while x do y() end end", "<fn <inline>>"},
      {"{ a = function(x) return 'end' end, b = 2 }", "{'a'=<fn <inline>>, 'b'=i2}"},
      {"--[==[ a\n long ]] comment ]==] 7", "i7"},
      {"--[[ unclosed\n 8", "i8"},
      {"{ and = 1, [\"k\"] = -0x2 }", "{'and'=i1, 'k'=i-2}"},
      // What stands beyond the expression's own extent is never read.
      {"{ 1 } ! $ ?", "{i1=i1}"},
  };
  for (const Case& c : cases) {
    // A case that throws is reported with its text and the loop goes on, so one failure does not
    // hide the rest.
    try {
      EXPECT_EQ(shown(eval(c.text, env)), c.want) << c.text;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.text << ": " << e.what();
    }
  }
}

TEST(EditorEvaluator, RefusesWhatItCannotRead) {
  // An empty token stands for the end of input. A token that is itself a single quote is shown in
  // double quotes, and é is reported as one character, not as a lone byte.
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"[[long]]", "unexpected '[[long]]' in ED's trigger definitions"},
      {"{a = 1 + 2}", "unexpected '+' in ED's trigger definitions"},
      {"{x = t:f()}", "unexpected ':' in ED's trigger definitions"},
      {"{ ! }", "unexpected '!' in ED's trigger definitions"},
      {"{[1 = 2}", "expected ']', got '='"},
      {"{[1] 2}", "expected '=', got '2'"},
      {"", "unexpected '' in ED's trigger definitions"},
      {"{ 1, ", "unexpected '' in ED's trigger definitions"},
      {"'open", "unexpected \"'\" in ED's trigger definitions"},
      {"function() if x then", "a function without `end`"},
      {"function() for i = 1, 2", "a function without `end`"},
      {"function() while true", "a function without `end`"},
      {"{ café = 1 }", "unexpected 'é' in ED's trigger definitions"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.want) << c.text;
  // A nest deeper than any editor file is refused, not followed until the stack runs out.
  EXPECT_EQ(refusal(std::string(100000, '{')), "ED's trigger definitions nest too deeply to read");
}

TEST(EditorEvaluator, TokensKeepTheirSourceText) {
  // The trailing comment yields no token, which leaves eleven.
  const auto tokens = _tokens("x = { 'a', [[b]], 0x1F, ... } -- gone");
  std::vector<std::string> kinds, texts;
  for (const auto& t : tokens) kinds.push_back(t.kind), texts.push_back(t.text);
  EXPECT_EQ(kinds, (std::vector<std::string>{"name", "op", "op", "str", "op", "long", "op", "num", "op", "op", "op"}));
  // Texts keep their quotes and long brackets at this stage; removing them is left to the
  // evaluation.
  EXPECT_EQ(texts[3], "'a'");
  EXPECT_EQ(texts[5], "[[b]]");
  EXPECT_EQ(texts[9], "...");
  // Tokenizing a whole text refuses a stray character anywhere in it, while evaluating at an
  // offset stops at the end of the expression.
  EXPECT_THROW(_tokens("a ? b"), DefinitionsUnavailable);
}

TEST(EditorEvaluator, FindsAnAssignmentOnlyAtTheStartOfALine) {
  const std::string text = "  rulesDescr = 1\nrulesDescrX = 2\nlocal rulesDescr= {3}\nrulesDescr = 4\n";
  // The indented line and the longer name are passed over, a leading "local" is accepted, and the
  // first match wins over the later 4. The offset points behind the equals sign, ready for
  // _eval_at.
  auto at = _find_assignment(text, "rulesDescr");
  ASSERT_TRUE(at);
  EXPECT_EQ(shown(_eval_at(text, *at, {}, {})), "{i1=i3}");
  EXPECT_FALSE(_find_assignment("  x = 1\n", "x"));
  EXPECT_FALSE(_find_assignment("xy = 1\n", "x"));
  EXPECT_TRUE(_find_assignment("x\t= 1", "x"));
}

TEST(EditorEvaluator, FlagHelperGivesTheEditorsFlagField) {
  // A missing or nil id becomes 'flag'. The second argument is the default, stored as text: 5
  // gives '5', while 0 gives '1' just as no argument does. The third is the title.
  struct Case {
    std::vector<EValue> args;
    const char* want;
  } cases[] = {
      {{EValue("flag")},
       "{'id'='flag', 'title'=nil, 'type'='text', 'default'='1', 'serializeFunc'=<fn null_transform>, "
       "'displayFunc'=<fn <inline>>}"},
      {{EValue("f"), EValue(0)}, "{'id'='f', 'title'=nil, 'type'='text', 'default'='1', 'serializeFunc'=<fn null_transform>, 'displayFunc'=<fn <inline>>}"},
      {{EValue(), EValue(5), EValue("t")}, "{'id'='flag', 'title'='t', 'type'='text', 'default'='5', 'serializeFunc'=<fn null_transform>, 'displayFunc'=<fn <inline>>}"},
      {{EValue("f"), EValue(2.5)}, "{'id'='f', 'title'=nil, 'type'='text', 'default'='2.5', 'serializeFunc'=<fn null_transform>, 'displayFunc'=<fn <inline>>}"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(_flag_with_id(c.args)), c.want);
  // Offered as a helper, it is what a call in the file yields.
  const Calls calls{{"flag_with_id", _flag_with_id}};
  // 999 goes through the call and comes back as the text '999', which shows that the helper's
  // result is placed in the table like any other value.
  EXPECT_EQ(shown(*eval("{ flag_with_id('flag_back', 999) }", {}, calls).table()->find(EValue(1))->table()->find("default")),
            "'999'");
}

TEST(EditorEvaluator, PictureFieldsComeFromTheGamesOwnFunction) {
  // The second append spreads over three lines and ends in a comment, so the values cannot be
  // found by looking at single lines.
  const std::string text =
      "local x = 1\nlocal function out_picture_fields(out)\n  local out = out or {}\n"
      "  out[#out + 1] = 'p'\n  out[#out + 1]  =\n  'q' -- note\n  return out\nend\n";
  Helper fields = _out_picture_fields_from(text, {}, {});
  const EValue given = eval("{[1] = 'a', [2] = 'b', x = 1}");
  // New entries continue after the highest positional index, 2 here, so they get 3 and 4; the key
  // x does not count.
  EXPECT_EQ(shown(fields({given})), "{i1='a', i2='b', 'x'=i1, i3='p', i4='q'}");
  EXPECT_EQ(shown(fields({})), "{i1='p', i2='q'}");
  // The repeated call shows that the helper keeps nothing between calls; otherwise the second
  // result would hold four entries.
  EXPECT_EQ(shown(fields({})), "{i1='p', i2='q'}");
  // The caller's table must stay as it was, so the helper has to append to a copy.
  EXPECT_EQ(shown(given), "{i1='a', i2='b', 'x'=i1}");
  // The error comes while the helper is being built, before any call to it, so an unusable text is
  // noticed early.
  EXPECT_THROW(_out_picture_fields_from("local x = 1", {}, {}), std::invalid_argument);
  EXPECT_THROW(_out_picture_fields_from("local function out_picture_fields(out)\n end", {}, {}), std::invalid_argument);
}
