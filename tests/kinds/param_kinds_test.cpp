// Tests of the kind vocabulary: the one check, its sentences, and the whole-table operations.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "wendral/boundary/param_kinds.h"

using namespace wendral::param_kinds;
using json = nlohmann::ordered_json;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Takes the kind by value, so the change is made to a copy. This lets a kind with extra fields be
// written as one expression inside the case tables.
Kind with(Kind k, std::function<void(Kind&)> f) {
  f(k);
  return k;
}

struct Accepted {
  const char* what;
  Kind kind;
  json value;
  json expected;
};

TEST(KindCheck, AcceptsAndNormalises) {
  // With fold set, the choice is found whatever its case, and the listed spelling is what comes
  // back: " attack " gives "Attack", its outer spaces gone.
  const Kind list_ci = with(make_kind(LIST), [](Kind& k) {
    k.choices = {"Attack", "Follow"};
    k.fold = true;
  });
  // A whole or an id turns 2.0 into the integer 2, while a number keeps 2.0 and 2 as they came. A
  // flag always comes out as text here: 7 and 7.0 both give "7", and -0.0 gives "0" without its
  // sign. Bounds include both ends. A list with by_builder set and no choices passes its value
  // unchecked.
  const std::vector<Accepted> cases = {
      {"whole from 2.0", make_kind(WHOLE), 2.0, 2},
      {"id from 2.0", make_kind(ID), 2.0, 2},
      {"number keeps 2.0", make_kind(NUMBER), 2.0, 2.0},
      {"number keeps 2", make_kind(NUMBER), 2, 2},
      {"bounds inclusive lo", make_kind(WHOLE, 1, 4), 1, 1},
      {"bounds inclusive hi", make_kind(WHOLE, 1, 4), 4, 4},
      {"at least takes large", make_kind(NUMBER, 5), 1e300, 1e300},
      {"infinity unbounded number", make_kind(NUMBER), kInf, kInf},
      {"boolean", make_kind(BOOLEAN), false, false},
      {"empty text", make_kind(TEXT), "", ""},
      {"flag int", make_kind(FLAG), 7, "7"},
      {"flag whole float", make_kind(FLAG), 7.0, "7"},
      {"flag negative", make_kind(FLAG), -3, "-3"},
      {"flag negative zero", make_kind(FLAG), -0.0, "0"},
      {"flag fraction", make_kind(FLAG), 7.5, "7.5"},
      {"flag inf", make_kind(FLAG), kInf, "inf"},
      {"flag empty", make_kind(FLAG), "", ""},
      {"flag named past ASCII", make_kind(FLAG), "Zulu \u2708 \u00e9t\u00e9", "Zulu \u2708 \u00e9t\u00e9"},
      {"list folds", list_ci, " attack ", "Attack"},
      {"list numeric 2.0", with(make_kind(LIST), [](Kind& k) { k.choices = {1, 2, 3}; }), 2.0, 2},
      {"list by builder", with(make_kind(LIST), [](Kind& k) { k.by_builder = "x"; }), "anything", "anything"},
      {"shaped", make_kind(SHAPED), json::object({{"a", 1}}), json::object({{"a", 1}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json got = check("p", c.value, c.kind);
    EXPECT_EQ(got, c.expected);
    // JSON numbers compare by value, so 2 equals 2.0; without the type check a whole left as a
    // real would pass unseen.
    EXPECT_EQ(got.type(), c.expected.type());
  }
}

struct Refused {
  const char* what;
  Kind kind;
  json value;
  std::string sentence;
  // True where the refusal must be the separate TextIsNotANumber: text given where a number
  // belongs.
  bool text_not_number = false;
};

TEST(KindCheck, RefusesInFixedSentences) {
  // Lists of booleans and of numbers do not mix: 1 is refused where true is listed, and true where
  // 1 is.
  const Kind bools = with(make_kind(LIST), [](Kind& k) { k.choices = {true, false}; });
  const Kind ints = with(make_kind(LIST), [](Kind& k) { k.choices = {1, 2, 3}; });
  const Kind attack = with(make_kind(LIST), [](Kind& k) { k.choices = {"Attack", "Follow"}; });
  // The largest signed 64-bit integer is 9223372036854775807, so 2**63 is refused for an id
  // whether it comes as an integer or as a real. The range is judged after conversion, which is
  // why 5.0 is shown as 5, and a bound keeps its own form, as in 100.0. In a kind's own sentence a
  // missing bound prints as null. A flag's control character gets its fixed sentence even where
  // the kind has its own. The NUL case states its length, since a plain literal would end at the
  // NUL.
  const std::vector<Refused> cases = {
      {"fraction for whole", make_kind(WHOLE), 1.5, "p must be a whole number, not 1.5. Nothing was added."},
      {"true for number", make_kind(NUMBER), true, "p must be a number, not true. Nothing was added."},
      {"false for whole", make_kind(WHOLE), false, "p must be a number, not false. Nothing was added."},
      {"text for number", make_kind(NUMBER), "5", "p must be a number, not '5'. Nothing was added.", true},
      {"text for id", make_kind(ID), "5", "p must be a number, not '5'. Nothing was added.", true},
      {"nan for number", make_kind(NUMBER), kNaN, "p must be a number, not nan. Nothing was added."},
      {"inf for whole", make_kind(WHOLE), kInf, "p must be a whole number, not inf. Nothing was added."},
      {"2**63 for id", make_kind(ID), json(std::uint64_t{9223372036854775808u}),
       "p must be a whole number, not 9223372036854775808. Nothing was added."},
      {"2**63 as a real for id", make_kind(ID), 9223372036854775808.0,
       "p must be a whole number, not 9.223372036854776e+18. Nothing was added."},
      {"range shows converted", make_kind(WHOLE, 1, 4), 5.0,
       "p must be from 1 to 4, the Mission Editor's range for it, not 5. Nothing was added."},
      {"at least with unit", with(make_kind(NUMBER, 5), [](Kind& k) { k.unit = " m"; }), 2,
       "p must be 5 m or more, the Mission Editor's range for it, not 2. Nothing was added."},
      {"at most float bound", make_kind(NUMBER, std::nullopt, 100.0), 101,
       "p must be 100.0 or less, the Mission Editor's range for it, not 101. Nothing was added."},
      {"own range sentence", with(make_kind(NUMBER, 0), [](Kind& k) { k.sentence = "{name} {lo}..{hi}: {value!r}. {end}"; }),
       -1, "p 0..null: -1. Nothing was added."},
      {"own kind sentence", with(make_kind(WHOLE), [](Kind& k) { k.kind_sentence = "{name} bad {value!r}. {end}"; }), 1.5,
       "p bad 1.5. Nothing was added."},
      {"boolean", make_kind(BOOLEAN), "false", "p must be true or false, not 'false'. Nothing was added."},
      {"text", make_kind(TEXT), 3, "p must be text, not 3. Nothing was added."},
      {"flag true", make_kind(FLAG), true, "p must be a flag's name or number, not true. Nothing was added."},
      {"flag whole", with(make_kind(FLAG), [](Kind& k) { k.whole = true; }), 7.5,
       "p must be a flag's name or whole number, not 7.5. Nothing was added."},
      {"flag holding a tab", make_kind(FLAG), "go\tnow",
       "p must not hold a control character (U+0000 to U+001F, or U+007F; a tab and a line feed are among them): no "
       "flag's name the Mission Editor writes holds one, and 'go\\tnow' holds U+0009. Nothing was added."},
      {"flag holding a NUL", make_kind(FLAG), std::string("go\0now", 6),
       "p must not hold a control character (U+0000 to U+001F, or U+007F; a tab and a line feed are among them): no "
       "flag's name the Mission Editor writes holds one, and 'go\\x00now' holds U+0000. Nothing was added."},
      {"flag holding a delete", with(make_kind(FLAG), [](Kind& k) { k.kind_sentence = "{name} bad {value!r}. {end}"; }),
       "go\x7f",
       "p must not hold a control character (U+0000 to U+001F, or U+007F; a tab and a line feed are among them): no "
       "flag's name the Mission Editor writes holds one, and 'go\\x7f' holds U+007F. Nothing was added."},
      {"list no fold", attack, "attack",
       "p must be one of 'Attack', 'Follow', the Mission Editor's list for it, not 'attack'. Nothing was added."},
      {"list of booleans", bools, 1,
       "p must be one of true, false, the Mission Editor's list for it, not 1. Nothing was added."},
      {"true for int list", ints, true,
       "p must be one of 1, 2, 3, the Mission Editor's list for it, not true. Nothing was added."},
      {"null for int list", ints, nullptr,
       "p must be one of 1, 2, 3, the Mission Editor's list for it, not null. Nothing was added."},
      {"text for int list", ints, "2", "p must be a number, not '2'. Nothing was added.", true},
      {"fraction for int list", ints, 2.5, "p must be a whole number, not 2.5. Nothing was added."},
      {"inf for int list", ints, kInf,
       "p must be one of 1, 2, 3, the Mission Editor's list for it, not inf. Nothing was added."},
      {"nan for int list", ints, kNaN, "p must be a number, not nan. Nothing was added."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      check("p", c.value, c.kind);
      ADD_FAILURE() << "accepted";
    } catch (const TextIsNotANumber& e) {
      EXPECT_TRUE(c.text_not_number);
      EXPECT_EQ(e.what(), c.sentence);
    } catch (const WrongKind& e) {
      EXPECT_FALSE(c.text_not_number);
      EXPECT_EQ(e.what(), c.sentence);
      EXPECT_EQ(e.name, "p");
      // The refusal carries the kind that was asked for, so a caller can build on it; the next
      // line dereferences it and needs it to be set.
      ASSERT_TRUE(e.value_kind.has_value());
      EXPECT_EQ(*e.value_kind, c.kind);
    }
  }
}

TEST(KindCheck, ClosingSentenceFollowsTheTool) {
  // The word used while no scope is open.
  EXPECT_EQ(nothing_was(), "Nothing was added.");
  try {
    // An empty closing argument removes the last sentence together with the space before it.
    check("p", "x", make_kind(BOOLEAN), "");
    FAIL();
  } catch (const WrongKind& e) {
    EXPECT_STREQ(e.what(), "p must be true or false, not 'x'.");
  }
  {
    // The scope sets the word for the closing sentence until it is destroyed, and then puts back
    // the one before. Scopes therefore nest: added, changed, removed, then changed again.
    RefusedWasScope changed("changed");
    EXPECT_EQ(nothing_was(), "Nothing was changed.");
    {
      RefusedWasScope inner("removed");
      EXPECT_EQ(nothing_was(), "Nothing was removed.");
    }
    EXPECT_THROW(
        {
          try {
            check("p", "x", make_kind(BOOLEAN));
          } catch (const WrongKind& e) {
            EXPECT_STREQ(e.what(), "p must be true or false, not 'x'. Nothing was changed.");
            // Rethrown so that EXPECT_THROW sees the exception; the block tests the sentence and
            // the throw in one go.
            throw;
          }
        },
        WrongKind);
  }
  // The default is back once the outer scope has ended, even though a refusal was thrown while it
  // was open.
  EXPECT_EQ(nothing_was(), "Nothing was added.");
}

TEST(KindCheck, TargetTypes) {
  // The names come from a function set for the whole program, not from the kind, so the test
  // brings its own short list.
  set_whole_tree_names([] { return std::vector<std::string>{"All", "Air", "Planes"}; });
  const Kind k = make_kind(TARGET_TYPES);
  EXPECT_EQ(check("t", json::array({"Air", "Planes"}), k), json::array({"Air", "Planes"}));
  EXPECT_EQ(check("t", json::array(), k), json::array());
  try {
    // An object is refused as a whole, even though the value inside it is a valid name.
    check("t", json::object({{"1", "Air"}}), k);
    FAIL();
  } catch (const WrongKind& e) {
    EXPECT_STREQ(e.what(), "t must be a list of target types, not {'1': 'Air'}. Nothing was added.");
  }
  try {
    check("t", json::array({"Air", "Tanks"}), k);
    FAIL();
  } catch (const WrongKind& e) {
    EXPECT_STREQ(e.what(),
                 "t: 'Tanks' is not a target type the Mission Editor offers. It takes a list of these: All, Air, "
                 "Planes. Nothing was added.");
    // When one member is wrong, the error holds that member and not the whole list.
    EXPECT_EQ(*e.value, "Tanks");
  }
  // Takes the test's names out again so that tests running later do not check against them.
  set_whole_tree_names(nullptr);
}

TEST(KindCheck, Sameness) {
  // Numbers are the same by value across integer and real. Otherwise the type must agree, so
  // neither true nor "1" is the same as 1, and text is compared by case.
  EXPECT_TRUE(same(1, 1.0));
  EXPECT_TRUE(same(nullptr, nullptr));
  EXPECT_FALSE(same(true, 1));
  EXPECT_FALSE(same("1", 1));
  EXPECT_FALSE(same("A", "a"));
}

TEST(KindRecords, UnknownWordFailsWhenBuilt) {
  try {
    // The word is checked when the kind is made, so a misspelt table entry fails on loading and
    // not at the first call that uses it.
    make_kind("numbr");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "unknown kind 'numbr'");
  }
  EXPECT_THROW(kind_from_json(json::array({"colour"})), std::invalid_argument);
  // The three spellings of an entry: a list of the word and its bounds, an object with named
  // fields, and a list whose last element is an object of further fields. A null in a bound's
  // place leaves that side open.
  ParamTable t = param_table_from_json(json::parse(R"({"a": ["whole", 1, 4], "b": {"kind": "list", "choices": [0, 1]},
                                                       "c": ["number", null, 5, {"unit": " m"}]})"));
  EXPECT_EQ(t.at("a"), make_kind(WHOLE, 1, 4));
  EXPECT_EQ(t.at("b").choices, std::vector<json>({0, 1}));
  EXPECT_FALSE(t.at("c").lo.has_value());
  EXPECT_EQ(t.at("c").unit, " m");
}

// ---- Whole-table operations ----

ParamTable alias_table() {
  // Two aliases of one primary, so that the tests can also set alias against alias, and a bounded
  // whole to show conversion.
  ParamTable t;
  t["group_id"] = make_kind(ID);
  t["group"] = with(make_kind(ID), [](Kind& k) { k.alias_of = "group_id"; });
  t["grp"] = with(make_kind(ID), [](Kind& k) { k.alias_of = "group_id"; });
  t["n"] = make_kind(WHOLE, 1, 4);
  return t;
}

TEST(ParamTables, CheckParams) {
  const ParamTable t = alias_table();
  EXPECT_EQ(check_params(json::object(), t), json::object());
  // A key the table does not list passes through untouched.
  json given = {{"n", 2.0}, {"other", "kept"}};
  json out = check_params(given, t);
  EXPECT_EQ(out, json({{"n", 2}, {"other", "kept"}}));
  // The conversion is made in the returned copy; the caller's own object still holds 2.0.
  EXPECT_TRUE(given["n"].is_number_float());
  try {
    // "bad" is not an id either, but the clash of names is reported first.
    check_params(json{{"group", "bad"}, {"group_id", 3}}, t);
    FAIL();
  } catch (const WrongKind& e) {
    EXPECT_STREQ(e.what(), "group and group_id are two names for one setting; give it once. Nothing was added.");
    // The clash concerns two names and not one value, so the error holds none.
    EXPECT_FALSE(e.value.has_value());
  }
}

TEST(ParamTables, RefuseAlias) {
  const ParamTable t = alias_table();
  // Two aliases given without the primary: the later one names the first.
  try {
    refuse_alias("grp", t.at("grp"), json{{"group", 1}, {"grp", 2}}, &t);
    FAIL();
  } catch (const WrongKind& e) {
    EXPECT_STREQ(e.what(), "grp and group are two names for one setting; give it once. Nothing was added.");
  }
  // No table: only the primary is looked for; the label goes before the name only; empty end.
  const Kind alias = t.at("group");
  // Without the table there is no way to learn that grp belongs to the same setting, so this pair
  // passes.
  EXPECT_NO_THROW(refuse_alias("group", alias, json{{"grp", 1}}, nullptr));
  try {
    refuse_alias("group", alias, json{{"group_id", 1}}, nullptr, "", "ActivateGroup: ");
    FAIL();
  } catch (const WrongKind& e) {
    EXPECT_STREQ(e.what(), "ActivateGroup: group and group_id are two names for one setting; give it once.");
  }
}

TEST(ParamTables, AliasGroupStandInReadsListed) {
  const ParamTable t = alias_table();
  // The group is the same whichever of its names is asked for. A name the table lacks, or a call
  // without a table, gives just the name itself.
  EXPECT_EQ(alias_group("group", &t), (std::set<std::string>{"group", "group_id", "grp"}));
  EXPECT_EQ(alias_group("missing", &t), (std::set<std::string>{"missing"}));
  EXPECT_EQ(alias_group("group", nullptr), (std::set<std::string>{"group"}));

  // stand_in takes a pointer, and the address of a temporary cannot be taken directly; the cast
  // gives it a name-like reference. The temporary lasts until the end of the statement, long
  // enough for the value to be read.
  EXPECT_EQ(*stand_in(&static_cast<const Kind&>(make_kind(NUMBER, 0.5))), 0.5);
  // The lower bound stands in when there is one, converted to the kind: 1.0 becomes the integer 1.
  // The equality alone would accept 1.0, hence the second check.
  Kind whole1 = make_kind(WHOLE, 1.0);
  auto s = stand_in(&whole1);
  EXPECT_EQ(*s, 1);
  EXPECT_TRUE(s->is_number_integer());
  Kind whole = make_kind(WHOLE, std::nullopt, 9);
  EXPECT_EQ(*stand_in(&whole), 0);
  // None of these has a value to offer: the list has no choices, and the other two take
  // structures. The caller has to handle an empty result, as it does for a null kind.
  Kind empty_list = make_kind(LIST), tt = make_kind(TARGET_TYPES), shaped = make_kind(SHAPED);
  EXPECT_FALSE(stand_in(&empty_list));
  EXPECT_FALSE(stand_in(&tt));
  EXPECT_FALSE(stand_in(&shaped));
  EXPECT_FALSE(stand_in(nullptr));

  // Without a table nothing is checked and null comes back; a table that is present but empty
  // refuses the read.
  EXPECT_EQ(reads_listed(nullptr, "Orbit", "x"), nullptr);
  ParamTable none;
  try {
    reads_listed(&none, "Orbit", "speed");
    FAIL();
  } catch (const NotInTable& e) {
    EXPECT_STREQ(e.what(),
                 "Orbit read 'speed', which this server's table of parameter kinds does not list -- a defect in the "
                 "server, not in the call. Nothing was added.");
    // The owner is kept apart from the sentence, so a handler can tell whose table lacks the entry
    // without parsing the text.
    EXPECT_EQ(e.owner, "Orbit");
  }
}

}  // namespace
