// New ground, train and ship groups as the Mission Editor writes them.
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/groups/editor_defaults.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <functional>
#include <set>

#include "kestrix/table_text.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/gamedata/ed_vehicles.h"
#include "wendral/gamedata/unit_action_gates.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/tacan_beacons.h"
#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/mission/groups/vehicle_placement.h"
#include "wendral/text/pyfmt.h"

namespace wendral::ground_groups {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Callers give headings in degrees and the unit tables store radians: 90 becomes about 1.571.
double radians(double deg) { return deg * std::numbers::pi / 180.0; }

// Gives the table under `key`, putting an empty one there when the key is missing or holds
// anything but a table. Asking is therefore also writing: code that must leave a table as it
// stands has to use `find` instead.
Table& child(Table& t, std::string_view key) {
  Value* v = t.find(key);
  if (!v || !v->is_table()) {
    t.set(key, Value(Table::make()));
    // Looked up again because the first pointer was null or pointed at the value just replaced.
    v = t.find(key);
  }
  return *v->table();
}

// A coordinate or limit as the refusal sentences print it, without decimals: 1234.6 reads "1235".
std::string whole(double v) { return pyfmt::repr(static_cast<std::int64_t>(pyfmt::round(v))); }

std::string map_name(const kestrix::Mission& mission) {
  return mission.terrain ? mission.terrain->name() : std::string();
}

}  // namespace

namespace {

// The group table the editor writes for a new ground (with its task keys and route spans) or ship group.
TableRef group_shape(std::int64_t group_id, const std::string& name, double x, double y, bool ground) {
  TableRef g = Table::make();
  g->set("visible", Value(false));
  g->set("tasks", Value(Table::make()));
  g->set("uncontrollable", Value(false));
  if (ground) {
    g->set("task", Value("Ground Nothing"));
    g->set("taskSelected", Value(true));
  }
  TableRef route = Table::make();
  if (ground) route->set("spans", Value(Table::make()));
  route->set("points", Value(Table::make()));
  g->set("route", Value(route));
  g->set("groupId", Value(group_id));
  g->set("hidden", Value(false));
  g->set("units", Value(Table::make()));
  g->set("y", Value(y));
  g->set("x", Value(x));
  g->set("name", Value(name));
  g->set("start_time", Value(std::int64_t{0}));
  g->meta().origin = kestrix::Origin::tool;
  // _apply_group_flags reads the vehicle mark back to choose between erasing a false flag and
  // storing it, so a vehicle group built without this mark has its false flags written out.
  g->meta().data[ground ? "eds_vehicle_group" : "eds_ship_group"] = true;
  return g;
}

}  // namespace

// Gives the group with empty `units` and `points` lists. The caller fills both before
// _build_waypoint0, which does nothing for a group without a waypoint.
TableRef vehicle_group_shape(std::int64_t group_id, const std::string& name, double x, double y) {
  return group_shape(group_id, name, x, y, true);
}

TableRef ship_group_shape(std::int64_t group_id, const std::string& name, double x, double y) {
  return group_shape(group_id, name, x, y, false);
}

TableRef vehicle_unit_shape(std::int64_t unit_id, const std::string& name, const std::string& type, double x,
                            double y, double heading_deg, const std::string& skill, bool player_can_drive) {
  TableRef u = Table::make();
  u->set("skill", Value(skill));
  u->set("coldAtStart", Value(false));
  u->set("type", Value(type));
  u->set("unitId", Value(unit_id));
  u->set("y", Value(y));
  u->set("x", Value(x));
  u->set("name", Value(name));
  u->set("heading", Value(radians(heading_deg)));
  u->set("playerCanDrive", Value(player_can_drive));
  // A type for which default_ammo gives no table gets no `ammo` key at all, rather than an empty
  // one.
  if (TableRef ammo = editor_defaults::default_ammo(type)) u->set("ammo", Value(ammo));
  return u;
}

TableRef ship_unit_shape(std::int64_t unit_id, const std::string& name, const std::string& type, double x, double y,
                         double heading_deg, const std::string& skill) {
  TableRef u = Table::make();
  u->set("type", Value(type));
  TableRef transportable = Table::make();
  transportable->set("randomTransportable", Value(false));
  u->set("transportable", Value(transportable));
  u->set("unitId", Value(unit_id));
  u->set("skill", Value(skill));
  u->set("y", Value(y));
  u->set("x", Value(x));
  u->set("name", Value(name));
  u->set("heading", Value(radians(heading_deg)));
  u->set("modulation", Value(std::int64_t{0}));
  u->set("frequency", Value(std::int64_t{127500000}));
  return u;
}

// `action` is stored as given beside the fixed type "Turning Point", so for a vehicle it carries
// the formation or road choice. Both lock flags are set, with an ETA of 0 and the speed in
// `speed_ms`.
TableRef waypoint_shape(double x, double y, double alt, const std::string& action, double speed_ms) {
  TableRef w = Table::make();
  w->set("alt", Value(alt));
  w->set("type", Value("Turning Point"));
  w->set("ETA", Value(std::int64_t{0}));
  w->set("alt_type", Value("BARO"));
  w->set("formation_template", Value(""));
  w->set("y", Value(y));
  w->set("x", Value(x));
  w->set("ETA_locked", Value(true));
  w->set("speed", Value(speed_ms));
  w->set("action", Value(action));
  // The empty ComboTask list is the one tasks_of reaches, and where _build_waypoint0 and
  // _build_ship_unit_systems append their actions.
  TableRef task = Table::make();
  task->set("id", Value("ComboTask"));
  TableRef params = Table::make();
  params->set("tasks", Value(Table::make()));
  task->set("params", Value(params));
  w->set("task", Value(task));
  w->set("speed_locked", Value(true));
  return w;
}

// These three go through `child`, so every missing level on the way is created. Call them on a
// group or waypoint that is meant to be written; the readers further down walk the same path with
// `find`.
Table& units_of(Table& group) { return child(group, "units"); }
Table& points_of(Table& group) { return child(child(group, "route"), "points"); }
Table& tasks_of(Table& waypoint) { return child(child(child(waypoint, "task"), "params"), "tasks"); }

void add_to_country(Table& country, std::string_view category, TableRef group) {
  Table& list = child(child(country, category), "group");
  // Must be asked before push_back changes the size: for a list of size 2 it tells whether key 3
  // is already there. The answer goes on to note_added_group with the new group.
  const bool replaced = list.contains(kestrix::Key(static_cast<std::int64_t>(list.size() + 1)));
  // Bound before the move empties `group`; the reference relies on the list now keeping that same
  // table alive.
  const Table& added = *group;
  list.push_back(Value(std::move(group)));
  naming::note_added_group(country, category, added, replaced);
}

// The side grows by 15 for each vehicle from a base of 30 and stops at 150: one vehicle gives 45,
// four give 90, and eight or more give 150.
double _vehicle_group_footprint(std::int64_t count) {
  return std::min(30.0 + 15.0 * static_cast<double>(count), 150.0);
}

// Rounds to one decimal for the reply only; the struct keeps the full coordinates.
json MovedToLand::to_json() const {
  return json{{"unit", unit},
              {"from_xy", {pyfmt::round(from_x, 1), pyfmt::round(from_y, 1)}},
              {"to_xy", {pyfmt::round(to_x, 1), pyfmt::round(to_y, 1)}},
              {"distance_m", pyfmt::round(distance, 1)}};
}

// One unit that may not stand on water is enough for false, and a unit without a text type is
// asked about as "". A group with no units answers false, where the loop alone would have said
// true.
bool may_swim(const kestrix::Group& group) {
  const std::vector<kestrix::Unit> units = group.units();
  if (units.empty()) return false;
  for (const kestrix::Unit& u : units)
    if (!ed_vehicles::may_stand_on_water(kestrix::text_field(*u.node(), "type").value_or(""))) return false;
  return true;
}

// Works in a fixed order: lay out the points, move those on water, refuse steep ones, and only
// then take ids and names and build the tables. A refusal thrown by the checks thus comes before
// any id is asked for. The group is handed back in `out` and not put into the mission;
// add_to_country does that.
BuiltGroup _build_eds_vehicle_group(kestrix::Mission& mission, const std::string& name, const std::string& type,
                                    double x, double y, double heading_deg, std::int64_t count,
                                    const std::string& formation, const std::string& move_action,
                                    const std::string& skill, bool terrain_check, double slope_threshold_deg,
                                    double waypoint_alt, std::vector<std::string>* warnings) {
  std::vector<vehicle_placement::XY> points = vehicle_placement::positions(formation, x, y, heading_deg, count);
  BuiltGroup out;
  const std::string map = map_name(mission);
  // Null when the checks are off or when get_grid gives nothing for this map. It gates the slope
  // loop alone, so the water test below still runs without a grid.
  auto grid = terrain_check ? terrain_checks::get_grid(map) : nullptr;
  // The pack's grid where it holds the point, else the shipped shoreline (a point near its shore reads as land).
  const terrain_checks::MapWater water(map);
  // A point for which `water` has no answer counts as land, so missing map knowledge neither moves
  // a vehicle nor refuses the group.
  auto land = [&water](double px, double py) { return !water.at(px, py).value_or(false); };
  const bool swims = ed_vehicles::may_stand_on_water(type);
  if (terrain_check) {
    // Starts at index 1, so the first vehicle is neither moved nor refused by this loop. Index i
    // is vehicle i + 1 in the messages and in `moved`. For a type that may stand on water the loop
    // does not run at all.
    for (std::size_t i = 1; i < points.size() && !swims; ++i) {
      auto [px, py] = points[i];
      if (land(px, py)) continue;
      auto found = vehicle_placement::ed_valid_point(land, px, py, 1.0);
      if (!found)
        throw BuildRefusal("Vehicle " + std::to_string(i + 1) + " of " + pyfmt::repr(name) +
                           " would stand on water at (x=" + whole(px) + ", y=" + whole(py) +
                           ") and no land was found near it, so nothing was built. Move the group or change heading "
                           "or formation, or pass terrain_check=false to place it as asked.");
      // `px` and `py` are copies, so the record below still holds the old place after this write.
      // A vehicle moved from (100, 200) to (103, 204) is reported with a distance of 5.
      points[i] = *found;
      out.moved.push_back({static_cast<std::int64_t>(i + 1), px, py, found->first, found->second,
                           std::hypot(found->first - px, found->second - py)});
    }
  }
  // Comes after the water loop so that the slope is measured where a moved vehicle ends up, not
  // where it was first laid out. It starts at index 1 as well.
  if (grid) {
    for (std::size_t i = 1; i < points.size(); ++i) {
      auto [px, py] = points[i];
      // A vehicle afloat has no ground under it to measure; the same type standing on land is
      // tested like any other.
      if (swims && !land(px, py)) continue;
      // Each vehicle is measured by itself, with the footprint of a single one (45), not with that
      // of the whole group.
      auto slope = terrain_checks::check_slope(map, px, py, _vehicle_group_footprint(1), slope_threshold_deg);
      // Only a "fail" verdict refuses; a point for which no slope comes back passes.
      if (slope && slope->verdict == "fail") {
        char measured[32];
        std::snprintf(measured, sizeof measured, "%.1f", slope->slope_deg);
        throw BuildRefusal("Vehicle " + std::to_string(i + 1) + " of " + pyfmt::repr(name) + " would stand on a " +
                           measured + "\u00b0 slope at (x=" + whole(px) + ", y=" + whole(py) + "), over the " +
                           whole(slope_threshold_deg) +
                           "\u00b0 limit, so nothing was built. Move the group or change heading or formation, raise "
                           "slope_threshold_deg, or pass terrain_check=false to place it as asked.");
      }
    }
  }
  out.group = vehicle_group_shape(naming::next_group_id(mission), name, x, y);
  naming::TakenNames taken = naming::taken_unit_names(mission);
  const bool drivable = ed_vehicles::player_can_drive(type);
  std::int64_t from = 1;
  for (const auto& [px, py] : points) {
    std::string unit = naming::unit_name(taken, name, from);
    // The group is not in the mission yet, so each name has to be added here by hand, or the next
    // vehicle could be given the same one.
    taken.insert(unit);
    units_of(*out.group)
        .push_back(Value(vehicle_unit_shape(naming::next_unit_id(mission), unit, type, px, py, heading_deg, skill,
                                            drivable)));
  }
  // The one waypoint stands at the asked position with speed 0. It and the units must be in place
  // before the next call, which returns early without a waypoint and judges its actions by the
  // types of the units.
  points_of(*out.group).push_back(Value(waypoint_shape(x, y, waypoint_alt, move_action, 0.0)));
  Waypoint0 w0 = _build_waypoint0(mission, *out.group, type, "vehicle");
  if (warnings) warnings->insert(warnings->end(), w0.warnings.begin(), w0.warnings.end());
  return out;
}

namespace {

// Whether the group's units may carry the action by the editor's per-unit gate, the one the offer check reads.
// A gated action is left off a group with a type the capability table does not list.
bool units_can(const std::vector<std::string>& types, std::string_view action_id) {
  // An action without a gate passes whatever the types are. For a gated one the listing is tested
  // first, so a single unlisted type settles the answer before refused_over is asked.
  if (!unit_action_gates::is_gated(action_id)) return true;
  for (const std::string& t : types)
    if (!ed_unit_gates::listed(t)) return false;
  return !unit_action_gates::refused_over(action_id, types);
}

// The text types of the group's units in order, repeats included; units without one are skipped.
// The result is never empty, because `fallback` steps in, and _build_waypoint0 relies on that when
// it takes the front one as the lead's type.
std::vector<std::string> unit_types(const Table& group, const std::string& fallback) {
  std::vector<std::string> out;
  for (const Value& u : kestrix::_lua_list(group.find("units"))) {
    const Value* t = u.table() ? u.table()->find("type") : nullptr;
    if (t && t->if_text()) out.push_back(*t->if_text());
  }
  if (out.empty()) out.push_back(fallback);
  return out;
}

}  // namespace

std::string waypoint0_unread_warning(const json& offered) {
  return "The Mission Editor's automatic waypoint-0 actions could not be read (" +
         offered.value("reason", std::string("no installation")) + "), so the group was built without them.";
}

// Puts the offered automatic actions on waypoint 0 and sorts every id into one list: `dropped` by
// the unit gate, `unbuildable` without a task id, `rejected` by the offer check, or `attached`.
// The EPLRS and beacon steps at the end work on the tasks written here, so they must stay behind
// the loop.
Waypoint0 _build_waypoint0(kestrix::Mission& mission, Table& group, const std::string& type,
                           std::string_view category) {
  Waypoint0 out;
  Table& points = points_of(group);
  if (points.empty()) return out;
  json offered = dcs_task_filter::auto_actions_for(category, "Default");
  // An unreadable action table does not stop the build: the group keeps its empty task list and
  // the reason travels back as a warning.
  if (!offered.value("available", false)) {
    out.warnings.push_back(waypoint0_unread_warning(offered));
    return out;
  }
  out.table_used = offered["table_used"];
  // The first point must be a table, as waypoint_shape makes it, since the actions are written
  // into it.
  Table* wp = points.value_at(0).table();
  const std::vector<std::string> types = unit_types(group, type);
  for (const json& action : offered["actions"]) {
    const std::string id = action.value("action_id", std::string());
    if (!units_can(types, id)) {
      out.dropped.push_back(id);
      continue;
    }
    if (!action["task_id"].is_string()) {
      out.unbuildable.push_back(id);
      continue;
    }
    const std::string task_id = action["task_id"].get<std::string>();
    const json offer = dcs_task_filter::check(category, std::nullopt, task_id);
    // Only a check that was really made and said no rejects the action; when nothing could be
    // checked, it is attached.
    if (offer.value("checked", false) && !offer.value("offered", true)) {
      out.rejected.push_back(id);
      continue;
    }
    Table& tasks = tasks_of(*wp);
    TableRef params = Table::make();
    // A beacon takes the editor's beacon rules for the group's category and its lead's type.
    const json declared =
        task_id == "ActivateBeacon"
            ? tacan_beacons::_tacan_beacon_params(action["params"], category,
                                                  types.front().empty() ? std::nullopt
                                                                        : std::optional<std::string>(types.front()))
            : action["params"];
    // Only plain values are copied; a null, a list or a nested object is left out. The integer
    // test must stand before the general number test, which is true for integers too and would
    // store a channel of 5 as 5.0.
    for (const auto& [k, v] : declared.items()) {
      if (v.is_boolean()) params->set(k, Value(v.get<bool>()));
      else if (v.is_number_integer()) params->set(k, Value(v.get<std::int64_t>()));
      else if (v.is_number()) params->set(k, Value(v.get<double>()));
      else if (v.is_string()) params->set(k, Value(v.get<std::string>()));
    }
    TableRef task = Table::make();
    // Read before the push, so the first task in an empty list gets 1 and the next 2.
    task->set("number", Value(static_cast<std::int64_t>(tasks.size()) + 1));
    task->set("auto", Value(true));
    const std::string kind = action["kind"].is_string() ? action["kind"].get<std::string>() : std::string();
    if (kind == "COMMAND" || kind == "OPTION") {
      // A command or an option is written wrapped: its own id and parameters inside a WrappedAction.
      task->set("id", Value("WrappedAction"));
      TableRef inner = Table::make();
      inner->set("id", Value(task_id));
      inner->set("params", Value(params));
      TableRef wrapper = Table::make();
      wrapper->set("action", Value(inner));
      // From here `params` means the wrapper, so the shared line below stores the right table in
      // both cases: params.action.params for a wrapped action, plain params for any other. The
      // declared `key` is written only on the unwrapped form.
      params = wrapper;
    } else {
      task->set("id", Value(task_id));
      if (action["key"].is_string()) task->set("key", Value(action["key"].get<std::string>()));
    }
    task->set("enabled", Value(true));
    task->set("params", Value(params));
    tasks.push_back(Value(task));
    out.attached.push_back(id);
  }
  // A returned sentence means that the EPLRS tasks have already been taken out of the group, so
  // the id is moved from `attached` to `dropped` to keep the report true to the tables.
  if (auto used_up = _fix_eplrs_group_id(mission, group, category)) {
    json attached = json::array();
    for (const json& id : out.attached)
      if (id != "EPLRS") attached.push_back(id);
    out.attached = attached;
    out.dropped.push_back("EPLRS");
    out.warnings.push_back(*used_up);
  }
  _bind_tacan_unit_id(group);
  return out;
}

namespace {

// The inner action of a wrapped waypoint task whose id is `id`, or null.
Table* wrapped(const Value& task, std::string_view id) {
  // Any missing level, or an id that differs, ends in null. The result points into the stored
  // task, so a write through it changes the group itself.
  Table* t = task.table();
  Value* params = t ? t->find("params") : nullptr;
  Value* action = params && params->table() ? params->table()->find("action") : nullptr;
  Table* a = action ? action->table() : nullptr;
  const Value* aid = a ? a->find("id") : nullptr;
  return aid && aid->if_text() && *aid->if_text() == id ? a : nullptr;
}

}  // namespace

namespace {

// Every wrapped action of every waypoint of every group of the mission, and of `extra` (a group not yet in it).
void each_action(const kestrix::Mission& mission, const Table* extra,
                 const std::function<void(const Table& action)>& fn) {
  // A missing route, task or list counts as empty. A task that is not wrapped has no
  // `params.action` table and is passed over.
  auto walk = [&fn](const Table& group) {
    const Value* route = group.find("route");
    const Value* points = route && route->table() ? route->table()->find("points") : nullptr;
    for (const Value& wp : kestrix::_lua_list(points)) {
      const Value* task = wp.table() ? wp.table()->find("task") : nullptr;
      const Value* params = task && task->table() ? task->table()->find("params") : nullptr;
      const Value* tasks = params && params->table() ? params->table()->find("tasks") : nullptr;
      for (const Value& t : kestrix::_lua_list(tasks)) {
        const Value* p = t.table() ? t.table()->find("params") : nullptr;
        const Value* a = p && p->table() ? p->table()->find("action") : nullptr;
        if (a && a->table()) fn(*a->table());
      }
    }
  };
  for (const naming::GroupRecord& r : naming::all_groups(mission)) walk(*r.group.node());
  // If `extra` is already in the mission, `fn` sees its actions twice. The caller below gathers
  // into sets and a flag, so a repeat changes nothing there.
  if (extra) walk(*extra);
}

std::optional<std::int64_t> param_number(const Table& action, std::string_view key) {
  const Value* p = action.find("params");
  return p && p->table() ? kestrix::whole_number(p->table()->find(key)) : std::nullopt;
}

// A stored channel or frequency that is there but is no whole number (nor a number at all).
std::optional<std::string> unreadable_number(const Table& action, std::string_view key) {
  const Value* p = action.find("params");
  const Value* v = p && p->table() ? p->table()->find(key) : nullptr;
  // A missing or nil value and a whole number are no cause for a warning.
  if (!v || v->is_nil() || kestrix::whole_number(v)) return std::nullopt;
  if (const double* d = v->if_real()) {
    if (key == "frequency" && std::isfinite(*d)) return std::nullopt;  // a Link 4 frequency counts by its MHz
    return pyfmt::repr(*d);
  }
  return kestrix::dumps(*v);
}

}  // namespace

// Gives each ship the systems its type can carry, as wrapped actions on waypoint 0, and answers
// one record for each action added. A system is skipped when the ship action list lacks it, the
// type lacks the ability, or the unit already has one bound to it.
json _build_ship_unit_systems(const kestrix::Mission& mission, Table& group, const std::vector<TableRef>& only,
                              std::vector<std::string>* warnings) {
  json out = json::array();
  // The mission's actions are walked again for each unit and system, so the same bad value turns
  // up repeatedly; this set lets its sentence through once.
  std::set<std::string> warned;
  const dcs_task_filter::Database& db = dcs_task_filter::db();
  if (!db.available) return out;
  const std::vector<std::string> listed = dcs_task_filter::for_unit_actions("ship");
  Table& points = points_of(group);
  if (points.empty() || !points.value_at(0).table()) return out;
  Table& wp = *points.value_at(0).table();
  struct System {
    const char* action_id;
    const char* flag;  // the capability flag the unit needs; none for Link 4, which needs a carrier with Link 4
  };
  const System systems[] = {{"ACTIVATE_TACAN", "TACAN"}, {"ACTIVATE_ICLS", "ICLS"}, {"ACTIVATE_LINK4", nullptr}};
  std::set<const Table*> chosen;
  // Units are matched by the identity of their table, not by id, so `only` must hold the group's
  // own tables. An empty `only` leaves every unit chosen.
  for (const TableRef& u : only) chosen.insert(u.get());
  for (const Value& uv : kestrix::_lua_list(group.find("units"))) {
    Table* unit = uv.table();
    if (!unit || (!chosen.empty() && !chosen.count(unit))) continue;
    const Value* type_value = unit->find("type");
    const std::string type = type_value && type_value->if_text() ? *type_value->if_text() : std::string();
    const auto unit_id = kestrix::whole_number(unit->find("unitId"));
    if (type.empty() || !unit_id) continue;
    for (const System& sys : systems) {
      if (std::find(listed.begin(), listed.end(), sys.action_id) == listed.end()) continue;
      // A type for which the capability table has no answer counts as lacking the ability.
      if (sys.flag ? !ed_unit_gates::has_flag(type, sys.flag).value_or(false)
                   : !(ed_unit_gates::has_attribute(type, "Aircraft Carriers").value_or(false) &&
                       ed_unit_gates::has_attribute(type, "Link4").value_or(false)))
        continue;
      const dcs_task_filter::ActionSpec* spec = db.specs.find(sys.action_id);
      if (!spec || !spec->task_id.is_string()) continue;
      const std::string id = spec->task_id.get<std::string>();
      // The channels (or frequencies) of this kind of action anywhere in the mission, and whether this unit
      // already has one bound to it.
      std::set<std::int64_t> used;
      bool bound = false;
      const char* channel_key = id == "ActivateLink4" ? "frequency" : "channel";
      each_action(mission, &group, [&](const Table& a) {
        const Value* aid = a.find("id");
        if (!aid || !aid->if_text() || *aid->if_text() != id) return;
        // Link 4 frequencies are compared by whole MHz, rounded down: a stored 336500000 marks
        // 336000000 as used. The search below tries only whole MHz, so without this rounding 336
        // would look free.
        if (id == "ActivateLink4") {
          const Value* p = a.find("params");
          const Value* f = p && p->table() ? p->table()->find("frequency") : nullptr;
          if (const double* d = f ? f->if_real() : nullptr; d && std::isfinite(*d))
            used.insert(static_cast<std::int64_t>(*d / 1000000) * 1000000);
          else if (auto c = param_number(a, channel_key))
            used.insert(*c / 1000000 * 1000000);
        } else if (auto c = param_number(a, channel_key)) {
          used.insert(*c);
        }
        if (auto bad = unreadable_number(a, channel_key); bad && warnings) {
          const std::string text = "A stored " + id + " " + channel_key + " of the mission, " + *bad +
                                   ", is not a whole number; it was left out when looking for a free one.";
          if (warned.insert(text).second) warnings->push_back(text);
        }
        // `unit_id` is known to hold a value here, so an action without a readable unitId matches
        // no ship. A match anywhere in the mission counts, which keeps a second run from adding
        // the system again.
        if (param_number(a, "unitId") == unit_id) bound = true;
      });
      if (bound) continue;
      std::optional<std::int64_t> channel, frequency;
      if (id == "ActivateBeacon") {
        const auto& defaults = ed_unit_gates::TACAN_DEFAULT_CHANNEL();
        std::set<std::int64_t> reserved;
        // The default channels of all listed types are held back from the search, so a ship
        // without a free default does not take another type's.
        for (const auto& [carrier, c] : defaults) reserved.insert(c);
        auto own = defaults.find(type);
        // The type's own default wins when unused. Otherwise the first channel from 1 to 126 that
        // is neither used nor reserved is taken: with 1 used and 2 reserved, that is 3. When none
        // is left, 126 is given even though it is shared.
        if (own != defaults.end() && !used.count(own->second)) channel = own->second;
        for (std::int64_t c = 1; !channel && c <= 126; ++c)
          if (!used.count(c) && !reserved.count(c)) channel = c;
        if (!channel) channel = 126;
      } else if (id == "ActivateICLS") {
        // ICLS has no reserved channels: the lowest unused one from 1 to 20, or 20 when all are
        // taken.
        for (std::int64_t c = 1; !channel && c <= 20; ++c)
          if (!used.count(c)) channel = c;
        if (!channel) channel = 20;
      } else {
        // The lowest unused whole MHz from 331 to 399, stored in Hz, or 399000000 when all are
        // taken.
        for (std::int64_t mhz = 331; !frequency && mhz <= 399; ++mhz)
          if (!used.count(mhz * 1000000)) frequency = mhz * 1000000;
        if (!frequency) frequency = std::int64_t{399000000};
      }
      TableRef params = Table::make();
      if (spec->params.is_object())
        for (const auto& [k, v] : spec->params.items()) {
          if (v.is_boolean()) params->set(k, Value(v.get<bool>()));
          else if (v.is_number_integer()) params->set(k, Value(v.get<std::int64_t>()));
          else if (v.is_number()) params->set(k, Value(v.get<double>()));
          else if (v.is_string()) params->set(k, Value(v.get<std::string>()));
        }
      // Written after the declared parameters, so the chosen channel or frequency replaces any
      // default copied from them.
      if (channel) params->set("channel", Value(*channel));
      if (frequency) params->set("frequency", Value(*frequency));
      if (id == "ActivateBeacon") {
        // The editor's beacon rules for a ship: the AA flag, the system and the frequency.
        params = tacan_beacons::stored_beacon_params(*params, "ship", type);
        // The beacon rules settle the frequency themselves, so it is read back for the reply; it
        // is null there if they stored no whole number.
        frequency = kestrix::whole_number(params->find("frequency"));
      }
      // Has to follow the beacon step, which puts a new table in place of `params`. This id is
      // also what the `bound` test looks for on a later run.
      params->set("unitId", Value(*unit_id));
      TableRef inner = Table::make();
      inner->set("id", Value(id));
      inner->set("params", Value(params));
      TableRef wrapper = Table::make();
      wrapper->set("action", Value(inner));
      Table& tasks = tasks_of(wp);
      TableRef task = Table::make();
      task->set("number", Value(static_cast<std::int64_t>(tasks.size()) + 1));
      task->set("auto", Value(true));
      task->set("id", Value("WrappedAction"));
      task->set("enabled", Value(true));
      task->set("params", Value(wrapper));
      tasks.push_back(Value(task));
      out.push_back({{"unit_id", *unit_id}, {"unit_type", type}, {"action_id", sys.action_id},
                     {"channel", channel ? json(*channel) : json(nullptr)},
                     {"frequency", frequency ? json(*frequency) : json(nullptr)}});
    }
  }
  return out;
}

std::string _eplrs_numbers_used_up(std::string_view category, std::string_view group_name) {
  return "All 99 EPLRS network numbers are in use by the mission's other " +
         std::string(category == "plane" ? "plane groups" : "helicopter, ground and ship groups") + ", so " +
         pyfmt::repr(std::string(group_name)) +
         " was built without its EPLRS action. Free a number on another group, then add EPLRS to this one with "
         "add_task.";
}

// Gives every EPLRS action of the group, on whichever waypoint, one shared network number. Nothing
// is returned when that worked or when there was no such action. A returned sentence means that no
// number was free and the actions have been removed.
std::optional<std::string> _fix_eplrs_group_id(const kestrix::Mission& mission, Table& group,
                                               std::string_view category) {
  const Value* route = group.find("route");
  const Value* points = route && route->table() ? route->table()->find("points") : nullptr;
  if (!points || !points->table()) return std::nullopt;
  std::vector<Table*> found;
  std::vector<Table*> lists;
  for (const kestrix::Entry& e : *points->table()) {
    Table* wp = e.value.table();
    if (!wp) continue;
    const Value* task = wp->find("task");
    const Value* params = task && task->table() ? task->table()->find("params") : nullptr;
    const Value* tasks = params && params->table() ? params->table()->find("tasks") : nullptr;
    if (!tasks || !tasks->table()) continue;
    bool here = false;
    for (const kestrix::Entry& t : *tasks->table())
      if (Table* a = wrapped(t.value, "EPLRS")) {
        found.push_back(a);
        here = true;
      }
    // Remembers just the lists that hold an EPLRS action, so the removal below leaves the
    // numbering of every other waypoint alone.
    if (here) lists.push_back(tasks->table());
  }
  if (found.empty()) return std::nullopt;
  if (auto id = naming::new_eplrs_id(mission, &group, category)) {
    for (Table* a : found) child(*a, "params").set("groupId", Value(*id));
    return std::nullopt;
  }
  // No number is free: the action is left out rather than written without one, and the rest renumbered.
  for (Table* list : lists) {
    // The tasks to keep are copied out first, since `clear` empties the list being read. Keys and
    // `number` then run from 1 again: of tasks 1, 2 and 3 with EPLRS at 2, the third becomes 2. A
    // task that stored no `number` is not given one.
    std::vector<Value> kept;
    for (const kestrix::Entry& e : *list)
      if (!wrapped(e.value, "EPLRS")) kept.push_back(e.value);
    list->clear();
    std::int64_t n = 1;
    for (Value& v : kept) {
      if (Table* t = v.table(); t && t->contains("number")) t->set("number", Value(n));
      list->set(n++, v);
    }
  }
  const Value* name = group.find("name");
  return _eplrs_numbers_used_up(category, name && name->if_text() ? *name->if_text() : std::string());
}

// Points every wrapped ActivateBeacon on waypoint 0 at the group's first unit, overwriting any
// unitId already there. On a ship group it must therefore not run after _build_ship_unit_systems,
// which binds each beacon to its own ship. Beacons on later waypoints stay as they are.
void _bind_tacan_unit_id(Table& group) {
  const Value* route = group.find("route");
  const Value* points = route && route->table() ? route->table()->find("points") : nullptr;
  std::vector<Value> wps = kestrix::_lua_list(points);
  std::vector<Value> units = kestrix::_lua_list(group.find("units"));
  if (wps.empty() || units.empty() || !wps[0].table() || !units[0].table()) return;
  const Value* lead = units[0].table()->find("unitId");
  if (!lead) return;
  const Value* task = wps[0].table()->find("task");
  const Value* params = task && task->table() ? task->table()->find("params") : nullptr;
  const Value* tasks = params && params->table() ? params->table()->find("tasks") : nullptr;
  if (!tasks || !tasks->table()) return;
  for (const kestrix::Entry& t : *tasks->table())
    if (Table* a = wrapped(t.value, "ActivateBeacon")) child(*a, "params").set("unitId", *lead);
}

std::vector<std::string> _apply_group_flags(Table& group, std::string_view category, const GroupFlags& flags) {
  // Tested before any flag is written, so a refusal leaves the group unchanged. What counts is
  // that a value was given: `uncontrolled` set to false on a ship group is refused as well.
  if (flags.uncontrolled && category != "plane" && category != "helicopter")
    throw BuildRefusal("uncontrolled applies to aircraft only; this is a " + std::string(category) +
                       " group. In DCS the Uncontrolled checkbox exists on plane and helicopter groups only. Use "
                       "late_activation instead.");
  // The object test comes first because `value` throws on JSON that is no object. The mark is
  // present on groups made by vehicle_group_shape.
  const bool eds = group.meta().data.is_object() && group.meta().data.value("eds_vehicle_group", false);
  std::vector<std::string> set;
  // A flag not given leaves its key alone. With `omit_false`, a false erases the key instead of
  // storing it, so hidden_on_mfd=false removes `hiddenOnMFD` from a marked vehicle group and
  // writes false on any other. Either way the parameter's name is reported as set.
  auto apply = [&](const std::optional<bool>& v, const char* param, const char* key, bool omit_false) {
    if (!v) return;
    if (!*v && omit_false) group.erase(key);
    else group.set(key, Value(*v));
    set.emplace_back(param);
  };
  apply(flags.hidden, "hidden", "hidden", false);
  apply(flags.hidden_on_planner, "hidden_on_planner", "hiddenOnPlanner", eds);
  apply(flags.hidden_on_mfd, "hidden_on_mfd", "hiddenOnMFD", eds);
  apply(flags.late_activation, "late_activation", "lateActivation", false);
  apply(flags.uncontrolled, "uncontrolled", "uncontrolled", false);
  return set;
}

}  // namespace wendral::ground_groups
