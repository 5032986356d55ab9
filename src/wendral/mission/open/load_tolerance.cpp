// The open's survey of what the mission model does not know, against the shipped vocabularies.
#include "wendral/mission/open/load_tolerance.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "kestrix/aircraft_types.h"
#include "kestrix/mission.h"
#include "kestrix/value_json.h"
#include "wendral/gamedata/embedded_data.h"
#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/install/ed_cloud_presets.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/text/pyfmt.h"

namespace wendral::load_tolerance {

using kestrix::Table;
using kestrix::Value;

namespace {

struct Vocabulary {
  std::set<std::string, std::less<>> task_ids, wrapped_actions, point_actions, skills, cloud_presets,
      engage_targets_keys;
  std::vector<std::string> cloud_preset_order;
  std::set<std::int64_t> option_numbers, precipitations;
};

const Vocabulary& vocabulary() {
  static const Vocabulary v = [] {
    auto bytes = embedded::find("mission/model_vocabulary.json");
    if (!bytes) throw std::logic_error("the model vocabulary mission/model_vocabulary.json is not shipped");
    const auto j = nlohmann::json::parse(*bytes);
    Vocabulary out;
    auto texts = [&](const char* key, std::set<std::string, std::less<>>& into) {
      for (const auto& s : j.at(key)) into.insert(s.get<std::string>());
    };
    texts("TASK_IDS", out.task_ids);
    texts("WRAPPED_ACTIONS", out.wrapped_actions);
    texts("POINT_ACTIONS", out.point_actions);
    texts("SKILLS", out.skills);
    texts("CLOUD_PRESETS", out.cloud_presets);
    for (const auto& name : j.at("CLOUD_PRESETS")) out.cloud_preset_order.push_back(name.get<std::string>());
    texts("ENGAGE_TARGETS_KEYS", out.engage_targets_keys);
    for (const auto& n : j.at("OPTION_NUMBERS")) out.option_numbers.insert(n.get<std::int64_t>());
    for (const auto& n : j.at("PRECIPITATIONS")) out.precipitations.insert(n.get<std::int64_t>());
    return out;
  }();
  return v;
}

// A number that stands for a whole number (an integer, or a real with no fraction), as an enumeration of
// whole numbers matches it.
std::optional<std::int64_t> whole(const Value& v) {
  if (auto i = v.if_integer()) return *i;
  if (auto d = v.if_real())
    if (*d >= -9.2e18 && *d <= 9.2e18 && *d == static_cast<double>(static_cast<std::int64_t>(*d)))
      return static_cast<std::int64_t>(*d);
  return std::nullopt;
}

bool known_text(const std::set<std::string, std::less<>>& set, const Value& v) {
  auto s = v.if_text();
  return s && set.count(*s) > 0;
}


Value value_at(const Table* t, std::string_view key) {
  if (!t) return Value();
  const Value* v = t->find(key);
  return v ? *v : Value();
}

// The quoted form of a stored value in a report sentence.
std::string quoted(const Value& v) { return pyfmt::repr(kestrix::as_json(v)); }

// The text form of a stored id: the text itself, a number in its Python form.
std::string stored_text(const Value& v) {
  if (auto s = v.if_text()) return *s;
  if (v.is_nil()) return "";
  return pyfmt::repr(kestrix::as_json(v));
}

bool game_declares_option(const Value& number) {
  auto n = whole(number);
  if (!n) return false;
  try {
    return dcs_task_filter::option_id_to_name().count(*n) > 0;
  } catch (...) {
    return false;
  }
}

constexpr const char* KEPT = "; preserved verbatim -- cannot be inspected or modified by the toolset.";
// A task the mission model does not hold but the task tools read: get_route lists it and modify_task edits it.
constexpr const char* KEPT_EDITABLE = "; preserved verbatim -- get_route lists it and modify_task edits it.";

void skip(model_rules::LoadReport& report, const Table& task, const char* construct, const Value& code,
          const std::string& message) {
  ordered_json entry = ordered_json::object();
  entry["construct"] = construct;
  entry["code"] = kestrix::as_json(code);
  const Value* id = task.find("id");
  entry["task_id"] = id ? kestrix::as_json(*id) : ordered_json("");
  const Value* number = task.find("number");
  entry["task_number"] = number ? kestrix::as_json(*number) : ordered_json(nullptr);
  entry["message"] = message;
  report.skipped_content.push_back(std::move(entry));
}

}  // namespace

bool known_task_id(std::string_view id) { return vocabulary().task_ids.count(id) > 0; }
bool known_wrapped_action(std::string_view id) { return vocabulary().wrapped_actions.count(id) > 0; }
bool known_option_number(const Value& number) {
  auto n = whole(number);
  return n && vocabulary().option_numbers.count(*n) > 0;
}
bool known_engage_targets_key(const Value& key) { return known_text(vocabulary().engage_targets_keys, key); }
bool known_point_action(const Value& action) { return known_text(vocabulary().point_actions, action); }
bool known_skill(const Value& skill) { return known_text(vocabulary().skills, skill); }
bool known_precipitation(const Value& value) {
  auto n = whole(value);
  return n && !value.is_boolean() && vocabulary().precipitations.count(*n) > 0;
}
bool known_cloud_preset(std::string_view name) { return vocabulary().cloud_presets.count(name) > 0; }
const std::vector<std::string>& cloud_preset_names() { return vocabulary().cloud_preset_order; }

void check_task(const Table& task, model_rules::LoadReport& report) {
  const Value id_value = value_at(&task, "id");
  const std::string id = stored_text(id_value);
  if (id == "WrappedAction") {
    const Table* action = kestrix::child_table(kestrix::child_table(&task, "params"), "action");
    const Value action_id = value_at(action, "id");
    const std::string aid = stored_text(action_id);
    if (aid == "Option") {
      const Value number = value_at(kestrix::child_table(action, "params"), "name");
      if (known_option_number(number) || game_declares_option(number)) return;
      skip(report, task, "task_option", number,
           "Unknown task option code " + quoted(number) + " (WrappedAction/Option)" + KEPT);
    } else if (!known_wrapped_action(aid)) {
      skip(report, task, "wrapped_action", action_id.is_nil() ? Value("") : action_id,
           "Unknown wrapped action " + quoted(action_id.is_nil() ? Value("") : action_id) + KEPT);
    }
    return;
  }
  if (id == "EngageTargets") {
    const Value key = value_at(&task, "key");
    if (!known_engage_targets_key(key))
      skip(report, task, "engage_targets_task", key,
           "Unknown EngageTargets key " + quoted(key) + (key.is_nil() ? KEPT_EDITABLE : KEPT));
    return;
  }
  if (!known_task_id(id)) {
    const Value code = id_value.is_nil() ? Value("") : id_value;
    skip(report, task, "task", code, "Unknown task id " + quoted(code) + (id == "Strafing" ? KEPT_EDITABLE : KEPT));
    return;
  }
  // The tasks a known task holds are read as tasks of their own.
  const Table* params = kestrix::child_table(&task, "params");
  if (id == "ComboTask") {
    if (const Table* tasks = kestrix::child_table(params, "tasks"))
      for (const auto& e : *tasks)
        if (const Table* t = e.value.table()) check_task(*t, report);
  } else if (id == "ControlledTask") {
    if (const Table* t = kestrix::child_table(params, "task")) check_task(*t, report);
  }
}

ordered_json unknown_value_entry(std::string_view category, std::string_view noun, const Value& value) {
  ordered_json entry = ordered_json::object();
  entry["category"] = category;
  entry["type"] = kestrix::as_json(value);
  entry["message"] = "Unknown " + std::string(noun) + " " + quoted(value) +
                     "; preserved verbatim (round-trips on save) but cannot be interpreted by the toolset.";
  return entry;
}

void record_unknown_type(model_rules::LoadReport& report, std::string_view category, const Value& type) {
  const ordered_json stored = kestrix::as_json(type);
  for (const auto& e : report.unknown_types)
    if (e.value("category", "") == category && e.contains("type") && e["type"] == stored) return;
  ordered_json entry = ordered_json::object();
  entry["category"] = category;
  entry["type"] = stored;
  entry["message"] = "Unknown " + std::string(category) + " type " + quoted(type) +
                     "; loaded as a placeholder. It round-trips verbatim on save (no data loss) but cannot be "
                     "inspected or modified by the toolset -- its capabilities are unknown to wendral (likely a "
                     "community mod).";
  report.unknown_types.push_back(std::move(entry));
}

ordered_json unknown_cloud_preset_entry(const std::string& name) {
  std::optional<std::pair<double, double>> limits;
  try {
    if (auto declared = ed_cloud_presets::get(name); declared && declared->alt_min_m && declared->alt_max_m)
      limits = std::make_pair(*declared->alt_min_m, *declared->alt_max_m);
  } catch (...) {
    limits.reset();
  }
  std::string message = "Unknown cloud preset " + pyfmt::repr(name) +
                        "; loaded as a placeholder. It round-trips verbatim on save (no data loss) but its cloud "
                        "parameters are unknown to wendral (likely a newer stock preset).";
  if (limits)
    message += " Base limits " + pyfmt::format_g(limits->first) + "-" + pyfmt::format_g(limits->second) +
               " m are ED's own, read from Config/Effects/clouds.lua.";
  else
    message += " ED's own limits could not be read either, so the base range is left wide open rather than guessed.";
  ordered_json entry = ordered_json::object();
  entry["category"] = "cloud_preset";
  entry["type"] = name;
  entry["message"] = message;
  return entry;
}

namespace {

// Whether the model's map of a category holds the type: the aircraft maps for planes and helicopters, the
// unit catalogue's ships for ships.
bool model_knows(std::string_view category, const Value& type) {
  auto id = type.if_text();
  if (!id) return false;
  if (category == "plane") return kestrix::known_type(kestrix::plane_map(), *id) != nullptr;
  if (category == "helicopter") return kestrix::known_type(kestrix::helicopter_map(), *id) != nullptr;
  const auto& types = ed_unit_types::TYPES();
  auto it = types.find(*id);
  return it != types.end() && it->second == "ship";
}

void check_unit(const Table& unit, std::string_view category, model_rules::LoadReport& report) {
  if (category == "plane" || category == "helicopter" || category == "ship") {
    const Value type = value_at(&unit, "type");
    if (!model_knows(category, type)) record_unknown_type(report, category, type);
  }
  const Value* skill = unit.find("skill");
  if (skill && !kestrix::empty_or_false(skill) && !known_skill(*skill))
    report.unknown_types.push_back(unknown_value_entry("skill", "unit skill", *skill));
}

void check_point(const Table& point, model_rules::LoadReport& report) {
  if (const Value* action = point.find("action"); action && !known_point_action(*action))
    report.unknown_types.push_back(unknown_value_entry("waypoint_action", "waypoint action", *action));
  if (const Table* task = kestrix::child_table(&point, "task")) check_task(*task, report);
}

void check_group(const Table& group, std::string_view category, model_rules::LoadReport& report) {
  if (const Table* units = kestrix::child_table(&group, "units"))
    for (const auto& e : *units)
      if (const Table* u = e.value.table()) check_unit(*u, category, report);
  if (const Table* points = kestrix::child_table(kestrix::child_table(&group, "route"), "points"))
    for (const auto& e : *points)
      if (const Table* p = e.value.table()) check_point(*p, report);
}

void check_weather(const Table& weather, model_rules::LoadReport& report) {
  const Table* clouds = kestrix::child_table(&weather, "clouds");
  const Value precipitation = clouds && clouds->find("iprecptns") ? *clouds->find("iprecptns") : Value(0);
  if (!known_precipitation(precipitation))
    report.unknown_types.push_back(unknown_value_entry("precipitation", "precipitation type", precipitation));
  const Value preset = value_at(clouds, "preset");
  if (preset.is_nil()) return;
  if (auto name = preset.if_text()) {
    if (!known_cloud_preset(*name)) report.unknown_types.push_back(unknown_cloud_preset_entry(*name));
  } else {
    ordered_json entry = unknown_cloud_preset_entry(stored_text(preset));
    entry["type"] = kestrix::as_json(preset);
    report.unknown_types.push_back(std::move(entry));
  }
}

}  // namespace

void report_unknown_content(model_rules::LoadContext& ctx) {
  const Table* mission = ctx.mission.mission.get();
  if (const Table* sides = kestrix::child_table(mission, "coalition"))
    for (const auto& side : *sides) {
      // A side the game does not read is named, as an unknown type is; its groups are read as every side's.
      if (!coalitions::is_side_key(side.key))
        ctx.report.unknown_types.push_back(unknown_value_entry("coalition", "coalition key",
                                                               side.key.if_integer() ? Value(*side.key.if_integer())
                                                                                     : Value(side.key.text_form())));
      if (const Table* countries = kestrix::child_table(side.value.table(), "country"))
        for (const auto& c : *countries)
          for (std::string_view category : kestrix::GROUP_CATEGORIES)
            if (const Table* groups = kestrix::child_table(kestrix::child_table(c.value.table(), category), "group"))
              for (const auto& g : *groups)
                if (const Table* group = g.value.table()) check_group(*group, category, ctx.report);
    }
  if (const Table* weather = kestrix::child_table(mission, "weather")) check_weather(*weather, ctx.report);
}

}  // namespace wendral::load_tolerance
