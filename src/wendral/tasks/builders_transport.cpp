/*
 * Builds the tasks by which troops and cargo are carried: boarding, leaving, landing and slinging
 * loads. The builders check parameters, and where it matters the group's category, before they
 * resolve points, groups and units and write the table. Embarking and disembarking first write
 * troop lists keyed by group id and then pass the finished task to _editor_embark_tables, which
 * rewrites them as ordered lists unless the caller distributed the troops by hand. Lookups in the
 * mission are skipped when there is none.
 */
#include "wendral/tasks/builders_transport.h"

#include <algorithm>
#include <set>
#include <string>

#include "kestrix/value_json.h"
#include "wendral/tasks/builder_forms.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/task_panels.h"
#include "wendral/tasks/task_resolvers.h"
#include "wendral/text/pyfmt.h"
#include "wendral/triggers/zone_lookup.h"

namespace wendral::task_builders {

namespace td = task_door;
namespace tl = task_lookups;
namespace tr = task_resolvers;
using json = nlohmann::ordered_json;

namespace {

using Distribution = std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>>;

// Troop tables: index-keyed {1: gid, 2: gid, ...} is the list in order; value-keyed is {gid: gid}.
json index_keyed(const std::vector<std::int64_t>& gids) {
  // Groups 7 and 9 give [7, 9]; the position in the array stands for the index.
  json out = json::array();
  for (std::int64_t g : gids) out.push_back(g);
  return out;
}

// Groups 7 and 9 give {"7": 7, "9": 9}. A repeated id collapses into one entry, whereas
// index_keyed keeps both.
json value_keyed(const std::vector<std::int64_t>& gids) {
  json out = json::object();
  for (std::int64_t g : gids) out[std::to_string(g)] = g;
  return out;
}

// The seconds on the ground: the given whole number (0 included) with its switch on, else 300 with it off.
void write_duration(json& p, const std::optional<json>& duration) {
  p["duration"] = duration ? *duration : json(300);
  p["durationFlag"] = duration.has_value();
}

// The trigger zone of that id as the mission stores it, or the refusal listing the ids the mission has.
const kestrix::Table& zone_of(const kestrix::Mission& mission, std::int64_t id) {
  const std::vector<zones::ZoneRecord> records = zones::zone_records(mission);
  try {
    // The record list is gone once this returns, so what is handed back is the table the record
    // points to and not a part of the record itself.
    return *zones::find_zone(records, id).table;
  } catch (const zones::ZoneNotFound& e) {
    throw tl::TaskRefusal(e.what());
  }
}

json stored_number(const kestrix::Table& table, std::string_view key) {
  // A field the zone does not have is read as 0.
  const kestrix::Value* v = table.find(key);
  return v ? kestrix::as_json(*v) : json(0);
}

}  // namespace

void _editor_embark_tables(json& task, const kestrix::Mission* mission, const std::optional<json>& group_id,
                           const std::vector<std::int64_t>& gids, bool manual) {
  // A distribution made by the caller is kept exactly as embarking wrote it, along with its
  // value-keyed troop list.
  if (manual) return;
  json& p = task["params"];
  p["groupsForEmbarking"] = index_keyed(gids);
  // Disembarking writes no distribution, so its task is done after the list above.
  if (!p.contains("distribution")) return;
  // The whole load is assigned to the group's first unit. With lead unit 12 and troops 7 and 9 the
  // result is {"12": [7, 9]}; with no mission, group id or units it is an empty object.
  std::optional<std::int64_t> lead;
  if (mission && group_id && !group_id->is_null()) {
    auto g = tl::_group_or_none(mission, *group_id);
    if (!g)
      throw tl::TaskRefusal("group_id " + pyfmt::repr(*group_id) +
                            " is not a group in this mission; list_groups lists them.");
    auto units = g->group.units();
    if (!units.empty()) lead = units.front().id();
  }
  json distribution = json::object();
  if (lead) distribution[std::to_string(*lead)] = index_keyed(gids);
  p["distribution"] = std::move(distribution);
  // The assignment to the lead unit is a default and not a choice of the caller, so the switch
  // stays off although the table may be filled.
  p["distributionFlag"] = false;
}

td::BuiltTask embarking(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, {"distribution", "duration", "group_ids", "on_start", "position"},
                                      "Embarking");
  const coords::XY xy = task_point(call, "Embarking");
  const std::vector<std::int64_t> gids = tr::_embarking_group_ids(call.mission, params, "Embarking", true);
  const json on_start = tl::_as_boolean(*params.get("on_start", json(false)), "on_start");
  // The optional keeps apart a distribution that was not given and one that was given but is
  // empty. Both leave distributionFlag false, but an empty one still counts as manual at the end
  // and so keeps the value-keyed tables.
  std::optional<Distribution> distribution;
  if (params.contains("distribution")) distribution = tr::_validate_distribution(call.mission, params.at("distribution"));
  std::optional<json> duration;
  if (params.contains("duration")) duration = tl::_as_number(params.at("duration"), "duration", true);

  json p = {{"x", xy.x}, {"y", xy.y}};
  write_duration(p, duration);
  p["groupsForEmbarking"] = value_keyed(gids);
  json per_unit = json::object();
  if (distribution)
    for (const auto& [unit, troops] : *distribution) per_unit[std::to_string(unit)] = value_keyed(troops);
  p["distributionFlag"] = distribution && !distribution->empty();
  p["distribution"] = std::move(per_unit);
  p["onStartMission"] = on_start;
  td::BuiltTask out = plain("Embarking", std::move(p));
  // Has to run on the finished task, since it looks in the params for the keys written above.
  _editor_embark_tables(out.task, call.mission, call.group_id, gids, distribution.has_value());
  return out;
}

td::BuiltTask disembarking(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, {"group_ids", "position"}, "Disembarking");
  const coords::XY xy = task_point(call, "Disembarking");
  const std::vector<std::int64_t> gids = tr::_embarking_group_ids(call.mission, params, "Disembarking", false);
  td::BuiltTask out = plain("Disembarking", json{{"x", xy.x}, {"y", xy.y}, {"groupsForEmbarking", value_keyed(gids)}});
  _editor_embark_tables(out.task, call.mission, call.group_id, gids, false);
  return out;
}

td::BuiltTask embark_to_transport(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, {"position", "selected_type", "unit_id", "zone_radius"},
                                      "EmbarkToTransport");
  tr::_guard_group_category(call.mission, call.group_id, {"vehicle"}, "EmbarkToTransport");
  const bool by_type = params.contains("selected_type");
  const bool by_unit = params.contains("unit_id");
  if (by_type && by_unit)
    throw tl::TaskRefusal(
        "EmbarkToTransport: pass either selected_type (airframe type, the ME 'specific transport' form) or unit_id "
        "(a concrete unit), not both.");
  const coords::XY xy = task_point(call, "EmbarkToTransport");
  const json radius = tl::_as_number(*params.get("zone_radius", json(200)), "zone_radius");
  // -1 names no unit: the troops board whatever transport comes.
  json unit = -1;
  if (by_unit) {
    unit = tl::_as_number(params.at("unit_id"), "unit_id", true);
    // The value -1 can also come from the caller, and it is not looked up because it names no
    // unit.
    if (unit != -1 && call.mission) tl::_validate_attack_target_unit(*call.mission, unit);
  }

  json p = {{"x", xy.x}, {"y", xy.y}, {"zoneRadius", radius}};
  // The two forms store different keys: a chosen type writes selectedType alone, and the other
  // form writes the unit with its switch, which is off for -1.
  if (by_type) {
    p["selectedType"] = task_panels::_selected_transport_type(call.mission, call.group_id, params.at("selected_type"));
  } else {
    p["concretteUnitChecked"] = unit != -1;
    p["selectedUnit"] = unit;
  }
  return plain("EmbarkToTransport", std::move(p));
}

td::BuiltTask land(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, {"direction", "duration", "position"}, "Land");
  tr::_guard_group_category(call.mission, call.group_id, {"helicopter"}, "Land");
  const coords::XY xy = task_point(call, "Land");
  std::optional<json> duration = params.get("duration");
  // An explicit null counts as not given, so the task gets 300 seconds with the switch off, while
  // 0 is kept and turns the switch on.
  if (duration && duration->is_null()) duration.reset();
  if (duration) duration = tl::_as_number(*duration, "duration", true);

  json p = {{"x", xy.x}, {"y", xy.y}};
  write_duration(p, duration);
  // Without a direction neither key is written, not even a switch set to false.
  if (params.contains("direction")) {
    p["directionEnabled"] = true;
    p["direction"] = tr::_direction_radians(params.at("direction"));
  }
  return plain("Land", std::move(p));
}

td::BuiltTask cargo_transportation(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, {"cargo_id", "zone_id"}, "CargoTransportation");
  tr::_guard_group_category(call.mission, call.group_id, {"helicopter"}, "CargoTransportation");
  const json cargo = tl::_as_number(*params.get("cargo_id", json(0)), "cargo_id", true);
  // A cargo_id of 0, which is also the default, means no cargo is chosen yet and is not looked up.
  if (call.mission && cargo != 0) tr::_validate_cargo_static(*call.mission, cargo);
  // The transport is the lead unit of the group that gets the task, or 0 when none can be
  // determined.
  const std::int64_t transport = tr::_lead_unit_id(call.mission, call.group_id).value_or(0);
  std::optional<json> zone = params.get("zone_id");
  if (zone && zone->is_null()) zone.reset();
  if (zone) zone = tl::_as_number(*zone, "zone_id", true);

  // A static object's group id and unit id are one number.
  json p = {{"groupId", cargo}, {"unitId", cargo}, {"unitIdTransport", transport}};
  if (zone) {
    // The zone's centre is copied into the task at build time, so it does not follow a later move
    // of the zone. Without a mission just the zone's id is stored.
    if (call.mission) {
      const kestrix::Table& stored = zone_of(*call.mission, zone->get<std::int64_t>());
      p["x"] = stored_number(stored, "x");
      p["y"] = stored_number(stored, "y");
    }
    p["zoneId"] = *zone;
  }
  return plain("CargoTransportation", std::move(p));
}

const std::vector<BuilderRow>& TRANSPORT_BUILDERS() {
  // A static local, so the rows are built once and the reference handed out remains valid. Some
  // builders can be reached by more than one name.
  static const std::vector<BuilderRow> rows = {
      {{"embarking"}, embarking},
      {{"disembarking"}, disembarking},
      {{"embarktotransport", "embark"}, embark_to_transport},
      {{"land"}, land},
      {{"cargotransportation", "cargotransport"}, cargo_transportation},
  };
  return rows;
}

}  // namespace wendral::task_builders
