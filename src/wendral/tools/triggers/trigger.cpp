// The trigger tools over the mission's trigger list.
#include "wendral/tools/triggers/trigger.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "wendral/boundary/models.h"
#include "wendral/boundary/null_params.h"
#include "wendral/boundary/trigger_kinds.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/registration.h"
#include "wendral/tools/triggers/trigger_statics.h"
#include "wendral/tools/triggers/trigger_zones.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/trigger_rules.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::tools::trigger {

using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
namespace rules = trigger_rules;

namespace {

// Gives JSON null when the predicate is missing or isn't text, so the summaries can report a
// malformed entry instead of failing on it.
json predicate_of(const Table& entry) {
  const Value* v = entry.find(Key("predicate"));
  return v && v->if_text() ? json(*v->if_text()) : json(nullptr);
}


// The vector is a copy but its elements refer to the mission's own records. Changing a record
// takes effect at once, while adding or removing one needs store_mission_list afterwards.
std::vector<TableRef> trigger_list(const kestrix::Mission& m) { return trigger_section::triggers(m); }

// Turns the caller's 0-based index into the record or refuses it. With 4 triggers the message
// names indices 0 to 3; with none it gives just the count.
TableRef at_index(const std::vector<TableRef>& list, const json& index_arg) {
  const std::int64_t index = index_arg.get<std::int64_t>();
  const auto n = static_cast<std::int64_t>(list.size());
  // Tested while still signed, so a negative index is refused here and never reaches the cast
  // below.
  if (index < 0 || index >= n)
    throw rules::RuleRefusal("Trigger index " + std::to_string(index) + " does not exist. Mission has " +
                             std::to_string(n) + " trigger(s)" +
                             (n ? " (indices 0 to " + std::to_string(n - 1) + ")." : std::string(".")));
  return list[static_cast<std::size_t>(index)];
}

// The null parameters of both lists, removed; their names in `dropped`.
struct Stripped {
  // Either list may be null here, and the callers read that differently: add_trigger takes it as
  // an empty list, modify_trigger as "keep the old one".
  json conditions, actions;
  json dropped = json::array();
};

Stripped strip(const json& p) {
  Stripped s;
  const auto c = null_params::strip_nulls_in_entries(p.at("conditions"), "conditions");
  const auto a = null_params::strip_nulls_in_entries(p.at("actions"), "actions");
  s.conditions = c.kept;
  s.actions = a.kept;
  // Names dropped from the conditions come first, then those from the actions, in one list for the
  // response.
  for (const auto& n : c.dropped) s.dropped.push_back(n);
  for (const auto& n : a.dropped) s.dropped.push_back(n);
  return s;
}

}  // namespace

// Writes a whole list back under one key of the mission table. The trigger tools use it for
// "trigrules" and the goal tools for "goals", so a change here affects both.
void store_mission_list(kestrix::Mission& m, std::string_view key, const std::vector<TableRef>& list) {
  Value* v = m.mission->find(Key(std::string(key)));
  TableRef t;
  // An existing table is refilled in place, so other holders of it see the new list. A missing key
  // or a value that isn't a table is replaced by a new table.
  if (v && v->is_table()) {
    t = *v->if_table();
  } else {
    t = Table::make();
    m.mission->set(Key(std::string(key)), Value(t));
  }
  // Without the clear, a shorter list would leave old entries behind: writing 2 entries over 3
  // would keep key 3. The records themselves survive because the caller's vector still refers to
  // them.
  t->clear();
  std::int64_t i = 0;
  // The counter goes up before use, so keys run from 1 as Lua lists do, while the tools speak of
  // 0-based indices. Trigger index 0 is key 1.
  for (const TableRef& e : list) t->set(Key(++i), Value(e));
}

json add_trigger(SessionManager& pool, json& p) {
  // The comment is the trigger's name in the editor's list of triggers.
  naming::refuse_control_in_name(p.at("comment").get<std::string>(), "Nothing was added.", "comment");
  // Null parameters are taken out before anything is built, so the builders treat them as not
  // given.
  Stripped s = strip(p);
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;
  // The rule under construction is local. The mission's trigger list isn't touched until the
  // conditions and actions have both been accepted.
  rules::Rule rule = rules::make_rule(p.at("trigger_type"), p.at("comment").get<std::string>());
  // Both builders receive the mission as well as the rule, so they share one guard: when an action
  // is refused, texts written for the conditions before it are taken back too.
  rules::no_text_left_on_refusal(m, [&] {
    // A list that was left out arrives as null and is built as an empty one, which gives a trigger
    // without conditions or actions.
    rules::apply_conditions(rule, s.conditions.is_null() ? json::array() : s.conditions, m);
    rules::apply_actions(rule, s.actions.is_null() ? json::array() : s.actions, m);
  });
  TableRef entry = rules::trigger_entry(rule);
  // The origin and the touched mark are set before the record is stored, so it never sits in the
  // list without them.
  entry->meta().origin = kestrix::Origin::tool;
  trigger_section::mark_touched(*entry);
  // The list is read, extended and written back whole, which also numbers the entries from 1
  // without gaps.
  std::vector<TableRef> list = trigger_list(m);
  list.push_back(entry);
  store_mission_list(m, "trigrules", list);
  // Set after the list is stored, so a refused call leaves the unsaved mark as it was.
  session.dirty = true;
  json out = json::object();
  // The new trigger is last, so its 0-based index is the size less one: the fifth trigger gets
  // index 4.
  out["trigger_index"] = static_cast<std::int64_t>(list.size()) - 1;
  const json summary = _trigger_summary(*entry);
  // The summary is made without an index and then copied in field by field, so the trigger_index
  // already set isn't lost.
  for (auto it = summary.begin(); it != summary.end(); ++it) out[it.key()] = it.value();
  if (!s.dropped.empty()) out["null_params_ignored"] = s.dropped;
  return out;
}

namespace {

json modify_trigger(SessionManager& pool, json& p) {
  if (p.at("comment").is_string())
    naming::refuse_control_in_name(p.at("comment").get<std::string>(), "Nothing was changed.", "comment");
  Stripped s = strip(p);
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;
  // The record is shared with the mission, so the set calls below change the mission directly and
  // the list needn't be stored again.
  TableRef entry = at_index(trigger_list(m), p.at("trigger_index"));
  std::optional<std::string> predicate;
  // make_rule is used here to check the type and turn it into a predicate; the rest of the rule it
  // makes is thrown away.
  if (!p.at("trigger_type").is_null()) predicate = rules::make_rule(p.at("trigger_type")).predicate;
  const std::string current = kestrix::text_field(*entry, "predicate").value_or("");
  // Set means replace and unset means keep. An empty list still sets its rule, so it clears the
  // old entries, while null leaves them.
  std::optional<rules::Rule> conditions, actions;
  // Both lists are built here before the record changes. When the actions are refused, the
  // accepted conditions have not been stored either.
  rules::no_text_left_on_refusal(m, [&] {
    if (!s.conditions.is_null()) {
      conditions.emplace(current);
      rules::apply_conditions(*conditions, s.conditions, m);
    }
    if (!s.actions.is_null()) {
      actions.emplace(current);
      rules::apply_actions(*actions, s.actions, m);
    }
  });
  // The checks are over at this point and the record is written from here on. A new check that can
  // refuse belongs above this line.
  if (predicate) entry->set(Key("predicate"), Value(*predicate));
  if (!p.at("comment").is_null()) entry->set(Key("comment"), Value(p.at("comment").get<std::string>()));
  // Conditions and actions have separate touched marks, and just the list that was replaced gets
  // its mark. Replacing the actions leaves the conditions unmarked.
  if (conditions) {
    entry->set(Key("rules"), Value(rules::numbered(conditions->rules)));
    trigger_section::mark_conditions_touched(*entry);
  }
  if (actions) {
    entry->set(Key("actions"), Value(rules::numbered(actions->actions)));
    trigger_section::mark_actions_touched(*entry);
  }
  session.dirty = true;
  json out = _trigger_summary(*entry);
  // Hands back the caller's own index, which still holds because a modified trigger keeps its
  // place in the list.
  out["trigger_index"] = p.at("trigger_index");
  if (!s.dropped.empty()) out["null_params_ignored"] = s.dropped;
  return out;
}

json delete_trigger(SessionManager& pool, json& p) {
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;
  std::vector<TableRef> list = trigger_list(m);
  // Does two jobs: it refuses a bad index before the erase below, which would be undefined outside
  // the list, and it keeps the record alive so its comment and predicate can be reported.
  TableRef gone = at_index(list, p.at("trigger_index"));
  const auto index = p.at("trigger_index").get<std::int64_t>();
  list.erase(list.begin() + index);
  // Storing the shortened list renumbers its keys, so the triggers behind the deleted one move
  // down by one.
  store_mission_list(m, "trigrules", list);
  session.dirty = true;
  // The size is read after the erase, so renumbered compares the old index with the new count.
  // Deleting index 3 of 4 leaves 3 and gives false; deleting index 1 gives true.
  return json{{"deleted_trigger_index", index},
              {"deleted_comment", kestrix::text_field(*gone, "comment").value_or("")},
              {"deleted_predicate", predicate_of(*gone)},
              {"remaining_trigger_count", static_cast<std::int64_t>(list.size())},
              {"renumbered", index < static_cast<std::int64_t>(list.size())}};
}

// ---- descriptions ----

// An example value for a parameter, by its name.
json example_value(const std::string& name, const param_kinds::Kind& kind) {
  // Names are looked up from top to bottom and the first fitting one wins. The values serve only
  // the description text, and a parameter without an entry still gets one from the fallbacks below
  // the loop.
  static const std::vector<std::pair<std::string, json>> by_name = {
      {"seconds", 600}, {"flag", "1"}, {"flag2", "2"}, {"value", 1}, {"group_id", 1}, {"unit_id", "Unit-1"},
      {"unit_name", "Unit-1"}, {"zone_id", "Zone 1"}, {"zone", "Zone 1"}, {"zone_unit_id", "Unit-2"},
      {"zone_unit_name", "Unit-2"}, {"coalitionlist", "blue"}, {"coalition", "blue"}, {"unit_type", "GROUND"},
      {"percent", 50}, {"altitude", 1000}, {"speed", 100}, {"min_speed", -10}, {"max_speed", 10},
      {"min_bank", -30}, {"max_bank", 30}, {"min_pitch", -10}, {"max_pitch", 10}, {"min_heading", 0},
      {"max_heading", 90}, {"count", 1}, {"color", 0}, {"cargo_id", "ANY_BLUE"}, {"airdrome_id", 21},
      {"helipad_id", 5}, {"score", 50}, {"scores", 100}, {"argument", 100}, {"min_value", 0}, {"max_value", 1},
      {"indicator_id", 1}, {"element_name", "PNT_LEV"}, {"element_value", "1"}, {"highlight_id", 1},
      {"parameter", "BASE_SENSOR_PARAM"}, {"parameter2", "OTHER_PARAM"}, {"text", "Hello"},
      {"script", "trigger.action.outText('hi', 10)"}, {"radiotext", "Request support"}, {"winner", "blue"},
      {"file", "next.miz"}, {"task_index", 1}, {"template", "Default"}, {"country", "USA"}, {"volume", 1000},
      {"resource_key", "ResKey_Action_5"}, {"destruction_level", 50}, {"meters", 500}, {"cargo_mass", 500},
      {"bearing", 90}, {"name", "Marker"}, {"frequency_mhz", 251}, {"modulation", "AM"},
      {"subtitle", "Tower calling"}, {"power", 100}, {"marker_id", 10}, {"size_of_box", 0.1},
      {"in_cockpit_position_x", 1}, {"in_cockpit_position_y", 0}, {"in_cockpit_position_z", 0},
      {"size_of_box_x", 0.1}, {"size_of_box_y", 0.1}, {"size_of_box_z", 0.1}, {"comment", "Target"},
      {"readonly", false}, {"loop", false}};
  // A parameter of kind text accepts only a string from the table. "value" is listed as the number
  // 1, so a text parameter of that name passes over it and gets "1" from the fallback.
  for (const auto& [n, v] : by_name)
    if (n == name && (kind.kind != "text" || v.is_string())) return v;
  // Fallback by kind: true for a boolean, the text "1" for texts and flags, and the number 1 for
  // the rest. A new parameter therefore gets an example of the right JSON type without a table
  // entry.
  if (kind.kind == "boolean") return true;
  if (kind.kind == "text" || kind.kind == "flag") return "1";
  return 1;
}

// Null covers both a type without a kind row and a name the row lacks. The result points into the
// row's own table.
const param_kinds::Kind* kind_in(const trigger_kinds::TypeKinds* row, const std::string& name) {
  if (!row) return nullptr;
  auto it = row->table.find(name);
  return it == row->table.end() ? nullptr : &it->second;
}

// Writes one indented line. The type goes in without escaping, so it must be a plain name, while
// dump takes care of the parameters.
std::string example_line(const std::string& type, const json& params) {
  return "  {\"type\": \"" + type + "\", \"params\": " + params.dump() + "}\n";
}

// The first argument picks the table, "conditions" or "actions". The result can be null, and the
// callers allow for that.
const trigger_kinds::TypeKinds* row_for(const char* kind, const std::string& type) {
  return trigger_kinds::for_entry(kind, json(type));
}

// A condition's example: every parameter its kind row names under its own name (second names left out).
json condition_example(const std::string& type) {
  json params = json::object();
  const trigger_kinds::TypeKinds* row = row_for("conditions", type);
  // A type without a kind row still gets a line in the description, with empty parameters.
  if (!row) return params;
  for (const auto& [name, kind] : row->rows) {
    // Second names are skipped because the tool asks for one name of each pair, and an example
    // showing both would be refused.
    if (kind.alias_of || name == "type_dict" || name == "color") continue;
    json v = example_value(name, kind);
    // The example shows a unit by name, but its value is looked up under unit_id. The entry for
    // that name is the text "Unit-1", so the value fits the new name too.
    if (name == "unit_id") params["unit_name"] = v;
    else if (name == "zone_unit_id") params["zone_unit_name"] = v;
    else params[name] = v;
  }
  return params;
}

// An action's example: its required names, the first of each one-of group, and its own optional names
// beside the display settings every message and picture shares.
json action_example(const std::string& type) {
  static const std::vector<std::string> shared = {"clearview", "start_delay", "seconds", "horz_alignment",
                                                  "vert_alignment", "size", "size_units", "lua", "code",
                                                  "mic_effects", "squelch_effects", "loop"};
  json params = json::object();
  // The parameter list is keyed by the action's token and the kind row by its type name, so both
  // lookups are needed. The first says which parameters to show, the second what sort of value
  // each takes.
  const rules::ActionParams* ap = rules::action_params(rules::token_of(type));
  const trigger_kinds::TypeKinds* row = row_for("actions", type);
  if (!ap) return params;
  auto add = [&](const std::string& name) {
    // A name without a kind is treated as text, so a number listed for it in the example table
    // isn't used and it shows "1" or a listed string.
    const param_kinds::Kind* k = kind_in(row, name);
    params[name] = example_value(name, k ? *k : param_kinds::make_kind(param_kinds::TEXT));
  };
  // Showing just the first name of a group keeps the example callable, as the names in a group
  // stand for one another. Each group must hold at least one name, since front() on an empty one
  // is undefined.
  for (const auto& g : ap->one_of) add(g.front());
  // Required names aren't held against the shared list, so an action that requires seconds, for
  // instance, still shows it.
  for (const auto& n : ap->required) add(n);
  for (const auto& n : ap->optional) {
    // The shared settings are left out of each example and described once in the group titles of
    // card_groups instead. A name added to this list should be mentioned there too.
    if (std::find(shared.begin(), shared.end(), n) != shared.end()) continue;
    // Of DoScript's optional names, the example keeps only script.
    if (type == "DoScript" && n != "script") continue;
    if ((type == "AddRadioItemForCoalition" || type == "RemoveRadioItemForCoalition") && n == "coalitionlist") continue;
    add(n);
  }
  return params;
}

// One heading of the description with its types, both printed in the order given.
struct Group {
  const char* title;
  std::vector<std::string> types;
};

// The layout of add_trigger's description. A type has to be listed here to get an example. The
// titles also hold notes on shared parameters that the examples omit. The list is built on the
// first call and kept, so returning a reference is sound.
const std::vector<Group>& card_groups() {
  static const std::vector<Group> g = {
      {"Time (conditions)", {"TimeAfter", "TimeBefore", "TimeSinceFlag"}},
      {"Flags", {"FlagIsTrue", "FlagIsFalse", "FlagEquals", "FlagIsLess", "FlagIsMore", "FlagEqualsFlag",
                 "FlagIsLessThanFlag"}},
      {"Group and unit life",
       {"GroupDead", "GroupAlive", "GroupLifeLess", "UnitAlive", "UnitDead", "UnitDamaged", "UnitLifeLess"}},
      {"Group in zone", {"PartOfGroupInZone", "AllOfGroupInZone", "AllOfGroupOutsideZone", "PartOfGroupOutsideZone"}},
      {"Unit in zone", {"UnitInZone", "UnitOutsideZone", "UnitInMovingZone", "UnitOutsideMovingZone"}},
      {"Coalition in zone (coalitionlist red, blue or neutral in any case; unit_type ALL, AIRPLANE, HELICOPTER, "
       "NAVAL or GROUND, also plane, vehicle, ship; ALL when left out)",
       {"AllOfCoalitionInZone", "AllOfCoalitionOutsideZone", "PartOfCoalitionInZone", "PartOfCoalitionOutsideZone"}},
      {"Unit altitude, speed and attitude",
       {"UnitAltitudeHigher", "UnitAltitudeLower", "UnitAltitudeHigherAGL", "UnitAltitudeLowerAGL", "UnitSpeedHigher",
        "UnitSpeedLower", "UnitVerticalSpeedWithin", "UnitBankWithin", "UnitPitchWithin", "UnitHeadingWithin"}},
      {"Weapons and cargo in zone", {"BombInZone", "MissileInZone", "SignalFlareInZone", "CargoUnhookedInZone"}},
      {"Airbase and helipad ownership", {"CoalitionHasAirdrome", "CoalitionHasHelipad"}},
      {"Map and scoring",
       {"MapObjectIsDead", "MissionScoreHigher", "MissionScoreLower", "PlayerScoreLess", "PlayerScoreMore"}},
      {"Other conditions", {"Random", "Or"}},
      {"Cockpit state (training missions, cockpit-wide, no unit)",
       {"ArgumentInRange", "IndicationTextEqual", "CockpitHighlightVisible", "CockpitParamEqual",
        "CockpitParamEqualToAnother", "CockpitParamInRange"}},
      {"Messages, flags, scripts, groups (actions; every message also takes clearview and start_delay, default 0)",
       {"MessageToAll", "MessageToBlue", "MessageToRed", "SetFlag", "ClearFlag", "IncreaseFlag", "DecreaseFlag",
        "SetFlagValue", "DoScript", "ActivateGroup", "DeactivateGroup", "Explosion", "SetFlagRandom"}},
      {"Map marks (marker_id a whole number 1 to 100, 10 when left out, the Mission Editor's seed for a new mark)",
       {"MarkToAll", "MarkToCoalition", "MarkToGroup"}},
      {"Radio menu", {"AddRadioItem", "AddRadioItemForCoalition", "AddRadioItemForGroup", "RemoveRadioItem",
                      "RemoveRadioItemForCoalition", "RemoveRadioItemForGroup"}},
      {"Embedded media and scripts (every sound also takes start_delay; the pictures share the optional display "
       "parameters seconds (default 10), clearview, start_delay, horz_alignment, vert_alignment, size and "
       "size_units; squelch_effects takes only true)",
       {"SoundToAll", "SoundToCoalition", "SoundToCountry", "SoundToGroup", "SoundToUnit", "PictureToAll",
        "PictureToCoalition", "PictureToCountry", "PictureToGroup", "PictureToUnit", "DoScriptFile",
        "RadioTransmission"}},
      {"Cockpit highlights (highlight_id is a handle that CockpitRemoveHighlight clears by the same id; element "
       "names are passed through unchecked because they differ by aircraft)",
       {"CockpitHighlight", "CockpitRemoveHighlight", "CockpitHighlightPosition"}},
      {"Mission flow", {"EndMission", "LoadMission"}},
      {"AI control", {"GroupAIOff", "GroupAIOn", "GroupStop", "GroupResume", "UnitAIOff", "UnitAIOn",
                      "UnitEmissionOff", "UnitEmissionOn", "AITaskPush", "AITaskSet"}},
      {"Targeted messages", {"MessageToCoalition", "MessageToCountry", "MessageToGroup", "MessageToUnit"}},
      {"Effects", {"ExplodeUnit", "ExplodeWPMarker", "ExplodeWPMarkerOnUnit", "IlluminatingBomb", "SignalFlare",
                   "SignalFlareOnUnit"}},
      {"Cargo and scenery", {"SetInternalCargo", "FallInTemplate", "SceneryDestructionZone", "ZoneIncrementResize"}},
  };
  return g;
}

constexpr const char* kNullRule =
    "A parameter given as null inside a condition or action is not given:\n"
    "it is built as if left out, and the response lists it under\n"
    "null_params_ignored.";

// The advice on order follows from the shift. To remove triggers 2 and 5, delete 5 first; after
// deleting 2, the old 5 would be at index 4.
const char* kDeleteTrigger =
    "Remove a trigger by its 0-based index.\n\n"
    "trigger_index: the index add_trigger returned; it must be in range.\n"
    "WARNING: Deleting a trigger shifts all higher-indexed triggers down by one.\n"
    "To delete several, delete from the highest index to the lowest, or read the current list again (get_raw_lua on "
    "trigrules) after each deletion.\n\n"
    "Returns the deleted trigger's index, comment and predicate, the number of triggers left, and renumbered: true "
    "when the deleted trigger was not the last, so the triggers after it moved down one index.";

// Built as a string so that the shared null rule can be joined to its end, the same rule
// add_trigger's description closes with.
std::string modify_description() {
  return std::string(
             "Partially update an existing trigger by its 0-based index.\n\n"
             "trigger_index: 0-based index as returned by add_trigger. Must be in range.\n"
             "trigger_type: a new type (once, continuous or start); the conditions and actions stay.\n"
             "comment: replaces the comment.\n"
             "conditions / actions: a given list fully replaces the old one; an empty list clears it.\n"
             "Every field is optional: a call with only the index changes nothing in the mission and returns the "
             "trigger's current state. Checking is the same as add_trigger's, and a refused call changes nothing.\n"
             "Returns the same shape as add_trigger.\n\n") +
         kNullRule;
}

}  // namespace

// Shared by add_trigger and modify_trigger, so both answer in the same shape. It reads the stored
// record and not the request, and so shows what the mission now holds.
json _trigger_summary(const Table& entry, std::optional<std::int64_t> index) {
  json actions = json::array();
  for (const Value& a : ed_triggers::_ordered(entry.find(Key("actions")))) {
    json one = json::object();
    const Table* t = a.table();
    // An action entry that isn't a table keeps its place with a null predicate, so action_count
    // matches the entries in the list.
    one["predicate"] = t ? predicate_of(*t) : json(nullptr);
    // For a script the summary gives a length in place of the text, which could be very long. When
    // the text field is missing or isn't text, script_chars is left out.
    if (t && one["predicate"] == "a_do_script") {
      const Value* text = t->find(Key("text"));
      if (text && text->if_text()) {
        // Characters, not bytes: every byte that does not continue a UTF-8 sequence starts one.
        std::int64_t n = 0;
        // For the three bytes 6E C3 A9, the letters "né", the last is a continuation byte (A9 & C0
        // is 80) and isn't counted, so the result is 2.
        for (unsigned char c : *text->if_text())
          if ((c & 0xC0) != 0x80) ++n;
        one["script_chars"] = n;
      }
    }
    actions.push_back(one);
  }
  json out = json::object();
  out["trigger_type"] = predicate_of(entry);
  out["comment"] = kestrix::text_field(entry, "comment").value_or("");
  // Counts the entries as _ordered returns them, the same reading the actions above go through.
  out["condition_count"] = static_cast<std::int64_t>(ed_triggers::_ordered(entry.find(Key("rules"))).size());
  out["action_count"] = static_cast<std::int64_t>(actions.size());
  out["actions"] = actions;
  // Present only when the caller passes an index; add_trigger and modify_trigger write the field
  // themselves.
  if (index) out["trigger_index"] = *index;
  return out;
}

// Joins fixed rules with one generated example per listed type. The examples come from the same
// kind and parameter tables the lookups above use, so a change in those tables shows here without
// editing the text.
std::string add_trigger_description() {
  std::string s =
      "Add a trigger to the mission.\n\n"
      "trigger_type:\n"
      "- once: fires once when all conditions are true\n"
      "- continuous: fires every frame while conditions are true\n"
      "- start: fires once at mission start (ignores conditions)\n\n"
      "conditions: list of {type, params} dicts (all must be true for trigger to fire).\n"
      "actions: list of {type, params} dicts, executed when the trigger fires.\n\n"
      "Rules:\n"
      "- A group is named by group_id or group (its integer id); a unit by unit_name, unit_id or unit; a moving "
      "zone's unit by zone_unit_name or zone_unit_id. Give one of each such pair, not both.\n"
      "- Every unit, group and zone named must exist in the mission: an unknown one is refused, and so is a "
      "missing required parameter.\n"
      "- A flag is a name or a number, written as text as the Mission Editor writes flags.\n"
      "- A number field takes a number within the Mission Editor's range for it; text or true/false is refused.\n"
      "- Time: seconds are ELAPSED MISSION TIME, counted from mission start. Not clock time, and not an offset "
      "from the start time: so a mission starting at 12:00 with TimeAfter 600 fires at 12:10.\n"
      "- A yes/no parameter takes only true or false.\n"
      "- A zone for the zone-effect actions is a zone name or an integer zone id, and is stored as the id.\n"
      "- A unit given by name is resolved to the unit id the game stores.\n"
      "- Embedded sounds, pictures and script files take the resource key that add_resource returns, of the form "
      "\"ResKey_Action_N\".\n"
      "- A radio transmission needs a zone (zone_id).\n\n"
      "One example of every type:\n";
  // The groups don't say whether a type is a condition or an action; this list decides. Whatever
  // it lacks is treated as an action, so a new condition must be in it to get the right example.
  const auto& conditions = rules::CONDITION_TYPES();
  for (const Group& g : card_groups()) {
    s += std::string(g.title) + ":\n";
    for (const std::string& type : g.types) {
      const bool condition = std::find(conditions.begin(), conditions.end(), type) != conditions.end();
      s += example_line(type, condition ? condition_example(type) : action_example(type));
    }
  }
  s += "\nReturns the index of the new trigger in the trigger list and a summary.\n\n";
  s += kNullRule;
  return s;
}

void register_(mcp::Server& server, SessionManager& sessions) {
  namespace t = mcp::types;
  // The editor's files hold triggers of a hundred-odd actions and a few conditions at most.
  constexpr std::size_t kMostEntries = 1000;
  // Both tools take their lists through this helper and differ only in the closing sentence of a
  // refusal. The null default matters: it lets modify_trigger tell "not given" from an empty list,
  // which clears.
  const auto entries = [](const char* name, const char* end) {
    return mcp::with_default(name, t::optional(list_at_most(t::dict(), kMostEntries, name, name, end)), nullptr,
                             at_most(kMostEntries, name));
  };
  register_zone_tools(server, sessions);
  register_static_tool(server, sessions);
  // add_trigger's description (an example of every condition and action, from the kind table) is written when
  // the table is first published, made beside the other descriptions made then.
  server.add_prepared_step([](const mcp::Server& s) -> mcp::Server::PublishStep {
    // The step is added before add_trigger is registered further down. That works because the tool
    // is looked up by name when the step runs, and without such a tool there is nothing to
    // prepare.
    if (!s.registered("add_trigger")) return nullptr;
    // The capture builds the long text as soon as this function object is made, so calling it
    // later only has to assign the string.
    return [description = add_trigger_description()](mcp::Server& s) {
      // Looked up again on the server passed in, and the null check covers a tool that is no
      // longer there.
      if (mcp::Tool* tool = s.find_tool("add_trigger")) tool->description = description;
    };
  });
  // The empty description is a placeholder that the prepared step above fills in. The trigger type
  // is the one required parameter in this list; a trigger without conditions, actions or comment
  // is accepted.
  add_pool_tool(server, sessions, "add_trigger", "",
                {mcp::required("trigger_type", t::text()), entries("conditions", "Nothing was added."),
                 entries("actions", "Nothing was added."),
                 mcp::with_default("comment", models::KeptText("A comment"), "")},
                add_trigger);
  add_pool_tool(server, sessions, "delete_trigger", kDeleteTrigger, {mcp::required("trigger_index", t::integer())},
                delete_trigger);
  register_scene_clear_tool(server, sessions);
  // Everything but the index defaults to null, which modify_trigger reads as "keep". An empty
  // comment is a real value here and clears the old one.
  add_pool_tool(server, sessions, "modify_trigger", modify_description(),
                {mcp::required("trigger_index", t::integer()),
                 mcp::with_default("trigger_type", t::optional(t::text()), nullptr),
                 mcp::with_default("comment", t::optional(models::KeptText("A comment")), nullptr),
                 entries("conditions", "Nothing was changed."), entries("actions", "Nothing was changed.")},
                modify_trigger);
}

}  // namespace wendral::tools::trigger
