/*
 * Builds the stored tables of the air-to-ground attack tasks. Most builders follow one path:
 * refuse unknown parameters, resolve the target, read the optional settings into a RunSettings,
 * write the panel's fields, then let finished() wrap them with the task id and apply the caller's
 * weapon. Tasks whose panel has no attack-quantity switch share switchless_run, while the others
 * write the switch according to whether a quantity was given. Carpet bombing goes its own way,
 * since it starts from a full default table and fills in the aim point afterwards.
 */
#include "wendral/tasks/builders_runs.h"

#include <cstdint>
#include <optional>
#include <string>

#include "wendral/tasks/builder_forms.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/task_resolvers.h"

namespace wendral::task_builders {

namespace td = task_door;
namespace tl = task_lookups;
namespace tr = task_resolvers;
using json = nlohmann::ordered_json;

namespace {

// Where a carpet lands when neither the caller, the waypoint nor the group gives a point.
constexpr double CARPET_PLACEHOLDER_X = -52946.816024994;
constexpr double CARPET_PLACEHOLDER_Y = -52425.804462374;
// Serves both as the default altitude and as the value the altitude switch is compared with in
// carpet_bombing, so changing it changes both.
constexpr double CARPET_ALTITUDE_M = 2000;
constexpr double CARPET_LENGTH_M = 500;

const std::set<std::string> BOMBING_PARAMS = {"position", "weapon_type", "expend",       "direction",
                                              "altitude_m", "group_attack", "attack_qty"};
const std::set<std::string> ATTACK_UNIT_PARAMS = {"unit_id",    "weapon_type",  "expend",    "direction",
                                                  "altitude_m", "group_attack", "attack_qty"};
const std::set<std::string> ATTACK_MAP_OBJECT_PARAMS = {"position", "weapon_type", "group_attack", "attack_qty"};
const std::set<std::string> STRAFING_PARAMS = {"position",     "weapon_type", "expend",  "direction",
                                               "group_attack", "attack_qty",  "length_m"};
const std::set<std::string> CARPET_BOMBING_PARAMS = {"position", "weapon_type", "expend", "altitude_m",
                                                     "carpet_length_m"};
const std::set<std::string> BOMBING_RUNWAY_PARAMS = {"airport_id", "weapon_type",  "expend",    "direction",
                                                     "altitude_m", "group_attack", "attack_qty"};

// The optional settings of an attack run, each present only when the caller gave it.
struct RunSettings {
  // An empty optional means the caller did not give the setting. The builders need that difference
  // to set the enabling switches, so a default must not be filled in here.
  std::optional<std::string> expend;
  std::optional<double> direction;  // radians
  std::optional<json> altitude;
  std::optional<json> group_attack;
  std::optional<json> attack_qty;
};

// Reads the settings the run's panel has, in the panel's order: expend, course, altitude, group attack,
// then the number of attacks (bounded by the expend read before it).
RunSettings run_settings(tl::TaskReads& params, bool expend_and_course, bool altitude) {
  // The two flags say which settings the panel has. A setting switched off by them is not read
  // here even if the caller gave it, which is why strafing and attack_map_object pass false for
  // what their parameter sets exclude.
  RunSettings s;
  if (expend_and_course && params.contains("expend")) s.expend = tr::_resolve_expend(params.at("expend"));
  if (expend_and_course && params.contains("direction")) s.direction = tr::_direction_radians(params.at("direction"));
  if (altitude && params.contains("altitude_m")) s.altitude = tl::_as_number(params.at("altitude_m"), "altitude_m");
  if (params.contains("group_attack")) s.group_attack = tl::_as_boolean(params.at("group_attack"), "group_attack");
  // The expend must already be in place, because it is handed on as the bound for the quantity.
  // Without one, an empty optional is passed.
  if (params.contains("attack_qty")) s.attack_qty = tr::_attack_qty(params.at("attack_qty"), s.expend);
  return s;
}

// The mission's map, for the lookups that need it; the resolver only caches the map description there.
kestrix::Mission& map_of(const td::BuilderCall& call) { return const_cast<kestrix::Mission&>(*call.mission); }

json point_params(const td::BuilderCall& call, const char* task_name) {
  const coords::XY xy = task_point(call, task_name);
  return json{{"x", xy.x}, {"y", xy.y}};
}

// The settings of a run whose panel has no attack-quantity switch, after its target fields.
void switchless_run(json& p, const RunSettings& s, bool altitude) {
  // Every field is written whether or not the caller gave it. With no settings the result is
  // expend "Auto", one attack, no group attack, and course and altitude at 0 with their switches
  // off.
  p["weaponType"] = AUTO_WEAPON;
  p["expend"] = s.expend.value_or("Auto");
  p["attackQty"] = s.attack_qty.value_or(1);
  p["attackQtyLimit"] = false;
  p["groupAttack"] = s.group_attack.value_or(false);
  p["directionEnabled"] = s.direction.has_value();
  // Both branches are wrapped as json so that a missing course is stored as the integer 0; a bare
  // conditional would turn it into the floating-point 0.0.
  p["direction"] = s.direction ? json(*s.direction) : json(0);
  if (altitude) {
    p["altitudeEnabled"] = s.altitude.has_value();
    p["altitude"] = s.altitude.value_or(0);
  }
}

// The caller's weapon over the automatic one, then the switch written false as the editor's panel does.
td::BuiltTask finished(const char* id, json p, tl::TaskReads& params, bool switchless) {
  json task = {{"id", id}, {"params", std::move(p)}};
  // The builders put the automatic weapon in the table first, so this call has to come after the
  // params are complete.
  tr::_with_callers_weapon(task, params);
  if (switchless) tr::_eds_attack_qty(task);
  return td::BuiltTask{std::move(task)};
}

// A stored reference a task edit keeps as the file holds it: read, never looked up.
bool held(tl::TaskReads& params, const char* key) {
  // The test looks at the plain object, so a value that turns out not to be a held reference is
  // left for the caller to read in the normal way.
  const json& plain = params.plain();
  auto it = plain.find(key);
  if (it == plain.end() || !tl::is_held_target(*it)) return false;
  // The result is dropped on purpose: the value was inspected through plain(), and this call makes
  // the access go through TaskReads as well.
  params.contains(key);
  return true;
}

}  // namespace

td::BuiltTask bombing(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tr::_refuse_attack_qty_switch("Bombing", params);
  tl::_reject_unsupported_task_params(params, BOMBING_PARAMS, "Bombing");
  json p = point_params(call, "Bombing");
  switchless_run(p, run_settings(params, true, true), true);
  return finished("Bombing", std::move(p), params, true);
}

td::BuiltTask attack_unit(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, ATTACK_UNIT_PARAMS, "AttackUnit");
  // A held reference is kept as it is. Otherwise a missing unit_id becomes 0, which names no
  // target and skips the lookup below, so a task can be built before its unit is chosen.
  json unit_id = held(params, "unit_id") ? tl::held_target()
                                         : tl::_as_number(*params.get("unit_id", json(0)), "unit_id", true);
  if (call.mission && !tl::is_held_target(unit_id) && unit_id != 0)
    tl::_validate_attack_target_unit(*call.mission, unit_id);
  const RunSettings s = run_settings(params, true, true);
  // Here the switch follows the caller: attack_qty of 3 gives attackQtyLimit true and attackQty 3,
  // and no attack_qty gives false and 1.
  json p = {{"unitId", unit_id},
            {"weaponType", AUTO_WEAPON},
            {"groupAttack", s.group_attack.value_or(false)},
            {"attackQtyLimit", s.attack_qty.has_value()},
            {"attackQty", s.attack_qty.value_or(1)},
            {"altitudeEnabled", s.altitude.has_value()}};
  // Unlike the tasks that go through switchless_run, altitude and direction are left out when not
  // given, and just their switches are stored.
  if (s.altitude) p["altitude"] = *s.altitude;
  p["directionEnabled"] = s.direction.has_value();
  if (s.direction) p["direction"] = *s.direction;
  p["expend"] = s.expend.value_or("Auto");
  return finished("AttackUnit", std::move(p), params, false);
}

td::BuiltTask attack_map_object(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, ATTACK_MAP_OBJECT_PARAMS, "AttackMapObject");
  json p = point_params(call, "AttackMapObject");
  // This panel has neither expend nor course nor altitude, so the quantity is checked without an
  // expend to bound it.
  const RunSettings s = run_settings(params, false, false);
  p["weaponType"] = AUTO_WEAPON;
  p["groupAttack"] = s.group_attack.value_or(false);
  p["attackQtyLimit"] = s.attack_qty.has_value();
  p["attackQty"] = s.attack_qty.value_or(1);
  return finished("AttackMapObject", std::move(p), params, false);
}

td::BuiltTask strafing(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tr::_refuse_attack_qty_switch("Strafing", params);
  tl::_reject_unsupported_task_params(params, STRAFING_PARAMS, "Strafing");
  json p = point_params(call, "Strafing");
  const RunSettings s = run_settings(params, true, false);
  // Read after the shared settings but written after switchless_run, so that length ends up as the
  // last of the run's fields. A missing length is stored as 0.
  json length = params.contains("length_m") ? tl::_as_number(params.at("length_m"), "length_m", true) : json(0);
  switchless_run(p, s, false);
  p["length"] = std::move(length);
  return finished("Strafing", std::move(p), params, true);
}

td::BuiltTask carpet_bombing(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, CARPET_BOMBING_PARAMS, "CarpetBombing");
  std::optional<std::string> expend;
  if (params.contains("expend")) expend = tr::_resolve_expend(params.at("expend"));
  json altitude = params.contains("altitude_m") ? tl::_as_number(params.at("altitude_m"), "altitude_m")
                                                : json(CARPET_ALTITUDE_M);
  json length = params.contains("carpet_length_m") ? tl::_as_number(params.at("carpet_length_m"), "carpet_length_m")
                                                   : json(CARPET_LENGTH_M);
  // The table starts complete, with the placeholder point in it, so it is valid to store even if
  // no aim point is found below. The altitude switch goes on when the value differs from the
  // default: 2500 gives true, while 2000 gives false whether given or omitted.
  json task = {{"id", "CarpetBombing"},
               {"params",
                {{"x", CARPET_PLACEHOLDER_X},
                 {"y", CARPET_PLACEHOLDER_Y},
                 {"altitude", altitude},
                 {"altitudeEnabled", altitude.get<double>() != CARPET_ALTITUDE_M},
                 {"attackQty", 1},
                 {"attackQtyLimit", false},
                 {"attackType", "Carpet"},
                 {"carpetLength", length},
                 {"expend", expend.value_or("Auto")},
                 {"groupAttack", false},
                 {"weaponType", AUTO_WEAPON}}}};
  tr::_with_callers_weapon(task, params);

  json& p = task["params"];
  // The first source present decides: the caller's position, then the waypoint, then the group's
  // first unit. A group that is not found or has no units leaves the aim empty, and the
  // placeholder stays.
  std::optional<std::pair<double, double>> aim;
  if (params.contains("position")) {
    const json at = point_params(call, "CarpetBombing");
    aim = {at["x"].get<double>(), at["y"].get<double>()};
  } else if (call.waypoint_xy) {
    aim = *call.waypoint_xy;
  } else if (call.mission && call.group_id) {
    if (auto g = tl::_group_or_none(call.mission, *call.group_id)) {
      auto units = g->group.units();
      if (!units.empty()) aim = units.front().position();
    }
  }
  if (aim) {
    p["x"] = aim->first;
    p["y"] = aim->second;
  }
  return td::BuiltTask{std::move(task)};
}

td::BuiltTask bombing_runway(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tr::_refuse_attack_qty_switch("BombingRunway", params);
  tl::_reject_unsupported_task_params(params, BOMBING_RUNWAY_PARAMS, "BombingRunway");
  if (!params.contains("airport_id"))
    throw tl::TaskRefusal(
        "BombingRunway requires an 'airport_id' target param (use list_airfields to find airfield ids).");
  json airport_id =
      held(params, "airport_id") ? tl::held_target() : tl::_as_number(params.at("airport_id"), "airport_id", true);
  if (call.mission) tr::_validate_attack_target_airport(map_of(call), airport_id);
  // The airfield's id is stored under the key runwayId; no single runway is picked here.
  json p = {{"runwayId", airport_id}};
  switchless_run(p, run_settings(params, true, true), true);
  return finished("BombingRunway", std::move(p), params, true);
}

const std::vector<BuilderRow>& RUNS_BUILDERS() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. A row lists the names that lead to its builder.
  static const std::vector<BuilderRow> rows = {
      {{"bombing"}, bombing},
      {{"attackunit"}, attack_unit},
      {{"attackmapobject", "attackmapobj"}, attack_map_object},
      {{"strafing"}, strafing},
      {{"carpetbombing", "carpetbomb"}, carpet_bombing},
      {{"bombingrunway", "bombrunway"}, bombing_runway},
  };
  return rows;
}

}  // namespace wendral::task_builders
