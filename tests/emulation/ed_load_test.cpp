// The Mission Editor's opening changes, step by step on small missions, and a failing step skipped.
#include <gtest/gtest.h>

#include "kestrix/aircraft_types.h"
#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "kestrix/value_json.h"
#include "wendral/mission/groups/aircraft_defaults.h"
#include "wendral/mission/open/ed_load.h"
#include "wendral/mission/open/name_keys.h"

namespace {

namespace ed = wendral::ed_load;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using nlohmann::ordered_json;

// The text must be a table constructor: it is loaded as the assignment "t = ..." and the table
// held under t is dereferenced without a check.
TableRef lua(const std::string& text) { return *kestrix::loads("t = " + text)->find("t")->if_table(); }

// A mission opened from a file whose mission table is `text`, with the DEFAULT dictionary given.
std::unique_ptr<kestrix::Mission> opened(const std::string& text, const std::string& dictionary = "{}") {
  // Stands in for the loader: the tree, the file's own copy, the dictionaries and the key counter
  // are set by hand, so a step can be tried without a .miz file.
  auto m = std::make_unique<kestrix::Mission>();
  m->mission = lua(text);
  m->opened = true;
  // The clone is taken before any step runs, so what a step changes in the tree does not reach the
  // file's copy.
  m->bookkeeping.source_mission = m->mission->clone();
  m->archive = kestrix::ArchiveStore();
  m->archive.dictionaries.set("DEFAULT", lua(dictionary));
  // Without a whole-number maxDictId the counter keeps its starting value, which later tests read
  // as 0.
  if (const Value* max = m->mission->find("maxDictId"); max && max->if_integer()) m->archive.max_dict_id = *max->if_integer();
  return m;
}

// One blue USA plane group with the given units and route points.
std::string flight(const std::string& units, const std::string& points = "", const std::string& extra = "") {
  // Units and points are pasted between the braces of their tables, while extra lands beside the
  // coalition member and so must begin with a comma, as in ", ["version"] = 18".
  return R"({ ["coalition"] = { ["blue"] = { ["country"] = { [1] = { ["id"] = 2, ["plane"] = { ["group"] = {
    [1] = { ["groupId"] = 7, ["name"] = "DictKey_G", ["units"] = {)" + units + R"(},
            ["route"] = { ["points"] = {)" + points + "} } } } } } } } }" + extra + " }";
}

// Follows the path flight() builds: blue, country 1, plane group 1. No link on the way is checked,
// so the mission must have that shape.
Table& group_of(kestrix::Mission& m) {
  return *m.mission->find("coalition")->table()->find("blue")->table()->find("country")->table()->find(1)->table()
              ->find("plane")->table()->find("group")->table()->find(1)->table();
}
Table& unit_of(kestrix::Mission& m, std::int64_t n) { return *group_of(m).find("units")->table()->find(n)->table(); }
// A missing member gives the bare word absent, which cannot be mistaken for a held text, since
// JSON puts quotes round that.
std::string json_of(const Value* v) { return v ? kestrix::as_json(*v).dump() : "absent"; }

// Calls one step directly, without the pipeline that catches exceptions, so a step that throws
// fails the test running it. The list of changes is dropped; a test that checks it builds its own
// context.
void run(void (*step)(ed::OpenContext&), kestrix::Mission& m) {
  ed::OpenContext ctx{m, {}};
  step(ctx);
}

// The step acts when the version is a number below 19: 18, 18.0 and 3 do, while 19, the text "18",
// true and a missing version leave the tree and the dictionaries as they were.
TEST(OpeningChanges, OldNamesOnlyBelowVersion19) {
  // Each unit meets another kind of entry: DictKey_U has a text, DictKey_N the number 2.5, and
  // Same a text equal to its own key.
  const std::string units = R"([1] = { ["unitId"] = 1, ["name"] = "DictKey_U", ["type"] = "X" },
    [2] = { ["unitId"] = 2, ["name"] = "DictKey_N", ["type"] = "Y" }, [3] = { ["name"] = "Same" })";
  const std::string points = R"([1] = { ["name"] = "DictKey_W" }, [2] = { ["name"] = "DictKey_W" }, [3] = { ["name"] = "DictKey_R" })";
  // X is the first unit's type, not a name, so its entry must outlive the step; the other five
  // entries are name keys.
  const std::string dictionary = R"({ ["DictKey_G"] = "Viper", ["DictKey_U"] = "Viper-1", ["DictKey_W"] = "Start", ["X"] = 1,
    ["DictKey_N"] = 2.5, ["Same"] = "Same" })";
  struct Case {
    // Pasted into the mission as Lua source, so the quoted case gives a text and nil gives no
    // version member.
    const char* version;
    bool renamed;
  } cases[] = {{"18", true}, {"18.0", true}, {"3", true}, {"19", false}, {"20", false}, {"\"18\"", false},
               {"true", false}, {"nil", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    auto m = opened(flight(units, points, std::string(", [\"version\"] = ") + c.version), dictionary);
    // The key "DictKey_R" only another language holds.
    m->archive.dictionaries.set("RU", lua(R"({ ["DictKey_R"] = "Rus", ["DictKey_W"] = "Старт" })"));
    ed::OpenContext ctx{*m, {}};
    ed::old_names(ctx);
    const Table& dict = **m->archive.dictionaries.find("DEFAULT");
    const Table& ru = **m->archive.dictionaries.find("RU");
    // Gives five names in a fixed order: the group, its first unit, then waypoints 1 to 3.
    auto names = [&] {
      std::string s = json_of(group_of(*m).find("name")) + " " + json_of(unit_of(*m, 1).find("name"));
      for (std::int64_t p = 1; p <= 3; ++p)
        s += " " + json_of(group_of(*m).find("route")->table()->find("points")->table()->find(p)->table()->find("name"));
      return s;
    };
    if (c.renamed) {
      // Two waypoints of one key both take its text; a key DEFAULT lacks stays the name and leaves every language.
      EXPECT_EQ(names(), R"("Viper" "Viper-1" "Start" "Start" "DictKey_R")");
      // Of the six entries the five used by names are gone, and X = 1 is left.
      EXPECT_EQ(dict.size(), 1u);
      EXPECT_TRUE(ru.empty());
      // The file's names are not changed: each node keeps the key it was named by, what each language held under
      // it and the text the tree took for it (a number's as Lua writes it); no change is listed.
      EXPECT_TRUE(ctx.changed.empty());
      // The record lies in the node's metadata, not among its members, so it has to be read from
      // there and does not show up as a field of the mission.
      auto kept = [](const Table& node) { return node.meta().data[wendral::name_keys::SAVED_UNDER].dump(); };
      const Table& points = *group_of(*m).find("route")->table()->find("points")->table();
      EXPECT_EQ(kept(group_of(*m)), R"({"key":"DictKey_G","text":"Viper","entries":[["DEFAULT","Viper"]],"nodes":1})");
      // The tree takes the text "2.5" while the recorded entry keeps the number 2.5, so the
      // value's type is still known after the entry has left the dictionary.
      EXPECT_EQ(kept(unit_of(*m, 2)), R"({"key":"DictKey_N","text":"2.5","entries":[["DEFAULT",2.5]],"nodes":1})");
      // The name looks untouched here because key and text are equal, yet the entry was moved out
      // of the dictionary like the others.
      EXPECT_EQ(kept(unit_of(*m, 3)), R"({"key":"Same","text":"Same","entries":[["DEFAULT","Same"]],"nodes":1})");
      // Both waypoints carry the same record, with nodes at 2 because two nodes share the key.
      for (std::int64_t p : {1, 2})
        EXPECT_EQ(kept(*points.find(p)->table()),
                  R"({"key":"DictKey_W","text":"Start","entries":[["DEFAULT","Start"],["RU","Старт"]],"nodes":2})");
      // With no DEFAULT entry the text falls back to the key itself, and the RU text is kept in
      // the record, where it would otherwise be lost with the removed entry.
      EXPECT_EQ(kept(*points.find(3)->table()), R"({"key":"DictKey_R","text":"DictKey_R","entries":[["RU","Rus"]],"nodes":1})");
    } else {
      EXPECT_EQ(names(), R"("DictKey_G" "DictKey_U" "DictKey_W" "DictKey_W" "DictKey_R")");
      EXPECT_EQ(dict.size(), 6u);
      EXPECT_TRUE(ctx.changed.empty());
      // A node the step did not touch has no recorded key at all, which tells it apart from one
      // whose text equals its key.
      EXPECT_FALSE(wendral::name_keys::key_of(group_of(*m)));
    }
  }
  // A group without units keeps its keys, its waypoints' too.
  auto m = opened(flight("", points, ", [\"version\"] = 18"), dictionary);
  // The version is 18 here, so the missing units are what holds the step back.
  run(ed::old_names, *m);
  EXPECT_EQ((*m->archive.dictionaries.find("DEFAULT"))->size(), 6u) << "only the unit-less group's keys";
  EXPECT_EQ(json_of(group_of(*m).find("name")), "\"DictKey_G\"");
}

TEST(OpeningChanges, OldNamesAreNoChangeOfTheFile) {
  // 55 waypoints named by keys: every one takes its text and keeps its key, and the open lists no change.
  std::string points, dictionary = R"({ ["DictKey_G"] = "Viper", ["DictKey_U"] = "Viper-1")";
  // Each round leaves a trailing comma, which Lua allows; the dictionary is still open here and
  // gets its closing brace after the loop.
  for (int p = 1; p <= 55; ++p) {
    const std::string n = std::to_string(p);
    points += "[" + n + "] = { [\"name\"] = \"DictKey_W" + n + "\" }, ";
    dictionary += ", [\"DictKey_W" + n + "\"] = \"P" + n + "\"";
  }
  auto m = opened(flight(R"([1] = { ["unitId"] = 1, ["name"] = "DictKey_U", ["type"] = "X" })", points,
                         ", [\"version\"] = 18"),
                  dictionary + " }");
  // Other opening steps may list changes for this mission, so the check is on the step's name and
  // not on an empty list.
  for (const ordered_json& step : ed::on_open(*m)["changes"]) EXPECT_NE(step["step"], "old_names") << step.dump();
  const Table& last = *group_of(*m).find("route")->table()->find("points")->table()->find(55)->table();
  EXPECT_EQ(json_of(last.find("name")), "\"P55\"");
  EXPECT_EQ(wendral::name_keys::key_of(last), "DictKey_W55");
  EXPECT_EQ(wendral::name_keys::key_of(unit_of(*m, 1)), "DictKey_U");
}

// Counting on from 40, the first trigger's first action takes 41, the second trigger's second
// action 42 and the neutral task 43. Moving a step or changing the walk's order would shift these
// numbers.
TEST(OpeningChanges, NewTextKeysTakeTheCounterInTriggerThenActionOrder) {
  const std::string triggers = R"(, ["maxDictId"] = 40, ["trigrules"] = {
    [1] = { ["actions"] = { [1] = { ["predicate"] = "a_radio_transmission" }, [2] = { ["predicate"] = "a_radio_transmission", ["text"] = "" } } },
    [2] = { ["actions"] = { [1] = { ["predicate"] = "a_out_text_delay" }, [2] = { ["predicate"] = "a_radio_transmission" } } } })";
  auto m = opened(flight("", "", triggers));
  // An empty second language, to show that a new key is entered there as well as in DEFAULT.
  m->archive.dictionaries.set("RU", Table::make());
  ed::on_open(*m);
  // An action holds its key twice, as text and as KeyDict_text, so the two are read as a pair and
  // must agree.
  auto action = [&](std::int64_t t, std::int64_t a) {
    const Table& act = *m->mission->find("trigrules")->table()->find(t)->table()->find("actions")->table()->find(a)->table();
    return json_of(act.find("text")) + "/" + json_of(act.find("KeyDict_text"));
  };
  EXPECT_EQ(action(1, 1), R"("DictKey_ActionText_41"/"DictKey_ActionText_41")");
  EXPECT_EQ(action(1, 2), R"(""/absent)") << "a present text, even empty, takes no key";
  // This action lacks a text too, but its predicate is a_out_text_delay and not a radio
  // transmission, so it uses up no number.
  EXPECT_EQ(action(2, 1), "absent/absent");
  EXPECT_EQ(action(2, 2), R"("DictKey_ActionText_42"/"DictKey_ActionText_42")");
  EXPECT_EQ(json_of(m->archive.briefing.find("descriptionNeutralsTask")), "\"DictKey_descriptionNeutralsTask_43\"");
  // The counter stands at the last number handed out, not at the next free one: 40 plus three keys
  // is 43.
  EXPECT_EQ(m->archive.max_dict_id, 43);
  for (const char* lang : {"DEFAULT", "RU"})
    EXPECT_EQ(json_of((*m->archive.dictionaries.find(lang))->find("DictKey_ActionText_42")), "\"\"") << lang;

  // A file holding the neutral task, whatever its value, takes no key.
  auto held = opened(flight(""));
  // False is still a held value: a test for truth instead of presence would hand out a key here
  // and raise the counter from 0.
  held->archive.briefing.set("descriptionNeutralsTask", Value(false));
  run(ed::neutrals_task, *held);
  EXPECT_EQ(held->archive.max_dict_id, 0);
}

// The panel's defaults complete a Radio table the unit already has; a unit without one does not
// gain it.
TEST(OpeningChanges, RadiosTakeThePanelsDefaults) {
  auto type = std::make_shared<kestrix::FlyingType>(kestrix::plane_type_base());
  type->id = "Radio-Test";
  type->built_from_ed_data = true;
  // Channel 4 is missing, so the walk over radio 1 stops after 3 and the 255 at channel 5 appears
  // in no expected result.
  type->panel_radio = lua("{ [1] = { channels = { [1] = 251, [2] = 252, [3] = 253, [5] = 255 } }, [2] = { channels = { [1] = 30 } } }");
  kestrix::plane_map().set(type->id, type);
  struct Case {
    const char* name;
    const char* radio;  // the unit's Radio table, or nil
    const char* expected;
  } cases[] = {
      {"no radio table", "nil", "absent"},
      {"channel held kept, others filled, a gap ends the walk, radio 2 added",
       "{ [1] = { channels = { [1] = 0 } } }",
       R"({"1":{"channels":{"1":0,"2":252,"3":253},"channelsNames":{},"modulations":{}},"2":{"channels":{"1":30},"channelsNames":{},"modulations":{}}})"},
      {"a radio held as false is replaced", "{ [1] = false, [2] = { channels = {}, channelsNames = { [1] = \"A\" } } }",
       R"({"1":{"channels":{"1":251,"2":252,"3":253},"channelsNames":{},"modulations":{}},"2":{"channels":{"1":30},"channelsNames":{"1":"A"},"modulations":{}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string radio = std::string(c.radio) == "nil" ? "" : std::string(R"(, ["Radio"] = )") + c.radio;
    auto m = opened(flight(R"([1] = { ["unitId"] = 1, ["type"] = "Radio-Test")" + radio + " }"));
    run(ed::radios, *m);
    // In the second case the held 0 on channel 1 counts as set and is kept, while 252 and 253 are
    // filled in. In the third, false is no radio table and gives way to a full one, and radio 2
    // keeps its channel name "A" while gaining channel 30.
    EXPECT_EQ(json_of(unit_of(*m, 1).find("Radio")), c.expected);
  }
  // The map is shared by the whole process, so the test type must go. The loop uses EXPECT for
  // this reason too: a failed ASSERT would return before this line and leave the type registered.
  kestrix::plane_map().erase("Radio-Test");
}

TEST(OpeningChanges, PropertyDefaultsFillOnlyWhatIsMissing) {
  // F-16C_50: LAU3ROF (comboList, default 0) and HelmetMountedDevice (default 1) are player-only.
  struct Case {
    // Decides whether player-only properties are filled: Client and Player get them, High does
    // not.
    const char* skill;
    const char* props;
    const char* lau, *hmd;
  } cases[] = {
      {"High", "nil", "absent", "absent"},
      {"Client", "nil", "0", "1"},
      {"Player", "{ HelmetMountedDevice = false }", "0", "false"},
      {"Client", "{ LAU3ROF = 0 }", "0", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.skill) + " " + c.props);
    // For nil, Lua stores no AddPropAircraft member, so that case starts without a table.
    auto m = opened(flight(std::string(R"([1] = { ["unitId"] = 1, ["type"] = "F-16C_50", ["skill"] = ")") + c.skill +
                           R"(", ["AddPropAircraft"] = )" + c.props + " }"));
    run(ed::property_defaults, *m);
    const Value* props = unit_of(*m, 1).find("AddPropAircraft");
    // Holds for the High unit too, whose table lacks both properties. It is an ASSERT because the
    // next lines dereference the table.
    ASSERT_TRUE(props && props->table()) << "a listed type always ends with a property table";
    EXPECT_EQ(json_of(props->table()->find("LAU3ROF")), c.lau);
    // The held false stays false and does not become the default 1, so a value is filled by
    // absence, not by truth.
    EXPECT_EQ(json_of(props->table()->find("HelmetMountedDevice")), c.hmd);
  }
  // A type the property lists do not hold gets no table.
  auto m = opened(flight(R"([1] = { ["unitId"] = 1, ["type"] = "No-Such-Type" })"));
  run(ed::property_defaults, *m);
  EXPECT_FALSE(unit_of(*m, 1).contains("AddPropAircraft"));
}

// The answer tells how far the path goes: "none" without a datalinks table, the link's own value
// (such as false) or "absent" when the link is no table, else the team members as JSON.
std::string team(kestrix::Mission& m, std::int64_t unit, const char* link = "Link16") {
  const Value* d = unit_of(m, unit).find("datalinks");
  if (!d || !d->table()) return "none";
  const Value* l = d->table()->find(link);
  if (!l || !l->table()) return json_of(l);
  const Value* net = l->table()->find("network");
  return json_of(net ? net->table()->find("teamMembers") : nullptr);
}

// The lead's type decides for the flight: behind a Su-27 even the F-16C_50 wingman gets no
// datalinks. Each member's list includes the member itself, so a flight of one lists one.
TEST(OpeningChanges, DatalinksListEachFlightMateOnce) {
  // The id serves as list position and as unitId, so "[2]" in the built text marks a case with a
  // second unit.
  auto unit = [](int id, const char* type, const char* links = "nil") {
    return "[" + std::to_string(id) + "] = { [\"unitId\"] = " + std::to_string(id) + ", [\"type\"] = \"" + type +
           "\", [\"skill\"] = \"High\", [\"callsign\"] = 100, [\"datalinks\"] = " + links + " }";
  };
  const std::string both = R"({"1":{"missionUnitId":1,"TDOA":true},"2":{"missionUnitId":2,"TDOA":true}})";
  struct Case {
    const char* name;
    std::string units;
    std::string one, two;
  } cases[] = {
      {"viper two-ship", unit(1, "F-16C_50") + "," + unit(2, "F-16C_50"), both, both},
      {"hornet two-ship, no TDOA", unit(1, "FA-18C_hornet") + "," + unit(2, "FA-18C_hornet"),
       R"({"1":{"missionUnitId":1},"2":{"missionUnitId":2}})", R"({"1":{"missionUnitId":1},"2":{"missionUnitId":2}})"},
      {"a lead already listing the wingman keeps one entry",
       unit(1, "F-16C_50", R"({ Link16 = { network = { teamMembers = { [1] = { missionUnitId = 1, TDOA = true }, [2] = { missionUnitId = 2, TDOA = true } } } } })") +
           "," + unit(2, "F-16C_50"),
       both, both},
      {"Link16 held as false is left", unit(1, "F-16C_50", "{ Link16 = false }"), "false", "none"},
      {"a flight led by a type without a link", unit(1, "Su-27") + "," + unit(2, "F-16C_50"), "none", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = opened(flight(c.units));
    run(ed::datalinks, *m);
    EXPECT_EQ(team(*m, 1), c.one);
    // A one-unit case has no unit 2, and unit_of would dereference a missing entry.
    if (c.units.find("[2]") != std::string::npos) {
      EXPECT_EQ(team(*m, 2), c.two);
    }
  }
  // An F-16C_50 holding only an IDM table gains Link16 beside it.
  auto m = opened(flight(unit(1, "F-16C_50", "{ IDM = { kept = true } }")));
  run(ed::datalinks, *m);
  EXPECT_EQ(json_of(unit_of(*m, 1).find("datalinks")->table()->find("IDM")), R"({"kept":true})");
  EXPECT_EQ(team(*m, 1), R"({"1":{"missionUnitId":1,"TDOA":true}})");
}

// Values are turned to text as Lua writes them and then cut to the box's length: 123456 becomes
// "12345" and 2.0 becomes "2". Text that fits stays, even "ABC", and true and false are not turned
// to text.
TEST(OpeningChanges, DatalinkPropertySetupCutsEditboxValues) {
  struct Case {
    const char* type;
    const char* props;
    const char* key;
    const char* expected;
  } cases[] = {
      {"F-16C_50", "{ STN_L16 = 123456 }", "STN_L16", "\"12345\""},
      {"F-16C_50", "{ STN_L16 = \"ABC\" }", "STN_L16", "\"ABC\""},
      {"F-16C_50", "{ VoiceCallsignNumber = 2.0 }", "VoiceCallsignNumber", "\"2\""},
      {"F-16C_50", "{ VoiceCallsignNumber = 2.5 }", "VoiceCallsignNumber", "\"2.5\""},
      {"F-16C_50", "{ VoiceCallsignLabel = false }", "VoiceCallsignLabel", "false"},
      {"F-16C_50", "{ VoiceCallsignLabel = true }", "VoiceCallsignLabel", "true"},
      {"F-16C_50", "{ VoiceCallsignLabel = \"\" }", "VoiceCallsignLabel", "\"\""},
      {"A-10C_2", "{ SADL_TN = \"12345\" }", "SADL_TN", "\"1234\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.props);
    auto m = opened(flight(std::string(R"([1] = { ["unitId"] = 1, ["type"] = ")") + c.type +
                           R"(", ["callsign"] = 100, ["AddPropAircraft"] = )" + c.props + " }"));
    run(ed::datalinks, *m);
    EXPECT_EQ(json_of(unit_of(*m, 1).find("AddPropAircraft")->table()->find(c.key)), c.expected);
  }
  // The change names the file's own value as the old one.
  {
    auto m = opened(flight(R"([1] = { ["unitId"] = 1, ["type"] = "F-16C_50", ["callsign"] = 100, ["AddPropAircraft"] = { STN_L16 = 123456 } })"));
    ed::OpenContext ctx{*m, {}};
    ed::datalinks(ctx);
    std::string all;
    for (const auto& c : ctx.changed) all += c + "\n";
    // Looks for a part of the joined list, so the rest of the wording may change. The old value
    // stands without quotes and uncut, as the file held it.
    EXPECT_NE(all.find("STN_L16 '12345' (was 123456)"), std::string::npos) << all;
  }
  // A unit without a SADL number takes the rule's, four characters at most.
  auto m = opened(flight(R"([1] = { ["unitId"] = 1, ["type"] = "A-10C_2", ["callsign"] = 100 })"));
  run(ed::datalinks, *m);
  const Value* tn = unit_of(*m, 1).find("AddPropAircraft")->table()->find("SADL_TN");
  ASSERT_TRUE(tn && tn->if_text());
  // The rule's exact number is left open; the length limit and a non-empty text are what is
  // checked.
  EXPECT_LE(tn->if_text()->size(), 4u);
  EXPECT_FALSE(tn->if_text()->empty());
}

// Steps run in the order they are added, so the broken one stands between two that work, to show
// that both its neighbours still take effect.
TEST(OpeningChanges, AFailingStepIsSkippedAndNamed) {
  ed::OpeningPipeline steps;
  steps.add("neutrals_task", ed::neutrals_task);
  steps.add("broken", [](ed::OpenContext&) { throw std::out_of_range("no such radio"); });
  steps.add("radio_texts", ed::radio_texts);
  // One radio transmission without a text gives radio_texts something to change, so that it
  // appears in the list.
  auto m = opened(flight("", "", R"(, ["trigrules"] = { [1] = { ["actions"] = { [1] = { ["predicate"] = "a_radio_transmission" } } } })"));
  ordered_json out = ed::on_open(*m, steps);
  EXPECT_EQ(out["failed"].size(), 1u);
  EXPECT_EQ(out["failed"][0]["step"], "broken");
  // The error is the exception's type without its std:: prefix, then its message.
  EXPECT_EQ(out["failed"][0]["error"], "out_of_range: no such radio");
  EXPECT_EQ(out["failed"][0]["message"], "The Mission Editor's opening change broken could not be made (out_of_range: no "
                                         "such radio); it was skipped, and the mission opened without it.");
  // The two entries are neutrals_task and radio_texts; a failed step is listed under failed and
  // not here. The ASSERT guards the index used next.
  ASSERT_EQ(out["changes"].size(), 2u) << "the steps after the failing one still ran";
  EXPECT_EQ(out["changes"][1]["step"], "radio_texts");

  // A mission without the file's table is left as the loader made it.
  auto built = opened(flight(""));
  // A null source_mission marks a mission that came from no file. The missing neutral task would
  // otherwise take a key and raise the counter.
  built->bookkeeping.source_mission = nullptr;
  EXPECT_EQ(ed::on_open(*built)["changes"].size(), 0u);
  EXPECT_EQ(built->archive.max_dict_id, 0);
}

// Whole doubles lose their ".0", and fractions are written with fourteen significant digits, which
// is why a third ends after fourteen threes and 0.1 shows no rounding tail.
TEST(OpeningChanges, LuaTextOfNumbers) {
  EXPECT_EQ(ed::lua_tostring(Value(2.0)), "2");
  EXPECT_EQ(ed::lua_tostring(Value(7)), "7");
  EXPECT_EQ(ed::lua_tostring(Value(0.1)), "0.1");
  EXPECT_EQ(ed::lua_tostring(Value(1.0 / 3)), "0.33333333333333");
}

}  // namespace
