/*
 * Turns the loosely written parameters of DCS tasks, options and beacon commands into the exact
 * values a mission stores. A resolver reads from a ParamReads record or a json value, settles kind
 * and range through pk and tl, and compares names with case and blanks folded, so what it returns
 * has the table's own spelling. Bad input is refused by throwing TaskRefusal or WrongKind with a
 * sentence that says what is accepted. Many checks against groups, units or the start time are
 * skipped when the mission pointer is null. Two orders matter: expend is resolved before
 * _attack_qty, and a beacon's unit is bound before its TACAN fields are filled.
 */
#include "wendral/tasks/task_resolvers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "mcp/types.h"
#include "wendral/boundary/models.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/mission/groups/tacan_beacons.h"
#include "wendral/mission/maps/mission_map.h"
#include "kestrix/value_json.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/install/ed_l10n.h"
#include "wendral/tasks/ed_actions.h"
#include "wendral/tasks/ed_formations.h"
#include "wendral/tasks/custom_formations.h"
#include "wendral/gamedata/target_types.h"
#include "wendral/tasks/ed_weapon_defaults.h"
#include "wendral/tasks/task_panels.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/value_text.h"

namespace wendral::task_resolvers {

namespace pk = param_kinds;
namespace tl = task_lookups;

namespace {

// A validation category to the kind word whose sentence reports it.
const std::map<std::string, std::string>& POSITION_KIND_ERRORS() {
  static const std::map<std::string, std::string> table = {
      {"float_type", "number"}, {"float_parsing", "number"}, {"bool_type", "boolean"}};
  return table;
}

// Removes blanks and newlines from the end only. The sentence templates are filled with an empty
// "end", which can leave a blank behind the last word.
std::string rstrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
  return s;
}

// Turns one validation error into a sentence for the caller. The path starts as the parameter's
// name and grows by the error's location, so a bad latitude reads position.lat_lon.lat.
std::string sentence_of(const mcp::ErrorEntry& e, const json& value, std::string_view name) {
  std::vector<std::string> loc;
  for (const json& l : e.loc) loc.push_back(l.is_string() ? l.get<std::string>() : l.dump());
  // A caller may give the flat form, {lat, lon} or {x, y}, while the error's location still names
  // the nested form. That first step is dropped when the caller's object has no such key, so the
  // flat form is reported as position.lat and not as position.lat_lon.lat.
  if (!loc.empty() && (loc[0] == "lat_lon" || loc[0] == "xy") && value.is_object() && !value.contains(loc[0]))
    loc.erase(loc.begin());
  std::string path(name);
  for (const std::string& l : loc) path += "." + l;
  if (auto it = POSITION_KIND_ERRORS().find(e.type); it != POSITION_KIND_ERRORS().end())
    return rstrip(pk::fill(pk::sentences().at(it->second), {{"name", path}, {"value!r", pyfmt::repr(e.input)}, {"end", ""}}));
  if (e.type == "missing") return path + " is required.";
  // Here a whole object was expected. The last step of the location tells whether it was the
  // lat_lon or the xy part; with neither, the position itself has the wrong shape and all accepted
  // forms are named.
  if (e.type == "model_type" || e.type == "dict_type") {
    if (!loc.empty() && loc.back() == "lat_lon")
      return path + " must be {\"lat\": ..., \"lon\": ...}, not " + pyfmt::repr(e.input) + ".";
    if (!loc.empty() && loc.back() == "xy")
      return path + " must be {\"x\": ..., \"y\": ...}, not " + pyfmt::repr(e.input) + ".";
    return path + " must be a position -- " + std::string(models::POSITION_FORMS) + " -- not " +
           pyfmt::repr(e.input) + ".";
  }
  // A validator's own exception text is preferred over the general message, which serves when the
  // error carries no exception.
  if (e.type == "value_error") return path + ": " + (e.error ? std::string(e.error->what()) : e.msg);
  return path + " is not a position this tool takes: " + std::string(models::POSITION_FORMS) + ".";
}

}  // namespace

// Validates against the position model and returns its record, in which _task_position_vec2 looks
// for lat_lon and xy. On failure all errors are joined into one refusal, so the caller can mend
// them in one go.
json _strict_task_position(const json& value, std::string_view name) {
  try {
    return mcp::validate(*models::PositionType(), value);
  } catch (const mcp::ValidationError& err) {
    std::vector<std::string> seen;
    for (const mcp::ErrorEntry& e : err.errors) {
      std::string s = sentence_of(e, value, name);
      // Two errors can end as the same sentence once the flat form's prefix is dropped, so repeats
      // are left out. The search is linear to keep the order in which the errors came.
      if (std::find(seen.begin(), seen.end(), s) == seen.end()) seen.push_back(s);
    }
    std::string text;
    for (const std::string& s : seen) text += (text.empty() ? "" : " ") + s;
    throw pk::WrongKind(text + " " + pk::nothing_was(), std::string(name), value, std::nullopt);
  }
}

// Gives a task's target in map metres. Latitude and longitude need the mission's map to be
// converted, while x and y alone can be used without one. If both forms are given, both go to
// position_to_xy, which has the say over them.
coords::XY _task_position_vec2(kestrix::Mission& mission, ParamReads& params, std::string_view task_name) {
  if (!params.contains("position"))
    throw tl::TaskRefusal(std::string(task_name) +
                          " requires a 'position' target param ({lat_lon: {lat, lon}}, {xy: {x, y}}, or flat {lat, "
                          "lon} or {x, y}).");
  const json record = _strict_task_position(params.at("position"), "position");
  std::optional<coords::LatLon> lat_lon;
  std::optional<coords::XY> xy;
  // The record may hold a form's key with a null in it, so a form counts as given only when it is
  // an object.
  if (auto it = record.find("lat_lon"); it != record.end() && it->is_object())
    lat_lon = coords::LatLon{(*it)["lat"].get<double>(), (*it)["lon"].get<double>()};
  if (auto it = record.find("xy"); it != record.end() && it->is_object())
    xy = coords::XY{(*it)["x"].get<double>(), (*it)["y"].get<double>()};
  // Map metres need no map to be taken; a mission that has one holds them to its globe.
  if (xy && !lat_lon) {
    if (kestrix::Terrain* map = mission_map_or_null(mission)) return coords::position_to_xy(*map, std::nullopt, xy);
    return *xy;
  }
  return coords::position_to_xy(mission_map(mission), lat_lon, xy);
}

// ---- ControlledTask conditions ----

pk::Kind _condition_time_kind(const kestrix::Mission* mission, bool duration) {
  // The limits depend on what is timed. A duration runs from 0 to _TIME_PANEL_MAX_S. A moment is
  // counted from the mission's start, so the range is shifted back by the start's time of day: a
  // start at 08:00:00 gives start = 28800, and the value may run from -28800 to _TIME_PANEL_MAX_S
  // - 28800. Without a mission, start stays 0 and both ranges are alike.
  std::int64_t start = 0;
  std::optional<kestrix::StartTime> t;
  if (mission && !duration) t = mission->start_time().time;
  if (t) start = t->hour * 3600 + t->minute * 60 + static_cast<std::int64_t>(t->second);
  pk::Kind kind = duration ? *task_kinds::_whole(json(0), json(_TIME_PANEL_MAX_S), task_kinds::More{.unit = " s"})
                           : *task_kinds::_whole(json(-start), json(_TIME_PANEL_MAX_S - start), task_kinds::More{.unit = " s"});
  if (t) {
    char hms[64];
    // Splits the seconds back into a clock for the refusal: 30600 gives 30600 / 3600 = 8 hours,
    // 510 % 60 = 30 minutes and 0 seconds, shown as 08:30:00. The casts to long long match the
    // %lld format.
    std::snprintf(hms, sizeof hms, "%02lld:%02lld:%02lld", static_cast<long long>(start / 3600),
                  static_cast<long long>(start / 60 % 60), static_cast<long long>(start % 60));
    kind.whose = std::string(pk::EDITORS_RANGE) + " in a mission that starts at " + hms;
  }
  return kind;
}

// The number is read before the range is checked, so a value of the wrong kind gets its own
// sentence instead of one about limits.
json _condition_time(ParamReads& params, std::string_view name, const kestrix::Mission* mission, bool duration) {
  json value = tl::_as_number(params.at(name), name, true);
  return pk::check(name, value, _condition_time_kind(mission, duration));
}

// Writes the start conditions into params.condition and the stop conditions into
// params.stopCondition of ct, and returns whether it wrote one. The result is the sign to go by,
// because ct gains a "params" key even when no condition was given. A refusal partway leaves the
// conditions already put in ct.
bool _apply_controlled_conditions(json& ct, ParamReads& params, const kestrix::Mission* mission) {
  // A flag's value means nothing without its flag, so that pairing is refused first, before ct is
  // touched. The reverse is allowed: a flag without a value is taken as true.
  for (const auto& [flag, value] : {std::pair{"start_if_flag", "start_flag_value"}, {"stop_if_flag", "stop_flag_value"}})
    if (params.contains(value) && !params.contains(flag))
      throw pk::WrongKind(std::string(value) + " is the value of " + flag + ", and no " + flag +
                              " was given. Give both, or neither. " + pk::nothing_was(),
                          value, std::nullopt, std::nullopt);
  json& p = ct["params"];
  bool written = false;
  // Indexing creates the table on first use, so "condition" and "stopCondition" appear only when
  // something goes into them. The value is worked out before put is entered, so a refused one
  // creates no empty table.
  auto put = [&](const char* table, const char* key, json v) {
    p[table][key] = std::move(v);
    written = true;
  };
  auto flag_value = [&](const char* key) { return params.contains(key) ? tl::_as_boolean(params.at(key), key) : json(true); };
  // The user flag is stored as text. A caller who names flag 5 as a number gets "5", the same as
  // one who wrote it in quotes.
  auto flag_text = [](const json& v) { return v.is_string() ? v.get<std::string>() : pyfmt::repr(v); };
  if (params.contains("start_after_s")) put("condition", "time", _condition_time(params, "start_after_s", mission));
  if (params.contains("start_if_flag")) {
    put("condition", "userFlag", flag_text(params.at("start_if_flag")));
    put("condition", "userFlagValue", flag_value("start_flag_value"));
  }
  if (params.contains("start_probability"))
    put("condition", "probability", tl::_as_number(params.at("start_probability"), "start_probability", true));
  if (params.contains("start_if_lua")) put("condition", "condition", params.at("start_if_lua"));
  if (params.contains("stop_after_s")) put("stopCondition", "time", _condition_time(params, "stop_after_s", mission));
  // This is the one time that passes duration as true: it counts from 0 and not from the mission's
  // start, so the start time does not shift its limits.
  if (params.contains("stop_after_duration_s"))
    put("stopCondition", "duration", _condition_time(params, "stop_after_duration_s", mission, true));
  if (params.contains("stop_if_flag")) {
    put("stopCondition", "userFlag", flag_text(params.at("stop_if_flag")));
    put("stopCondition", "userFlagValue", flag_value("stop_flag_value"));
  }
  if (params.contains("stop_if_lua")) put("stopCondition", "condition", params.at("stop_if_lua"));
  return written;
}

// ---- Target types ----

const std::vector<std::pair<std::string, std::string>>& _get_target_type_registry() {
  // Pairs of a type and its parent, with "" as the parent of the root. A parent stands before its
  // children, which lets a reader build the tree in one pass: Tanks lies under Armored vehicles,
  // then Ground vehicles, Ground Units and All. Keep that order when adding a row.
  static const std::vector<std::pair<std::string, std::string>> nodes = {
      {"All", ""},
      {"Air", "All"},
      {"Planes", "Air"},
      {"Fighters", "Planes"},
      {"Multirole fighters", "Planes"},
      {"Bombers", "Planes"},
      {"Helicopters", "Air"},
      {"Ground Units", "All"},
      {"Infantry", "Ground Units"},
      {"Fortifications", "Ground Units"},
      {"Ground vehicles", "Ground Units"},
      {"Armored vehicles", "Ground vehicles"},
      {"Tanks", "Armored vehicles"},
      {"IFV", "Armored vehicles"},
      {"APC", "Armored vehicles"},
      {"Artillery", "Ground vehicles"},
      {"Unarmed vehicles", "Ground vehicles"},
      {"Air Defence", "Ground Units"},
      {"AAA", "Air Defence"},
      {"SAM related", "AAA"},
      {"SR SAM", "SAM related"},
      {"MR SAM", "SAM related"},
      {"LR SAM", "SAM related"},
      {"Naval", "All"},
      {"Ships", "Naval"},
      {"Armed ships", "Ships"},
      {"Heavy armed ships", "Armed ships"},
      {"Aircraft Carriers", "Heavy armed ships"},
      {"Cruisers", "Heavy armed ships"},
      {"Destroyers", "Heavy armed ships"},
      {"Frigates", "Heavy armed ships"},
      {"Corvettes", "Heavy armed ships"},
      {"Light armed ships", "Armed ships"},
      {"Unarmed ships", "Ships"},
      {"Submarines", "Naval"},
  };
  return nodes;
}

// Finds a type without regard to case or to blanks at the ends, and returns the registry's
// spelling: " tanks " gives "Tanks". Blanks inside the name must match, so "SRSAM" is refused. A
// value that is not text is compared by its printed form.
std::string _resolve_target_type(const json& name) {
  auto low = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  std::string text = name.is_string() ? name.get<std::string>() : pyfmt::repr(name);
  size_t b = text.find_first_not_of(" \t\n\r"), e = text.find_last_not_of(" \t\n\r");
  text = low(b == std::string::npos ? "" : text.substr(b, e - b + 1));
  std::vector<json> ids;
  for (const auto& [id, parent] : _get_target_type_registry()) {
    if (low(id) == text) return id;
    // Collected along the way for the refusal alone; a match returns before the list is used.
    ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end(), [](const json& a, const json& b) { return a.get<std::string>() < b.get<std::string>(); });
  throw pk::WrongKind("target_types: " + pyfmt::repr(name) +
                          " is not a target type. It takes a list of these, in any case: " + pk::listing(ids) + ". " +
                          pk::nothing_was(),
                      "target_types", name, std::nullopt);
}

// ---- Attack runs ----

namespace {

// Brings spellings of one name together by dropping underscores and blanks and lowering the case:
// "Attack_Qty_Limit" gives "attackqtylimit". With strip_unit, one unit ending goes first, so
// "altitude_m" gives "altitude". The ending is compared before the case is lowered, so "_M" stays,
// and a name that is nothing but an ending is kept.
std::string folded(std::string_view s, bool strip_unit) {
  std::string t(s);
  if (strip_unit)
    for (const char* suffix : {"_kmh", "_mhz", "_hz", "_m"}) {
      std::string x(suffix);
      if (t.size() > x.size() && t.compare(t.size() - x.size(), x.size(), x) == 0) {
        t.resize(t.size() - x.size());
        break;
      }
    }
  std::string out;
  for (char c : t)
    if (c != '_' && c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Checks the number twice: first against the BOMBING task's own rule for attack_qty, then against
// an upper limit that depends on expend. The lookup takes expend in its exact spelling, so it has
// to come from _resolve_expend; "half" would miss the table and get the wide limit.
json _attack_qty(const json& value, const std::optional<std::string>& expend) {
  json qty = pk::check("attack_qty", value, task_kinds::_kind("BOMBING", "attack_qty"));
  static const std::map<std::string, double> ratios = {{"Quarter", 0.25}, {"Half", 0.5}, {"All", 1.0}};
  std::int64_t top = 1000;
  std::string whose = std::string(pk::EDITORS_RANGE);
  if (expend)
    if (auto it = ratios.find(*expend); it != ratios.end()) {
      // An attack that spends a given share of the load can be flown only until the load is gone:
      // Quarter allows 1 / 0.25 = 4 attacks, Half 2 and All 1. These ratios are exact in binary,
      // so the cast cuts nothing off. Without expend, or with one not in the table, the limit
      // stays 1000.
      top = static_cast<std::int64_t>(1.0 / it->second);
      whose += " with expend " + *expend;
    }
  return pk::check("attack_qty", qty, *task_kinds::_whole(std::nullopt, json(top), task_kinds::More{.whose = whose}));
}

// Names the tasks whose panel has no switch for the attack limit. The names are stored folded, so
// "Bombing Runway" and "bombing_runway" both match; a new entry must be written in lower case
// without blanks or underscores.
bool _no_attack_qty_switch(std::string_view task_type) {
  static const std::set<std::string> none = {"bombing", "strafing", "bombingrunway", "bombrunway"};
  return none.count(folded(task_type, false)) > 0;
}

// Gives the name to show in a message. Both folded runway names lead to "BombingRunway", and a
// task outside the table keeps the name it came with.
std::string _three_attacks_name(std::string_view task_type) {
  static const std::map<std::string, std::string> shown = {
      {"bombing", "Bombing"}, {"bombingrunway", "BombingRunway"}, {"bombrunway", "BombingRunway"},
      {"strafing", "Strafing"}};
  auto it = shown.find(folded(task_type, false));
  return it == shown.end() ? std::string(task_type) : it->second;
}

// Refuses an attackQtyLimit given for a task without that switch, however it is spelled:
// attackQtyLimit and attack_qty_limit fold to the same key. Other tasks and speculative reads pass
// without a word.
void _refuse_attack_qty_switch(std::string_view task_type, const ParamReads& params) {
  if (!_no_attack_qty_switch(task_type) || params.speculative) return;
  std::vector<std::string> keys;
  for (const auto& [k, v] : params.plain().items())
    if (folded(k, true) == "attackqtylimit") keys.push_back(k);
  // Several spellings may be present at once. Sorting makes the refusal name the same one whatever
  // order the caller used.
  std::sort(keys.begin(), keys.end());
  if (keys.empty()) return;
  const std::string name = _three_attacks_name(task_type);
  throw tl::TaskRefusal(name + " has no " + keys.front() + " setting: the Mission Editor's " + name +
                        " panel sets only the number of attacks, and writes attackQtyLimit false beside it. Name the "
                        "number as attack_qty. " + pk::nothing_was());
}

// Writes the fixed false that goes with the number of attacks in these panels. It changes the task
// in place and returns the same object, so the call can be chained.
json& _eds_attack_qty(json& task) {
  task["params"]["attackQtyLimit"] = false;
  return task;
}

// Writes weaponType only when the caller named weapon_type, and otherwise leaves the task's own
// value or its absence alone. A later finishing step can then still tell a chosen weapon from a
// missing one.
json& _with_callers_weapon(json& task, ParamReads& params) {
  if (params.contains("weapon_type"))
    task["params"]["weaponType"] = ed_weapon_defaults::_ed_weapon_value(params.at("weapon_type"));
  return task;
}

// Matches without regard to case or outer blanks and returns the name as _EXPEND spells it, which
// is the form the table in _attack_qty looks up. The valid names are gathered during the search
// for use in the refusal.
std::string _resolve_expend(const json& value) {
  std::string text = value.is_string() ? value.get<std::string>() : pyfmt::repr(value);
  size_t b = text.find_first_not_of(" \t\n"), e = text.find_last_not_of(" \t\n");
  text = b == std::string::npos ? "" : text.substr(b, e - b + 1);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string listed;
  for (const std::string& name : task_kinds::_EXPEND()) {
    std::string low = name;
    std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
    if (low == text) return name;
    listed += (listed.empty() ? "" : ", ") + name;
  }
  throw tl::TaskRefusal("Unknown expend " + pyfmt::repr(value) + ". Valid: " + listed + ".");
}

// Callers give degrees and the mission stores radians: 90 becomes about 1.5708. The angle is not
// wrapped, so 450 becomes about 7.854 and not the value for 90.
double _direction_radians(const json& value) {
  return tl::_as_number(value, "direction").get<double>() * M_PI / 180.0;
}

// Accepts a held target without looking it up, since it does not name an airfield of this map to
// check. Otherwise the id must be a whole number that airport_of finds; anything else gets the
// same refusal, with the value shown as it was given.
void _validate_attack_target_airport(kestrix::Mission& mission, const json& airport_id) {
  if (tl::is_held_target(airport_id)) return;
  auto id = tl::whole_form(airport_id);
  if (id) {
    mission_map(mission);
    if (airport_of(mission, *id)) return;
  }
  throw tl::TaskRefusal("BombingRunway airport_id=" + (id ? std::to_string(*id) : pyfmt::repr(airport_id)) +
                        " is not an airfield in this theater. Use list_airfields to find valid ids.");
}

// ---- Forward air controllers ----

namespace {

// Trims and lowers the text and leaves out the characters listed in drop, also those inside the
// text. With the default empty list nothing is dropped.
std::string lower_stripped(std::string s, const char* drop = "") {
  size_t b = s.find_first_not_of(" \t\n"), e = s.find_last_not_of(" \t\n");
  s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
  std::string out;
  // strchr also finds the terminating zero of drop, so a zero character in the text would count as
  // listed; the second test keeps it.
  for (char c : s)
    if (!std::strchr(drop, c) || c == 0) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const std::vector<std::string>& _GROUNDUNITS_CALLSIGNS() {
  // The position in this list is the stored callsign number, counted from 1: Axeman is 1, Hammer
  // 13 and Badger 19. Reordering or inserting a name would change what the later numbers mean.
  static const std::vector<std::string> names = {
      "Axeman", "Darknight", "Warrior", "Pointer", "Eyeball", "Moonbeam", "Whiplash", "Finger",  "Pinpoint", "Ferret",
      "Shaba",  "Playboy",   "Hammer",  "Jaguar",  "Deathstar", "Anvil",  "Firefly",  "Mantis", "Badger"};
  return names;
}

// Takes a callsign by name or by number and returns the number: "hammer" and 13 both give 13.
// Names and numbers meet in one range check at the end, so 0 and 20 are refused with the full list
// of choices.
std::int64_t _resolve_groundunits_callsign(const json& value) {
  const auto& names = _GROUNDUNITS_CALLSIGNS();
  std::optional<std::int64_t> index;
  if (value.is_string()) {
    const std::string text = lower_stripped(value.get<std::string>());
    for (size_t i = 0; i < names.size() && !index; ++i)
      if (lower_stripped(names[i]) == text) index = static_cast<std::int64_t>(i + 1);
    if (!index) {
      // A number written as text, such as "5" or "+5", is refused as the wrong kind and not looked
      // up. Leading signs are removed first so that signed numbers are recognised too; other
      // unknown text goes on to the refusal that lists the names.
      std::string digits = text;
      while (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.erase(0, 1);
      if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw tl::TaskRefusal("callsign must be a name or a number, not " + pyfmt::repr(value) + ". " +
                              pk::nothing_was());
    }
  } else {
    index = tl::_as_number(value, "callsign", true).get<std::int64_t>();
  }
  if (index && *index >= 1 && *index <= static_cast<std::int64_t>(names.size())) return *index;
  std::string listed;
  for (size_t i = 0; i < names.size(); ++i) listed += (i ? ", " : "") + std::to_string(i + 1) + "=" + names[i];
  throw tl::TaskRefusal("Unknown FAC callsign " + pyfmt::repr(value) + ". Provide a name or a 1.." +
                        std::to_string(names.size()) + " index. Valid: " + listed + ".");
}

// Each member has a plain name and a stored form, which differ for IRPointer alone. Hyphens,
// underscores, blanks and case are ignored on both sides, so "ir pointer" and "IR_POINTER" both
// give the stored "IR-Pointer".
std::string _resolve_designation(const json& value) {
  static const std::vector<std::pair<std::string, std::string>> members = {
      {"No", "No"}, {"Auto", "Auto"}, {"WP", "WP"}, {"IRPointer", "IR-Pointer"}, {"Laser", "Laser"}};
  const std::string given = lower_stripped(value.is_string() ? value.get<std::string>() : pyfmt::repr(value), "-_ ");
  for (const auto& [name, stored] : members)
    if (lower_stripped(name, "-_ ") == given || lower_stripped(stored, "-_ ") == given) return stored;
  throw tl::TaskRefusal("Unknown FAC designation " + pyfmt::repr(value) +
                        ". Valid: No, Auto, WP, IRPointer, Laser (case/spacing-insensitive; 'IR-Pointer' and "
                        "'IRPointer' both work).");
}

// Collects the fields the FAC tasks share. Frequency, in MHz, and modulation are there from the
// start with defaults; callsign, number and designation appear only if the caller gave them, so
// their absence tells the task's builder to apply its own.
json _fac_common_kwargs(ParamReads& params, double default_mhz) {
  json out = {{"frequency", default_mhz}, {"modulation", 0}};
  if (params.contains("callsign")) out["callsign"] = _resolve_groundunits_callsign(params.at("callsign"));
  if (params.contains("number")) out["number"] = tl::_as_number(params.at("number"), "number", true);
  if (params.contains("designation")) out["designation"] = _resolve_designation(params.at("designation"));
  if (params.contains("frequency_mhz")) out["frequency"] = tl::_as_number(params.at("frequency_mhz"), "frequency_mhz");
  // The text "FM" exactly gives 1, and any other value gives 0.
  if (params.contains("modulation")) out["modulation"] = params.at("modulation") == "FM" ? 1 : 0;
  return out;
}

// Without a mission or a group id there is nothing to check, and the call passes. An id that is
// given must name a group of this mission, and ships and statics are turned away because they can
// serve neither as an airborne nor as a ground controller.
void _guard_fac_group_category(const kestrix::Mission* mission, const std::optional<json>& group_id) {
  if (!mission || !group_id || group_id->is_null()) return;
  auto g = tl::_group_or_none(mission, *group_id);
  if (!g)
    throw tl::TaskRefusal("group_id " + pyfmt::repr(*group_id) + " is not a group in this mission; list_groups lists them.");
  const std::string& c = g->category;
  if (c == "plane" || c == "helicopter" || c == "vehicle") return;
  throw tl::TaskRefusal("FAC tasks apply only to aircraft (plane/helicopter AFAC) or ground vehicles (JTAC); group " +
                        std::to_string(g->group.id().value_or(0)) + " is a " + c + " group.");
}

// ---- Troop transport and cargo ----

namespace {

// The throwing form of _group_or_none, for callers that cannot go on without the group.
naming::GroupRecord find_group(const kestrix::Mission& mission, const json& group_id) {
  auto g = tl::_group_or_none(&mission, group_id);
  if (!g)
    throw tl::TaskRefusal("group_id " + pyfmt::repr(group_id) + " is not a group in this mission; list_groups lists them.");
  return *g;
}

// Reads one troop group id and, given a mission, has it checked there. The name serves to tell the
// caller which parameter held a bad number.
std::int64_t troop_group(const kestrix::Mission* mission, const json& v, const char* name) {
  std::int64_t gid = tl::_as_number(v, name, true).get<std::int64_t>();
  if (mission) tl::_validate_attack_target_group(*mission, gid);
  return gid;
}

}  // namespace

void _guard_group_category(const kestrix::Mission* mission, const std::optional<json>& group_id,
                           const std::set<std::string>& allowed, std::string_view task_name) {
  if (!mission || !group_id || group_id->is_null()) return;
  naming::GroupRecord g = find_group(*mission, *group_id);
  if (allowed.count(g.category)) return;
  std::string words;
  // The set is ordered, so the words come out alphabetically whatever the call site wrote:
  // "helicopter or plane".
  for (const std::string& a : allowed) words += (words.empty() ? "" : " or ") + a;
  throw tl::TaskRefusal(std::string(task_name) + " applies only to " + words + " groups; group " +
                        std::to_string(g.group.id().value_or(0)) + " is a " + g.category + " group.");
}

// A missing group_ids gives an empty list unless the task requires it. An empty list is likewise
// refused only when required. The ids keep the caller's order, and repeats are kept.
std::vector<std::int64_t> _embarking_group_ids(const kestrix::Mission* mission, ParamReads& params,
                                               std::string_view task_name, bool required) {
  if (!params.contains("group_ids")) {
    if (required) throw tl::TaskRefusal(std::string(task_name) + " requires 'group_ids' (the troop GROUP ids to lift).");
    return {};
  }
  json list = params.at("group_ids");
  if (!list.is_array() || (required && list.empty()))
    throw tl::TaskRefusal(std::string(task_name) + " 'group_ids' must be a " + (required ? "non-empty " : "") +
                          "list of troop group ids.");
  std::vector<std::int64_t> out;
  for (const json& v : list) out.push_back(troop_group(mission, v, "group_ids"));
  return out;
}

// Turns the map of transport unit to troop groups into pairs in the order given. A key must name a
// unit that exists when a mission is at hand, and its value must be a list, in which the group ids
// are checked as in _embarking_group_ids.
std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> _validate_distribution(const kestrix::Mission* mission,
                                                                                      const json& distribution) {
  if (!distribution.is_object())
    throw tl::TaskRefusal("distribution must be a map of {heli_unit_id: [troop_group_ids]}, got " +
                          value_text::kind_of(distribution) + ".");
  std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> out;
  for (const auto& [key, value] : distribution.items()) {
    // A JSON object's keys arrive as text: only digits (blanks around allowed) name a unit.
    std::string k = key;
    size_t b = k.find_first_not_of(" \t"), e = k.find_last_not_of(" \t");
    k = b == std::string::npos ? "" : k.substr(b, e - b + 1);
    if (k.empty() || !std::all_of(k.begin(), k.end(), [](char c) { return c >= '0' && c <= '9'; }))
      throw pk::WrongKind("distribution's keys must be the heli unit ids, whole numbers, not " + pyfmt::repr(json(key)) +
                              ". " + pk::nothing_was(),
                          "distribution", json(key), std::nullopt);
    std::int64_t unit = std::stoll(k);
    if (mission && !tl::unit_anywhere(*mission, unit))
      throw tl::TaskRefusal("distribution references heli unit_id=" + std::to_string(unit) +
                            ", which does not exist in this mission.");
    if (!value.is_array())
      throw tl::TaskRefusal("distribution[" + std::to_string(unit) + "] must be a list of troop group ids, got " +
                            value_text::kind_of(value) + ".");
    std::vector<std::int64_t> gids;
    for (const json& v : value) gids.push_back(troop_group(mission, v, "distribution"));
    // Different keys can name one unit after trimming, such as "12" and " 12". The later list then
    // replaces the earlier one in its place, so a unit appears once in the result.
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == unit; });
    if (it != out.end()) it->second = gids;
    else out.emplace_back(unit, gids);
  }
  return out;
}

// Cargo is looked up as a group, and its category must be static. A held target passes unchecked.
// The refusals show a whole number plainly and any other value in its printed form.
void _validate_cargo_static(const kestrix::Mission& mission, const json& cargo_id) {
  if (tl::is_held_target(cargo_id)) return;
  auto g = tl::_group_or_none(&mission, cargo_id);
  const std::string id = tl::whole_form(cargo_id) ? std::to_string(*tl::whole_form(cargo_id)) : pyfmt::repr(cargo_id);
  if (!g)
    throw tl::TaskRefusal("CargoTransportation cargo_id=" + id +
                          " does not exist in this mission. Use list_groups (category 'static') to find cargo ids.");
  if (g->category != "static")
    throw tl::TaskRefusal("CargoTransportation cargo_id=" + id + " must be a static cargo object (got category " +
                          pyfmt::repr(g->category) + ").");
}

// ---- Hold templates and resources ----

std::string _hold_template(const kestrix::Mission* mission, const json& v) {
  // The tests run from the surest answer to the widest search. The empty text and the default's
  // own name are returned as they are, and a text that ed_l10n counts as the default becomes
  // _HOLD_DEFAULT_TEMPLATE, so the mission stores one spelling of it.
  if (!v.is_string()) throw tl::TaskRefusal("Hold: template_id is a template's name, text; got " + pyfmt::repr(v) + ".");
  const std::string name = v.get<std::string>();
  if (name.empty() || name == _HOLD_DEFAULT_TEMPLATE) return name;
  if (ed_l10n::is_default(name)) return _HOLD_DEFAULT_TEMPLATE;
  const custom_formations::Library& lib = custom_formations::library();
  // An empty library gives nothing to compare with, so any name is then accepted rather than
  // refused. Otherwise the name must match exactly, case included.
  if (lib.empty() || lib.count(name)) return name;
  // A mission can bring templates of its own that the library does not have. Their names are read
  // from the customFormations table of the source mission, and entries that are not tables or have
  // no text name are passed over.
  if (mission && mission->bookkeeping.source_mission) {
    const kestrix::Value* forms = mission->bookkeeping.source_mission->find("customFormations");
    if (forms && forms->is_table())
      for (const auto& e : *forms->table())
        if (e.value.is_table())
          if (const kestrix::Value* n = e.value.table()->find("name"); n && n->is_text() && *n->if_text() == name)
            return name;
  }
  throw tl::TaskRefusal("Hold: template_id " + pyfmt::repr(v) +
                        " is not one the Mission Editor's Hold panel offers. Use list_templates to see them, or '" +
                        _HOLD_DEFAULT_TEMPLATE + "'.");
}

void _validate_resource_key(const kestrix::Mission& mission, const json& resource_key) {
  // A held stored text is the empty text.
  if (resource_key.is_string() && resource_key.get<std::string>().empty()) return;
  // The key must match one in the mission's archive exactly. A value that is not text skips the
  // search and is refused below.
  if (resource_key.is_string())
    for (const std::string& k : mission.archive.resource_keys())
      if (k == resource_key.get<std::string>()) return;
  throw tl::TaskRefusal("resource_key " + pyfmt::repr(resource_key) +
                        " is not a resource in this mission. Add the file first with add_resource (it returns the key).");
}

// ---- Options and formations ----

std::optional<json> _as_eds_option(std::string_view action_id, const std::optional<json>& value,
                                   const kestrix::Mission* mission, const std::optional<json>& group_id) {
  // An empty result means that the option could not be built by the editor's rules and the caller
  // has to build it another way. That happens without a mission or group id, for a group that is
  // not found, and when no values are declared for the option in the group's category.
  if (!mission || !group_id) return std::nullopt;
  auto g = tl::_group_or_none(mission, *group_id);
  if (!g) return std::nullopt;
  const std::string category = tl::_group_category(*g);
  json declared = dcs_task_filter::option_values(action_id, category);
  if (declared.is_null() || declared.empty()) return std::nullopt;
  json params = json::object();
  // A value the caller left out stays out of params, so _build_option can tell it from one that
  // was given.
  if (value) params["value"] = *value;
  return ed_actions::_build_option(action_id, params, category);
}

// Returns the number if it is one of the listed values. The default takes the same path as a given
// value, so a default missing from the list would be refused too.
std::int64_t _option_enum_value(ParamReads& params, const std::vector<std::pair<std::int64_t, std::string>>& values,
                                std::string_view option_name, std::int64_t dflt) {
  json given = params.get("value").value_or(json(dflt));
  std::int64_t n = tl::_as_number(given, "value", true).get<std::int64_t>();
  // A sorted copy, so that the refusal lists the choices by number whatever the order of the
  // caller's table.
  std::vector<std::pair<std::int64_t, std::string>> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  for (const auto& [k, name] : sorted)
    if (k == n) return n;
  std::string listed;
  for (const auto& [k, name] : sorted) listed += (listed.empty() ? "" : ", ") + std::to_string(k) + "=" + name;
  throw tl::TaskRefusal(std::string(option_name) + " value " + pyfmt::repr(given) + " is invalid. Valid values: " +
                        listed + ".");
}

// Makes the key under which formation names are compared: "Line_Abreast" and " line abreast " both
// give "lineabreast". The trim is still needed, because the loop drops blanks and underscores but
// not tabs or newlines. Hyphens stay and must match.
std::string _normalize_formation_key(std::string_view name) {
  std::string s(name);
  size_t b = s.find_first_not_of(" \t\n\r"), e = s.find_last_not_of(" \t\n\r");
  s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
  std::string out;
  for (char c : s)
    if (c != '_' && c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Finds a formation by its normalized name and returns the wrapped option that sets it. Both sides
// pass through _normalize_formation_key, so the table may keep its readable names. The names
// gathered on the way are sorted and shown if nothing matches.
json _resolve_formation(std::string_view name) {
  const std::string key = _normalize_formation_key(name);
  std::vector<std::string> names;
  for (const auto& f : ed_formations::FORMATIONS()) {
    if (_normalize_formation_key(f.name) == key)
      return json{{"id", "WrappedAction"},
                  {"params", {{"action", {{"id", "Option"},
                                          {"params", {{"name", ed_formations::FORMATION_OPTION},
                                                      {"value", ed_formations::value_of(f.name)}}}}}}}};
    names.push_back(f.name);
  }
  std::sort(names.begin(), names.end());
  std::string listed;
  for (const std::string& n : names) listed += (listed.empty() ? "" : ", ") + n;
  throw tl::TaskRefusal("Unknown formation " + pyfmt::quoted_given(name) + ". Valid formations: " + listed + ".");
}

// ---- Radio-usage target lists ----

namespace {

std::string trimmed(std::string s) {
  size_t b = s.find_first_not_of(" \t\n\r"), e = s.find_last_not_of(" \t\n\r");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}
std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
std::string item_text(const json& v) { return v.is_string() ? v.get<std::string>() : pyfmt::repr(v); }

}  // namespace

// Brings the accepted shapes to one list. Text is split at semicolons and empty pieces are
// dropped, so "Tanks;Ships;" gives two items, while "none" or "none;" gives no items. A list is
// taken as it is, without splitting its entries, and any other value becomes a list of one. Pieces
// keep their blanks; the caller trims them.
std::vector<json> _radio_usage_items(const json& given) {
  if (given.is_string()) {
    const std::string text = trimmed(given.get<std::string>());
    if (lowered(text) == "none" || lowered(text) == "none;") return {};
    std::vector<json> out;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(';', start);
      std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!trimmed(piece).empty()) out.push_back(piece);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  }
  if (given.is_array()) return std::vector<json>(given.begin(), given.end());
  return {given};
}

// Builds the option that says which target types a group reports by radio. Leaving the choice out
// and choosing nothing are opposites: no parameter ticks "All", while "none" or an empty list
// stores an empty array.
json _radio_usage(std::int64_t option_name, std::string_view task_type, ParamReads& params) {
  const std::vector<std::string> offered = target_types::whole_tree_names();
  std::vector<std::string> given;
  for (const char* n : {"value", "target_types", "targetTypes"})
    if (params.contains(n)) given.push_back(n);
  std::optional<json> choice;
  if (!given.empty()) {
    std::vector<std::vector<std::string>> forms;
    std::vector<json> values;
    for (const std::string& n : given) {
      values.push_back(params.at(n));
      std::vector<std::string> form;
      for (const json& item : _radio_usage_items(values.back())) form.push_back(lowered(trimmed(item_text(item))));
      forms.push_back(form);
    }
    // The same choice may be given under more than one name if the forms agree after splitting,
    // trimming and lowering: value "Tanks;Ships" agrees with target_types ["tanks", "ships"]. The
    // lists are compared in order, so the same types in another order are refused.
    for (const auto& f : forms)
      if (f != forms.front()) {
        std::string names;
        for (const std::string& n : given) names += (names.empty() ? "" : " and ") + n;
        throw tl::TaskRefusal(std::string(task_type) + ": " + names +
                              " are names for the one choice, the target types this option reports, and they were "
                              "given differently. Give the types once. " + pk::nothing_was());
      }
    choice = values.front();
  }
  json ticked = json::array();
  if (!choice) {
    ticked.push_back("All");
  } else {
    for (const json& item : _radio_usage_items(*choice)) {
      const std::string key = lowered(trimmed(item_text(item)));
      auto hit = std::find_if(offered.begin(), offered.end(), [&](const std::string& o) { return lowered(o) == key; });
      if (hit == offered.end()) {
        std::vector<std::string> all(offered.begin(), offered.end());
        throw tl::TaskRefusal(std::string(task_type) + ": " + pyfmt::repr(item) +
                              " is not a target type the Mission Editor's Radio usage panel offers. value takes one "
                              "type or a list of them, from: " + tl::quoted_list(all) +
                              " (case-insensitive). \"none\" or an empty list ticks nothing, so no calls are made. " +
                              pk::nothing_was());
      }
      // Stores the offered spelling, not the caller's, and ticks a repeated type once:
      // "tanks;Tanks" gives one entry.
      if (std::find(ticked.begin(), ticked.end(), json(*hit)) == ticked.end()) ticked.push_back(*hit);
    }
  }
  return json{{"id", "WrappedAction"},
              {"params", {{"action", {{"id", "Option"}, {"params", {{"name", option_name}, {"value", ticked}}}}}}}};
}

// ---- Formation offsets ----

Offset _follow_offset(ParamReads& params, std::int64_t d_ahead, std::int64_t d_up, std::int64_t d_right) {
  // Each task passes its own default offsets in whole metres. A default is read the same way as a
  // given value, so the three fields are filled whether or not the caller named them.
  Offset o;
  o.ahead = tl::_as_number(params.get("ahead_m", json(d_ahead)).value(), "ahead_m");
  o.up = tl::_as_number(params.get("up_m", json(d_up)).value(), "up_m");
  o.right = tl::_as_number(params.get("right_m", json(d_right)).value(), "right_m");
  return o;
}

// ---- Beacon units ----

std::optional<std::int64_t> _lead_unit_id(const kestrix::Mission* mission, const std::optional<json>& group_id) {
  if (!mission || !group_id) return std::nullopt;
  auto g = tl::_group_or_none(mission, *group_id);
  if (!g) return std::nullopt;
  // The lead is the first unit in the group's list. A group that is not found or has no units
  // gives no id rather than a refusal, and _bound_unit_id turns that into 0.
  auto units = g->group.units();
  if (units.empty()) return std::nullopt;
  return units.front().id();
}

// Chooses the unit a beacon sits on: the caller's unit_id first, then the group's lead, then 0. A
// null counts as not given. A given 0 is kept and not replaced by the lead, which is the case
// _inert_unit_warning reports.
std::int64_t _bound_unit_id(const kestrix::Mission* mission, const std::optional<json>& group_id, ParamReads& params) {
  std::optional<json> given = params.get("unit_id");
  if (given && !given->is_null()) return tl::_as_number(*given, "unit_id", true).get<std::int64_t>();
  return _lead_unit_id(mission, group_id).value_or(0);
}

std::optional<std::string> _inert_unit_warning(const json& cmd) {
  // Works on a copy because _rebuilt_leaf takes a task it may change, while this check must leave
  // the command alone. The pointer it returns leads into that copy and is used only within this
  // call.
  json copy = cmd;
  const json* inner = copy.value("id", json()) == "WrappedAction" ? task_panels::_rebuilt_leaf(copy) : nullptr;
  // Only a unitId that is present and 0 draws the warning. A command without the key is left in
  // peace, since leaving it out is a normal way to write a beacon.
  if (!inner || !inner->contains("unitId") || !(*inner)["unitId"].is_number() || (*inner)["unitId"].get<double>() != 0)
    return std::nullopt;
  return "unit_id 0 is the Mission Editor's \"Nothing\": this beacon is attached to no unit and WILL NOT TRANSMIT. In "
         "DCS's own missions ED never writes 0 -- it names a unit or omits the key entirely. Pass the unit_id of the "
         "emitting aircraft or ship, or omit unit_id to bind the group's lead automatically.";
}

// Completes a TACAN command from the unit that carries it. With no mission, unit 0 or an unknown
// unit, the command stays as it was, so the unit has to be bound before this runs.
void _as_ed_fills_tacan(json& cmd, const kestrix::Mission* mission, std::int64_t unit_id,
                        const std::optional<json>& aa_given) {
  if (!mission || unit_id == 0) return;
  std::optional<naming::GroupRecord> group;
  std::optional<kestrix::Unit> unit;
  for (auto& g : naming::all_groups(*mission)) {
    // Statics are passed over, and once a unit is found the remaining groups are skipped. Unit and
    // group are set together, so the group is known to be there after the test on unit below.
    if (g.category == "static" || unit) continue;
    for (auto& u : g.group.units())
      if (!unit && u.id() == unit_id) {
        unit = u;
        group = g;
      }
  }
  if (!unit) return;
  json* inner = task_panels::_rebuilt_leaf(cmd);
  if (!inner) return;
  const std::string type = tl::unit_type(*unit);
  *inner = tacan_beacons::_tacan_beacon_params(*inner, group->category,
                                               type.empty() ? std::nullopt : std::optional<std::string>(type));
  // Without a flag from the caller, the AA and frequency that _tacan_beacon_params settled on
  // stand.
  if (!aa_given) return;
  // The caller's air-to-air flag, with the frequency it gives.
  const bool aa = aa_given->is_boolean() ? aa_given->get<bool>() : !(aa_given->is_null() || *aa_given == 0);
  // The frequency depends on the flag, the band and the channel, so it is worked out again after
  // the flag is overridden; otherwise AA and frequency could disagree. A band that is missing or
  // not text counts as X, and a channel without a whole number as 1. The result in MHz is
  // multiplied by 1000000 because the command stores hertz.
  const std::string band = inner->value("modeChannel", json("X")).is_string() ? inner->value("modeChannel", std::string("X")) : "X";
  (*inner)["AA"] = aa;
  (*inner)["frequency"] =
      tacan_beacons::_calc_tacan_frequency_mhz(aa, band, tl::whole_form(inner->value("channel", json(1))).value_or(1)) *
      1000000;
}

}  // namespace wendral::task_resolvers
