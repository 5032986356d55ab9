// The typed tools' ranges for the fields set_raw_lua can write too.
#include "wendral/tools/raw/typed_ranges.h"

#include <functional>
#include <optional>

#include "kestrix/value_json.h"
#include "wendral/boundary/tool_kinds.h"
#include "wendral/boundary/trigger_kinds.h"
#include "wendral/mission/settings/weather_fog.h"
#include "wendral/tools/raw/raw.h"

namespace wendral::tools::raw {

using kestrix::Key;
using kestrix::Table;
using kestrix::Value;
using json = nlohmann::ordered_json;

namespace {

// One field a typed tool writes: its path below the section ("[]" each entry of a list) and the tool's argument.
struct TypedField {
  const char* section;
  std::vector<const char*> path;
  const char* tool;
  const char* arg;
  bool zero_is_none = false;  // 0 is the editor's own value for "none" (dust switched off)
};

const std::vector<TypedField>& typed_fields() {
  static const std::vector<TypedField> fields = {
      {"weather", {"visibility", "distance"}, "set_weather", "visibility_m"},
      {"weather", {"wind", "atGround", "speed"}, "set_weather", "wind_ground_speed_ms"},
      {"weather", {"wind", "atGround", "dir"}, "set_weather", "wind_ground_dir"},
      {"weather", {"wind", "at2000", "speed"}, "set_weather", "wind_2000_speed_ms"},
      {"weather", {"wind", "at2000", "dir"}, "set_weather", "wind_2000_dir"},
      {"weather", {"wind", "at8000", "speed"}, "set_weather", "wind_8000_speed_ms"},
      {"weather", {"wind", "at8000", "dir"}, "set_weather", "wind_8000_dir"},
      {"weather", {"fog", "visibility"}, "set_weather", "fog_visibility_m"},
      {"weather", {"dust_density"}, "set_weather", "dust_density", true},
      {"goals", {"[]", "score"}, "add_goal", "score"},
  };
  return fields;
}

// Each value at the field's path in `section`, with its path as a raw write names it.
void each_value(const Value& section, const TypedField& field, std::size_t step, const std::string& label,
                const std::function<void(const std::string&, const Value&)>& visit) {
  if (step == field.path.size()) return visit(label, section);
  const Table* t = section.table();
  if (!t) return;
  if (std::string_view(field.path[step]) == "[]") {
    for (const auto& e : *t)
      each_value(e.value, field, step + 1, label + "[" + e.key.text_form() + "]", visit);
    return;
  }
  if (const Value* v = t->find(Key(field.path[step])))
    each_value(*v, field, step + 1, label + (label.empty() ? "" : ".") + field.path[step], visit);
}

// Holds one value to the field's tool range; the refusal names `label` and ends with `end`.
void check(const TypedField& field, const std::string& label, const Value& value, const std::string& end) {
  if (field.zero_is_none && value.is_number() && kestrix::as_number(&value) == 0.0) return;
  const json given = kestrix::as_json(value);
  if (std::string_view(field.tool) == "add_goal") {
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

void refuse_past_typed_ranges(const std::string& section, const Value& written, const Value& before) {
  for (const TypedField& field : typed_fields()) {
    if (section != field.section) continue;
    each_value(written, field, 0, "", [&](const std::string& label, const Value& value) {
      const Value* was = at(before, _parse_path(label));
      if (!was || !(*was == value)) check(field, section + (label.front() == '[' ? "" : ".") + label, value,
                                          std::string(tool_kinds::NOTHING_CHANGED));
    });
  }
}

bool fog_with_dust(const kestrix::Mission& mission) {
  const Table* weather = kestrix::child_table(mission.mission.get(), "weather");
  const Value* dust = weather ? weather->find("enable_dust") : nullptr;
  return dust && dust->if_boolean() && *dust->if_boolean() && weather_fog::shown(mission).on;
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
      const std::string named = std::string(field.section) + (label.front() == '[' ? "" : ".") + label;
      try {
        check(field, named, value, "");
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
