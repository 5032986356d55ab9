// The save pipeline step by step, and the save's guarantees: the held tree unchanged, no partial file.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "miz_fixture.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"

namespace {

using namespace miz_fixture;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
namespace rules = wendral::model_rules;

// Turns a table constructor into a tree by giving it a variable name first. The returned reference
// keeps the table alive after the parsed variables are gone.
TableRef lua(const std::string& text) { return *kestrix::loads("t = " + text)->find("t")->if_table(); }

// Writes one side's ids in list order, as in "80 2", so order can be checked with a plain text
// comparison. A missing list gives "absent" and an empty one gives an empty string, which the
// cases tell apart. Each entry must be an integer, as the result is dereferenced unchecked.
std::string ids(const Table& coalitions, const char* side) {
  const Value* v = coalitions.find(side);
  if (!v) return "absent";
  std::string s;
  for (const Value& id : kestrix::_lua_list(v)) s += (s.empty() ? "" : " ") + std::to_string(*id.if_integer());
  return s;
}

// An opened mission keeps the file's order and loses ids the game does not list; a new one is
// sorted and gets the remaining countries as neutrals. In the last case of the first table the
// game knows 0, 2, 3, 7 and 80; blue takes 2 and 80, red takes 0, and 3 and 7 are left.
TEST(SaveSteps, CoalitionLists) {
  rules::install();
  // The id source is shared by the whole process, so the earlier one is kept here and put back at
  // the end of the test.
  auto previous = rules::set_game_country_ids([] { return std::optional<std::set<std::int64_t>>({0, 2, 3, 7, 80}); });
  struct Case {
    const char* name;
    // Selects between the two behaviours: true for a mission read from a file, false for a new
    // one.
    bool opened;
    std::string coalitions;
    std::string blue_countries;  // ids in coalition.blue.country
    std::string blue, red, neutrals;
  } cases[] = {
      {"file order kept", true, "{ blue = { 80, 2 }, red = { 0 }, neutrals = { 7 } }", "", "80 2", "0", "7"},
      {"unknown neutral dropped", true, "{ blue = { 2 }, red = { 0 }, neutrals = { 99, 7 } }", "", "2", "0", "7"},
      {"neutral on a side left out", true, "{ blue = { 2 }, red = { 0 }, neutrals = { 2, 7 } }", "", "2", "0", "7"},
      {"country table joins its side", true, "{ blue = { 80 }, red = { 0 }, neutrals = { 3, 7 } }", "3", "80 3", "0", "7"},
      {"no neutrals stays absent", true, "{ blue = { 2 }, red = { 0 } }", "", "2", "0", "absent"},
      {"unknown on a side dropped", true, "{ blue = { 2, 99 }, red = { 0 }, neutrals = {} }", "", "2", "0", ""},
      {"new mission sorted, the rest neutral", false, "{ blue = { 80, 2 }, red = { 0 } }", "", "2 80", "0", "3 7"},
  };
  for (const Case& c : cases) {
    kestrix::Mission m;
    m.opened = c.opened;
    // The country table holds one country or none. A country present there but missing from the
    // lists has to join its side, as 3 does in "80 3", and leave the neutrals.
    TableRef t = lua("{ coalitions = " + c.coalitions + ", coalition = { blue = { country = { " +
                     (c.blue_countries.empty() ? "" : "{ id = " + c.blue_countries + " }") + " } } } }");
    // The context works on `t` in place, so the results are read from `t` afterwards.
    rules::SaveContext ctx{m, *t};
    rules::coalition_lists(ctx);
    const Table& out = *t->find("coalitions")->table();
    EXPECT_EQ(ids(out, "blue"), c.blue) << c.name;
    EXPECT_EQ(ids(out, "red"), c.red) << c.name;
    EXPECT_EQ(ids(out, "neutrals"), c.neutrals) << c.name;
  }
  // Without the game's list nothing is dropped, and a new mission keeps its listed neutrals.
  rules::set_game_country_ids({});
  // An empty source means the game's list is unknown. In the new mission, blue is still sorted to
  // "2 80", while the neutrals 9, 2, 5 lose only the 2 that blue holds and keep their order.
  const Case unknown_list[] = {
      {"opened, every id kept", true, "{ blue = { 2, 99 }, red = { 0 }, neutrals = { 98, 7 } }", "", "2 99", "0", "98 7"},
      {"new, listed neutrals kept", false, "{ blue = { 80, 2 }, red = { 0 }, neutrals = { 9, 2, 5 } }", "", "2 80", "0",
       "9 5"},
  };
  for (const Case& c : unknown_list) {
    kestrix::Mission m;
    m.opened = c.opened;
    TableRef t = lua("{ coalitions = " + c.coalitions + ", coalition = { blue = { country = {} } } }");
    rules::SaveContext ctx{m, *t};
    rules::coalition_lists(ctx);
    const Table& out = *t->find("coalitions")->table();
    EXPECT_EQ(ids(out, "blue"), c.blue) << c.name;
    EXPECT_EQ(ids(out, "red"), c.red) << c.name;
    EXPECT_EQ(ids(out, "neutrals"), c.neutrals) << c.name;
  }
  // Without this, later tests in the same process would run with no country list.
  rules::set_game_country_ids(previous);
}

// An opened mission keeps optionsViewExtended only when optionsView is "optview_extended"; a
// mission that was not opened keeps it whatever the view is.
TEST(SaveSteps, OptionsViewExtended) {
  struct Case {
    bool opened;
    const char* view;
    bool kept;
  } cases[] = {{true, "\"optview_all\"", false}, {true, "nil", false}, {true, "\"optview_extended\"", true},
               {false, "\"optview_all\"", true}};
  for (const Case& c : cases) {
    kestrix::Mission m;
    m.opened = c.opened;
    // `view` is pasted in as Lua source, so the texts bring their own quotes and "nil" leaves the
    // key out of the table.
    TableRef t = lua(std::string("{ forcedOptions = { optionsView = ") + c.view + ", optionsViewExtended = true } }");
    rules::SaveContext ctx{m, *t};
    rules::options_view_extended(ctx);
    EXPECT_EQ(t->find("forcedOptions")->table()->contains("optionsViewExtended"), c.kept) << c.view;
  }
}

// Runs two steps in turn on one table. store_keys puts dictionary keys in place of the texts and
// sets maxDictId itself: the 99 of the input gives way to 5, the number in the sortie's key.
TEST(SaveSteps, StoreKeysAndVersion) {
  kestrix::Mission m;
  TableRef t = lua("{ descriptionText = \"\", sortie = \"\", descriptionBlueTask = \"x\", maxDictId = 99 }");
  rules::SaveContext ctx{m, *t};
  rules::store_keys(ctx);
  rules::mission_version(ctx);
  EXPECT_TRUE(*t->find("maxDictId") == Value(5));
  EXPECT_TRUE(*t->find("sortie") == Value("DictKey_sortie_5"));
  EXPECT_TRUE(*t->find("descriptionBlueTask") == Value("DictKey_descriptionBlueTask_3"));
  // The input has no such key, so the step has to create it as an empty table.
  EXPECT_TRUE(t->find("pictureFileNameServer")->table()->empty());
  EXPECT_TRUE(*t->find("version") == Value(rules::EDITOR_MISSION_VERSION));
  // mission_version fills in a version only where there is none; an old 12 is not raised.
  TableRef old = lua("{ version = 12 }");
  rules::SaveContext ctx2{m, *old};
  rules::mission_version(ctx2);
  EXPECT_TRUE(*old->find("version") == Value(12));
}

// The save writes every group where its waypoint 0 is, whatever a tool left in the group's own x and y; the held
// tree keeps what the tool left.
TEST(SaveSteps, GroupOnItsWaypointZero) {
  // `kind` is the key under the country that holds the group, and x and y are the place expected
  // in the saved tree. Each group starts at 1, 2, so a result of 1, 2 means the group was left
  // where it was. In the last case waypoint 0 has an x of 300 but no y, and neither value is
  // taken: the place moves as a pair or not at all.
  struct Case {
    const char* what;
    const char* kind;
    std::string group;
    Value x, y;
  } cases[] = {
      {"a flight left off its waypoint 0", "plane",
       "{ groupId = 1, x = 1, y = 2, units = { { unitId = 1, x = 10, y = 20 } }, "
       "route = { points = { { x = 10, y = 20.5 }, { x = 5000, y = 0 } } } }",
       Value(10), Value(20.5)},
      {"a helicopter group", "helicopter",
       "{ groupId = 1, x = 1, y = 2, route = { points = { { x = -7.25, y = 3 }, { x = 9, y = 9 } } } }", Value(-7.25),
       Value(3)},
      {"a vehicle group", "vehicle", "{ groupId = 1, x = 1, y = 2, route = { points = { { x = 300, y = 400 } } } }",
       Value(300), Value(400)},
      {"a ship", "ship", "{ groupId = 1, x = 1, y = 2, route = { points = { { x = 0.5, y = 0 } } } }", Value(0.5),
       Value(0)},
      {"a static group", "static", "{ groupId = 1, x = 1, y = 2, route = { points = { { x = 30, y = 40 } } } }",
       Value(30), Value(40)},
      {"no route: the group's own place", "vehicle", "{ groupId = 1, x = 1, y = 2 }", Value(1), Value(2)},
      {"waypoint 0 without a y: the group's own place", "vehicle",
       "{ groupId = 1, x = 1, y = 2, route = { points = { { x = 300 } } } }", Value(1), Value(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    rules::LoadReport r;
    auto m = wendral::mission_loader::open(write_miz(dir, "m.miz", small_mission()).string(), r);
    // A reference into the held tree, so the group set below becomes part of the mission after the
    // load and stands for an edit by a tool. The 1 is the country's position in the list, not its
    // id.
    Table& usa = *m->mission->find("coalition")->table()->find("blue")->table()->find("country")->table()->find(1)->table();
    usa.set(c.kind, Value(lua("{ group = { " + c.group + " } }")));
    // Finds the group in either tree, the one to be saved and the held one. The explicit return
    // type keeps it a reference, not a copy.
    const auto group_of = [&](const Table& mission) -> const Table& {
      return *mission.find("coalition")->table()->find("blue")->table()->find("country")->table()->find(1)->table()
                  ->find(c.kind)->table()->find("group")->table()->find(1)->table();
    };
    // Builds the tree a save would write without writing a file, which is enough to see the moved
    // group.
    TableRef saved = rules::mission_table(*m);
    EXPECT_TRUE(*group_of(*saved).find("x") == c.x);
    EXPECT_TRUE(*group_of(*saved).find("y") == c.y);
    EXPECT_TRUE(*group_of(*m->mission).find("x") == Value(1) && *group_of(*m->mission).find("y") == Value(2))
        << "the held tree is not changed";
  }
}

// The mission is chosen so that saving has something to remove: an opened mission with
// optionsViewExtended but no optionsView. The flag must be gone from the built tree and still
// present in the held one, both after building and after a real save.
TEST(Save, HeldTreeNeverChanges) {
  TempDir dir;
  std::string text = mission_text(23, "  [\"forcedOptions\"] = { [\"optionsViewExtended\"] = true },\n");
  // Removes the fixture's own empty forcedOptions line, 26 characters with its line break, so that
  // the key occurs once in the text.
  text.erase(text.find("  [\"forcedOptions\"] = {},\n"), 26);
  fs::path p = write_miz(dir, "m.miz", small_mission(text));
  rules::LoadReport r;
  auto m = wendral::mission_loader::open(p.string(), r);
  // A deep copy; without it the later comparison would set the held tree against itself.
  Value before = Value(m->mission).clone();
  TableRef built = rules::mission_table(*m);
  EXPECT_FALSE(built->find("forcedOptions")->table()->contains("optionsViewExtended"));
  rules::save(*m, (dir / "out.miz").string());
  EXPECT_TRUE(Value(m->mission) == before);
  EXPECT_TRUE(m->mission->find("forcedOptions")->table()->contains("optionsViewExtended"));
}

// Covers a save without a name, one into a folder that does not exist, and two with values the
// writer refuses. In the last two an existing file has to keep its content.
TEST(Save, FailedWriteLeavesNoFile) {
  TempDir dir;
  // A new mission has no file name to fall back on, so the save without arguments has to throw.
  auto m = rules::new_mission();
  EXPECT_THROW(rules::save(*m), rules::MissionSaveError);
  try {
    rules::save(*m, "");
  } catch (const rules::MissionSaveError& e) {
    EXPECT_STREQ(e.what(), "No filename given.");
  }
  // The parent folder is missing, and the save must report that as its own error type, not create
  // the folder.
  fs::path missing_dir = dir / "no-such-folder" / "out.miz";
  EXPECT_THROW(rules::save(*m, missing_dir.string()), rules::MissionSaveError);
  EXPECT_FALSE(fs::exists(missing_dir));
  // A value the writer refuses fails before the file is touched.
  fs::path target = dir / "kept.miz";
  // Known content, so a save that opened or truncated the target before failing would be noticed.
  write_file(target, "previous");
  m->filename = "remembered.miz";
  // Infinity cannot be written, so building the options text fails before any output.
  m->options->set("bad", Value(std::numeric_limits<double>::infinity()));
  EXPECT_ANY_THROW(rules::save(*m, target.string()));
  EXPECT_EQ(read_file(target), "previous");
  EXPECT_EQ(m->filename, "remembered.miz");  // a container text that cannot be built changes nothing
  // Removed so that the next failure can come only from the dictionary.
  m->options->erase("bad");
  // The same check for a language table, which is held in the archive part of the mission, apart
  // from the options.
  m->archive.dictionaries.find("DEFAULT")->get()->set("bad", Value(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_ANY_THROW(rules::save(*m, target.string()));
  EXPECT_EQ(read_file(target), "previous");
  // After all the failed saves the folder may hold only the original file, so a temporary file
  // left behind would fail here.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_TRUE(e.path().filename() == "kept.miz") << e.path();
}

}  // namespace
