// Tests of get_raw_lua and set_raw_lua through the tools: reads, each write refusal leaving the mission as it was, writes that save.
#include <gtest/gtest.h>

#include <unistd.h>

#include "../support/closed_refusal.h"
#include "../archive/miz_fixture.h"
#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "mcp/limits.h"
#include "support.h"
#include "wendral/tools/raw/raw.h"

namespace {

using namespace read_test;

// A small mission with weather, enforced options, three zones and one goal.
struct RawFixture {
  Server server;
  // The fixture and the server's session hold the same mission, so a test can change the tree
  // directly, past the tool's rules, and the next tool call sees the change.
  std::shared_ptr<kestrix::Mission> mission = small_mission();
  std::string id;
  // The sections are put in place before server.add hands the mission over, and id is set last
  // from what it returns.
  RawFixture() {
    add_group(*mission, "blue", "USA", "plane", 1, "Viper flight", {{11, -300000, 600000}});
    // Zone 3 has id 7, so a key and an id cannot be mistaken for each other there. The halo
    // preset, the fog switch and the labels are present because later cases write to them.
    auto vars = kestrix::loads(R"(
      weather = {clouds = {density = 3, thickness = 200, base = 300}, enable_fog = false,
                 halo = {preset = "off"}, visibility = {distance = 80000}}
      forcedOptions = {labels = 0, optionsView = "optview_all"}
      triggers = {zones = {
        [1] = {zoneId = 1, name = "A", x = 0, y = 0, radius = 100},
        [2] = {zoneId = 2, name = "B", x = 10, y = 10, radius = 100},
        [3] = {zoneId = 7, name = "C", x = 20, y = 20, radius = 100}}}
      goals = {[1] = {side = "BLUE", score = 100, rules = {}, comment = "win"}}
    )");
    // Copying section by section replaces these four and leaves the rest of small_mission, with
    // its coalition tree, as it was.
    for (const char* k : {"weather", "forcedOptions", "triggers", "goals"}) mission->mission->set(k, *vars->find(k));
    id = server.add(mission);
  }
  // This is the table a save would write, not the held tree. Building it compiles a changed goal,
  // which needs the condition definitions, so the goals test further down reads the held goals
  // instead.
  json table() { return kestrix::as_json(Value(wendral::model_rules::mission_table(*mission))); }
  json set(const std::string& path, json value) {
    return server.call("set_raw_lua", {{"session_id", id}, {"path", path}, {"value", std::move(value)}});
  }
  // The result is empty when the write is taken, which lets a test use this for a write that
  // should succeed. An empty session stands for the fixture's own id.
  std::string refuse(const std::string& path, json value, const std::string& session = "") {
    return server.refusal("set_raw_lua",
                          {{"session_id", session.empty() ? id : session}, {"path", path}, {"value", std::move(value)}});
  }
};

// Paths are read against the table a save would write, and none of the reads may alter the held
// tree or mark the session as changed.
TEST(GetRawLua, ReadsNestedPathsAsTheSaveWrites) {
  RawFixture f;
  auto get = [&](const std::string& path) { return f.server.call("get_raw_lua", {{"session_id", f.id}, {"path", path}}); };
  EXPECT_EQ(get("coalition.blue.country[1].plane.group[1].units[1].unitId"), 11);
  // An empty step between two dots is dropped. A path of "." has no step left after that, so it is
  // refused as empty further down.
  EXPECT_EQ(get("weather..clouds"), get("weather.clouds"));
  // A stored false must come back as false, not as a missing key.
  EXPECT_EQ(get("weather.enable_fog"), false);
  EXPECT_EQ(get("triggers.zones[3].name"), "C");
  EXPECT_EQ(get("forcedOptions"), json::parse(R"({"labels":0,"optionsView":"optview_all"})"));
  // The save pipeline's view: the version a save writes is there although the held tree's was never set.
  f.mission->mission->erase("version");
  EXPECT_EQ(get("version"), 23);
  // The read supplies the version in its answer without putting it back into the held tree.
  EXPECT_FALSE(f.mission->mission->contains("version"));
  EXPECT_EQ(f.server.refusal("get_raw_lua", {{"session_id", f.id}, {"path", "."}}), "get_raw_lua failed: empty path");
  // A bracket step is matched against the table's own keys and is not an offset. The failure place
  // includes the section here, triggers.zones; set_raw_lua reports places from below the section,
  // so its refusal for the same path says zones.
  EXPECT_EQ(f.server.refusal("get_raw_lua", {{"session_id", f.id}, {"path", "triggers.zones[0]"}}),
            "get_raw_lua failed on path 'triggers.zones[0]': index [0] not found in 1-indexed table (available integer "
            "keys: [1, 2, 3]) (failure at triggers.zones). Hint: DCS Lua tables (zones, triggers, units, etc.) are "
            "1-indexed; the lowest valid index is 1, not 0.");
  // A name after a dot is matched as text, and the key here is the number 1. Both print as '1' in
  // the list of keys, which is why the hint spells out the bracket form.
  EXPECT_EQ(f.server.refusal("get_raw_lua", {{"session_id", f.id}, {"path", "coalition.blue.country.1"}}),
            "get_raw_lua failed on path 'coalition.blue.country.1': key '1' not found (available keys at this level: "
            "['1']) (failure at coalition.blue.country). Hint: the key 1 of this table is a number, which a name after "
            "a dot never matches; write it as an index: country[1].");
  EXPECT_FALSE(f.server.session(f.id).dirty);
}

// One fixture serves the whole table, which works because a refusal must leave nothing behind for
// the next case. The case that writes zones keyed by the texts "1" and "2" gets through the reload
// before the read-back refuses it, and its zone id 9 is what the id mark shows at the end.
TEST(SetRawLua, RefusalsLeaveTheMissionUntouched) {
  RawFixture f;
  // Taken before the first write, so a change left by an early case also fails the later ones.
  const json before = f.table();
  struct Case {
    std::string path;
    // A text value is parsed as JSON by the tool, which reads NaN and Infinity as numbers and then
    // refuses them. Places inside a value count from 0: in {"a": [1, Infinity]} the second item is
    // value.a[1]. A text such as hello that does not parse stays a text.
    json value;
    std::string want;  // the whole refusal, or its beginning when it ends with "..."
  } cases[] = {
      {"coalition.blue.country[1]", 1, "set_raw_lua does not write under 'coalition': the groups and units there are "
                                       "written by the typed tools..."},
      {"coalitions.blue", 1, "set_raw_lua does not write under 'coalitions'..."},
      {"trig.func", 1, "Section 'trig' is not supported by set_raw_lua. Use the Mission Editor or a typed tool for this field."},
      {"options.x", 1, "Unknown section 'options'. Supported: forcedOptions, goals, groundControl, triggers, weather"},
      {"[1].x", 1, "Path must start with a section name, e.g. 'weather.clouds.density'"},
      {"", 1, "Path must start with a section name, e.g. 'weather.clouds.density'"},
      {"weather", 1, "Path 'weather' points to the whole section -- must target a field within it, e.g. 'weather.clouds.density'"},
      {"goals", 1, "Path 'goals' points to the whole section -- must target a field within it, e.g. 'goals[1].score'"},
      {"forcedOptions", 1, "Path 'forcedOptions' points to the whole section -- must target a field within it, e.g. "
                           "'forcedOptions.cockpitStatusGreenMessages'"},
      {"triggers", 1, "Path 'triggers' points to the whole section -- must target a field within it, e.g. "
                      "'triggers.zones[1].radius'"},
      {"groundControl", 1, "Path 'groundControl' points to the whole section -- must target a field within it, e.g. "
                           "'groundControl.roles.instructor.blue'"},
      {"weather.x", "NaN", "value must be a number, not nan. Nothing was changed."},
      {"weather.x", R"({"a": [1, Infinity]})", "value.a[1] must be a number, not inf. Nothing was changed."},
      {"triggers.zones.2.radius", 50,
       "set_raw_lua failed on path 'triggers.zones.2.radius': key '2' not found (available keys at this level: ['1', "
       "'2', '3']) (failure at zones). Hint: the key 2 of this table is a number, which a name after a dot never "
       "matches; write it as an index: zones[2]."},
      {"triggers.zones.2", json::parse(R"({"zoneId": 2, "name": "B", "x": 10, "y": 10, "radius": 50})"),
       "set_raw_lua failed on path 'triggers.zones.2': key '2' not found (available keys at this level: ['1', '2', "
       "'3']) (failure at zones). Hint: the key 2 of this table is a number, which a name after a dot never matches; "
       "write it as an index: zones[2]."},
      {"weather.enable_fog.x", 1, "set_raw_lua failed on path 'weather.enable_fog.x': cannot apply key 'x' at terminal "
                                  "step to value of type boolean (failure at enable_fog)."},
      {"forcedOptions.optionsView", "optview_extended",
       "set_raw_lua did not write 'forcedOptions.optionsView': the Extended F10 view is stored as this value AND a table "
       "of settings per role (forcedOptions.optionsViewExtended), which this tool would leave out. Choose it with "
       "set_mission_options(options={\"f10_view\": \"Extended\"}), which writes both. Nothing was changed."},
      // An index past the integer range names no key a table can hold.
      {"triggers.zones[99999999999999999999]", nullptr,
       "set_raw_lua failed on path 'triggers.zones[99999999999999999999]': index [99999999999999999999] is beyond the "
       "range of a table key (failure at zones)."},
      // Index 0 of a table keyed from 1 names no entry, before a save or after it.
      {"triggers.zones[0]", json::parse(R"({"zoneId": 9})"),
       "set_raw_lua failed on path 'triggers.zones[0]': index [0] not found in 1-indexed table (available integer "
       "keys: [1, 2, 3]) (failure at zones). Hint: DCS Lua tables (zones, triggers, units, etc.) are 1-indexed; the "
       "lowest valid index is 1, not 0."},
      {"triggers.zones[2].zoneId", true,
       "set_raw_lua did not write 'triggers.zones[2].zoneId': kestrix rejected the resulting 'triggers' section on "
       "reload: ValueError: triggers.zones[2].zoneId is missing or not an integer. The section is unchanged...."},
      {"triggers.zones", "hello",
       "set_raw_lua did not write 'triggers.zones': kestrix rejected the resulting 'triggers' section on reload: "
       "ValueError: triggers.zones is a table of zones; got string. The section is unchanged...."},
      // A zone past the one after the last would leave a gap in the list.
      {"triggers.zones[5]", json::parse(R"({"zoneId": 9, "name": "D", "x": 1, "y": 2})"),
       "set_raw_lua failed on path 'triggers.zones[5]': index [5] is not an entry of this list, whose entries are "
       "keyed 1 to 3 (available integer keys: [1, 2, 3]) (failure at zones). Hint: DCS Lua tables (zones, triggers, "
       "units, etc.) are 1-indexed and the game reads a list only up to its first gap: write one of [1..3], or [4] to "
       "add an entry at its end."},
      // Zones keyed by texts are numbered again by the section, which keeps no text key.
      {"triggers.zones", json::parse(R"({"1": {"zoneId": 1, "name": "A", "x": 0, "y": 0}, "2": {"zoneId": 9,
                                          "name": "D", "x": 1, "y": 2}})"),
       "set_raw_lua did not write 'triggers.zones': kestrix's model of the 'triggers' section does not keep "
       "'triggers.zones.1', 'triggers.zones.2', so they would never reach the saved mission. The section is "
       "unchanged. get_raw_lua('triggers') shows the paths it keeps."},
      {"triggers.extra", 1,
       "set_raw_lua did not write 'triggers.extra': kestrix's model of the 'triggers' section does not keep that "
       "path..."},
      {"triggers.zones[1]", json::parse(R"({"zoneId": 1, "name": "A", "x": 0, "y": 0, "radius": 100})"), ""},
      {"goals[1].side", "GREEN",
       "set_raw_lua did not write 'goals[1].side': kestrix rejected the resulting 'goals' section on reload: "
       "ValueError: goals[1].side must be RED, BLUE or OFFLINE; got 'GREEN'. The section is unchanged...."},
      {"goals[1].score", 5,
       "set_raw_lua did not write 'goals[1].score': kestrix rejected the resulting 'goals' section on reload: "
       "DefinitionsUnavailable: the installed Mission Editor's trigger definitions cannot be read. The section is "
       "unchanged...."},
      {"weather.halo.preset", nullptr,
       "set_raw_lua did not write 'weather.halo.preset': kestrix cannot hold 'weather.halo.preset' as nil -- it "
       "would be saved as the text 'None'. Write one of its values instead. weather.halo.preset 'off' is no halo. "
       "The section is unchanged."},
      {"triggers.zones[1].properties", 15896.3,
       "set_raw_lua did not write 'triggers.zones[1].properties': kestrix rejected the resulting 'triggers' section on "
       "reload: ValueError: triggers.zones[1].properties must be a table of the zone's properties, each a table of key "
       "and value; got number. The section is unchanged...."},
      {"triggers.zones[2]", json::parse(R"({"zoneId": 2, "name": "B", "x": 10, "y": 10, "properties": "none"})"),
       "set_raw_lua did not write 'triggers.zones[2]': kestrix rejected the resulting 'triggers' section on reload: "
       "ValueError: triggers.zones[2].properties must be a table of the zone's properties, each a table of key and "
       "value; got string. The section is unchanged...."},
      {"forcedOptions.labels", nullptr,
       "set_raw_lua did not write 'forcedOptions.labels': kestrix cannot hold it as nil (the enforced options keep "
       "their labels as a value: 0 is no labels), so null cannot remove it. Write one of its values instead. The "
       "section is unchanged."},
  };
  // With definitions unavailable, the goals cases separate two checks: side GREEN is refused on
  // the side itself, while score 5 is an acceptable score, gets as far as the conditions and fails
  // for lack of them.
  wendral::tools::raw::set_condition_names_source([]() -> std::set<std::string> {
    throw wendral::tools::raw::DefinitionsUnavailable("the installed Mission Editor's trigger definitions cannot be read");
  });
  for (const Case& c : cases) {
    std::string got = f.refuse(c.path, c.value);
    // This case writes zone 1 exactly as it stands and is the one taken, so it leaves the loop
    // before the refusal checks.
    if (c.path == "triggers.zones[1]") {
      // The zone table is written again as it stands: no refusal, and nothing differs.
      EXPECT_EQ(got, "");
      // A taken write marks the session as changed even when no value differs. The flag is cleared
      // so the next case's check speaks of that case alone.
      f.server.session(f.id).dirty = false;
      continue;
    }
    // A want ending in three dots is compared up to those dots, so "is unchanged...." keeps its
    // full stop and drops the dots. The length test comes first because size() - 3 would wrap
    // round on a shorter text and compare would throw.
    if (c.want.size() > 3 && c.want.compare(c.want.size() - 3, 3, "...") == 0)
      EXPECT_EQ(got.substr(0, c.want.size() - 3), c.want.substr(0, c.want.size() - 3)) << c.path;
    else
      EXPECT_EQ(got, test_support::closed(c.want)) << c.path;
    EXPECT_EQ(f.table(), before) << c.path;
    EXPECT_FALSE(f.server.session(f.id).dirty) << c.path;
  }
  // The two checks that follow need no definitions. The id mark gets a check of its own because
  // f.table() does not reveal it: the cases after the write of zone id 9 still compared equal to
  // the first snapshot.
  wendral::tools::raw::set_condition_names_source(nullptr);
  // A NaN is refused before the session is looked up.
  EXPECT_EQ(f.refuse("weather.x", "NaN", "notopen"), "value must be a number, not nan. Nothing was changed.");
  // The readback refusal after a zone with a higher id still raised the id mark.
  EXPECT_EQ(wendral::tools::raw::max_zone_id(*f.mission), 9);
}

// The refusal of a write at a place the section's model does not keep.
std::string not_kept(const std::string& path, const std::string& section) {
  // The section is passed apart from the path because the refused place may lie deeper, as
  // triggers.zones.big does in triggers.
  return "set_raw_lua did not write '" + path + "': kestrix's model of the '" + section + "' section does not keep "
         "that path, so it would never reach the saved mission. The section is unchanged. get_raw_lua('" + section +
         "') shows the paths it keeps.";
}

// The rule is tried from both sides: a key the file never had is refused, and a key the file came
// with can be written back, is kept and reaches the saved archive.
TEST(SetRawLua, APlaceTheModelDoesNotKeepIsRefusedUnlessTheFileHoldsAValueThere) {
  // A file holding keys no section model knows: in its weather and enforced options, and in a trigger section the
  // open keeps as the file holds it (its trig is no table), in the triggers and the goals.
  std::string text = miz_fixture::mission_text(
      23, "  [\"trig\"] = 5,\n"
          "  [\"triggers\"] = { [\"zones\"] = {}, [\"heldKey\"] = { [\"a\"] = 1 } },\n"
          "  [\"goals\"] = { [\"heldGoal\"] = { [\"side\"] = \"BLUE\", [\"score\"] = 100, [\"rules\"] = {} } },\n");
  // Both sections already exist in the fixture's text, so the extra keys are spliced into them.
  // Adding the sections a second time, in the way trig, triggers and goals are added above, would
  // give the mission two of each.
  for (auto [from, to] : {std::pair<std::string, std::string>{"[\"atmosphere_type\"] = 0 }",
                                                              "[\"atmosphere_type\"] = 0, [\"heldKey\"] = { [\"a\"] = 1 } }"},
                          {"[\"forcedOptions\"] = {}", "[\"forcedOptions\"] = { [\"heldOption\"] = 3 }"}}) {
    const auto at = text.find(from);
    // The edit depends on the exact wording of the fixture's text. Without this stop a changed
    // wording would make replace throw on npos.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  test_support::TempDir dir;
  const fs::path file = miz_fixture::write_miz(dir, "held.miz", miz_fixture::small_mission(text));
  Server server;
  const std::string id = server.open(file);
  ASSERT_FALSE(id.empty());
  struct Case {
    std::string path;
    json value;
    std::string refusal;  // empty: written and kept
  };
  // This equals the heldKey value spliced in above, so writing it back changes no content but
  // still counts as a write.
  const json held = {{"a", 1}};
  const Case cases[] = {
      // A place the file lacks: refused, whatever the value.
      {"weather.big", json::array({1, 2}), not_kept("weather.big", "weather")},
      {"forcedOptions.big", 1, not_kept("forcedOptions.big", "forcedOptions")},
      {"triggers.big", json::array({1, 2}), not_kept("triggers.big", "triggers")},
      {"triggers.zones.big", 1, not_kept("triggers.zones.big", "triggers")},
      {"goals.big", 1, not_kept("goals.big", "goals")},
      // A place the file holds, its value written back: kept, as the file holds it.
      {"weather.heldKey", held, ""},
      {"forcedOptions.heldOption", 3, ""},
      {"triggers.heldKey", held, ""},
      // The goals are a list the write numbers again: a key the file holds there is not kept at its place.
      {"goals.heldGoal", json{{"side", "BLUE"}, {"score", 100}, {"rules", json::object()}}, not_kept("goals.heldGoal", "goals")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The section is the text before the first dot: triggers.zones.big gives triggers.
    const std::string section = c.path.substr(0, c.path.find('.'));
    const json before = server.call("get_raw_lua", {{"session_id", id}, {"path", section}});
    EXPECT_EQ(server.refusal("set_raw_lua", {{"session_id", id}, {"path", c.path}, {"value", c.value}}), c.refusal);
    // This holds for the taken cases as well, since they write the value the file already had.
    EXPECT_EQ(server.call("get_raw_lua", {{"session_id", id}, {"path", section}}), before);
    // The flag tells the two outcomes apart where the content cannot: a taken write sets it though
    // the value is the same, and a refused one leaves it clear.
    EXPECT_EQ(server.session(id).dirty, c.refusal.empty());
    server.session(id).dirty = false;
  }
  // The kept values reach the saved file.
  const fs::path out = dir.path() / "saved.miz";
  wendral::model_rules::save(*server.session(id).mission, out.string());
  // The saved archive's mission text is parsed directly, not opened through the server, so the
  // check is on what the file itself holds.
  const TableRef saved = *kestrix::loads(miz_fixture::contents(out).data.at("mission"))->find("mission")->if_table();
  EXPECT_EQ(kestrix::as_json(*saved->find("weather"))["heldKey"], held);
  EXPECT_EQ(kestrix::as_json(*saved->find("forcedOptions"))["heldOption"], 3);
  EXPECT_EQ(kestrix::as_json(*saved->find("triggers"))["heldKey"], held);
}

// The list goes in as a JSON array and is held as a table keyed from 1. The same checks run on the
// session written and on the saved file opened again, to show that the two read alike.
TEST(SetRawLua, AListIsWrittenAsTheTableTheSavedFileHoldsKeyedFrom1) {
  RawFixture f;
  auto get = [&](Server& server, const std::string& id, const std::string& path) {
    return server.call("get_raw_lua", {{"session_id", id}, {"path", path}});
  };
  json r = f.set("triggers.zones[1].properties", json::parse(R"([{"key": "a", "value": "1"}, {"key": "b", "value": "2"}, {"key": "c", "value": "3"}])"));
  // The echo repeats the value in the form it was sent, as a list, while a later read gives an
  // object keyed "1" to "3". The read-back has to treat those two as equal, or this write would
  // carry a warning.
  EXPECT_EQ(r["new_value"], json::parse(R"([{"key": "a", "value": "1"}, {"key": "b", "value": "2"}, {"key": "c", "value": "3"}])"));
  EXPECT_FALSE(r.contains("warning"));
  // Sent as a text, which the tool parses to a list of two numbers.
  f.set("weather.cyclones", "[1, 2]");
  // The empty table left here is used below to show index 0 refused where no key exists yet.
  f.set("triggers.zones[2].properties", "[]");
  // The same index names the same entry before and after the save.
  const json whole = json::parse(R"({"1": {"key": "a", "value": "1"}, "2": {"key": "b", "value": "2"}, "3": {"key": "c", "value": "3"}})");
  // JSON object keys can only be texts, so the numeric keys 1 to 3 appear as "1" to "3", yet a
  // path must give them in brackets.
  auto reads = [&](Server& server, const std::string& id) {
    EXPECT_EQ(get(server, id, "triggers.zones[1].properties"), whole);
    EXPECT_EQ(get(server, id, "triggers.zones[1].properties[1].key"), "a");
    EXPECT_EQ(get(server, id, "triggers.zones[1].properties[3].key"), "c");
    EXPECT_EQ(get(server, id, "weather.cyclones"), json::parse(R"({"1": 1, "2": 2})"));
  };
  reads(f.server, f.id);
  // Index 0 of a table keyed from 1 is refused, the mission as it was.
  const json before = f.table();
  EXPECT_EQ(f.refuse("triggers.zones[1].properties[0]", json::parse(R"({"key": "z", "value": "0"})")),
            test_support::closed("set_raw_lua failed on path 'triggers.zones[1].properties[0]': index [0] not found in 1-indexed table "
            "(available integer keys: [1, 2, 3]) (failure at zones[1].properties). Hint: DCS Lua tables (zones, "
            "triggers, units, etc.) are 1-indexed; the lowest valid index is 1, not 0."));
  // rfind with position 0 can match at the start alone, so a result of 0 means the refusal begins
  // with this text; the rest is not compared.
  EXPECT_EQ(f.refuse("weather.cyclones[0]", 5).rfind("set_raw_lua failed on path 'weather.cyclones[0]': index [0] not "
                                                     "found in 1-indexed table (available integer keys: [1, 2])", 0),
            0u);
  // An empty list too: its first entry will be [1].
  EXPECT_EQ(f.refuse("triggers.zones[2].properties[0]", json::parse(R"({"key": "z", "value": "0"})")),
            test_support::closed("set_raw_lua failed on path 'triggers.zones[2].properties[0]': index [0] not found in 1-indexed table "
            "(available integer keys: []) (failure at zones[2].properties). Hint: DCS Lua tables (zones, triggers, "
            "units, etc.) are 1-indexed; the lowest valid index is 1, not 0."));
  EXPECT_EQ(f.table(), before);
  f.server.session(f.id).dirty = false;
  // The process id in the name keeps test processes that run side by side from sharing one file.
  fs::path out = fs::temp_directory_path() / ("raw_list_" + std::to_string(::getpid()) + ".miz");
  wendral::model_rules::save(*f.mission, out.string());
  // The file is opened as a second session of the same server, and the first stays open for the
  // edits below.
  const std::string again = f.server.open(out);
  reads(f.server, again);
  // An entry is edited by the index it reads by, in the session written and in the one reopened alike.
  for (const std::string& id : {f.id, again}) {
    r = f.server.call("set_raw_lua", {{"session_id", id}, {"path", "triggers.zones[1].properties[2]"},
                                      {"value", json::parse(R"({"key": "B", "value": "2"})")}});
    // Both sessions report b as the old value: the reopened one comes from a file saved before
    // either edit.
    EXPECT_EQ(r["old_value"], json::parse(R"({"key": "b", "value": "2"})")) << id;
    EXPECT_EQ(get(f.server, id, "triggers.zones[1].properties[2].key"), "B") << id;
    EXPECT_EQ(f.server.call("set_raw_lua", {{"session_id", id}, {"path", "weather.cyclones[2]"}, {"value", 3}})["old_value"], 2);
  }
  fs::remove(out);
}

// A zone's table holding `n` properties, as a JSON list of {key, value}.
json zone_with_properties(std::size_t n) {
  json properties = json::array();
  // Key text and index go together, so entry 45000 must read "k45000". With its 40-character value
  // an entry takes up to 68 bytes of compact JSON, which makes about 3 MB for 45000 of them.
  for (std::size_t i = 1; i <= n; ++i) properties.push_back({{"key", "k" + std::to_string(i)}, {"value", std::string(40, 'v')}});
  return {{"zoneId", 1}, {"name", "A"}, {"x", 0}, {"y", 0}, {"radius", 100}, {"properties", properties}};
}

// Requests go through handle_text, so the limit is checked on the complete reply line. The cutting
// must affect the answer alone and not the value stored.
TEST(SetRawLua, AWriteWhoseEchoesAreTooLongForAReplyIsAnsweredWithExcerptsAndListedAfter) {
  RawFixture f;
  const json zone = zone_with_properties(45000);
  // The reply line as a client reads it, and its result.
  auto answer = [&](const std::string& tool, json arguments) {
    // The arguments are taken by value so the session id can be added without touching the
    // caller's object.
    arguments["session_id"] = f.id;
    const json line = {{"jsonrpc", "2.0"}, {"id", 3}, {"method", "tools/call"},
                       {"params", {{"name", tool}, {"arguments", arguments}}}};
    const std::string text = f.server.app.server->handle_text(line.dump());
    // handle_text returns the whole JSON-RPC envelope, so this counts more than the tool's own
    // result.
    EXPECT_LE(text.size(), mcp::kMaxReplyBytes) << tool;
    const json result = json::parse(text)["result"];
    // The message is cut to 300 characters so that a failure does not print a reply of great
    // length.
    EXPECT_EQ(result["isError"], false) << result["content"][0]["text"].get<std::string>().substr(0, 300);
    return result["structuredContent"];
  };
  // Properties that were not cut are a list, so the type is tested first: get<std::string>() on a
  // list throws.
  auto excerpt = [](const json& shown) {
    return shown.is_string() && shown.get<std::string>().find("... (cut here: ") != std::string::npos;
  };
  // The first pass replaces the fixture's small zone, so one echo is long. On the second pass old
  // and new are both the long zone, and the reply has to fit two cut echoes.
  for (int time : {1, 2}) {
    SCOPED_TRACE(time);
    const json written = answer("set_raw_lua", {{"path", "triggers.zones[1]"}, {"value", zone}});
    EXPECT_EQ(written["path"], "triggers.zones[1]");
    // Cutting works inside the zone: the long properties become an excerpt and the short name
    // beside them stays whole.
    EXPECT_EQ(written["new_value"]["name"], "A");
    EXPECT_TRUE(excerpt(written["new_value"]["properties"])) << written["new_value"]["properties"];
    // An excerpt in the echo must not be reported as a write that failed to take effect.
    EXPECT_FALSE(written.contains("warning"));
    if (time == 2) EXPECT_TRUE(excerpt(written["old_value"]["properties"]));
  }
  EXPECT_TRUE(f.server.session(f.id).dirty);
  // The zone is listed, its properties cut, the others whole.
  const json listed = answer("list_zones", json::object());
  EXPECT_FALSE(listed.contains("truncated"));
  // Stops here if a zone is missing, since the lines below index into the list.
  ASSERT_EQ(listed["result"].size(), 3u);
  EXPECT_EQ(listed["result"][0]["name"], "A");
  EXPECT_TRUE(excerpt(listed["result"][0]["properties"]));
  EXPECT_EQ(listed["result"][1]["name"], "B");
  // The write was whole: each entry reads, and is saved.
  fs::path out = fs::temp_directory_path() / ("raw_long_zone_" + std::to_string(::getpid()) + ".miz");
  wendral::model_rules::save(*f.mission, out.string());
  const std::string again = f.server.open(out);
  // Reading the last entry from the reopened file shows that the list was stored to its end, not
  // as the excerpt the reply showed.
  EXPECT_EQ(f.server.call("get_raw_lua", {{"session_id", again}, {"path", "triggers.zones[1].properties[45000].key"}}),
            "k45000");
  fs::remove(out);
}

// The refusal of a write the triggers section's reload does not take, `why` its reason.
std::string zone_refused(const std::string& path, const std::string& why) {
  // The reason must bring its own full stop, since the closing sentence follows it after a single
  // space.
  return "set_raw_lua did not write '" + path + "': kestrix rejected the resulting 'triggers' section on reload: "
         "ValueError: " + why + " The section is unchanged.";
}

// The refusal of an index that would leave a gap in a list keyed 1 to `n`, or stand before its first entry.
std::string gap_refused(const std::string& path, const std::string& at, const std::string& index, int n) {
  // Written for lists of two or three entries: n = 3 gives [1, 2, 3] and any other n gives [1, 2],
  // so n must be 2 or 3 for the text to match.
  const std::string keys = n == 3 ? "[1, 2, 3]" : "[1, 2]";
  // For n = 3 the hint offers [1..3] and then [4], the next free place. An index of -1 gets this
  // same refusal, while index 0 has one of its own.
  return "set_raw_lua failed on path '" + path + "': index [" + index + "] is not an entry of this list, whose "
         "entries are keyed 1 to " + std::to_string(n) + " (available integer keys: " + keys + ") (failure at " + at +
         "). Hint: DCS Lua tables (zones, triggers, units, etc.) are 1-indexed and the game reads a list only up to "
         "its first gap: write one of [1.." + std::to_string(n) + "], or [" + std::to_string(n + 1) +
         "] to add an entry at its end.";
}

// The refused writes run first, against one unchanged snapshot. The accepted ones come last
// because they change the state the refusals are compared with.
TEST(SetRawLua, AWriteIntoAZoneHoldsTheZoneToolsRules) {
  RawFixture f;
  f.set("triggers.zones[1].properties", json::parse(R"([{"key": "a", "value": "1"}, {"key": "b", "value": "2"},
                                                        {"key": "c", "value": "3"}])"));
  // With three properties above and two cyclones here, the next free places are [4] and [3], which
  // the end of the test writes.
  f.set("weather.cyclones", "[1, 2]");
  // The set-up writes marked the session as changed, and the cases below expect a clear flag.
  f.server.session(f.id).dirty = false;
  const json before = f.table();
  // This text and the next are the middle of a refusal: a case puts the field's path before it and
  // the offending name with its code point after it.
  const std::string control = "must not hold a control character (U+0001 to U+001F, or U+007F; a tab and a line feed "
                              "are among them): no name the Mission Editor writes holds one, and ";
  const std::string invisible = "must not hold an invisible control or layout character (U+0080 to U+009F, U+200B, "
                                "U+200E, U+200F, U+2028, U+2029, U+202A to U+202E, or U+2066 to U+2069: the C1 "
                                "controls, the zero-width space, the line and paragraph separators and the marks, "
                                "embeddings, overrides and isolates that set a text's direction): no name the Mission "
                                "Editor writes holds one, and ";
  // It starts with a space because it is joined straight to the path, and it ends ready for the
  // value: a colour of 0 adds "0." to it.
  const std::string colour = " must be a table of four numbers from 0 to 1, {1: r, 2: g, 3: b, 4: a} (the list [r, g, "
                             "b, a] writes it), as the zone tools write a zone's colour; got ";
  // A list value is shown keyed from 1: [1, 0.5, 0, 2] appears as {1: 1, 2: 0.5, 3: 0, 4: 2} and
  // fails on the 2. Text keys keep their quotes, which tells the refusal of an object from that of
  // a list. A coordinate is judged together with its partner, so writing y as -2e7 reports x 10.0
  // as well.
  struct Case {
    std::string path;
    json value;
    std::string refusal;  // the whole refusal, or its beginning when it ends with "..."
  } cases[] = {
      // Names as the zone tools hold them.
      {"triggers.zones[1].name", "Bad\u0001Name",
       zone_refused("triggers.zones[1].name", "triggers.zones[1].name " + control + "'Bad\\x01Name' holds U+0001.")},
      {"triggers.zones[2].name", "B\u202e", zone_refused("triggers.zones[2].name",
                                                        "triggers.zones[2].name " + invisible + "'B\\u202e' holds U+202E.")},
      {"triggers.zones[3]", json{{"zoneId", 7}, {"name", "C\u2028"}, {"x", 20}, {"y", 20}},
       zone_refused("triggers.zones[3]", "triggers.zones[3].name " + invisible + "'C\\u2028' holds U+2028.")},
      // A list stays keyed 1 to n: an index past its end, or below 1, is refused.
      {"triggers.zones[1].properties[5]", json{{"key", "e"}, {"value", "5"}},
       gap_refused("triggers.zones[1].properties[5]", "zones[1].properties", "5", 3)},
      {"triggers.zones[1].properties[-1]", json{{"key", "e"}, {"value", "5"}},
       gap_refused("triggers.zones[1].properties[-1]", "zones[1].properties", "-1", 3)},
      {"weather.cyclones[4]", 4, gap_refused("weather.cyclones[4]", "cyclones", "4", 2)},
      // A zone's properties are a list of {key, value} tables.
      {"triggers.zones[1].properties", json::array({1, 2}),
       zone_refused("triggers.zones[1].properties", "triggers.zones[1].properties[1] must be a table of a key and a "
                                                    "value, each a text, as modify_zone writes a property; got 1.")},
      {"triggers.zones[1].properties[2]", json{{"key", "b"}},
       zone_refused("triggers.zones[1].properties[2]", "triggers.zones[1].properties[2] must be a table of a key and a "
                                                       "value, each a text, as modify_zone writes a property; got "
                                                       "{'key': 'b'}.")},
      {"triggers.zones[1].properties", json{{"a", "1"}},
       zone_refused("triggers.zones[1].properties", "triggers.zones[1].properties must be a list of the zone's "
                                                    "properties keyed 1 to n, each a table of a key and a value, as "
                                                    "modify_zone writes them; got the key 'a'.")},
      // A zone's place on the globe, as the zone tools hold it.
      {"triggers.zones[1].x", 1e308,
       zone_refused("triggers.zones[1].x", "triggers.zones[1] would stand where Caucasus has no place for it: map x "
                                           "1e+308, y 0.0 lies farther from the map's origin than the globe allows on "
                                           "this map's projection.")},
      {"triggers.zones[2].y", -2e7,
       zone_refused("triggers.zones[2].y", "triggers.zones[2] would stand where Caucasus has no place for it: map x 10.0, "
                                           "y -20000000.0 lies off the globe on this map's projection.")},
      // Its colour: four numbers from 0 to 1.
      {"triggers.zones[1].color", 0, zone_refused("triggers.zones[1].color", "triggers.zones[1].color" + colour + "0.")},
      {"triggers.zones[1].color", json::array({1, 0.5, 0, 2}),
       zone_refused("triggers.zones[1].color", "triggers.zones[1].color" + colour + "{1: 1, 2: 0.5, 3: 0, 4: 2}.")},
      {"triggers.zones[1].color", json::array({1, 0.5, 0}),
       zone_refused("triggers.zones[1].color", "triggers.zones[1].color" + colour + "{1: 1, 2: 0.5, 3: 0}.")},
      // A colour keyed by the texts "1" to "4" (a JSON object) would be saved under those texts, which the game
      // never reads as its channels.
      {"triggers.zones[1].color", json{{"1", 1}, {"2", 1}, {"3", 1}, {"4", 0.15}},
       zone_refused("triggers.zones[1].color", "triggers.zones[1].color" + colour + "{'1': 1, '2': 1, '3': 1, '4': 0.15}.")},
      {"triggers.zones[1].color", json::array({1, "red", 0, 1}),
       zone_refused("triggers.zones[1].color", "triggers.zones[1].color" + colour + "{1: 1, 2: 'red', 3: 0, 4: 1}.")},
  };
  for (const Case& c : cases) {
    // Several cases share one path, so the value is needed to tell them apart in a failure.
    SCOPED_TRACE(c.path + " " + c.value.dump());
    const std::string got = f.refuse(c.path, c.value);
    const std::size_t dots = c.refusal.size() > 3 && c.refusal.compare(c.refusal.size() - 3, 3, "...") == 0 ? 3 : 0;
    if (dots) EXPECT_EQ(got.substr(0, c.refusal.size() - dots), c.refusal.substr(0, c.refusal.size() - dots));
    else EXPECT_EQ(got.substr(0, got.find("\n\nTraceback:")), test_support::closed(c.refusal));
    EXPECT_EQ(f.table(), before);
    EXPECT_FALSE(f.server.session(f.id).dirty);
  }
  // What the rules take is written: the next entry of a list, a colour of four numbers, a place on the map.
  EXPECT_FALSE(f.set("triggers.zones[1].properties[4]", json{{"key", "d"}, {"value", "4"}}).contains("warning"));
  // Index 4 is one past the three entries, the single new place the list accepts.
  EXPECT_EQ(f.server.call("get_raw_lua", {{"session_id", f.id}, {"path", "triggers.zones[1].properties[4].key"}}), "d");
  EXPECT_FALSE(f.set("weather.cyclones[3]", 3).contains("warning"));
  // The ends of the range, 1 and 0, are both taken.
  EXPECT_FALSE(f.set("triggers.zones[1].color", json::array({1, 0.5, 0, 0.25})).contains("warning"));
  EXPECT_FALSE(f.set("triggers.zones[1].x", -281000).contains("warning"));
  // The accented letter is U+00E9, which lies outside the refused range U+0080 to U+009F, so names
  // are not limited to ASCII.
  EXPECT_FALSE(f.set("triggers.zones[1].name", "Zone \u00e9t\u00e9").contains("warning"));
  // A removal closes the gap: the entries after it move down by one.
  EXPECT_FALSE(f.set("triggers.zones[1].properties[2]", nullptr).contains("warning"));
  // The list was a, b, c, d, and removing [2] leaves a, c, d under 1 to 3. Place 2 now reads c and
  // not null, which the write above must not report as a failure.
  EXPECT_EQ(f.server.call("get_raw_lua", {{"session_id", f.id}, {"path", "triggers.zones[1].properties"}}),
            json::parse(R"({"1": {"key": "a", "value": "1"}, "2": {"key": "c", "value": "3"},
                            "3": {"key": "d", "value": "4"}})"));
}

// The name and place rules apply to what a write changes, not to the whole section it reloads.
// Without that, one odd zone from a file would block writes to the zones beside it.
TEST(SetRawLua, ANameOrPlaceAFileHoldsIsKeptByAWriteElsewhereInTheZones) {
  // A file's zone named with a control character and standing off the globe: a write to another of its fields, or to
  // another zone, is made; the zone keeps what the file gave it.
  RawFixture f;
  // find(1) takes the zone's key, not a position. Setting the held table directly skips the tool,
  // which would refuse both values below.
  kestrix::Table& zone = *f.mission->mission->find("triggers")->table()->find("zones")->table()->find(1)->table();
  zone.set("name", Value(std::string("A\tfile's")));
  zone.set("x", Value(1e308));
  EXPECT_FALSE(f.set("triggers.zones[1].radius", 250).contains("warning"));
  EXPECT_FALSE(f.set("triggers.zones[2].name", "Bee").contains("warning"));
  EXPECT_EQ(f.server.call("get_raw_lua", {{"session_id", f.id}, {"path", "triggers.zones[1].name"}}), "A\tfile's");
  EXPECT_EQ(f.server.call("get_raw_lua", {{"session_id", f.id}, {"path", "triggers.zones[1].x"}}), 1e308);
}

// The refusals rest on the zones held: the name A and id 1 belong to the first, which counts as a
// circle, and the zone at key 4 has id 8 and is the polygon. Some refusals name a zone by its id,
// so a write to zones[4] is answered with Zone 8.
TEST(SetRawLua, AZoneWriteIsHeldToEveryRuleOfTheZoneTools) {
  RawFixture f;
  // A four-point zone beside the circles, written as the zone tools write one.
  const json quad = json::parse(R"([{"x": 0, "y": 0}, {"x": 0, "y": 100}, {"x": 100, "y": 100}, {"x": 100, "y": 0}])");
  // Key 4 is the next free place. The spelling verticies must stay as it is: that is the key the
  // section knows, as the list of zone keys below shows.
  f.set("triggers.zones[4]", json{{"zoneId", 8}, {"name", "D"}, {"x", 50}, {"y", 50}, {"radius", 3000},
                                  {"hidden", false}, {"type", 2}, {"heading", 0}, {"verticies", quad}});
  f.server.session(f.id).dirty = false;
  const json before = f.table();
  const std::string immutable = "Zone 1 is a circle; vertices cannot be set on a circle zone (shape is immutable). To "
                                "change shape, delete and re-create the zone.";
  // The refusal is about the key, so it reads the same for the number 5 and for a nested table.
  const std::string keys = " is no key a trigger zone holds: a zone holds name, hidden, x, y, zoneId, radius, color, "
                           "properties, heading, type, verticies, linkUnit, as the zone tools and the Mission Editor "
                           "write them.";
  // In the crossed quad, the edges (0, 0) to (100, 100) and (0, 100) to (100, 0) meet at (50, 50).
  // The flat one gives the point (5, 5) four times, which encloses no area. The long name has 1001
  // characters, one past the limit of 1000.
  struct Case {
    std::string path;
    json value;
    // Holds the inner reason alone; zone_refused adds the path and the section wording around it.
    std::string why;
  } cases[] = {
      {"triggers.zones[2].name", "", "name must not be empty: the Mission Editor, the triggers and the scripts find a "
                                     "zone by its name. Give the zone a name."},
      {"triggers.zones[2].name", "A", "name 'A' is taken: zone 1 has it. The Mission Editor renames a second zone of "
                                      "one name when it opens the file, and what finds the zone by that name then "
                                      "finds the other. Use a different name."},
      {"triggers.zones[2].name", std::string(1001, 'n'),
       "A name may hold at most 1000 characters, and this one holds 1001."},
      {"triggers.zones[1].radius", 0, "triggers.zones[1].radius must be from 5 to 10000000 m, the Mission Editor's "
                                      "range for it, not 0."},
      {"triggers.zones[1].radius", 1e308, "triggers.zones[1].radius must be from 5 to 10000000 m, the Mission "
                                          "Editor's range for it, not 1e+308."},
      {"triggers.zones[1].hidden", "yes", "triggers.zones[1].hidden must be true or false, not 'yes'."},
      {"triggers.zones[1].hidden", 5, "triggers.zones[1].hidden must be true or false, not 5."},
      {"triggers.zones[4].verticies", json::parse(R"([{"x": 0, "y": 0}, {"x": 100, "y": 100}, {"x": 0, "y": 100},
                                                     {"x": 100, "y": 0}])"),
       "Polygon vertices form a self-intersecting (bowtie) quad, which is invalid. Reorder or adjust vertices to form "
       "a simple quad (concave is OK, self-intersecting is not)."},
      {"triggers.zones[4].verticies", json::parse(R"([{"x": 5, "y": 5}, {"x": 5, "y": 5}, {"x": 5, "y": 5},
                                                     {"x": 5, "y": 5}])"),
       "vertices enclose 0 square metres: the points lie on one spot or one line, so no unit can be inside the zone "
       "and a trigger asking whether one is would never be true. Give four points that enclose an area."},
      {"triggers.zones[1].verticies", quad, immutable},
      {"triggers.zones[4].radius", 500, "Zone 8 is a polygon; radius cannot be set on a polygon zone (shape is "
                                        "immutable). To change shape, delete and re-create the zone."},
      {"triggers.zones[2].zoneId", 1, "triggers.zones[2].zoneId 1 is zone 'A''s id: what names a zone by its id would "
                                      "find only one of them. Give each zone its own id."},
      {"triggers.zones[1].extra", 5, "triggers.zones[1].extra" + keys},
      {"triggers.zones[1].extra", json{{"a", json::array({1, 2})}}, "triggers.zones[1].extra" + keys},
  };
  for (const Case& c : cases) {
    // The dump is cut at 80 characters because one value is a name of 1001.
    SCOPED_TRACE(c.path + " " + c.value.dump().substr(0, 80));
    const std::string got = f.refuse(c.path, c.value);
    // A traceback may follow after a blank line and is cut off before comparing. Without one, find
    // returns npos and substr then keeps the whole text.
    EXPECT_EQ(got.substr(0, got.find("\n\nTraceback:")), zone_refused(c.path, c.why));
    EXPECT_EQ(f.table(), before);
    EXPECT_FALSE(f.server.session(f.id).dirty);
  }
  // What the rule takes is written, and a key a file's zone holds is kept by a write elsewhere in the zone.
  EXPECT_FALSE(f.set("triggers.zones[1].linkUnit", 11).contains("warning"));
  // 5 is the lowest radius in the range, and it is taken.
  EXPECT_FALSE(f.set("triggers.zones[1].radius", 5).contains("warning"));
  EXPECT_FALSE(f.set("triggers.zones[2].name", "B2").contains("warning"));
  // The tool would refuse to add fileKey, as it is not in the list of zone keys. Planted directly
  // in the held table, it stands for a key that came with a file, and the radius write below must
  // carry it along.
  kestrix::Table& zone = *f.mission->mission->find("triggers")->table()->find("zones")->table()->find(3)->table();
  zone.set("fileKey", Value(std::string("kept")));
  EXPECT_FALSE(f.set("triggers.zones[3].radius", 250).contains("warning"));
  EXPECT_EQ(f.server.call("get_raw_lua", {{"session_id", f.id}, {"path", "triggers.zones[3].fileKey"}}), "kept");
}

// These refusals end in "Nothing was changed." and carry none of the reload wording that the zone
// refusals have.
TEST(SetRawLua, AWriteIsHeldToTheTypedToolsRangesForTheSameField) {
  // A changed goal needs a source that answers, even when the goal has no rules. The set can be
  // empty because the fixture's goal gives no predicate to look up.
  wendral::tools::raw::set_condition_names_source([] { return std::set<std::string>{}; });
  RawFixture f;
  // Fog has to be on first for the dust case to meet its conflict.
  f.set("weather.enable_fog", true);
  f.server.session(f.id).dirty = false;
  const json before = f.table();
  // A score is checked for being whole before its range: 500 fails the range of -100 to 100, but
  // -1e308, far outside it, is refused as not whole. The number is echoed in one of two forms: 1e9
  // is printed as 1000000000 and 1e308 as 1e+308.
  struct Case {
    std::string path;
    json value;
    std::string refusal;
  } cases[] = {
      {"weather.enable_dust", true, "Dust cannot be switched on while the mission has fog -- the Mission Editor does "
                                    "not allow both. Nothing was changed."},
      {"goals[1].score", 500, "goals[1].score must be from -100 to 100, the Mission Editor's range for it, not 500. "
                              "Nothing was changed."},
      {"goals[1].score", 0.5, "goals[1].score must be a whole number, not 0.5. Nothing was changed."},
      {"goals[1].score", -1e308, "goals[1].score must be a whole number, not -1e+308. Nothing was changed."},
      {"weather.visibility.distance", 5, "weather.visibility.distance must be from 80 to 80000 m, the range this "
                                         "tool takes, not 5. Nothing was changed."},
      {"weather.visibility.distance", 1e9, "weather.visibility.distance must be from 80 to 80000 m, the range this "
                                           "tool takes, not 1000000000. Nothing was changed."},
      {"weather.wind.atGround.speed", 1e308, "weather.wind.atGround.speed must be from 0 to 50 m/s, the Mission "
                                             "Editor's range for it, not 1e+308. Nothing was changed."},
      {"weather.wind.atGround.dir", 720, "weather.wind.atGround.dir must be from 0 to 360 degrees, the Mission "
                                         "Editor's range for it, not 720. Nothing was changed."},
      {"weather.dust_density", 1e9, "weather.dust_density must be from 300 to 20000 m, the Mission Editor's range "
                                    "for it, not 1000000000. Nothing was changed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.value.dump());
    EXPECT_EQ(f.refuse(c.path, c.value), c.refusal);
    EXPECT_EQ(f.table(), before);
    EXPECT_FALSE(f.server.session(f.id).dirty);
  }
  // A field the typed tool clamps is written within the range it clamps to; the shapes the editor's files hold are
  // kept.
  EXPECT_FALSE(f.set("weather.season.temperature", 30).contains("warning"));
  // 0 lies below the 300 that the refusal above names as the lower end, and it is still taken.
  EXPECT_FALSE(f.set("weather.dust_density", 0).contains("warning"));
  // 360 is the top of the range and counts as inside it, where 720 did not.
  EXPECT_FALSE(f.set("weather.wind.at8000.dir", 360).contains("warning"));
  EXPECT_FALSE(f.set("forcedOptions.labels", false).contains("warning"));
  // -100 is the bottom of the score range and is taken.
  EXPECT_FALSE(f.set("goals[1].score", -100).contains("warning"));
  // Left in place, the empty source would go on answering for later tests in the same process.
  wendral::tools::raw::set_condition_names_source(nullptr);
}

// The values are planted in the held tree because the write tool refuses a visibility of 5 and a
// score of 500. The checks look for given warnings among those returned, so further warnings do
// not fail the test.
TEST(Validate, NamesAValueAFileHoldsPastTheTypedToolsRanges) {
  RawFixture f;
  kestrix::Table& weather = *f.mission->mission->find("weather")->table();
  weather.find("visibility")->table()->set("distance", Value(5));
  weather.set("enable_fog", Value(true));
  weather.set("enable_dust", Value(true));
  // 400 keeps the dust inside its range of 300 to 20000, so what is wrong with the dust is the
  // pair of switches alone.
  weather.set("dust_density", Value(400));
  f.mission->mission->find("goals")->table()->find(1)->table()->set("score", Value(500));
  f.mission->mission->set("version", Value(std::int64_t{20}));
  const json warnings = f.server.call("validate", {{"session_id", f.id}})["warnings"];
  // The whole text has to match, since std::find compares complete JSON strings.
  const auto has = [&](const std::string& w) {
    return std::find(warnings.begin(), warnings.end(), json(w)) != warnings.end();
  };
  // The warning carries the range text of the write refusal, then names the typed tool that would
  // not write the value: set_weather here, add_goal for the score below.
  EXPECT_TRUE(has("weather.visibility.distance must be from 80 to 80000 m, the range this tool takes, not 5: "
                  "set_weather would not write it.")) << warnings.dump(1);
  EXPECT_TRUE(has("goals[1].score must be from -100 to 100, the Mission Editor's range for it, not 500: add_goal "
                  "would not write it.")) << warnings.dump(1);
  EXPECT_TRUE(has("The weather has both fog and dust switched on -- the Mission Editor does not allow both.")) << warnings.dump(1);
}

// A value sent as text is tried as JSON first. A bare 5 becomes a number, a 5 in its own quotes
// becomes a text, and hello, which is not JSON, stays as it is. The writes to weather.name build
// on each other: its removal reports hello as the old value.
TEST(SetRawLua, WritesTextsAsJsonAndReportsReadBack) {
  RawFixture f;
  json r = f.set("weather.clouds.density", "5");
  EXPECT_EQ(r, json::parse(R"({"path":"weather.clouds.density","old_value":3,"new_value":5})"));
  EXPECT_TRUE(f.server.session(f.id).dirty);
  EXPECT_EQ(f.set("weather.name", "\"5\"")["new_value"], "5");
  EXPECT_EQ(f.set("weather.name", "hello")["new_value"], "hello");
  // A null removes a key the section can do without.
  r = f.set("weather.name", nullptr);
  EXPECT_EQ(r, json::parse(R"({"path":"weather.name","old_value":"hello","new_value":null})"));
  // The null in the reply could also stand for a key stored without a value, so the held table is
  // checked for the key itself.
  EXPECT_FALSE(f.mission->mission->find("weather")->table()->contains("name"));
  // A zone written past the last is added; zones keyed out of order come back in key order.
  r = f.set("triggers.zones[4]", json::parse(R"({"zoneId": 20, "name": "D", "x": 1, "y": 2})"));
  // Key 4 follows the three held zones, so no gap arises and the zone reads back as written.
  EXPECT_FALSE(r.contains("warning"));
  EXPECT_EQ(wendral::tools::raw::max_zone_id(*f.mission), 20);
  // Null written to the zones removes every zone: the read-back shows an empty table.
  r = f.set("triggers.zones", nullptr);
  EXPECT_EQ(r["warning"], "Write did not take effect: read-back shows {} instead of null.");
  EXPECT_EQ(f.server.call("summarize_mission", {{"session_id", f.id}})["zones"], 0);
  // The mark stays at 20 though the zone that raised it is gone: it rises with new ids and is not
  // worked out again from the zones held.
  EXPECT_EQ(wendral::tools::raw::max_zone_id(*f.mission), 20);
}

// The source knows a single condition, so c_flag_is_true passes and c_unknown does not. The side
// and comment writes need a source too, because changing a goal has its rules checked again.
TEST(SetRawLua, GoalsCheckedAgainstTheEditorConditions) {
  RawFixture f;
  wendral::tools::raw::set_condition_names_source([] { return std::set<std::string>{"c_flag_is_true"}; });
  // Mixed case is taken for the side, although the refusals list the names in capitals.
  json r = f.set("goals[1].side", "Red");
  EXPECT_FALSE(r.contains("warning"));
  // A goal's comment is its name, held as add_goal holds one. (The goals as the mission holds them: a changed goal is
  // compiled by a save, which needs the install's definitions.)
  auto goals = [&] { return kestrix::as_json(*f.mission->mission->find("goals")); };
  const json before = goals();
  // Both texts are cut to 260 characters, a point inside the list of refused characters, so the
  // rest of the refusal is not compared.
  EXPECT_EQ(f.refuse("goals[1].comment", "win\u2029").substr(0, 260),
            std::string("set_raw_lua did not write 'goals[1].comment': kestrix rejected the resulting 'goals' section on "
                        "reload: ValueError: goals[1].comment must not hold an invisible control or layout character "
                        "(U+0080 to U+009F, U+200B, U+200E, U+200F, U+2028, U+2029, U+202A to U+202E, or U+2066 to "
                        "U+2069").substr(0, 260));
  EXPECT_EQ(goals(), before);
  EXPECT_FALSE(f.set("goals[1].comment", "win it").contains("warning"));
  EXPECT_EQ(f.refuse("goals[1].rules", json::parse(R"({"1": {"predicate": "c_unknown"}})")).substr(0, 170),
            std::string("set_raw_lua did not write 'goals[1].rules': kestrix rejected the resulting 'goals' section on "
                        "reload: ValueError: goals[1] has a rule {'predicate': 'c_unknown'} that is not a condition")
                .substr(0, 170));
  // The field beside the predicate, flag here, does not stand in the way of the check of the
  // predicate's name.
  f.set("goals[1].rules", json::parse(R"({"1": {"predicate": "c_flag_is_true", "flag": 1}})"));
  const kestrix::Table* goal = f.mission->mission->find("goals")->table()->entry_at(0).value.table();
  // The mark is given to a goal that differs from the one held before; a goal kept unchanged does
  // not get it.
  EXPECT_EQ(goal->meta().data["touched"], true);
  wendral::tools::raw::set_condition_names_source(nullptr);
  // An unchanged goal needs no definitions.
  RawFixture unchanged;
  // The weather write has to go through with the test's source gone. The empty text from refuse
  // means it was taken.
  EXPECT_EQ(unchanged.refuse("weather.enable_fog", true), "");
}

TEST(SetRawLua, AWriteSurvivesSaveAndReopen) {
  fs::path file = fixture("g-effect-sim.miz");
  // The shared mission file may be absent where the tests run, and the test is then skipped, not
  // failed.
  if (file.empty()) GTEST_SKIP() << "shared fixtures absent";
  Server server;
  std::string id = server.open(file);
  json r = server.call("set_raw_lua", {{"session_id", id}, {"path", "weather.clouds.density"}, {"value", 7}});
  // A null reply is ruled out first, because contains on a null is just false and would let the
  // next check pass.
  ASSERT_FALSE(r.is_null());
  EXPECT_FALSE(r.contains("warning"));
  server.call("set_raw_lua", {{"session_id", id}, {"path", "weather.cyclones"}, {"value", "[1, 2]"}});
  fs::path out = fs::temp_directory_path() / ("raw_write_" + std::to_string(::getpid()) + ".miz");
  wendral::model_rules::save(*server.session(id).mission, out.string());
  std::string again = server.open(out);
  EXPECT_EQ(server.call("get_raw_lua", {{"session_id", again}, {"path", "weather.clouds.density"}}), 7);
  // The second number of the list sent as [1, 2] is found at [2], so the count from 1 holds in the
  // file as well.
  EXPECT_EQ(server.call("get_raw_lua", {{"session_id", again}, {"path", "weather.cyclones[2]"}}), 2);
  fs::remove(out);
}

// The order of the tool list is part of the test: the session tools, six mission readers, the
// tools whose names start with list_, then get_raw_lua and, on a writing server, set_raw_lua.
TEST(RawRegistration, SetRawLuaOnlyOnAWritingServer) {
  auto names = [](wendral::App& app) {
    std::vector<std::string> out;
    for (auto& t : app.server->tools()) out.push_back(t->name);
    return out;
  };
  wendral::App full = wendral::build_server(false);
  // The argument decides whether the writing tools are registered: with true, set_raw_lua must be
  // absent from the list.
  wendral::App read_only = wendral::build_server(true);
  std::vector<std::string> want = {"list_groups", "get_group", "get_unit", "find_groups_by_name", "summarize_mission",
                                   "find_groups_near"};
  std::vector<std::string> got = names(read_only);
  auto first = std::find(got.begin(), got.end(), "list_groups");
  // Makes sure that six names are there before the slice below is taken.
  ASSERT_LE(first + 6, got.end());
  EXPECT_EQ(std::vector<std::string>(first, first + 6), want);
  EXPECT_EQ(*(first - 1), "get_mission_info");  // right after the session tools
  // Then the catalogue tools, then get_raw_lua.
  auto raw = std::find(got.begin(), got.end(), "get_raw_lua");
  ASSERT_NE(raw, got.end());
  // Without this check the loop below could start past raw and run off the end of the list.
  ASSERT_GE(raw, first + 6);
  // rfind at position 0 returns 0 when the name starts with list_. Another kind of tool registered
  // between the two groups fails here, and its name is printed.
  for (auto it = first + 6; it != raw; ++it) EXPECT_EQ(it->rfind("list_", 0), 0u) << *it;
  EXPECT_EQ(std::count(got.begin(), got.end(), "set_raw_lua"), 0);
  got = names(full);
  auto at = std::find(got.begin(), got.end(), "get_raw_lua");
  ASSERT_NE(at, got.end());
  // set_raw_lua must be the very next entry, so a tool registered between the pair fails the test.
  EXPECT_EQ(*(at + 1), "set_raw_lua");
}

}  // namespace
