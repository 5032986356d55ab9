// Triggers the Mission Editor saved in the shared fixture missions, asked for again through the builders:
// the rebuilt trigger compiles to the very strings the editor wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

#include "kestrix/value_json.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/triggers/ed_definitions.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/trigger_rules.h"
#include "wendral/triggers/trigger_section.h"
#include "../support/test_env.h"

namespace fs = std::filesystem;
using kestrix::Key;
using kestrix::Value;
using nlohmann::ordered_json;
using namespace wendral;
namespace tr = wendral::trigger_rules;

namespace {

// Rebuilds triggers from saved missions and checks that they compile to the strings stored beside
// them. For each .miz file, the stored conditions and actions are turned back into builder
// requests through a table keyed by predicate. Those requests are applied to a fresh rule, which
// is compiled and compared with the mission's own entries under trig. A trigger that cannot be put
// fully into requests is passed over, so a count of the compared ones decides at the end whether
// the run proved anything.
const fs::path SHARED = WENDRAL_SHARED_FIXTURES;
const fs::path INSTALL = SHARED / "dcs-install";

// Null stands for a missing table, a missing key and a stored nil alike, so lookups can be chained
// without a check at each step: a mission with no trig table simply yields null for its conditions
// and actions.
const Value* at(const kestrix::Table* t, const char* key) {
  const Value* v = t ? t->find(Key(key)) : nullptr;
  return v && !v->is_nil() ? v : nullptr;
}

// What a request names for one stored field: the parameter and its value (a text field by its text).
using Inverse = std::function<std::optional<ordered_json>(const kestrix::Table&, const kestrix::Mission&)>;

// The closure captures type and map by value because it is kept in a static table long after these
// arguments are gone. For c_flag_equals, an entry with flag "5" and value 2 becomes
// {"type":"FlagEquals","params":{"flag":"5","value":2}}.
Inverse fields(std::string type, std::vector<std::pair<std::string, std::string>> map) {
  return [type, map](const kestrix::Table& e, const kestrix::Mission& m) -> std::optional<ordered_json> {
    ordered_json params = ordered_json::object();
    for (const auto& [field, param] : map) {
      const Value* v = at(&e, field.c_str());
      // An absent field is left out of the request, not sent as null.
      if (!v) continue;
      // An older editor wrote flags as numbers and scripts as dictionary texts; today's editor writes both as
      // text, as the builders do, so such entries are no pair.
      if ((field == "flag" || field == "flag2") && v->is_number()) return std::nullopt;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test;
      // a script that mentions DictKey_ further in still counts as a pair.
      if (type == "DoScript" && v->if_text() && v->if_text()->rfind("DictKey_", 0) == 0) return std::nullopt;
      // Message texts are looked up in the archive, so the request carries the words and not this
      // mission's dictionary key. A script's text goes through as stored.
      if (field == "text" && type != "DoScript") params[param] = kestrix::as_json(m.archive.text(*v));
      else params[param] = kestrix::as_json(*v);
    }
    return ordered_json{{"type", type}, {"params", params}};
  };
}

// In each pair the stored field name comes first and the builder's parameter second. Conditions
// and actions share the one map, and a predicate without an entry here takes its whole trigger out
// of the comparison.
const std::map<std::string, Inverse>& inverses() {
  using P = std::vector<std::pair<std::string, std::string>>;
  static const std::map<std::string, Inverse> t = {
      {"c_time_after", fields("TimeAfter", P{{"seconds", "seconds"}})},
      {"c_time_before", fields("TimeBefore", P{{"seconds", "seconds"}})},
      {"c_time_since_flag", fields("TimeSinceFlag", P{{"flag", "flag"}, {"seconds", "seconds"}})},
      {"c_flag_is_true", fields("FlagIsTrue", P{{"flag", "flag"}})},
      {"c_flag_is_false", fields("FlagIsFalse", P{{"flag", "flag"}})},
      {"c_flag_equals", fields("FlagEquals", P{{"flag", "flag"}, {"value", "value"}})},
      {"c_flag_less", fields("FlagIsLess", P{{"flag", "flag"}, {"value", "value"}})},
      {"c_flag_more", fields("FlagIsMore", P{{"flag", "flag"}, {"value", "value"}})},
      {"c_group_dead", fields("GroupDead", P{{"group", "group_id"}})},
      {"c_group_alive", fields("GroupAlive", P{{"group", "group_id"}})},
      {"c_unit_alive", fields("UnitAlive", P{{"unit", "unit_id"}})},
      {"c_unit_dead", fields("UnitDead", P{{"unit", "unit_id"}})},
      {"c_unit_damaged", fields("UnitDamaged", P{{"unit", "unit_id"}})},
      {"c_part_of_group_in_zone", fields("PartOfGroupInZone", P{{"group", "group_id"}, {"zone", "zone_id"}})},
      {"c_all_of_group_in_zone", fields("AllOfGroupInZone", P{{"group", "group_id"}, {"zone", "zone_id"}})},
      {"c_unit_in_zone", fields("UnitInZone", P{{"unit", "unit_id"}, {"zone", "zone_id"}})},
      {"c_unit_out_zone", fields("UnitOutsideZone", P{{"unit", "unit_id"}, {"zone", "zone_id"}})},
      {"c_random_less", fields("Random", P{{"percent", "percent"}})},
      {"or", fields("Or", P{})},
      {"a_set_flag", fields("SetFlag", P{{"flag", "flag"}})},
      {"a_clear_flag", fields("ClearFlag", P{{"flag", "flag"}})},
      {"a_inc_flag", fields("IncreaseFlag", P{{"flag", "flag"}, {"value", "value"}})},
      {"a_set_flag_value", fields("SetFlagValue", P{{"flag", "flag"}, {"value", "value"}})},
      {"a_do_script", fields("DoScript", P{{"text", "script"}})},
      {"a_activate_group", fields("ActivateGroup", P{{"group", "group_id"}})},
      {"a_deactivate_group", fields("DeactivateGroup", P{{"group", "group_id"}})},
      {"a_group_off", fields("GroupAIOff", P{{"group", "group_id"}})},
      {"a_group_on", fields("GroupAIOn", P{{"group", "group_id"}})},
      {"a_group_stop", fields("GroupStop", P{{"group", "group_id"}})},
      {"a_group_resume", fields("GroupResume", P{{"group", "group_id"}})},
      {"a_unit_off", fields("UnitAIOff", P{{"unit", "unit_id"}})},
      {"a_unit_on", fields("UnitAIOn", P{{"unit", "unit_id"}})},
      {"a_out_text_delay",
       fields("MessageToAll", P{{"text", "text"}, {"seconds", "seconds"}, {"clearview", "clearview"},
                                {"start_delay", "start_delay"}})},
      {"a_out_text_delay_s",
       fields("MessageToCoalition", P{{"coalitionlist", "coalition"}, {"text", "text"}, {"seconds", "seconds"},
                                      {"clearview", "clearview"}, {"start_delay", "start_delay"}})},
      {"a_end_mission", fields("EndMission", P{{"winner", "winner"}, {"text", "text"}, {"start_delay", "start_delay"}})},
  };
  return t;
}

// All or nothing: one entry that has no inverse voids the whole list, since a rule built from the
// rest would compile to a different string. An empty array is still a result, distinct from
// nullopt.
std::optional<ordered_json> requests(const Value* list, const kestrix::Mission& m) {
  ordered_json out = ordered_json::array();
  for (const Value& e : ed_triggers::_ordered(list)) {
    const Value* p = at(e.table(), "predicate");
    if (!p || !p->if_text()) return std::nullopt;
    auto it = inverses().find(*p->if_text());
    if (it == inverses().end()) return std::nullopt;
    // Dereferencing the table is sound here because a predicate was found in it above, which a
    // null table would have prevented.
    auto r = it->second(*e.table(), m);
    if (!r) return std::nullopt;
    out.push_back(*r);
  }
  return out;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern cannot
  // loop: "a" to "aa" turns "aba" into "aabaa". An empty pattern leaves the string unchanged.
  for (std::size_t at = s.find(from); !from.empty() && at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Drops a closing zero argument, so f("x", 10, 0) and f("x", 10) compare equal, while a last
// argument of 5 stays and must match.
std::string without_start_delay(std::string s) { return replace_all(s, ", 0)", ")"); }

}  // namespace

TEST(EditorPairs, RebuiltTriggersCompileAsTheEditorWroteThem) {
  if (!fs::exists(INSTALL / "MissionEditor/modules/me_trigrules.lua") || !fs::is_directory(SHARED / "miz"))
    GTEST_SKIP() << "no shared install or missions";
  test_support::ScopedEnv env;
  // Set before install() and definitions() run, so that both see the shared install.
  env.set("DCS_INSTALL_PATH", INSTALL.string());
  trigger_section::install();
  auto defs = ed_triggers::definitions();
  std::size_t compared = 0;
  for (const auto& f : fs::directory_iterator(SHARED / "miz")) {
    if (f.path().extension() != ".miz") continue;
    model_rules::LoadReport report;
    auto m = mission_loader::open(f.path().string(), report);
    // This reference and the table pointers below point into the mission held by m, so m has to
    // live through the whole loop body.
    const kestrix::Table& mt = *m->mission;
    const auto names = trigger_section::group_names_of(*m);
    const kestrix::Table* trig = at(&mt, "trig") ? at(&mt, "trig")->table() : nullptr;
    std::int64_t n = 0;
    for (const Value& entry : ed_triggers::_ordered(at(&mt, "trigrules"))) {
      // Counted from 1 and raised before any continue, because n is also the key into trig's
      // conditions and actions: after a skipped second trigger, the third must still look up key
      // 3.
      ++n;
      const Value* cs = at(trig, "conditions");
      const Value* as = at(trig, "actions");
      const Value* file_c = cs && cs->table() ? cs->table()->find(Key(n)) : nullptr;
      const Value* file_a = as && as->table() ? as->table()->find(Key(n)) : nullptr;
      auto conditions = requests(at(entry.table(), "rules"), *m);
      auto actions = requests(at(entry.table(), "actions"), *m);
      if (!conditions || !actions || !file_c || !file_a) continue;
      const std::string where = f.path().filename().string() + " trigger " + std::to_string(n);
      // The trigger's own predicate is taken over as stored; only its conditions and actions go
      // through the inverses.
      tr::Rule rule(*at(entry.table(), "predicate")->if_text());
      try {
        tr::apply_conditions(rule, *conditions, *m);
        tr::apply_actions(rule, *actions, *m);
      } catch (const std::exception& e) {
        // A request the builders reject is a failure, not a skip, but the remaining triggers are
        // still tried.
        ADD_FAILURE() << where << ": " << e.what() << "\n" << conditions->dump() << "\n" << actions->dump();
        continue;
      }
      const kestrix::TableRef built = tr::trigger_entry(rule);
      EXPECT_EQ(ed_triggers::compile_conditions(at(built.get(), "rules"), *defs, names), *file_c->if_text()) << where;
      // The texts are new keys holding the same texts: the compiled string names the file's keys in their place.
      std::string compiled = ed_triggers::compile_actions(Value(built), n, *defs, names);
      // Built and stored actions are matched by position, which holds because requests() keeps
      // order and emits one request per entry. The quotes are part of the search, so replacing
      // "DictKey_1" cannot touch "DictKey_12".
      const auto file_actions = ed_triggers::_ordered(at(entry.table(), "actions"));
      for (std::size_t i = 0; i < rule.actions.size(); ++i)
        for (const char* field : {"text", "comment", "radiotext"})
          if (const Value* mine = at(rule.actions[i].get(), field); mine && mine->if_text() && rule.actions[i]->find(Key(std::string("KeyDict_") + field)))
            if (const Value* theirs = at(file_actions[i].table(), field); theirs && theirs->if_text())
              compiled = replace_all(compiled, "\"" + *mine->if_text() + "\"", "\"" + *theirs->if_text() + "\"");
      EXPECT_EQ(without_start_delay(compiled), without_start_delay(*file_a->if_text())) << where;
      ++compared;
    }
  }
  std::cout << compared << " editor-saved triggers rebuilt\n";
  // Without this floor the test would pass even if every trigger had been skipped; at least 11
  // must reach the comparison.
  EXPECT_GT(compared, 10u);
}
