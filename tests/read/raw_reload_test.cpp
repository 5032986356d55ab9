// Tests of the zone and goal reloads: what each takes, what each refuses, and that a refusal changes nothing.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "support.h"
#include "wendral/tools/raw/raw.h"

namespace {

using namespace read_test;
using wendral::tools::raw::_reload_goals;
using wendral::tools::raw::_reload_zones;
using wendral::tools::raw::max_zone_id;
using wendral::tools::raw::RawRefusal;

// The text becomes the right-hand side of an assignment, so loads has a name to file it under:
// lua("{}") parses "v = {}" and returns the value found at v.
Value lua(const std::string& text) { return *kestrix::loads("v = " + text)->find("v"); }
// A JSON object's keys are texts and 5.0 stays a float, so this route builds tables that the Lua
// texts here do not, such as a zone keyed "1" with zoneId 5.0.
Value from_json(const char* text) { return kestrix::value_of_json(json::parse(text)); }
// The qualified call matters: a bare shown(v) would pick this wrapper and recurse without end.
std::string shown(const Value& v) { return wendral::tools::raw::shown(v); }

// The refusal text of a reload, or empty when it took the table.
template <typename Fn>
std::string refusal_of(Fn fn) {
  // Catching by the base class gives DefinitionsUnavailable the same path as a plain refusal; a
  // throw of another kind escapes and fails the test.
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// The zone's id and the mark are both 12. The mark is set by hand because it lives in the
// mission's meta data, and storing the triggers directly does not run the reload that would raise
// it.
std::shared_ptr<kestrix::Mission> mission_with_zones() {
  auto m = small_mission();
  m->mission->set("triggers", lua("{zones = {[1] = {zoneId = 12, name = 'Old', x = 0, y = 0}}}"));
  m->mission->meta().data["max_zone_id"] = 12;
  return m;
}

// The whole refusal text, the triggers and the id mark are compared for each case. A zone at key 0
// gets the extra note on 1-indexed tables, whether it lacks a name or is no table at all.
TEST(ReloadZones, RefusesWhatTheGameCannotReadAndChangesNothing) {
  struct Case {
    Value triggers;
    std::string want;
  } cases[] = {
      {lua("{zones = 'abc'}"), "triggers.zones is a table of zones; got string."},
      {lua("{zones = {[0] = {zoneId = 5, x = 1, y = 2}}}"),
       "triggers.zones[0].name is missing or not a string (DCS tables are 1-indexed; zone 1 is zones[1])."},
      {lua("{zones = {[3] = {zoneId = 5, x = 1, y = 2}}}"), "triggers.zones[3].name is missing or not a string."},
      {lua("{zones = {[1] = {zoneId = true, name = 'A', x = 1, y = 2}}}"),
       "triggers.zones[1].zoneId is missing or not an integer."},
      {from_json(R"({"zones": {"1": {"zoneId": 5.0, "name": "A", "x": 1, "y": 2}}})"),
       "triggers.zones[1].zoneId is missing or not an integer."},
      {lua("{zones = {[1] = {zoneId = 5, name = 'A', x = false, y = 2}}}"),
       "triggers.zones[1].x is missing or not a number."},
      {lua("{zones = {[1] = {zoneId = 5, name = 'A', x = 1}}}"), "triggers.zones[1].y is missing or not a number."},
      {lua("{zones = {[2] = 'zone'}}"), "triggers.zones[2] must be a zone table; got string."},
      {lua("{zones = {[0] = 5}}"),
       "triggers.zones[0] must be a zone table; got integer (DCS tables are 1-indexed; zone 1 is zones[1])."},
      {from_json(R"({"zones": {"north": {"zoneId": 5, "name": 1, "x": 1, "y": 2}}})"),
       "triggers.zones[north].name is missing or not a string."},
      // The first zone refused is the first in the table's own order; the later ones are not reached.
      {lua("{zones = {[2] = {zoneId = 5, name = 'B', x = 1, y = 2, radius = 3}, [1] = {name = 'A'}}}"),
       "triggers.zones[1].zoneId is missing or not an integer."},
  };
  for (const Case& c : cases) {
    auto m = mission_with_zones();
    // A JSON copy is taken because a copied Value shares its table with the mission, so a change
    // made in place would show on both sides of the comparison.
    const json before = kestrix::as_json(*m->mission->find("triggers"));
    EXPECT_EQ(refusal_of([&] { _reload_zones(*m, c.triggers); }), c.want) << shown(c.triggers);
    EXPECT_EQ(kestrix::as_json(*m->mission->find("triggers")), before) << shown(c.triggers);
    EXPECT_EQ(max_zone_id(*m), 12) << shown(c.triggers);
  }
}

// The mark becomes the larger of the held mark and the highest new id: ids 4, 20 and 7 raise 12 to
// 20, while 4 and 7 leave it at 12. Empty, false and null zones clear the list without lowering
// the mark.
TEST(ReloadZones, TakesZonesInKeyOrderAndRaisesTheIdMark) {
  struct Case {
    Value triggers;
    std::vector<std::string> names;  // the zones held afterwards, in order
    std::int64_t mark;
  } cases[] = {
      {lua("{zones = {[3] = {zoneId = 4, name = 'C', x = 1, y = 2}, [1] = {zoneId = 20, name = 'A', x = 1.5, y = 2},"
           " [2] = {zoneId = 7, name = 'B', x = 1, y = 2}}}"),
       {"A", "B", "C"},
       20},
      {lua("{zones = {[1] = {zoneId = 4, name = 'A', x = 1, y = 2}, [2] = {zoneId = 7, name = 'B', x = 1, y = 2}}}"),
       {"A", "B"},
       12},
      {lua("{}"), {}, 12},
      {lua("{zones = false}"), {}, 12},
      {from_json(R"({"zones": []})"), {}, 12},
      {from_json(R"({"zones": null})"), {}, 12},
  };
  for (const Case& c : cases) {
    auto m = mission_with_zones();
    ASSERT_EQ(refusal_of([&] { _reload_zones(*m, c.triggers); }), "") << shown(c.triggers);
    std::vector<std::string> names;
    std::vector<std::int64_t> keys;
    // These dereferences need zones to be a table, so the false and null cases also show that the
    // reload stores an empty table in their place.
    for (const auto& e : *m->mission->find("triggers")->table()->find("zones")->table()) {
      names.push_back(*e.value.table()->find("name")->if_text());
      keys.push_back(*e.key.if_integer());
    }
    EXPECT_EQ(names, c.names) << shown(c.triggers);
    // Held order and keys must agree: the zone at position 0 has key 1, with no gap after it.
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(max_zone_id(*m), c.mark) << shown(c.triggers);
  }
}

std::shared_ptr<kestrix::Mission> mission_with_goals() {
  auto m = small_mission();
  // The held goal names a predicate the installed Mission Editor lacks, and carries a compiled mark.
  Value goals = lua("{[1] = {side = 'BLUE', score = 100, rules = {[1] = {predicate = 'c_gone'}}, comment = 'old'}}");
  // entry_at counts positions from 0, so this is the goal keyed [1]. A goal parsed from text has
  // no such meta data, so finding the mark after a reload proves the held entry was kept and not
  // rebuilt.
  goals.table()->entry_at(0).value.table()->meta().data["compiled"] = "return true";
  m->mission->set("goals", goals);
  return m;
}

// An entry equal to the held one is taken without looking at its rules, which is why c_gone passes
// in the first case and is refused once the score drops from 100 to 50.
TEST(ReloadGoals, SidesRulesAndUnchangedEntries) {
  // The source is shared state outside the mission and stays set until replaced, so the test puts
  // nullptr back at its end.
  wendral::tools::raw::set_condition_names_source([] { return std::set<std::string>{"c_flag_is_true"}; });
  const std::string old_goal = "side = 'BLUE', score = 100, rules = {[1] = {predicate = 'c_gone'}}, comment = 'old'";
  struct Case {
    std::string goals;  // Lua text of the goals table
    std::string want;   // the refusal, or empty when taken
  } cases[] = {
      {"{[1] = {" + old_goal + "}}", ""},
      {"{[1] = {" + old_goal + "}, [2] = {side = 'Red', score = 5, rules = {[1] = {predicate = 'c_flag_is_true'}}}}", ""},
      {"{[1] = {" + old_goal + "}, [2] = {side = 'offline'}}", ""},
      {"{[1] = {" + old_goal + "}, [2] = {side = 'GREEN'}}", "goals[2].side must be RED, BLUE or OFFLINE; got 'GREEN'."},
      {"{[1] = {" + old_goal + "}, [2] = {score = 5}}", "goals[2].side must be RED, BLUE or OFFLINE; got null."},
      {"{[1] = {" + old_goal + "}, [2] = 'goal'}", "goals[2] is a table; got string."},
      // The same entry changed needs its rules checked, and its old predicate is gone.
      {"{[1] = {side = 'BLUE', score = 50, rules = {[1] = {predicate = 'c_gone'}}, comment = 'old'}}",
       "goals[1] has a rule {'predicate': 'c_gone'} that is not a condition this DCS install's Mission Editor "
       "defines."},
      {"{[1] = {side = 'red', rules = 'c_flag_is_true'}}",
       "goals[1] has a rule 'c_flag_is_true' that is not a condition this DCS install's Mission Editor defines."},
      {"{[1] = {side = 'red', rules = {[1] = 'c_flag_is_true'}}}",
       "goals[1] has a rule 'c_flag_is_true' that is not a condition this DCS install's Mission Editor defines."},
      // Entries are numbered by key order, and a refusal names that number.
      {"{[5] = {side = 'GREEN'}, [2] = {" + old_goal + "}}", "goals[2].side must be RED, BLUE or OFFLINE; got 'GREEN'."},
  };
  for (const Case& c : cases) {
    auto m = mission_with_goals();
    // This copy shares the held table, which lets a refusal be checked by pointer: the mission
    // must still hold the very same table, not an equal one.
    const Value before = *m->mission->find("goals");
    EXPECT_EQ(refusal_of([&] { _reload_goals(*m, lua(c.goals)); }), c.want) << c.goals;
    const Table& now = *m->mission->find("goals")->table();
    if (!c.want.empty()) {
      EXPECT_EQ(m->mission->find("goals")->table(), before.table()) << c.goals;
      continue;
    }
    // The unchanged first goal is the one held, compiled mark and all; the new one is marked touched.
    EXPECT_EQ(now.entry_at(0).value.table()->meta().data["compiled"], "return true") << c.goals;
    EXPECT_FALSE(now.entry_at(0).value.table()->meta().data.contains("touched")) << c.goals;
    if (now.size() > 1) {
      EXPECT_EQ(now.entry_at(1).value.table()->meta().data["touched"], true) << c.goals;
    }
  }
  // Unchanged goals need no definitions at all.
  wendral::tools::raw::set_condition_names_source([]() -> std::set<std::string> {
    // Throwing when asked turns the source into a probe: a reload that needs the names is refused
    // with this text, and one that passes got by without them.
    throw wendral::tools::raw::DefinitionsUnavailable("the installed Mission Editor's trigger definitions cannot be read");
  });
  auto m = mission_with_goals();
  EXPECT_EQ(refusal_of([&] { _reload_goals(*m, lua("{[1] = {" + old_goal + "}}")); }), "");
  // A new goal needs the names even though it has no rules.
  EXPECT_EQ(refusal_of([&] { _reload_goals(*m, lua("{[1] = {" + old_goal + "}, [2] = {side = 'red'}}")); }),
            "the installed Mission Editor's trigger definitions cannot be read");
  wendral::tools::raw::set_condition_names_source(nullptr);
}

}  // namespace
