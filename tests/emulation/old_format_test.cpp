// A mission read from a file that stores its group, unit and waypoint names as dictionary keys (below version 19)
// is saved in that format, edited or not; a newer file keeps its names inline. The tools answer with the texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <set>

#include "../archive/miz_fixture.h"
#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/mission/open/name_keys.h"
#include "wendral/tools/groups/write.h"

namespace {

namespace fs = std::filesystem;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using write_test::Call;
using write_test::json;
using write_test::Server;

const fs::path SOURCE = fs::path(WENDRAL_TEST_FIXTURES) / "old-format";
const std::regex NAME_KEY(R"(^DictKey_(GroupName|UnitName|WptName)_(\d+)$)");

std::string text_of(const Value* v) { return v && v->if_text() ? *v->if_text() : std::string(v ? "<not a text>" : "<none>"); }

// What a saved file holds: its mission table and each language's dictionary.
struct Saved {
  TableRef mission;
  std::map<std::string, TableRef> dictionaries;
  explicit Saved(const fs::path& path) {
    const miz_fixture::Contents c = miz_fixture::contents(path);
    mission = *kestrix::loads(c.data.at("mission"))->find("mission")->if_table();
    static const std::regex DICTIONARY(R"(^l10n/([^/]+)/dictionary$)");
    for (const auto& [name, bytes] : c.data)
      if (std::smatch m; std::regex_match(name, m, DICTIONARY))
        dictionaries[m[1]] = *kestrix::loads(bytes)->find("dictionary")->if_table();
  }
  const Table& defaults() const { return *dictionaries.at("DEFAULT"); }
  std::int64_t max_dict_id() const { return kestrix::whole_number(mission->find("maxDictId")).value_or(-1); }
  std::optional<double> version() const { return kestrix::as_number(mission->find("version")); }
};

// One name a saved table holds: where, what, and whether the node is a static's route point.
struct Named {
  std::string path;
  std::string name;  // "<none>" when the node has no name
  bool static_point = false;
  bool group = false;
};

std::vector<Named> names_of(const Table& mission) {
  std::vector<Named> out;
  const Table* sides = kestrix::child_table(&mission, "coalition");
  for (const char* side : {"blue", "red", "neutrals"})
    if (const Table* countries = kestrix::child_table(kestrix::child_table(sides, side), "country"))
      for (const auto& c : *countries)
        for (std::string_view category : kestrix::GROUP_CATEGORIES)
          if (const Table* groups = kestrix::child_table(kestrix::child_table(c.value.table(), category), "group"))
            for (const auto& g : *groups) {
              const std::string at = std::string(side) + "." + std::string(category) + "#" + g.key.text_form();
              out.push_back({at, text_of(g.value.table()->find("name")), false, true});
              if (const Table* units = kestrix::child_table(g.value.table(), "units"))
                for (const auto& u : *units) out.push_back({at + ".unit" + u.key.text_form(), text_of(u.value.table()->find("name"))});
              if (const Table* points = kestrix::child_table(kestrix::child_table(g.value.table(), "route"), "points"))
                for (const auto& p : *points)
                  out.push_back({at + ".point" + p.key.text_form(), text_of(p.value.table()->find("name")), category == "static"});
            }
  return out;
}

// The name keys of each language's dictionary.
std::map<std::string, std::map<std::string, std::string>> name_entries(const Saved& s) {
  std::map<std::string, std::map<std::string, std::string>> out;
  for (const auto& [language, table] : s.dictionaries) {
    out[language];
    for (const auto& e : *table)
      if (e.key.if_text() && std::regex_match(*e.key.if_text(), NAME_KEY)) out[language][*e.key.if_text()] = text_of(&e.value);
  }
  return out;
}

// The names a saved file shows: each name's text (through the dictionary for a keyed file).
std::vector<std::string> group_texts(const Saved& s, bool keyed) {
  std::vector<std::string> out;
  for (const Named& n : names_of(*s.mission))
    if (n.group) out.push_back(keyed ? text_of(s.defaults().find(n.name)) : n.name);
  return out;
}

// The file's own form: in a keyed file every group and unit name, and every waypoint name of a moving group, is
// a key the DEFAULT dictionary holds and no language holds a name key no node names; a static's route point is
// named inline. In a newer file no name is a name key and the dictionary holds none.
void expect_form(const Saved& s, bool keyed, const std::set<std::string>& unnamed = {}) {
  std::set<std::string> named;
  for (const Named& n : names_of(*s.mission)) {
    SCOPED_TRACE(n.path);
    const bool is_key = std::regex_match(n.name, NAME_KEY);
    if (!keyed || n.static_point) {
      EXPECT_FALSE(is_key) << n.name;
      continue;
    }
    EXPECT_TRUE(is_key) << n.name;
    EXPECT_TRUE(s.defaults().contains(n.name)) << n.name << " is not in the dictionary";
    named.insert(n.name);
  }
  for (const auto& [language, entries] : name_entries(s))
    for (const auto& [key, text] : entries)
      EXPECT_TRUE(named.count(key) || unnamed.count(key)) << language << " holds " << key << ", which nothing names";
}

std::string member(const std::string& name) { return miz_fixture::read_file(SOURCE / name); }

// The small mission at a version: names as keys below 19, else inline (a waypoint with the empty text unnamed)
// and the dictionaries without the name keys.
fs::path small_file(const miz_fixture::TempDir& dir, int version) {
  std::string mission = std::regex_replace(member("mission"), std::regex(R"(\["version"\] = 18)"),
                                           "[\"version\"] = " + std::to_string(version));
  std::string defaults = member("l10n/DEFAULT/dictionary"), russian = member("l10n/RU/dictionary");
  if (version >= 19) {
    const TableRef dictionary = *kestrix::loads(defaults)->find("dictionary")->if_table();
    for (const auto& e : *dictionary) {
      const std::string key = *e.key.if_text();
      if (!std::regex_match(key, NAME_KEY)) continue;
      const std::string text = *e.value.if_text();
      mission = text.empty() ? std::regex_replace(mission, std::regex(", \\[\"name\"\\] = \"" + key + "\""), "")
                             : std::regex_replace(mission, std::regex("\\[\"name\"\\] = \"" + key + "\""),
                                                  "[\"name\"] = \"" + text + "\"");
    }
    const std::regex entry(R"(\n\s*\["DictKey_(GroupName|UnitName|WptName)_\d+"\] = "[^"]*",)");
    defaults = std::regex_replace(defaults, entry, "");
    russian = std::regex_replace(russian, entry, "");
  }
  return miz_fixture::write_miz(dir, "v" + std::to_string(version) + ".miz",
                                {miz_fixture::entry("mission", mission), miz_fixture::entry("warehouses", member("warehouses")),
                                 miz_fixture::entry("l10n/DEFAULT/dictionary", defaults),
                                 miz_fixture::entry("l10n/RU/dictionary", russian), miz_fixture::entry("theatre", "Caucasus")});
}

struct NoInstall {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  NoInstall() { env.set("DCS_INSTALL_PATH", dir.str()); }
};

// A listing tool's entries, as its structured answer gives them.
json listing(Server& s, const std::string& tool, json args) {
  json reply = s.server().handle({{"jsonrpc", "2.0"},
                                  {"id", 1},
                                  {"method", "tools/call"},
                                  {"params", {{"name", tool}, {"arguments", std::move(args)}}}});
  const json& result = reply["result"];
  EXPECT_FALSE(result.value("isError", false)) << result.dump();
  return result.contains("structuredContent") ? result["structuredContent"]["result"] : json::array();
}

std::set<std::string> listed_names(Server& s, const std::string& id) {
  std::set<std::string> names;
  for (const json& g : listing(s, "list_groups", {{"mission_id", id}})) names.insert(g["name"].get<std::string>());
  return names;
}

// Every edit of the table: the tool call, and the group names the saved file then shows.
struct Edit {
  const char* what;
  std::function<void(Server&, const std::string&)> make;
  std::vector<std::string> groups;
};

void made(const Call& r) { ASSERT_FALSE(r.refused) << r.text; }

const std::vector<Edit>& edits() {
  static const std::vector<Edit> table = {
      {"no edit", [](Server&, const std::string&) {}, {"Viper", "Armor", "Depot"}},
      {"rename a group",
       [](Server& s, const std::string& id) { made(s.call("modify_group", {{"mission_id", id}, {"group_id", 1}, {"name", "Cobra"}})); },
       {"Cobra", "Armor", "Depot"}},
      {"add a vehicle group",
       [](Server& s, const std::string& id) {
         made(s.call("add_vehicle_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                           {"vehicle_type", "M-1 Abrams"}, {"name", "Tanks"},
                                           {"position", {{"x", -289000.0}, {"y", 629000.0}}}}));
       },
       {"Viper", "Armor", "Tanks", "Depot"}},
      {"add a waypoint",
       [](Server& s, const std::string& id) {
         made(s.call("add_waypoint", {{"mission_id", id}, {"group_id", 1}, {"position", {{"x", -260000.0}, {"y", 640000.0}}},
                                      {"speed_kmh", 700}, {"altitude_m", 2000}}));
       },
       {"Viper", "Armor", "Depot"}},
      {"clone a group",
       [](Server& s, const std::string& id) { made(s.call("clone_group", {{"mission_id", id}, {"group_id", 2}, {"new_name", "Armor copy"}})); },
       {"Viper", "Armor", "Armor copy", "Depot"}},
      {"delete a group",
       [](Server& s, const std::string& id) { made(s.call("delete_group", {{"mission_id", id}, {"group_id", 1}})); },
       {"Armor", "Depot"}},
  };
  return table;
}

TEST(OldFormat, EachVersionSavesItsOwnNameFormEditedOrNot) {
  NoInstall no_install;
  miz_fixture::TempDir dir;
  for (int version : {11, 16, 18, 19, 22}) {
    const bool keyed = version < 19;
    const fs::path source = small_file(dir, version);
    const Saved file(source);
    for (const Edit& edit : edits()) {
      SCOPED_TRACE("version " + std::to_string(version) + ", " + edit.what);
      Server s;
      wendral::Session& session = s.pool().open(source.string());
      const std::string id = session.session_id;
      for (const auto& step : session.opening_changes) EXPECT_NE(step["step"], "old_names") << step.dump();
      edit.make(s, id);
      // The tools answer with the texts, before the save and after it.
      const std::set<std::string> wanted(edit.groups.begin(), edit.groups.end());
      EXPECT_EQ(listed_names(s, id), wanted);
      const fs::path out = dir / ("saved-" + std::to_string(version) + "-" + edit.what + ".miz");
      s.pool().save(id, out.string());
      EXPECT_EQ(listed_names(s, id), wanted);
      const json found = listing(s, "find_groups_by_name", {{"mission_id", id}, {"name_substring", edit.groups.front()}});
      ASSERT_EQ(found.size(), 1u) << found.dump();
      EXPECT_EQ(found[0]["name"], edit.groups.front());
      Call group = s.call("get_group", {{"mission_id", id}, {"group_id", 2}});
      ASSERT_FALSE(group.refused) << group.text;
      EXPECT_EQ(group.reply["name"], "Armor");
      EXPECT_EQ(group.text.find("DictKey_"), std::string::npos) << group.text;

      const Saved saved(out);
      EXPECT_EQ(saved.version(), version);
      expect_form(saved, keyed);
      std::vector<std::string> groups = group_texts(saved, keyed);
      EXPECT_EQ(std::set<std::string>(groups.begin(), groups.end()), wanted);
      const auto before = name_entries(file), after = name_entries(saved);
      const std::string what = edit.what;
      if (!keyed) {
        for (const auto& [language, entries] : after) EXPECT_TRUE(entries.empty()) << language;
        EXPECT_EQ(saved.max_dict_id(), 20);
        continue;
      }
      // Keys the save handed out follow the file's counter, which stands at the last of them.
      std::set<std::int64_t> numbers;
      for (const Named& n : names_of(*saved.mission))
        if (std::smatch m; std::regex_match(n.name, m, NAME_KEY) && std::stoll(m[2]) > 20) numbers.insert(std::stoll(m[2]));
      EXPECT_EQ(saved.max_dict_id(), 20 + static_cast<std::int64_t>(numbers.size()));
      if (!numbers.empty()) {
        EXPECT_EQ(*numbers.rbegin(), saved.max_dict_id());
      }
      if (what == "no edit") {
        EXPECT_EQ(after, before) << "the dictionaries' name entries are the file's";
        std::vector<std::string> a, b;
        for (const Named& n : names_of(*file.mission)) a.push_back(n.path + "=" + n.name);
        for (const Named& n : names_of(*saved.mission)) b.push_back(n.path + "=" + n.name);
        EXPECT_EQ(b, a);
      } else if (what == "rename a group") {
        auto want = before;
        want["DEFAULT"]["DictKey_GroupName_2"] = "Cobra";
        want["RU"]["DictKey_GroupName_2"] = "Cobra";
        EXPECT_EQ(after, want);
      } else if (what == "delete a group") {
        auto want = before;
        for (const char* key : {"DictKey_GroupName_2", "DictKey_UnitName_3", "DictKey_UnitName_4", "DictKey_WptName_5",
                                "DictKey_WptName_6"})
          for (auto& [language, entries] : want) entries.erase(key);
        EXPECT_EQ(after, want);
      } else {
        // The file's entries are kept; each new key is in every language with its text.
        for (const auto& [language, entries] : before)
          for (const auto& [key, text] : entries) EXPECT_EQ(after.at(language).at(key), text) << language << " " << key;
        for (std::int64_t n : numbers)
          for (const auto& [language, entries] : after) {
            bool held = false;
            for (const auto& [key, text] : entries) held = held || key.ends_with("_" + std::to_string(n));
            EXPECT_TRUE(held) << language << " lacks the new key numbered " << n;
          }
        if (what == "add a waypoint") {
          const Named point = names_of(*saved.mission)[5];
          EXPECT_EQ(point.path, "blue.plane#1.point3");
          EXPECT_EQ(point.name, "DictKey_WptName_21");
          EXPECT_EQ(text_of(saved.defaults().find("DictKey_WptName_21")), "");
        }
      }
      // The next save of the same mission names everything as this one did.
      const fs::path again = dir / ("again-" + std::to_string(version) + "-" + edit.what + ".miz");
      s.pool().save(id, again.string());
      const Saved second(again);
      EXPECT_EQ(kestrix::dumps(Value(second.mission)), kestrix::dumps(Value(saved.mission)));
      EXPECT_EQ(name_entries(second), after);
      // The saved file opens with the texts.
      EXPECT_EQ(listed_names(s, s.pool().open(out.string()).session_id), wanted);
    }
  }
}

// A rename to a name another group holds is refused on its text and changes nothing; a text that reads like a
// key is a name as any other.
TEST(OldFormat, NameChecksWorkOnTexts) {
  NoInstall no_install;
  miz_fixture::TempDir dir;
  Server s;
  const std::string id = s.pool().open(small_file(dir, 18).string()).session_id;
  const std::string before = write_test::saved_state(s.session(id));
  Call taken = s.call("modify_group", {{"mission_id", id}, {"group_id", 1}, {"name", "Armor"}});
  ASSERT_TRUE(taken.refused);
  EXPECT_NE(taken.text.find("'Armor'"), std::string::npos) << taken.text;
  EXPECT_EQ(taken.text.find("DictKey_"), std::string::npos) << taken.text;
  EXPECT_EQ(write_test::saved_state(s.session(id)), before);
  made(s.call("modify_group", {{"mission_id", id}, {"group_id", 1}, {"name", "DictKey_GroupName_7"}}));
  const fs::path out = dir / "key-like.miz";
  s.pool().save(id, out.string());
  const Saved saved(out);
  EXPECT_EQ(text_of(saved.defaults().find("DictKey_GroupName_2")), "DictKey_GroupName_7");
  EXPECT_EQ(text_of(saved.defaults().find("DictKey_GroupName_7")), "Armor");
}

// A static's clone names its one unit as the group, so its name is one no unit holds: a given name a unit holds is
// refused and changes nothing, and a picked name passes over the units' names.
TEST(OldFormat, AStaticsCloneTakesANameNoUnitHolds) {
  NoInstall no_install;
  miz_fixture::TempDir dir;
  Server s;
  const std::string id = s.pool().open(small_file(dir, 18).string()).session_id;
  const std::string before = write_test::saved_state(s.session(id));
  for (const char* held : {"Armor-1", "Viper-2"}) {
    SCOPED_TRACE(held);
    Call taken = s.call("clone_group", {{"mission_id", id}, {"group_id", 3}, {"new_name", held}});
    ASSERT_TRUE(taken.refused);
    EXPECT_EQ(taken.text.rfind("A unit named '" + std::string(held) + "' already exists. Nothing was cloned.", 0), 0u)
        << taken.text;
    EXPECT_EQ(write_test::saved_state(s.session(id)), before);
  }
  // The tank takes the name the clone would otherwise be given.
  made(s.call("modify_unit", {{"mission_id", id}, {"unit_id", 3}, {"name", "Depot-1"}}));
  Call picked = s.call("clone_group", {{"mission_id", id}, {"group_id", 3}});
  ASSERT_FALSE(picked.refused) << picked.text;
  EXPECT_EQ(picked.reply["name"], "Depot-2");
  const kestrix::Group clone = wendral::tools::write::_find_group(*s.session(id).mission, picked.reply["group_id"]).group;
  ASSERT_EQ(clone.units().size(), 1u);
  EXPECT_EQ(clone.units().front().name(), "Depot-2");
}

// Every shared mission, saved with no edit and after each edit, keeps its version and the names' form that
// version has; with no edit its names and their dictionary entries are the file's.
TEST(OldFormat, SharedMissionsKeepTheirForm) {
  const fs::path shared = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(shared)) GTEST_SKIP() << "no shared missions at " << shared;
  // The partial install gives the trigger definitions that deleting and cloning a group read.
  dcs_test::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", (fs::path(WENDRAL_SHARED_FIXTURES) / "dcs-install").string());
  miz_fixture::TempDir dir;
  int files = 0, keyed = 0;
  for (const auto& entry : fs::directory_iterator(shared)) {
    if (entry.path().extension() != ".miz") continue;
    const Saved file(entry.path());
    const bool keys = file.version() < 19;
    ++files;
    keyed += keys;
    // Opened from a copy, as a save may be made to the file a session opened.
    const fs::path copy = dir / entry.path().filename();
    fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    // The name keys the file's dictionary holds that no node names (left by the editor for deleted objects).
    std::set<std::string> unnamed;
    for (const auto& [language, entries] : name_entries(file))
      for (const auto& [key, text] : entries) unnamed.insert(key);
    for (const Named& n : names_of(*file.mission)) unnamed.erase(n.name);
    for (const char* edit : {"no edit", "rename", "add vehicle group", "add waypoint", "clone", "delete"}) {
      SCOPED_TRACE(entry.path().filename().string() + ", " + edit);
      Server s;
      const std::string id = s.pool().open(copy.string()).session_id;
      // The first vehicle group and the first group with a route, by id, for the edits.
      json vehicle, moving;
      for (const json& g : listing(s, "list_groups", {{"mission_id", id}})) {
        if (vehicle.is_null() && g["category"] == "vehicle") vehicle = g;
        if (moving.is_null() && g["category"] != "static") moving = g;
      }
      const std::string what = edit;
      // The edits of a vehicle group are made where the mission has one, a rename where it has a moving group.
      if ((vehicle.is_null() && what != "no edit" && what != "rename") || (moving.is_null() && what == "rename")) continue;
      if (what == "rename") made(s.call("modify_group", {{"mission_id", id}, {"group_id", moving["group_id"]}, {"name", "Renamed here"}}));
      if (what == "add vehicle group") {
        // A type the country fields: the one its first vehicle group's lead is.
        Call g = s.call("get_group", {{"mission_id", id}, {"group_id", vehicle["group_id"]}});
        ASSERT_FALSE(g.refused) << g.text;
        const json& units = g.reply["units"];
        const json& lead = units.is_array() ? units[0] : units.begin().value();
        made(s.call("add_vehicle_group", {{"mission_id", id}, {"coalition", vehicle["coalition"]}, {"country", vehicle["country"]},
                                          {"vehicle_type", lead["type"]}, {"name", "Added here"},
                                          {"position", {{"x", g.reply["x"].get<double>() + 300}, {"y", g.reply["y"]}}}}));
      }
      if (what == "add waypoint") {
        Call g = s.call("get_group", {{"mission_id", id}, {"group_id", vehicle["group_id"]}});
        ASSERT_FALSE(g.refused) << g.text;
        made(s.call("add_waypoint", {{"mission_id", id}, {"group_id", vehicle["group_id"]},
                                     {"position", {{"x", g.reply["x"].get<double>() + 500}, {"y", g.reply["y"]}}}}));
      }
      if (what == "clone") {
        // A copy where its source stands: one given no place goes 500 m east, which may be water (LUNA's harbour).
        Call g = s.call("get_group", {{"mission_id", id}, {"group_id", vehicle["group_id"]}});
        ASSERT_FALSE(g.refused) << g.text;
        made(s.call("clone_group", {{"mission_id", id}, {"group_id", vehicle["group_id"]},
                                    {"offset_position", {{"x", g.reply["x"]}, {"y", g.reply["y"]}}}}));
      }
      if (what == "delete") made(s.call("delete_group", {{"mission_id", id}, {"group_id", vehicle["group_id"]}}));
      const fs::path out = dir / ("saved-" + entry.path().filename().string());
      s.pool().save(id, out.string());
      const Saved saved(out);
      EXPECT_EQ(saved.version(), file.version());
      expect_form(saved, keys, unnamed);
      // The counter is never lowered (the opening's own new text keys may raise it).
      EXPECT_GE(saved.max_dict_id(), file.max_dict_id());
      if (what != "no edit") continue;
      std::vector<std::string> a, b;
      for (const Named& n : names_of(*file.mission)) a.push_back(n.path + "=" + n.name);
      for (const Named& n : names_of(*saved.mission)) b.push_back(n.path + "=" + n.name);
      EXPECT_EQ(b, a);
      EXPECT_EQ(name_entries(saved), name_entries(file));
    }
  }
  EXPECT_EQ(files, 16);
  EXPECT_EQ(keyed, 4);
}

}  // namespace

namespace keys_test {

// The small old file with its members changed by `tweak` (mission, DEFAULT and RU dictionaries).
using Tweak = std::function<void(std::string&, std::string&, std::string&)>;

fs::path tweaked_file(const miz_fixture::TempDir& dir, const std::string& name, const Tweak& tweak) {
  std::string mission = member("mission"), defaults = member("l10n/DEFAULT/dictionary"), russian = member("l10n/RU/dictionary");
  if (tweak) tweak(mission, defaults, russian);
  return miz_fixture::write_miz(dir, name + ".miz",
                                {miz_fixture::entry("mission", mission), miz_fixture::entry("warehouses", member("warehouses")),
                                 miz_fixture::entry("l10n/DEFAULT/dictionary", defaults),
                                 miz_fixture::entry("l10n/RU/dictionary", russian), miz_fixture::entry("theatre", "Caucasus")});
}

void cut(std::string& text, const std::string& what) {
  const std::size_t at = text.find(what);
  ASSERT_NE(at, std::string::npos) << what;
  text.erase(at, what.size());
}

void counter_of(std::string& mission, const std::string& value) {
  mission = std::regex_replace(mission, std::regex(R"(\["maxDictId"\] = 20)"), "[\"maxDictId\"] = " + value);
}

// The held tree's names, by place: the texts the tools show (a waypoint without a name shows the empty text).
std::map<std::string, std::string> held_names(Server& s, const std::string& id) {
  std::map<std::string, std::string> out;
  for (const Named& n : names_of(*s.session(id).mission->mission))
    out[n.path] = n.name == "<none>" && n.path.find(".point") != std::string::npos ? "" : n.name;
  return out;
}

// What the held tree keeps of its keys: each node's key by place, and the counter.
std::string held_keys(Server& s, const std::string& id) {
  std::string out = "counter " + std::to_string(s.session(id).mission->archive.max_dict_id) + "\n";
  const Table* sides = kestrix::child_table(s.session(id).mission->mission.get(), "coalition");
  for (const char* side : {"blue", "red"})
    if (const Table* countries = kestrix::child_table(kestrix::child_table(sides, side), "country"))
      for (const auto& c : *countries)
        for (std::string_view category : kestrix::GROUP_CATEGORIES)
          if (const Table* groups = kestrix::child_table(kestrix::child_table(c.value.table(), category), "group"))
            for (const auto& g : *groups) {
              auto note = [&](const Table& node) { out += wendral::name_keys::key_of(node).value_or("-") + " "; };
              note(*g.value.table());
              for (const auto& u : *kestrix::child_table(g.value.table(), "units")) note(*u.value.table());
              if (const Table* points = kestrix::child_table(kestrix::child_table(g.value.table(), "route"), "points"))
                for (const auto& p : *points) note(*p.value.table());
              out += "\n";
            }
  return out;
}

// Every key a saved file holds anywhere (the mission table's texts, every language's tables), by its number.
std::map<std::int64_t, std::set<std::string>> keys_by_number(const fs::path& path) {
  std::map<std::int64_t, std::set<std::string>> out;
  auto seen = [&](const std::string* key) {
    if (!key) return;
    static const std::regex KEY(R"(^(DictKey|ResKey)_.*_(\d+)$)");
    if (std::smatch m; std::regex_match(*key, m, KEY)) out[std::stoll(m[2])].insert(*key);
  };
  auto walk = [&](auto&& self, const Table& t) -> void {
    for (const auto& e : t) {
      seen(e.key.if_text());
      seen(e.value.if_text());
      if (const Table* inner = e.value.table()) self(self, *inner);
    }
  };
  const miz_fixture::Contents c = miz_fixture::contents(path);
  const TableRef mission = *kestrix::loads(c.data.at("mission"))->find("mission")->if_table();
  walk(walk, *mission);
  static const std::regex TABLE(R"(^l10n/[^/]+/(dictionary|mapResource)$)");
  for (const auto& [name, bytes] : c.data)
    if (std::smatch m; std::regex_match(name, m, TABLE)) {
      const TableRef table = *kestrix::loads(bytes)->find(m[1].str())->if_table();
      for (const auto& e : *table) seen(e.key.if_text());
    }
  return out;
}

// The key a saved node is named by, at a place names_of gives.
std::string saved_key(const Saved& saved, const std::string& path) {
  for (const Named& n : names_of(*saved.mission))
    if (n.path == path) return n.name;
  return "<no node at " + path + ">";
}

struct Case {
  const char* what;
  Tweak tweak;
  std::function<void(Server&, const std::string&)> edit;
  // What the case itself shows in the saved file (the checks every save passes are made for each case).
  std::function<void(const Saved&)> shows;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"add a static", nullptr,
       [](Server& s, const std::string& id) {
         made(s.call("add_static", {{"mission_id", id}, {"country", "USA"}, {"static_type", "FARP Tent"}, {"name", "Bunker"},
                                    {"position", {{"x", -291500.0}, {"y", 631500.0}}}, {"terrain_check", false}}));
       },
       [](const Saved& saved) {
         const std::string key = saved_key(saved, "blue.static#2");
         EXPECT_EQ(saved_key(saved, "blue.static#2.unit1"), key);
         EXPECT_EQ(text_of(saved.defaults().find(key)), "Bunker");
       }},
      {"rename a static through its group", nullptr,
       [](Server& s, const std::string& id) { made(s.call("modify_group", {{"mission_id", id}, {"group_id", 3}, {"name", "Store"}})); },
       [](const Saved& saved) {
         EXPECT_EQ(saved_key(saved, "blue.static#1"), "DictKey_GroupName_10");
         EXPECT_EQ(saved_key(saved, "blue.static#1.unit1"), "DictKey_GroupName_10");
         EXPECT_EQ(text_of(saved.defaults().find("DictKey_GroupName_10")), "Store");
         EXPECT_EQ(saved.max_dict_id(), 20);
       }},
      {"rename a static through its unit", nullptr,
       [](Server& s, const std::string& id) { made(s.call("modify_unit", {{"mission_id", id}, {"unit_id", 4}, {"name", "Store"}})); },
       [](const Saved& saved) {
         EXPECT_EQ(saved_key(saved, "blue.static#1"), "DictKey_GroupName_10");
         EXPECT_EQ(saved_key(saved, "blue.static#1.unit1"), "DictKey_GroupName_10");
         EXPECT_EQ(text_of(saved.defaults().find("DictKey_GroupName_10")), "Store");
         EXPECT_EQ(saved.max_dict_id(), 20);
       }},
      {"clone a static", nullptr,
       [](Server& s, const std::string& id) {
         made(s.call("clone_group", {{"mission_id", id}, {"group_id", 3}, {"new_name", "Depot copy"}}));
       },
       [](const Saved& saved) {
         const std::string key = saved_key(saved, "blue.static#2");
         EXPECT_NE(key, "DictKey_GroupName_10");
         EXPECT_EQ(saved_key(saved, "blue.static#2.unit1"), key);
         EXPECT_EQ(text_of(saved.defaults().find(key)), "Depot copy");
       }},
      {"clone a vehicle group, then delete the source", nullptr,
       [](Server& s, const std::string& id) {
         made(s.call("clone_group", {{"mission_id", id}, {"group_id", 2}, {"new_name", "Armor copy"}}));
         made(s.call("delete_group", {{"mission_id", id}, {"group_id", 2}}));
       },
       [](const Saved& saved) {
         for (const char* key : {"DictKey_GroupName_7", "DictKey_UnitName_8", "DictKey_WptName_9"}) {
           for (const Named& n : names_of(*saved.mission)) EXPECT_NE(n.name, key) << n.path;
           for (const auto& [language, table] : saved.dictionaries) EXPECT_FALSE(table->contains(key)) << language << " " << key;
         }
       }},
      {"a key only another language holds, renamed",
       [](std::string&, std::string& defaults, std::string&) { cut(defaults, "    [\"DictKey_GroupName_2\"] = \"Viper\",\n"); },
       [](Server& s, const std::string& id) { made(s.call("modify_group", {{"mission_id", id}, {"group_id", 1}, {"name", "Cobra"}})); },
       [](const Saved& saved) {
         EXPECT_EQ(text_of(saved.defaults().find("DictKey_GroupName_2")), "Cobra");
         EXPECT_EQ(text_of(saved.dictionaries.at("RU")->find("DictKey_GroupName_2")), "Cobra");
       }},
      {"a counter below the keys, with a repair at open",
       [](std::string& mission, std::string& defaults, std::string& russian) {
         counter_of(mission, "5");
         cut(mission, "    [\"descriptionNeutralsTask\"] = \"DictKey_descriptionNeutralsTask_11\",\n");
         cut(defaults, "    [\"DictKey_descriptionNeutralsTask_11\"] = \"\",\n");
       },
       [](Server& s, const std::string& id) {
         made(s.call("add_vehicle_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                           {"vehicle_type", "M-1 Abrams"}, {"name", "Tanks"},
                                           {"position", {{"x", -289000.0}, {"y", 629000.0}}}}));
       },
       [](const Saved& saved) {
         // The repair's key follows the file's highest key, and the new names' keys follow it.
         EXPECT_EQ(text_of(saved.mission->find("descriptionNeutralsTask")), "DictKey_descriptionNeutralsTask_11");
         EXPECT_EQ(saved_key(saved, "blue.vehicle#2"), "DictKey_GroupName_12");
         EXPECT_EQ(saved.max_dict_id(), 14);
       }},
  };
  return table;
}

}  // namespace keys_test

// Old files keep their keys sound through every edit: after each save every key a node is named by is in DEFAULT
// with the text the tools show, no number names two keys, the counter stands at or above every key, and the
// saved file opens with the same names.
TEST(OldFormat, KeysStaySoundThroughEdits) {
  using namespace keys_test;
  NoInstall no_install;
  miz_fixture::TempDir dir;
  int n = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const fs::path source = tweaked_file(dir, "case" + std::to_string(++n), c.tweak);
    Server s;
    wendral::Session& session = s.pool().open(source.string());
    const std::string id = session.session_id;
    c.edit(s, id);
    const std::map<std::string, std::string> shown = held_names(s, id);
    const fs::path out = dir / ("saved" + std::to_string(n) + ".miz");
    s.pool().save(id, out.string());
    const Saved saved(out);
    for (const Named& named : names_of(*saved.mission)) {
      SCOPED_TRACE(named.path);
      if (named.static_point) continue;
      EXPECT_TRUE(std::regex_match(named.name, NAME_KEY)) << named.name;
      const Value* text = saved.defaults().find(named.name);
      EXPECT_TRUE(text) << named.name << " is not in DEFAULT";
      if (text) {
        EXPECT_EQ(text_of(text), shown.at(named.path)) << named.name;
      }
    }
    const auto numbers = keys_by_number(out);
    for (const auto& [number, keys] : numbers) EXPECT_EQ(keys.size(), 1u) << number << " names " << keys.size() << " keys";
    if (!numbers.empty()) {
      EXPECT_GE(saved.max_dict_id(), numbers.rbegin()->first);
    }
    c.shows(saved);
    EXPECT_EQ(held_names(s, s.pool().open(out.string()).session_id), shown);
  }
}

// A call whose keys the counter cannot number is refused at the call, naming the counter as it stands, with the
// mission, its texts and its counter as they were; a call the counter still has room for is made, and its save
// writes keys up to the largest number.
TEST(OldFormat, KeysPastTheTopAreRefusedAtTheCall) {
  using namespace keys_test;
  // The catalogue's aircraft types, as the server's start-up installs them, for the flight.
  wendral::aircraft_registry::register_types();
  NoInstall no_install;
  miz_fixture::TempDir dir;
  const std::string top = "9223372036854775807";
  auto counter_at = [&](const std::string& value) {
    return "The mission's key counter maxDictId is " + value;
  };
  auto left = [&](const std::string& value, const char* more, int needs) {
    return counter_at(value) + ": " + more + " can be numbered before the largest number it can hold (" + top +
           "), and this needs " + std::to_string(needs) + ".";
  };
  const std::string full = counter_at(top) + ", the largest number it can hold, so no new key can be numbered.";
  const json tanks = {{"coalition", "blue"}, {"country", "USA"}, {"vehicle_type", "M-1 Abrams"}, {"name", "Tanks"},
                      {"position", {{"x", -289000.0}, {"y", 629000.0}}}};
  const json bunker = {{"country", "USA"}, {"static_type", "FARP Tent"}, {"name", "Bunker"},
                       {"position", {{"x", -291500.0}, {"y", 631500.0}}}, {"terrain_check", false}};
  const json waypoint = {{"group_id", 1}, {"position", {{"x", -260000.0}, {"y", 640000.0}}}, {"speed_kmh", 700},
                         {"altitude_m", 2000}};
  json named_waypoint = waypoint;
  named_waypoint["name"] = "Push";
  struct Case {
    const char* what;
    std::string counter;
    const char* tool;
    json args;
    std::string refusal;  // empty: the call is made
    // The install the call is served with: none named (the shipped aircraft), or a fixture tree holding the
    // editor's trigger definitions the site builders read; by default a folder holding none of the game's files.
    std::optional<std::string> install = "";
  } cases[] = {
      {"a vehicle group: its group, unit and waypoint", "9223372036854775805", "add_vehicle_group", tanks,
       left("9223372036854775805", "2 more keys", 3) + " Nothing was built."},
      {"two vehicles: four keys", "9223372036854775804", "add_vehicle_group", [&] {
         json a = tanks;
         a["count"] = 2;
         return a;
       }(), left("9223372036854775804", "3 more keys", 4) + " Nothing was built."},
      {"two units added to a group", "9223372036854775806", "add_unit_to_group", {{"group_id", 2}, {"count", 2}},
       left("9223372036854775806", "1 more key", 2) + " Nothing was added."},
      {"a static, its unit sharing the group's key", top, "add_static", bunker, full + " Nothing was added."},
      {"a clone of a vehicle group", "9223372036854775805", "clone_group",
       {{"group_id", 2}, {"new_name", "Armor copy"}}, left("9223372036854775805", "2 more keys", 3) + " Nothing was cloned."},
      {"a named waypoint", top, "add_waypoint", named_waypoint, full + " Nothing was changed."},
      {"a waypoint without a name", top, "add_waypoint", waypoint, full + " Nothing was changed."},
      {"two briefing texts the file holds no key for", "9223372036854775806", "set_briefing",
       {{"blue_task", "Strike"}, {"red_task", "Defend"}},
       left("9223372036854775806", "1 more key", 2) + " Nothing was changed."},
      {"a flight", "9223372036854775806", "create_cap_flight_v2",
       {{"name", "Falcon"}, {"aircraft_type", "F-16C_50"}, {"coalition", "blue"}, {"country", "USA"},
        {"airdrome_id", nullptr}, {"spawn_position", {{"x", -280000.0}, {"y", 640000.0}}}, {"spawn_altitude_m", 3000}},
       left("9223372036854775806", "1 more key", 3) + " Nothing was built.", std::nullopt},
      {"a radar site", "9223372036854775806", "create_ewr",
       {{"name", "Radar"}, {"coalition", "blue"}, {"country", "USA"}, {"position", {{"x", -293000.0}, {"y", 632000.0}}},
        {"terrain_check", false}},
       left("9223372036854775806", "1 more key", 3) + " Nothing was built.", "trigger-install"},
      {"a FARP with its statics and vehicles", "9223372036854775806", "create_farp",
       {{"name", "Forward"}, {"coalition", "blue"}, {"country", "USA"}, {"position", {{"x", -294000.0}, {"y", 633000.0}}},
        {"terrain_check", false}},
       left("9223372036854775806", "1 more key", 6) + " Nothing was built.", "trigger-install"},
      {"a new route", "9223372036854775806", "set_route",
       {{"group_id", 2}, {"waypoints", {{{"position", {{"x", -292000.0}, {"y", 630000.0}}}},
                                        {{"position", {{"x", -291000.0}, {"y", 630500.0}}}}}}},
       left("9223372036854775806", "1 more key", 2) + " Nothing was changed."},
      {"a briefing text whose key is held needs none", top, "set_briefing", {{"description", "Briefed"}}, ""},
      {"the last number left", "9223372036854775806", "add_static", bunker, ""},
      {"the last three numbers left", "9223372036854775804", "add_vehicle_group", tanks, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dcs_test::ScopedEnv install;
    if (!c.install) install.set("DCS_INSTALL_PATH", std::nullopt);
    else if (!c.install->empty()) install.set("DCS_INSTALL_PATH", std::string(WENDRAL_TEST_FIXTURES) + "/" + *c.install);
    const std::string counter = c.counter;
    const fs::path source = tweaked_file(dir, "near-top" + std::to_string(++n),
                                         [&](std::string& mission, std::string&, std::string&) { counter_of(mission, counter); });
    Server s;
    const std::string id = s.pool().open(source.string()).session_id;
    const std::string before = write_test::saved_state(s.session(id)) + held_keys(s, id);
    json args = c.args;
    args["mission_id"] = id;
    Call r = s.call(c.tool, args);
    if (!c.refusal.empty()) {
      EXPECT_TRUE(r.refused) << r.text;
      EXPECT_EQ(r.text, c.refusal);
      EXPECT_EQ(write_test::saved_state(s.session(id)) + held_keys(s, id), before);
      continue;
    }
    ASSERT_FALSE(r.refused) << r.text;
    const fs::path out = dir / ("near-top-saved" + std::to_string(n) + ".miz");
    Call saved = s.call("save_miz", {{"mission_id", id}, {"path", out.string()}});
    ASSERT_FALSE(saved.refused) << saved.text;
    EXPECT_EQ(Saved(out).max_dict_id(), std::numeric_limits<std::int64_t>::max());
  }
}

// Keys the held tree needs that no call numbered (a group put into the tree as it is) are handed out at the save:
// a counter that cannot number them refuses the save, names the counter as it stands, and leaves the mission
// and its keys as they were; no key past the largest number is written.
TEST(OldFormat, ACounterAtTheTopRefusesTheSave) {
  using namespace keys_test;
  NoInstall no_install;
  miz_fixture::TempDir dir;
  const fs::path source =
      tweaked_file(dir, "top", [](std::string& mission, std::string&, std::string&) { counter_of(mission, "9223372036854775806"); });
  Server s;
  const std::string id = s.pool().open(source.string()).session_id;
  // A copy of the vehicle group with none of its keys: its group, unit and waypoint need three numbers, and one
  // is left.
  Table* countries = kestrix::child_table(
      kestrix::child_table(kestrix::child_table(s.session(id).mission->mission.get(), "coalition"), "blue"), "country");
  ASSERT_TRUE(countries && countries->find(1));
  Table* groups = kestrix::child_table(kestrix::child_table(countries->find(1)->table(), "vehicle"), "group");
  ASSERT_TRUE(groups);
  const TableRef copy = groups->find(1)->table()->clone();
  wendral::name_keys::forget(*copy);
  for (const auto& u : *kestrix::child_table(copy.get(), "units")) wendral::name_keys::forget(*u.value.table());
  for (const auto& p : *kestrix::child_table(kestrix::child_table(copy.get(), "route"), "points"))
    wendral::name_keys::forget(*p.value.table());
  copy->set("name", Value("Tanks"));
  groups->push_back(Value(copy));
  const std::string before = write_test::saved_state(s.session(id)) + held_keys(s, id);
  const fs::path out = dir / "top-saved.miz";
  Call r = s.call("save_miz", {{"mission_id", id}, {"path", out.string()}});
  ASSERT_TRUE(r.refused) << r.text;
  EXPECT_EQ(r.text, "The mission's key counter maxDictId is 9223372036854775806: 1 more key can be numbered before "
                    "the largest number it can hold (9223372036854775807), and this needs 3. Nothing was saved.");
  EXPECT_EQ(write_test::saved_state(s.session(id)) + held_keys(s, id), before);
  EXPECT_FALSE(fs::exists(out));
}

// At open, a key the mission table alone names (a trigger's message whose text the dictionaries lost) raises
// the counter as a dictionary's key does, so that the next new key does not take its number again.
TEST(OldFormat, AKeyOnlyTheMissionTableNamesRaisesTheCounterAtOpen) {
  using namespace keys_test;
  NoInstall no_install;
  miz_fixture::TempDir dir;
  const std::string trigger =
      "    [\"trigrules\"] = { [1] = { [\"predicate\"] = \"triggerOnce\", [\"comment\"] = \"Hello\", "
      "[\"eventlist\"] = \"\", [\"rules\"] = {}, [\"actions\"] = { [1] = { [\"predicate\"] = \"a_out_text_delay\", "
      "[\"text\"] = \"DictKey_ActionText_31\", [\"KeyDict_text\"] = \"DictKey_ActionText_31\", [\"seconds\"] = 10, "
      "[\"clearview\"] = false } } } },\n";
  struct Case {
    const char* what;
    bool message;
    const char* key;  // the key the next new text takes
  } cases[] = {
      {"the message's key only in the mission table", true, "DictKey_descriptionBlueTask_32"},
      {"no such key", false, "DictKey_descriptionBlueTask_31"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path source = tweaked_file(dir, "table-key" + std::to_string(++n), [&](std::string& mission, std::string&, std::string&) {
      counter_of(mission, "30");
      if (c.message) mission.insert(mission.find("    [\"maxDictId\"]"), trigger);
    });
    Server s;
    const std::string id = s.pool().open(source.string()).session_id;
    made(s.call("set_briefing", {{"mission_id", id}, {"blue_task", "Strike"}}));
    const kestrix::Value* key = s.session(id).mission->archive.briefing.find("descriptionBlueTask");
    ASSERT_TRUE(key);
    EXPECT_EQ(text_of(key), c.key);
  }
}
