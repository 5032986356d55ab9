/*
 * Builds six tasks from a caller's parameters: an attack on a group, engagements by group, unit or
 * target type, and fire at a point. Each builder reads its parameters through TaskReads, fills a
 * JSON object in which values the caller left out get fixed defaults, and wraps it with plain. The
 * two builders that take target types share one path: target_types_of resolves the names, then
 * write_target_types stores them. ATTACK_BUILDERS pairs the accepted task names with the builders.
 */
#include "wendral/tasks/builders_attack.h"

#include <optional>
#include <string>

#include "kestrix/value_json.h"
#include "wendral/tasks/builder_forms.h"
#include "wendral/tasks/ed_weapon_defaults.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/task_resolvers.h"
#include "wendral/text/value_text.h"

namespace wendral::task_builders {

namespace td = task_door;
namespace tl = task_lookups;
namespace tr = task_resolvers;
using json = nlohmann::ordered_json;

namespace {

// The caller's target types resolved in the caller's order; empty for none or an empty list.
std::vector<std::string> target_types_of(tl::TaskReads& params) {
  // A missing value, null and an empty list all come back empty, which write_target_types then
  // stores as "All". A value that is not a list is refused instead of being taken as one name.
  std::optional<json> given = params.get("target_types");
  std::vector<std::string> out;
  if (!given || given->is_null()) return out;
  if (!given->is_array())
    throw tl::TaskRefusal("target_types must be a list of target-category strings, got " +
                          value_text::kind_of(*given) + ".");
  for (const json& name : *given) out.push_back(tr::_resolve_target_type(name));
  return out;
}

// The target types as the task stores them: numbered in order, and their ids joined by ";"; "All" for none.
void write_target_types(json& p, std::vector<std::string> types) {
  // The list is taken by value so that "All" can be put in here without touching the caller's.
  // Both keys come from this one list and must agree: Planes and Ships give the list of two and
  // the text "Planes;Ships"; an empty list gives "All" in both.
  if (types.empty()) types = {"All"};
  std::string value;
  for (const std::string& t : types) value += (value.empty() ? "" : ";") + t;
  p["targetTypes"] = types;
  p["value"] = value;
}

}  // namespace

td::BuiltTask attack_group(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  // named_group also checks the id against the mission when there is one; 0 and a held stored
  // target pass.
  json gid = named_group(params, call.mission);
  json group_attack = false;
  if (params.contains("group_attack")) group_attack = tl::_as_boolean(params.at("group_attack"), "group_attack");
  // Kept optional so that a given 0 differs from no altitude: 0 stores altitude 0 with
  // altitudeEnabled true, while leaving it out stores 0 with the flag false.
  std::optional<json> altitude;
  if (params.contains("altitude_m")) altitude = tl::_as_number(params.at("altitude_m"), "altitude_m");
  td::BuiltTask out = plain("AttackGroup", json{{"groupId", gid},
                                                {"weaponType", AUTO_WEAPON},
                                                {"groupAttack", group_attack},
                                                {"attackQtyLimit", false},
                                                {"attackQty", 1},
                                                {"altitudeEnabled", altitude.has_value()},
                                                {"altitude", altitude.value_or(json(0))},
                                                {"directionEnabled", false},
                                                {"direction", 0},
                                                {"expend", "Auto"}});
  // Runs after the task is built because it works on the finished object, where weaponType still
  // holds AUTO_WEAPON.
  tr::_with_callers_weapon(out.task, params);
  return out;
}

td::BuiltTask engage_group(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  json gid = tl::_as_number(*params.get("group_id", json(0)), "group_id", true);
  json visible = tl::_as_boolean(*params.get("visible", json(false)), "visible");
  return plain("EngageGroup", json{{"groupId", gid}, {"visible", visible}, {"priority", 1}, {"weaponType", AUTO_WEAPON}});
}

td::BuiltTask engage_targets(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  // There are three cases. Without a distance, or with null, maxDistEnabled is false and no
  // maxDist is stored. With 0 the flag is false but maxDist 0 is stored. With 15000 the flag is
  // true and maxDist is 15000.
  std::optional<json> distance = params.get("max_distance_m");
  if (distance && !distance->is_null()) distance = tl::_as_number(*distance, "max_distance_m");
  std::optional<json> priority;
  if (params.contains("priority")) priority = tl::_as_number(params.at("priority"), "priority", true);
  const std::vector<std::string> types = target_types_of(params);

  json p = json::object();
  write_target_types(p, types);
  // Null has to be ruled out before the number is read, since get<double> throws on a JSON null.
  const bool far = distance && !distance->is_null();
  p["maxDistEnabled"] = far && distance->get<double>() != 0;
  if (far) p["maxDist"] = *distance;
  p["priority"] = priority.value_or(json(0));
  return plain("EngageTargets", std::move(p));
}

td::BuiltTask engage_unit(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  // Refuses parameters outside this list before any value is read, so a misspelt name is reported
  // instead of being silently replaced by a default.
  tl::_reject_unsupported_task_params(params, {"unit_id", "visible"}, "EngageUnit");
  json uid = tl::_as_number(*params.get("unit_id", json(0)), "unit_id", true);
  // An id of 0, which is also the default, names no unit and is not looked up; without a mission
  // there is nothing to look it up in.
  if (call.mission && uid != 0) tl::_validate_attack_target_unit(*call.mission, uid);
  json visible = tl::_as_boolean(*params.get("visible", json(false)), "visible");
  return plain("EngageUnit", json{{"unitId", uid},
                                  {"visible", visible},
                                  {"groupAttack", false},
                                  {"priority", 1},
                                  {"weaponType", AUTO_WEAPON},
                                  {"directionEnabled", false},
                                  {"direction", 0},
                                  {"altitudeEnabled", false},
                                  {"attackQtyLimit", false},
                                  {"attackQty", 0}});
}

td::BuiltTask engage_targets_in_zone(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, {"position", "radius_m", "target_types"}, "EngageTargetsInZone");
  // With no mission this accepts only an x/y point and refuses a latitude and longitude.
  const coords::XY centre = task_point(call, "EngageTargetsInZone");
  // The radius is in metres, 5000 when the caller gives none.
  json radius = 5000;
  if (params.contains("radius_m")) radius = tl::_as_number(params.at("radius_m"), "radius_m");
  const std::vector<std::string> types = target_types_of(params);

  json p = json::object();
  write_target_types(p, types);
  p["priority"] = 0;
  // The centre is stored as two plain keys beside the others, not as a nested point.
  p["x"] = centre.x;
  p["y"] = centre.y;
  p["zoneRadius"] = radius;
  return plain("EngageTargetsInZone", std::move(p));
}

td::BuiltTask fire_at_point(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, {"position", "weapon_type", "rounds", "radius_m"}, "FireAtPoint");
  const coords::XY point = task_point(call, "FireAtPoint");
  // Whether rounds were given matters as well as their number: 20 stores expendQty 20 with
  // expendQtyEnabled true, while leaving it out stores 1 with the flag false.
  std::optional<json> rounds;
  if (params.contains("rounds")) rounds = tl::_as_number(params.at("rounds"), "rounds", true);
  json radius = 0;
  if (params.contains("radius_m")) radius = tl::_as_number(params.at("radius_m"), "radius_m");

  td::BuiltTask out = plain("FireAtPoint", json{{"x", point.x},
                                                {"y", point.y},
                                                {"expendQty", rounds.value_or(json(1))},
                                                {"expendQtyEnabled", rounds.has_value()},
                                                {"zoneRadius", radius},
                                                {"templateId", ""},
                                                {"weaponType", AUTO_WEAPON},
                                                {"alt_type", 1}});
  // A reference into out.task, so the writes below change the task that is returned.
  json& p = out.task["params"];
  // The extra key is added only when the group that gets the task is found in the mission and is a
  // vehicle group. In every other case the key is absent, not 0.
  if (call.mission && call.group_id)
    if (auto g = tl::_group_or_none(call.mission, *call.group_id); g && tl::_group_category(*g) == "vehicle")
      p["counterbattaryRadius"] = 0;
  // Replaces the AUTO_WEAPON stored above, so it has to follow the building of the task.
  if (params.contains("weapon_type")) p["weaponType"] = ed_weapon_defaults::_ed_weapon_value(params.at("weapon_type"));
  return out;
}

const std::vector<BuilderRow>& ATTACK_BUILDERS() {
  // Built once, on the first call, and kept for the life of the program, so the returned reference
  // stays valid. Names in one row are alternatives for the same builder: "fireat" and
  // "fireatpoint" both lead to fire_at_point.
  static const std::vector<BuilderRow> rows = {
      {{"attackgroup", "attackgrp"}, attack_group},
      {{"engagegroup", "engagegrp"}, engage_group},
      {{"engagetargets"}, engage_targets},
      {{"engageunit"}, engage_unit},
      {{"engagetargetsinzone", "engagetargetsinzn"}, engage_targets_in_zone},
      {{"fireatpoint", "fireat"}, fire_at_point},
  };
  return rows;
}

}  // namespace wendral::task_builders
