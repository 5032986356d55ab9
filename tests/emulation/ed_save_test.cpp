// The Mission Editor's save steps for opened missions, the changes they list, and the preservation report.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "kestrix/value_json.h"
#include "wendral/mission/open/ed_load.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/tasks/formation_values.h"

namespace {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using nlohmann::ordered_json;
namespace rules = wendral::model_rules;

TableRef lua(const std::string& text) { return *kestrix::loads("t = " + text)->find("t")->if_table(); }

// Gives the nesting the step looks for: a WrappedAction whose action is an Option, with the given
// parameters innermost.
std::string option(const std::string& params) {
  return R"({ id = "WrappedAction", params = { action = { id = "Option", params = )" + params + " } } }";
}

// A mission table with one group of the category: the option in its tasks and in its one waypoint's tasks.
std::string mission_with(const std::string& category, const std::string& opt) {
  // The same option is placed twice, so a walk that misses either the group's tasks or the
  // waypoint's shows up as one wrong result and one change too few.
  return "{ coalition = { blue = { country = { [1] = { id = 2, " + category + " = { group = { [1] = { groupId = 4, "
         "tasks = { [1] = " + opt + " }, route = { points = { [1] = { task = { id = \"ComboTask\", params = { tasks = { [1] = " +
         opt + " } } } } } } } } } } } } } }";
}

// Reaches the option's parameters by one of two paths, through the group's own tasks or through
// the first waypoint's ComboTask. Nothing is checked on the way, so it fits tables from
// mission_with whose option is not wrapped again.
const Table& params_in(const Table& m, const std::string& category, bool waypoint) {
  const Table& group = *m.find("coalition")->table()->find("blue")->table()->find("country")->table()->find(1)->table()
                            ->find(category)->table()->find("group")->table()->find(1)->table();
  const Table& tasks = waypoint ? *group.find("route")->table()->find("points")->table()->find(1)->table()->find("task")
                                       ->table()->find("params")->table()->find("tasks")->table()
                                : *group.find("tasks")->table();
  return *tasks.find(1)->table()->find("params")->table()->find("action")->table()->find("params")->table();
}

// The value written is formationIndex * 65536 + variantIndex: 4 and 2 give 262146, 9 and 1 give
// 589825, and 13 without a variant gives 851968. A pair that is not accepted, such as 99 and 1 or
// 4 and 9, keeps the old value, as does a vehicle's option, but the two index members are still
// removed.
TEST(SaveChanges, FormationValues) {
  struct Case {
    const char* category;
    const char* params;
    const char* expected;  // the option's parameters as written
  } cases[] = {
      {"plane", "{ name = 5, value = 4, formationIndex = 4, variantIndex = 2 }", R"({"name":5,"value":262146})"},
      {"helicopter", "{ name = 5, value = 590081, formationIndex = 9, variantIndex = 1 }", R"({"name":5,"value":589825})"},
      {"plane", "{ name = 5, value = 262146, formationIndex = 4, variantIndex = 2 }", R"({"name":5,"value":262146})"},
      {"plane", "{ name = 5, value = 4, formationIndex = 4 }", R"({"name":5,"value":4})"},
      {"plane", "{ name = 5, value = 1, formationIndex = 13 }", R"({"name":5,"value":851968})"},
      {"plane", "{ name = 5, value = 1, formationIndex = 13, variantIndex = 1 }", R"({"name":5,"value":1})"},
      {"plane", "{ name = 5, value = 1, formationIndex = 4, variantIndex = 9 }", R"({"name":5,"value":1})"},
      {"plane", "{ name = 5, value = 1, formationIndex = 99, variantIndex = 1 }", R"({"name":5,"value":1})"},
      {"vehicle", "{ name = 5, value = 1, formationIndex = 4, variantIndex = 2 }", R"({"name":5,"value":1})"},
      {"plane", "{ name = 5, value = 1, variantIndex = 2 }", R"({"name":5,"value":1})"},
      {"plane", "{ name = 5.0, value = 4, formationIndex = 4, variantIndex = 2 }", R"({"name":5,"value":262146})"},
      {"plane", "{ name = \"5\", value = 4, formationIndex = 4, variantIndex = 2 }",
       R"({"name":"5","value":4,"formationIndex":4,"variantIndex":2})"},
      {"plane", "{ name = 5, value = 4 }", R"({"name":5,"value":4})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.category) + " " + c.params);
    // Each case runs twice, since a mission built here and not read from a file must keep its
    // index members as held.
    for (bool opened : {true, false}) {
      kestrix::Mission m;
      m.opened = opened;
      if (opened) m.bookkeeping.source_mission = Table::make();
      TableRef t = lua(mission_with(c.category, option(c.params)));
      // Taken before the step runs, because the step writes into this same tree.
      const std::string as_held = kestrix::as_json(Value(params_in(*t, c.category, false).clone())).dump();
      ordered_json changes = ordered_json::array();
      rules::SaveContext ctx{m, *t, &changes};
      wendral::formation_values::write(ctx);
      for (bool waypoint : {false, true}) {
        const std::string written = kestrix::as_json(Value(params_in(*t, c.category, waypoint).clone())).dump();
        EXPECT_EQ(written, opened ? c.expected : as_held) << (waypoint ? "waypoint" : "group") << (opened ? "" : " built");
      }
      // Two cases change nothing and list nothing: a name held as the text "5", and an option
      // without index members. An unchanged value still counts as a change when index members were
      // removed.
      const bool listed = opened && as_held != R"({"name":"5","value":4,"formationIndex":4,"variantIndex":2})" &&
                          as_held != R"({"name":5,"value":4})";
      EXPECT_EQ(changes.size(), listed ? 1u : 0u);
      if (listed) {
        // One entry for the step, with one change for the group's option and one for the
        // waypoint's.
        EXPECT_EQ(changes[0]["changes"].size(), 2u) << changes.dump();
      }
    }
  }
  // An option wrapped in a ControlledTask is left as it stands.
  kestrix::Mission m;
  m.bookkeeping.source_mission = Table::make();
  TableRef t = lua(mission_with("plane", R"({ id = "ControlledTask", params = { task = )" +
                                              option("{ name = 5, value = 4, formationIndex = 4, variantIndex = 2 }") + " } }"));
  // A deep copy is needed for the comparison; a second reference to t would equal it whatever the
  // step did.
  TableRef before = t->clone();
  rules::SaveContext ctx{m, *t};
  wendral::formation_values::write(ctx);
  // Compares the tables' contents, not the two references.
  EXPECT_TRUE(*t == *before);
}

// Here source_mission alone makes the difference, as the opened flag is not set in either round.
TEST(SaveChanges, NeedModulesLeftOutOfOpenedMissionsOnly) {
  for (bool opened : {true, false}) {
    kestrix::Mission m;
    if (opened) m.bookkeeping.source_mission = Table::make();
    TableRef t = lua(R"({ needModules = { ["F-16C"] = "F-16C" }, version = 23 })");
    ordered_json changes = ordered_json::array();
    rules::SaveContext ctx{m, *t, &changes};
    wendral::ed_load::need_modules(ctx);
    // The step removes the member from the table being saved, and a built mission keeps it.
    EXPECT_EQ(t->contains("needModules"), !opened);
    EXPECT_EQ(changes.dump(), opened ? R"([{"step":"need_modules","changes":["needModules is left out, as the Mission )"
                                       R"(Editor's save writes none for a file it opened"]}])"
                                     : "[]");
  }
}

TEST(SaveChanges, AnAnswerListsTheFirstFiftyChangesOfAStepAndCountsThemAll) {
  kestrix::Mission m;
  TableRef t = Table::make();
  ordered_json changes = ordered_json::array();
  rules::SaveContext ctx{m, *t, &changes};
  // Sixty notes under one name gather in a single entry, ten more than an answer shows.
  for (int i = 1; i <= 60; ++i) rules::note_change(ctx, "a", "change " + std::to_string(i));
  rules::note_change(ctx, "b", "one");
  ordered_json listed = rules::listed_changes(changes);
  ASSERT_EQ(listed.size(), 2u);
  // The count is that of all changes, so a reader can tell that ten are not shown.
  EXPECT_EQ(listed[0]["count"], 60);
  EXPECT_EQ(listed[0]["changes"].size(), 50u);
  EXPECT_EQ(listed[0]["changes"].back(), "change 50");
  EXPECT_EQ(listed[1].dump(), R"({"step":"b","count":1,"changes":["one"]})");
  // A read collects nothing.
  rules::SaveContext read{m, *t};
  // There is no list to write to here, so the call has to return without touching one.
  rules::note_change(read, "a", "ignored");
}

// Groups are matched by id and not by position: group 9 moves from place 3 to 2 and is still
// compared with itself, so only its dropped y values are reported.
TEST(SaveChanges, PreservationNamesWhatTheFileHeldAndTheSaveDoesNotWrite) {
  const std::string file = R"({ needModules = {}, version = 18, coalition = { blue = { country = { [1] = { id = 2,
    plane = { group = { [1] = { groupId = 5, name = "A", units = { [1] = { unitId = 1, datalinks = { x = 1 } } } },
                        [2] = { groupId = 7, name = "B", units = {} },
                        [3] = { groupId = 9, name = "C", route = { points = { [1] = { x = 1, y = 2 }, [2] = { x = 3, y = 4 } } } } } } } } } } })";
  // Group 7 deleted (group 9 now at position 2), the first unit's datalinks and a waypoint's y dropped.
  const std::string written = R"({ version = 18, coalition = { blue = { country = { [1] = { id = 2,
    plane = { group = { [1] = { groupId = 5, name = "A", units = { [1] = { unitId = 1 } } },
                        [2] = { groupId = 9, name = "C", route = { points = { [1] = { x = 1 }, [2] = { x = 3 } } } } } } } } } } })";
  // The file's table comes first and the written one second; the report names what the first holds
  // and the second lacks.
  ordered_json report = rules::preservation_report(*lua(file), *lua(written));
  EXPECT_EQ(report["restored"], 0);
  // A lost table is named once at its top, as datalinks is without its x. Waypoints have no id and
  // share the sign #, so the y lost from two points gives one path.
  EXPECT_EQ(report["refused_paths"].dump(),
            R"(["needModules","coalition.blue.country.id=2.plane.group.groupId=5.units.unitId=1.datalinks",)"
            R"("coalition.blue.country.id=2.plane.group.groupId=7","coalition.blue.country.id=2.plane.group.groupId=9.route.points.#.y"])");
  // Counts paths, not single values: needModules, the datalinks, group 7 and the waypoints' y make
  // four.
  EXPECT_EQ(report["refused"], 4);
  EXPECT_EQ(report["note"], rules::PRESERVATION_NOTE);
  // Nothing dropped: an empty list.
  EXPECT_EQ(rules::preservation_report(*lua(written), *lua(written))["refused"], 0);
}

}  // namespace
