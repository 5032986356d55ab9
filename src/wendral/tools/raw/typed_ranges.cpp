// The typed tools' ranges and rules for the fields set_raw_lua can write too.
#include "wendral/tools/raw/typed_ranges.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "kestrix/value_json.h"
#include "mcp/types.h"
#include "wendral/boundary/models.h"
#include "wendral/boundary/tool_kinds.h"
#include "wendral/boundary/trigger_kinds.h"
#include "wendral/install/ed_cloud_presets.h"
#include "wendral/mission/open/load_tolerance.h"
#include "wendral/mission/settings/editor_temperature.h"
#include "wendral/mission/settings/mission_options.h"
#include "wendral/mission/settings/weather_fields.h"
#include "wendral/mission/settings/weather_fog.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/raw/raw.h"
#include "wendral/triggers/ed_definitions.h"

namespace wendral::tools::raw {

using kestrix::Key;
using kestrix::Table;
using kestrix::Value;
using json = nlohmann::ordered_json;

namespace {

// A rule in a tool's own words where no range row holds it: the sentence (ending with a full stop) of a value that
// breaks it, or none. Given the value's path as a raw write names it, and the mission.
using Rule = std::function<std::optional<std::string>(const std::string&, const Value&, const kestrix::Mission&)>;

// One field a typed tool writes: its path below the section ("[]" each entry of a list, "*" each key of a table),
// the tool and its argument, or the rule the tool holds it to.
struct TypedField {
  std::string section;
  std::vector<std::string> path;
  std::string tool;
  std::string arg;
  bool zero_is_none = false;  // 0 is the editor's own value for "none" (dust switched off)
  bool degrees = false;       // a whole degree, which the editor writes up to a hair off (358.99996309649998)
  Rule rule = {};
};

// How far off a whole degree the editor's own save writes a wind's direction.
constexpr double EDITORS_DEGREE_HAIR = 0.0001;

// The keys a goal holds, as the goal tools and the Mission Editor write them.
const std::vector<std::string>& GOAL_KEYS() {
  static const std::vector<std::string> keys = {"side", "score", "predicate", "comment", "rules"};
  return keys;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
  return out;
}

// The last key of a path as a raw write names it.
std::string last_key(const std::string& label) {
  const std::size_t dot = label.rfind('.');
  return dot == std::string::npos ? label : label.substr(dot + 1);
}

// A mission option held to the values set_mission_options stores for it.
std::optional<std::string> option_rule(const std::string& name, const std::string& label, const Value& value) {
  const json given = kestrix::as_json(value);
  Value stored;
  try {
    stored = mission_options::parse(name, given);
  } catch (const mission_options::NotAnOption& e) {
    // Files of older editors hold a choice of 0 as false.
    if (!(given.is_boolean() && !given.get<bool>() && mission_options::label_for(name, Value(0))))
      return label + ": " + e.what();
    return std::nullopt;
  }
  const std::optional<double> a = kestrix::as_number(&stored), b = kestrix::as_number(&value);
  if ((a && b && !stored.is_boolean() && !value.is_boolean()) ? *a == *b : stored == value) return std::nullopt;
  return label + ": set_mission_options stores " + pyfmt::repr(given) + " as " +
         pyfmt::repr(kestrix::as_json(stored)) + ", which the game reads; write that.";
}

std::optional<std::string> cloud_preset_rule(const std::string& label, const Value& value, const kestrix::Mission&) {
  if (const std::string* name = value.if_text()) {
    if (load_tolerance::known_cloud_preset(*name)) return std::nullopt;
    try {
      if (ed_cloud_presets::get(*name)) return std::nullopt;
    } catch (const std::exception&) {
    }
  }
  return label + ": " + shown(value) + " is not one of DCS's cloud presets. The presets are: " +
         pyfmt::quoted_list(load_tolerance::cloud_preset_names()) + ".";
}

// The temperature held to the range set_weather clamps it to: the Mission Editor's for the map on the mission's date.
std::optional<std::string> temperature_rule(const std::string& label, const Value& value, const kestrix::Mission& m) {
  const std::optional<double> t = value.is_boolean() ? std::nullopt : kestrix::as_number(&value);
  if (!t) return label + " must be a number of degrees C, not " + shown(value) + ".";
  const std::optional<editor_temperature::Range> range = editor_temperature::editor_range(m);
  if (!range || (*t >= range->first && *t <= range->second)) return std::nullopt;
  return label + " must be from " + pyfmt::format_g(range->first) + " to " + pyfmt::format_g(range->second) +
         " C, the Mission Editor's range for this map on the mission's date (set_weather sets a temperature past it "
         "to its end), not " + pyfmt::format_g(*t) + ".";
}

// A weather number no typed tool writes, held to the range the Mission Editor's saved missions hold.
Rule editor_files_range(double lo, double hi, std::string unit) {
  return [lo, hi, unit](const std::string& label, const Value& value,
                        const kestrix::Mission&) -> std::optional<std::string> {
    const std::optional<double> n = value.is_boolean() ? std::nullopt : kestrix::as_number(&value);
    if (n && *n >= lo && *n <= hi) return std::nullopt;
    return label + " must be from " + pyfmt::format_g(lo) + " to " + pyfmt::format_g(hi) + unit +
           ", the range the Mission Editor's saved missions hold, not " + shown(value) + ".";
  };
}

// A weather choice the Mission Editor writes as a whole number from 0 to `last` (its `what`, "weather types").
Rule editor_choice(std::int64_t last, std::string what) {
  return [last, what](const std::string& label, const Value& value,
                      const kestrix::Mission&) -> std::optional<std::string> {
    if (const std::int64_t* i = value.if_integer(); i && *i >= 0 && *i <= last) return std::nullopt;
    if (const double* d = value.if_real(); d && *d >= 0 && *d <= static_cast<double>(last) && *d == std::floor(*d))
      return std::nullopt;
    std::string choices;
    for (std::int64_t n = 0; n <= last; ++n)
      choices += (n == 0 ? "" : n == last ? " or " : ", ") + std::to_string(n);
    return label + " must be one of " + choices + ", the " + what + " the Mission Editor writes, not " + shown(value) +
           ".";
  };
}

// The halo presets the Mission Editor's saved missions hold ("off" is no halo, which the loader gives a weather
// without one). No export of the game lists the rest, so only these are known.
const std::vector<std::string>& HALO_PRESETS() {
  static const std::vector<std::string> names = {"auto", "off"};
  return names;
}

std::optional<std::string> halo_preset_rule(const std::string& label, const Value& value, const kestrix::Mission&) {
  if (const std::string* name = value.if_text())
    if (std::find(HALO_PRESETS().begin(), HALO_PRESETS().end(), *name) != HALO_PRESETS().end()) return std::nullopt;
  return label + ": " + shown(value) + " is not one of the halo presets the Mission Editor's saved missions hold: " +
         pyfmt::quoted_list(HALO_PRESETS()) + ".";
}

// The most slots a ground control role holds on one side (the editor's own files hold 0 to 8).
constexpr std::int64_t MOST_ROLE_SLOTS = 100;

// A ground control role's count of slots on one side (its red, blue and neutrals; its name is a text): a whole number
// from 0 to MOST_ROLE_SLOTS.
std::optional<std::string> role_count_rule(const std::string& label, const Value& value, const kestrix::Mission&) {
  if (const std::int64_t* i = value.if_integer(); i && *i >= 0 && *i <= MOST_ROLE_SLOTS) return std::nullopt;
  if (const double* d = value.if_real(); d && *d >= 0 && *d <= MOST_ROLE_SLOTS && *d == std::floor(*d))
    return std::nullopt;
  return label + " must be a whole number of slots from 0 to " + std::to_string(MOST_ROLE_SLOTS) + ", not " +
         shown(value) + ".";
}

// A goal's comment held to add_goal's: at most as many characters as a name (a comment of another kind is the goals'
// loader's to judge).
std::optional<std::string> goal_comment_rule(const std::string& label, const Value& value, const kestrix::Mission&) {
  const std::string* text = value.if_text();
  if (!text) return std::nullopt;
  const std::size_t length = mcp::characters(*text);
  if (length <= models::kMostNameChars) return std::nullopt;
  return label + ": " + models::text_too_long("A comment", length, "");
}

// A trigger zone's heading, in radians as the file stores it: a finite angle of at most one turn either way.
std::optional<std::string> zone_heading_rule(const std::string& label, const Value& value, const kestrix::Mission&) {
  constexpr double TURN = 2 * M_PI;
  const std::optional<double> h = value.is_boolean() ? std::nullopt : kestrix::as_number(&value);
  if (h && std::isfinite(*h) && std::fabs(*h) <= TURN) return std::nullopt;
  return label + " must be a finite angle within one turn, from " + pyfmt::format_g(-TURN) + " to " +
         pyfmt::format_g(TURN) + " radians as the file stores it, not " + shown(value) + ".";
}

// A trigger zone's id: a whole number from 1, as the zone tools number zones (the section's loader holds it to an
// integer).
std::optional<std::string> zone_id_rule(const std::string& label, const Value& value, const kestrix::Mission&) {
  if (const std::int64_t* i = value.if_integer(); !i || *i >= 1) return std::nullopt;
  return label + " must be a whole number of 1 or more, as the zone tools number zones, not " + shown(value) + ".";
}

std::optional<std::string> goal_key_rule(const std::string& label, const Value&, const kestrix::Mission&) {
  const std::string key = last_key(label);
  if (std::find(GOAL_KEYS().begin(), GOAL_KEYS().end(), key) != GOAL_KEYS().end()) return std::nullopt;
  return pyfmt::excerpt(label) + " is no key a goal holds: a goal holds " + joined(GOAL_KEYS()) +
         ", as the goal tools and the Mission Editor write them.";
}

// The kind add_goal holds a flag to.
const param_kinds::Kind& goal_flag_kind() {
  static const param_kinds::Kind kind = trigger_kinds::for_entry("conditions", "FlagIsTrue")->table.at("flag");
  return kind;
}

// A goal's rule holds every field of its condition as add_goal builds it, none of them empty, and each flag a
// flag's name or number.
std::optional<std::string> goal_rule_rule(const std::string& label, const Value& value, const kestrix::Mission&) {
  const Table* rule = value.table();
  const Value* predicate = rule ? rule->find("predicate") : nullptr;
  if (!predicate || !predicate->if_text()) return std::nullopt;  // the goals' loader names a rule of no condition
  const ed_triggers::PredicateDefinition* def = nullptr;
  try {
    def = ed_triggers::definitions()->conditions.find(*predicate->if_text());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!def) return std::nullopt;
  for (const ed_triggers::FieldDefinition& field : def->fields) {
    if (!field.id) continue;
    const Value* v = rule->find(*field.id);
    const std::string named = label + "." + *field.id;
    if (!v || v->is_nil() || (v->if_text() && v->if_text()->empty()))
      return label + " is a " + *predicate->if_text() + " rule without its " + *field.id +
             ", which add_goal refuses: give it one.";
    if (field.id->rfind("flag", 0) == 0 && field.type && *field.type == "text") {
      try {
        param_kinds::check(named, kestrix::as_json(*v), goal_flag_kind(), "");
      } catch (const param_kinds::WrongKind& e) {
        return std::string(e.what());
      }
    }
  }
  return std::nullopt;
}

const std::vector<TypedField>& typed_fields() {
  static const std::vector<TypedField> fields = [] {
    std::vector<TypedField> out;
    for (const weather_fields::Field& f : weather_fields::FIELDS())
      out.push_back({"weather", f.path, "set_weather", f.arg, f.zero_is_none, f.degrees});
    out.insert(out.end(), {
        {"weather", {"clouds", "preset"}, "set_weather", "", false, false, cloud_preset_rule},
        {"weather", {"season", "temperature"}, "set_weather", "", false, false, temperature_rule},
        {"weather", {"qnh"}, "set_raw_lua", "", false, false, editor_files_range(720, 790, " mmHg")},
        {"weather", {"clouds", "base"}, "set_raw_lua", "", false, false, editor_files_range(0, 5000, " m")},
        {"weather", {"type_weather"}, "set_raw_lua", "", false, false, editor_choice(2, "weather types")},
        {"weather", {"halo", "preset"}, "set_raw_lua", "", false, false, halo_preset_rule},
        // The ranges the game's weather presets and the Mission Editor's saved missions hold.
        {"weather", {"clouds", "density"}, "set_raw_lua", "", false, false, editor_files_range(0, 10, "")},
        {"weather", {"clouds", "iprecptns"}, "set_raw_lua", "", false, false, editor_choice(4, "precipitation kinds")},
        {"weather", {"clouds", "thickness"}, "set_raw_lua", "", false, false, editor_files_range(0, 2000, " m")},
        {"weather", {"atmosphere_type"}, "set_raw_lua", "", false, false, editor_choice(1, "atmosphere types")},
        {"weather", {"groundTurbulence"}, "set_raw_lua", "", false, false, editor_files_range(0, 60, "")},
        {"weather", {"fog", "thickness"}, "set_raw_lua", "", false, false, editor_files_range(0, 1000, " m")},
        {"triggers", {"zones", "[]", "heading"}, "the zone tools", "", false, false, zone_heading_rule},
        {"triggers", {"zones", "[]", "zoneId"}, "the zone tools", "", false, false, zone_id_rule},
        {"groundControl", {"roles", "*", "red"}, "the Mission Editor", "", false, false, role_count_rule},
        {"groundControl", {"roles", "*", "blue"}, "the Mission Editor", "", false, false, role_count_rule},
        {"groundControl", {"roles", "*", "neutrals"}, "the Mission Editor", "", false, false, role_count_rule},
        {"goals", {"[]", "*"}, "add_goal", "", false, false, goal_key_rule},
        {"goals", {"[]", "score"}, "add_goal", "score"},
        {"goals", {"[]", "comment"}, "add_goal", "", false, false, goal_comment_rule},
        {"goals", {"[]", "rules", "[]"}, "add_goal", "", false, false, goal_rule_rule},
    });
    for (const auto& [name, path] : mission_options::NAMES()) {
      TypedField option{"forcedOptions", {}, "set_mission_options", ""};
      for (std::size_t from = 0;;) {
        const std::size_t dot = path.find('.', from);
        option.path.push_back(path.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) break;
        from = dot + 1;
      }
      option.rule = [name = name](const std::string& label, const Value& value, const kestrix::Mission&) {
        return option_rule(name, label, value);
      };
      out.push_back(std::move(option));
    }
    return out;
  }();
  return fields;
}

// Each value at the field's path in `section`, with its path as a raw write names it.
void each_value(const Value& section, const TypedField& field, std::size_t step, const std::string& label,
                const std::function<void(const std::string&, const Value&)>& visit) {
  if (step == field.path.size()) return visit(label, section);
  const Table* t = section.table();
  if (!t) return;
  if (field.path[step] == "[]") {
    for (const auto& e : *t)
      each_value(e.value, field, step + 1, label + "[" + e.key.text_form() + "]", visit);
    return;
  }
  if (field.path[step] == "*") {
    for (const auto& e : *t)
      each_value(e.value, field, step + 1, label + (label.empty() ? "" : ".") + e.key.text_form(), visit);
    return;
  }
  if (const Value* v = t->find(Key(field.path[step])))
    each_value(*v, field, step + 1, label + (label.empty() ? "" : ".") + field.path[step], visit);
}

// Holds one value to the field's tool range or rule; the refusal names `label` and ends with `end`.
void check(const TypedField& field, const std::string& label, const Value& value, const kestrix::Mission& mission,
           const std::string& end) {
  if (field.rule) {
    if (std::optional<std::string> broken = field.rule(label, value, mission))
      throw RawRefusal(end.empty() ? *broken : *broken + " " + end);
    return;
  }
  if (field.zero_is_none && value.is_number() && kestrix::as_number(&value) == 0.0) return;
  json given = kestrix::as_json(value);
  if (field.degrees && given.is_number_float()) {
    const double whole = std::round(given.get<double>());
    if (std::fabs(given.get<double>() - whole) <= EDITORS_DEGREE_HAIR) given = whole;
  }
  if (field.tool == "add_goal") {
    param_kinds::check(label, given, trigger_kinds::GOAL().table.at(field.arg), end);
    return;
  }
  for (const auto& [path, arg] : *tool_kinds::tool_rows(field.tool))
    if (path == field.arg) {
      tool_kinds::Arg held = arg;
      held.end = end;
      tool_kinds::check_arg(label, given, held);
      return;
    }
}

// The value at `label` (a path below the section) in `section`, or null.
const Value* at(const Value& section, const std::vector<Token>& tokens) {
  const Value* cur = &section;
  for (const Token& t : tokens) {
    const Table* table = cur->table();
    if (!table) return nullptr;
    cur = table->find(t.is_index && t.index ? Key(*t.index) : Key(t.text));
    if (!cur) return nullptr;
  }
  return cur;
}

}  // namespace

void refuse_past_typed_ranges(const std::string& section, const Value& written, const Value& before,
                              const kestrix::Mission& mission) {
  for (const TypedField& field : typed_fields()) {
    if (section != field.section) continue;
    each_value(written, field, 0, "", [&](const std::string& label, const Value& value) {
      const Value* was = at(before, _parse_path(label));
      if (!was || !(*was == value))
        check(field, section + (label.front() == '[' ? "" : ".") + label, value, mission,
              std::string(tool_kinds::NOTHING_CHANGED));
    });
  }
}

void refuse_key_no_goal_holds(const std::vector<Token>& below_goals, const kestrix::Mission& mission) {
  if (below_goals.size() < 2 || below_goals[1].is_index) return;
  const Value* goals = mission.mission->find("goals");
  const Value* was = goals ? at(*goals, {below_goals[0], below_goals[1]}) : nullptr;
  if (was) return;
  const std::string label = "goals[" + below_goals[0].text + "]." + below_goals[1].text;
  if (std::optional<std::string> broken = goal_key_rule(label, Value(), mission))
    throw RawRefusal(*broken + " " + std::string(tool_kinds::NOTHING_CHANGED));
}

bool fog_with_dust(const kestrix::Mission& mission) {
  const Table* weather = kestrix::child_table(mission.mission.get(), "weather");
  const Value* dust = weather ? weather->find("enable_dust") : nullptr;
  return dust && dust->if_boolean() && *dust->if_boolean() && weather_fog::read_by_the_game(mission);
}

std::string fog_with_dust_refusal() {
  return "Dust cannot be switched on while the mission has fog -- the Mission Editor does not allow both. " +
         std::string(tool_kinds::NOTHING_CHANGED);
}

std::vector<json> typed_range_findings(const kestrix::Mission& mission) {
  std::vector<json> out;
  for (const TypedField& field : typed_fields()) {
    const Value* section = mission.mission->find(field.section);
    if (!section) continue;
    each_value(*section, field, 0, "", [&](const std::string& label, const Value& value) {
      const std::string named = field.section + (label.front() == '[' ? "" : ".") + label;
      try {
        check(field, named, value, mission, "");
      } catch (const Refusal& e) {
        std::string why = e.what();
        while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
        out.push_back(json{{"message", why + ": " + field.tool + " would not write it."}});
      }
    });
  }
  if (fog_with_dust(mission))
    out.push_back(json{{"message", "The weather has both fog and dust switched on -- the Mission Editor does not "
                                   "allow both."}});
  return out;
}

}  // namespace wendral::tools::raw
