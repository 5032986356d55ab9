// What an opened mission holds that the mission model does not know: task entries, enumeration values, unit
// types and cloud presets. The tree keeps all of it as stored; the open reports each one to the user.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"
#include "wendral/mission/open/model_rules.h"

namespace wendral::load_tolerance {

using ordered_json = nlohmann::ordered_json;

// The model's vocabularies, read once from the shipped table.
bool known_task_id(std::string_view id);
bool known_wrapped_action(std::string_view id);
bool known_option_number(const kestrix::Value& number);
bool known_engage_targets_key(const kestrix::Value& key);
bool known_point_action(const kestrix::Value& action);
bool known_skill(const kestrix::Value& skill);
bool known_precipitation(const kestrix::Value& value);
bool known_cloud_preset(std::string_view name);
// The cloud presets the model knows, in the shipped table's order.
const std::vector<std::string>& cloud_preset_names();

// One task table checked as the model reads it: an entry it cannot read is kept and (unless the game's own
// option table declares the option) added to the report's skipped content. The tasks a combo or controlled
// task holds are checked too. The table is never changed.
void check_task(const kestrix::Table& task, model_rules::LoadReport& report);

// The entry of an unknown enumeration value (one per occurrence).
ordered_json unknown_value_entry(std::string_view category, std::string_view noun, const kestrix::Value& value);
// Adds the unknown-type entry of a plane, helicopter or ship type unless the report already holds one for the
// same category and type.
void record_unknown_type(model_rules::LoadReport& report, std::string_view category, const kestrix::Value& type);
// The entry of an unknown cloud preset, with the game's base limits where its cloud definitions give both.
ordered_json unknown_cloud_preset_entry(const std::string& name);

// The load step: walks the opened tree (each side's countries and groups, units before route points, then the
// weather) and reports what the model does not know, in that order.
void report_unknown_content(model_rules::LoadContext& ctx);

}  // namespace wendral::load_tolerance
