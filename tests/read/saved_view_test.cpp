// The saved mission the reading tools keep between changes, and the sections built alone: after every kind of
// change the reads answer what a build of the whole saved mission gives, and never what was kept before it.
#include <gtest/gtest.h>

#include "../templates/support.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/mission/open/model_rules.h"
#include "kestrix/value_json.h"
#include "wendral/tools/raw/raw.h"
#include "wendral/tools/read/read.h"
#include "wendral/tools/sites/templates.h"
#include "wendral/triggers/trigger_section.h"

namespace {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using mcp::json;
using write_test::Server;
namespace mr = wendral::model_rules;
namespace fs = std::filesystem;

// The structured answer of a call, or {"refused": text}.
json answer(Server& s, const std::string& tool, json args) {
  json request = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                  {"params", {{"name", tool}, {"arguments", std::move(args)}}}};
  json result = s.server().handle(request)["result"];
  if (result.value("isError", false)) return {{"refused", result["content"][0]["text"]}};
  return result["structuredContent"];
}

json done(Server& s, const std::string& tool, json args) {
  json r = answer(s, tool, std::move(args));
  EXPECT_FALSE(r.contains("refused")) << tool << ": " << r.dump();
  return r;
}

// Every read of the mission that shows it as the save writes it: each group, each unit, the raw sections and
// the enforced options. With `fresh`, what the reads kept is thrown away before each read, so that each read
// builds the saved mission anew.
json reads(Server& s, const std::string& id, bool fresh) {
  auto read = [&](const std::string& tool, json args) {
    if (fresh) s.pool().read(id).read_cache.reset();
    args["mission_id"] = id;
    return answer(s, tool, std::move(args));
  };
  json out = json::object();
  const json groups = read("list_groups", json::object());
  out["groups"] = groups;
  for (const json& g : groups.value("result", json::array())) {
    const json group = read("get_group", {{"group_id", g["group_id"]}});
    out["group " + g["group_id"].dump()] = group;
    if (group.contains("units"))
      for (const auto& [key, unit] : group["units"].items())
        out["unit " + unit["unitId"].dump()] = read("get_unit", {{"unit_id", unit["unitId"]}});
  }
  for (const char* path : {"weather", "forcedOptions", "groundControl", "coalitions", "coalition", "trig", "trigrules",
                           "goals", "result", "requiredModules", "weather.clouds.density", "triggers",
                           "descriptionText", "descriptionBlueTask", "maxDictId"})
    out[std::string("raw ") + path] = read("get_raw_lua", {{"path", path}});
  out["options"] = read("get_mission_options", json::object());
  return out;
}

// Each section built alone is the one the whole saved mission holds, with and without the trigger section
// (the raw write's read-back builds it in the reading scope), to the byte the save writes.
void expect_sections_alone_as_saved(const kestrix::Mission& m) {
  const TableRef without_triggers = mr::mission_table(m, {mr::TRIGGER_SECTION_STEP});
  TableRef whole;
  {
    wendral::trigger_section::Reading reading;
    whole = mr::mission_table(m);
  }
  for (std::string_view name : mr::SECTIONS_SAVED_ALONE) {
    SCOPED_TRACE(std::string(name));
    const std::string alone = kestrix::dumps(mr::saved_section(m, name), name, 1);
    for (const TableRef& t : {without_triggers, whole}) {
      const Value* v = t->find(name);
      EXPECT_EQ(alone, kestrix::dumps(v ? *v : Value(), name, 1));
    }
  }
  // Each group built alone (what get_group and get_unit show) is the one the whole saved mission holds, in the
  // same walk order.
  const auto held = wendral::tools::read::_iter_groups(*m.mission, std::nullopt, std::nullopt, std::nullopt);
  const auto saved = wendral::tools::read::_iter_groups(*without_triggers, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_EQ(held.size(), saved.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    const TableRef alone = mr::saved_group(m, *held[i].group.node());
    ASSERT_TRUE(alone) << "group " << i;
    EXPECT_EQ(kestrix::dumps(Value(alone), "group", 1), kestrix::dumps(Value(saved[i].group.node()), "group", 1))
        << "group " << i << " (" << held[i].category << ")";
  }
  Table stranger;
  EXPECT_FALSE(mr::saved_group(m, stranger));
  // The sections no save step writes are the held ones.
  for (std::string_view name : mr::SECTIONS_SAVED_AS_HELD) {
    SCOPED_TRACE(std::string(name));
    const Value* v = m.mission->find(name);
    const std::string held = kestrix::dumps(v ? *v : Value(), name, 1);
    for (const TableRef& t : {without_triggers, whole}) {
      const Value* saved = t->find(name);
      EXPECT_EQ(held, kestrix::dumps(saved ? *saved : Value(), name, 1));
    }
  }
}

// The steps of a table's entries as a path writes them: its whole-number keys.
std::vector<std::string> index_steps(const Table& t) {
  std::vector<std::string> out;
  for (const kestrix::Entry& e : t)
    if (auto i = e.key.if_integer()) out.push_back("[" + std::to_string(*i) + "]");
  return out;
}

// get_raw_lua at every group of the saved mission (and inside each: its units, its first unit, its route, a key
// it lacks, an index past its end), at every first-level section and at paths beyond the groups, answers what
// the whole saved mission built in the reading scope holds there, to the byte, or refuses as its walk does.
void expect_raw_reads_as_saved(Server& s, const std::string& id) {
  TableRef whole;
  std::vector<std::string> warnings;
  {
    wendral::trigger_section::Reading reading;
    whole = mr::mission_table(*s.session(id).mission);
    warnings = wendral::trigger_section::undefined_read_warnings(reading.records());
  }
  std::vector<std::string> paths;
  for (const kestrix::Entry& e : *whole) paths.push_back(e.key.text_form());
  for (std::string_view name : mr::SECTIONS_SAVED_AS_HELD) paths.push_back(std::string(name) + ".nothing");
  for (const char* path : {"weather.clouds.density", "weather.nothing", "forcedOptions[1]", "coalition.blue",
                           "coalition.blue.country", "coalition.purple.country[1].vehicle.group[1]",
                           "trig.conditions", "trig.actions[1]", "trig.nothing", "trigrules[1]", "trigrules[0]",
                           "trigrules[1].actions", "triggers.zones[1]", "triggers.zones[1].name", "goals[1]",
                           "goals[1].rules", "result.blue", "result.total", "result.nothing"})
    paths.push_back(path);
  // The groups' paths in the saved mission and in the held tree, where a country the save leaves out shifts
  // those after it.
  for (const Table* mission : {whole.get(), s.session(id).mission->mission.get()}) {
    if (const Table* sides = kestrix::child_table(mission, "coalition"))
      for (const kestrix::Entry& side : *sides) {
        const Table* countries = kestrix::child_table(side.value.table(), "country");
        if (!countries) continue;
        const std::string at_side = "coalition." + side.key.text_form() + ".country";
        paths.push_back(at_side + "[99]");
        const std::vector<std::string> country_steps = index_steps(*countries);
        for (std::size_t c = 0; c < country_steps.size(); ++c) {
          const std::string at_country = at_side + country_steps[c];
          paths.push_back(at_country);
          for (std::string_view category : kestrix::GROUP_CATEGORIES) {
            const Table* list =
                kestrix::child_table(kestrix::child_table(countries->entry_at(c).value.table(), category), "group");
            if (!list) continue;
            const std::string at_list = at_country + "." + std::string(category) + ".group";
            paths.push_back(at_list + "[0]");
            paths.push_back(at_list + "[999]");
            for (const std::string& g : index_steps(*list))
              for (const char* inside : {"", ".units", ".units[1]", ".units[1].type", ".route.points", ".nothing",
                                         ".units[999]", ".name.deeper"})
                paths.push_back(at_list + g + inside);
          }
        }
      }
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  const mcp::Tool* tool = s.server().find_tool("get_raw_lua");
  ASSERT_TRUE(tool);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::optional<std::string> expected, refused;
    try {
      const auto tokens = wendral::tools::raw::_parse_path(path);
      json value = kestrix::as_json(wendral::tools::raw::_walk_read(Value(whole), tokens, "get_raw_lua", path));
      const std::string first = tokens.front().text;
      const bool warned = !warnings.empty() && !tokens.front().is_index &&
                          (first == "trig" || first == "trigrules" || first == "goals" || first == "result");
      expected = warned ? json{{"value", value}, {"warnings", warnings}}.dump() : value.dump();
    } catch (const wendral::tools::raw::RawRefusal& e) {
      refused = e.what();
    }
    const json got = answer(s, "get_raw_lua", {{"mission_id", id}, {"path", path}});
    if (refused) {
      ASSERT_TRUE(got.contains("refused")) << got.dump();
      const std::string text = got["refused"].get<std::string>();
      EXPECT_TRUE(text.size() >= refused->size() &&
                  text.compare(text.size() - refused->size(), refused->size(), *refused) == 0)
          << text << "\n" << *refused;
      continue;
    }
    ASSERT_FALSE(got.contains("refused")) << got.dump();
    EXPECT_EQ((tool->wraps_result ? got["result"] : got).dump(), *expected);
  }
}

struct Edit {
  const char* label;
  // Makes the change; answers the session id to read afterwards.
  std::function<std::string(Server&, const std::string&)> make;
  bool changes = true;
};

TEST(SavedView, EveryChangeIsSeenByTheNextReadAsAFullBuildShowsIt) {
  templates_test::Surroundings env(std::string(WENDRAL_TEST_FIXTURES) + "/template-groups/templates.lua");
  Server s;
  std::string id = templates_test::caucasus(s);
  auto vehicles = [](const std::string& mission, const std::string& name, double x) {
    return json{{"mission_id", mission}, {"coalition", "blue"}, {"country", "USA"}, {"vehicle_type", "M-1 Abrams"},
                {"name", name}, {"position", {{"x", x}, {"y", 300000.0}}}, {"count", 2}};
  };
  const json first = done(s, "add_vehicle_group", vehicles(id, "Alpha", -10000));
  done(s, "add_vehicle_group", vehicles(id, "Bravo", -12000));
  const std::int64_t alpha = first["group_id"].get<std::int64_t>();
  const std::int64_t alpha_lead = first["unit_ids"][0].get<std::int64_t>();
  auto previous_country_ids = mr::set_game_country_ids(nullptr);
  mr::set_game_country_ids(previous_country_ids);

  const Edit edits[] = {
      {"a writing tool", [&](Server& sv, const std::string& m) {
         done(sv, "modify_unit", {{"mission_id", m}, {"unit_id", alpha_lead}, {"skill", "Excellent"}});
         return m;
       }},
      {"a route change", [&](Server& sv, const std::string& m) {
         done(sv, "add_waypoint", {{"mission_id", m}, {"group_id", alpha}, {"position", {{"x", -9000.0}, {"y", 301000.0}}}});
         return m;
       }},
      {"a raw write", [](Server& sv, const std::string& m) {
         done(sv, "set_raw_lua", {{"mission_id", m}, {"path", "weather.clouds.density"}, {"value", 7}});
         return m;
       }},
      {"an options write", [](Server& sv, const std::string& m) {
         done(sv, "set_mission_options", {{"mission_id", m}, {"options", {{"birds", 10}}}});
         return m;
       }},
      {"a clone", [&](Server& sv, const std::string& m) {
         done(sv, "clone_group", {{"mission_id", m}, {"group_id", alpha}, {"offset_position", {{"x", 500}, {"y", 0}}}});
         return m;
       }},
      {"a delete", [&](Server& sv, const std::string& m) {
         done(sv, "delete_group", {{"mission_id", m}, {"group_id", alpha}});
         return m;
       }},
      {"a country's one group deleted, another country's added after it", [&](Server& sv, const std::string& m) {
         const json lone = done(sv, "add_vehicle_group",
                                {{"mission_id", m}, {"coalition", "red"}, {"country", "CJTF Red"},
                                 {"vehicle_type", "T-72B"}, {"name", "Lone"},
                                 {"position", {{"x", -11000.0}, {"y", 302000.0}}}});
         done(sv, "add_vehicle_group", {{"mission_id", m}, {"coalition", "red"}, {"country", "Russia"},
                                        {"vehicle_type", "T-72B"}, {"name", "After"},
                                        {"position", {{"x", -11500.0}, {"y", 302000.0}}}});
         done(sv, "delete_group", {{"mission_id", m}, {"group_id", lone["group_id"]}});
         return m;
       }},
      {"a goal written raw", [](Server& sv, const std::string& m) {
         done(sv, "set_raw_lua", {{"mission_id", m}, {"path", "goals[1]"},
                                  {"value", {{"side", "OFFLINE"}, {"score", 10}, {"rules", json::object()},
                                             {"comment", "G"}}}});
         return m;
       }},
      // The texts go to the archive's dictionary; the table keeps naming them by their keys.
      {"a briefing write", [](Server& sv, const std::string& m) {
         done(sv, "set_briefing", {{"mission_id", m}, {"blue_task", "Strike the bridge."}, {"description", "Bridge"}});
         return m;
       }, false},
      {"a refused write", [](Server& sv, const std::string& m) {
         EXPECT_TRUE(answer(sv, "set_raw_lua", {{"mission_id", m}, {"path", "weather"}, {"value", 1}})
                         .contains("refused"));
         return m;
       }, false},
      {"a build undone after its group existed", [](Server& sv, const std::string& m) {
         wendral::tools::templates::_set_tree_clear_for_tests(
             [](wendral::Session&, const std::vector<TableRef>&, const std::string&, std::optional<bool>) -> json {
               throw wendral::Refusal("The clearing zone could not be placed.");
             });
         const json r = answer(sv, "add_template_group", {{"mission_id", m}, {"template", "Hawk Pair"},
                                                          {"coalition", "blue"}, {"name", "Battery"},
                                                          {"position", {{"x", -10000.0}, {"y", 300000.0}}}});
         wendral::tools::templates::_set_tree_clear_for_tests(nullptr);
         EXPECT_TRUE(r.contains("refused"));
         return m;
       }, false},
      {"another install", [&](Server&, const std::string& m) {
         // The game's country list decides the neutral countries the save lists.
         mr::set_game_country_ids([]() -> std::optional<std::set<std::int64_t>> { return std::set<std::int64_t>{0, 2, 80}; });
         wendral::dcs_paths::install_changed();
         return m;
       }},
      {"a save, close and open again", [](Server& sv, const std::string& m) {
         const std::string again = sv.save_and_reopen(m);
         done(sv, "close_miz", {{"mission_id", m}});
         return again;
       }},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.label);
    const json kept = reads(s, id, false);
    id = e.make(s, id);
    const json now = reads(s, id, false);
    EXPECT_EQ(now, reads(s, id, true));
    if (e.changes) EXPECT_NE(now, kept);
    else EXPECT_EQ(now, kept);
    expect_sections_alone_as_saved(*s.session(id).mission);
    expect_raw_reads_as_saved(s, id);
  }
  mr::set_game_country_ids(previous_country_ids);
  wendral::dcs_paths::install_changed();
}

TEST(SavedView, SectionsBuiltAloneAreTheSavedOnesOfEditorSavedMissions) {
  const fs::path folder = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::exists(folder)) GTEST_SKIP() << "shared fixtures absent";
  Server s;
  for (const auto& file : fs::directory_iterator(folder)) {
    if (file.path().extension() != ".miz") continue;
    SCOPED_TRACE(file.path().filename().string());
    std::string id;
    try {
      id = s.pool().open(file.path().string()).session_id;
    } catch (const std::exception&) {
      continue;  // a fixture the open refuses has no saved sections
    }
    expect_sections_alone_as_saved(*s.session(id).mission);
    expect_raw_reads_as_saved(s, id);
    // And after the writes that read them back.
    answer(s, "set_mission_options", {{"mission_id", id}, {"options", {{"birds", 10}, {"f10_view", "Extended"}}}});
    answer(s, "set_raw_lua", {{"mission_id", id}, {"path", "weather.clouds.density"}, {"value", 5}});
    expect_sections_alone_as_saved(*s.session(id).mission);
    expect_raw_reads_as_saved(s, id);
  }
}

}  // namespace
