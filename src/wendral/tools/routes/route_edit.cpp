// The route tools that change a route: add_waypoint, set_route and modify_waypoint.
#include <cmath>
#include <set>

#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "wendral/mission/groups/editor_defaults.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/open/name_keys.h"
#include "wendral/mission/groups/railway.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/ground_height.h"
#include "wendral/placement/new_waypoint.h"
#include "wendral/placement/rounding.h"
#include "wendral/placement/route_speed.h"
#include "wendral/placement/terrain_findings.h"
#include "wendral/mission/warehouses/airfield_sides.h"
#include "wendral/routes/linked_cargo.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/route_rules.h"
#include "wendral/routes/waypoint_refs.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/routes/action_changes.h"
#include "wendral/tools/routes/copied_eta.h"
#include "wendral/tools/routes/formation_points.h"
#include "wendral/tools/routes/route_internal.h"
#include "wendral/tools/routes/route_spawn.h"
#include "wendral/tools/routes/waypoint0_moves.h"
#include "wendral/tools/routes/tasks_dropped.h"
#include "wendral/tools/report/report.h"
#include "wendral/routes/deck_moves.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/triggers/tree_clear.h"

namespace wendral::tools::route {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// The group (and the airfields' sides) as they were before the first change, put back when a later step
// fails so that a call reported as failed never leaves the mission changed.
class Undo {
 public:
  Undo(kestrix::Mission& mission, Table& group) : group_(group), saved_(group.clone()) {
    if (kestrix::Terrain* map = mission_map_or_null(mission))
      for (const auto& a : map->airport_list()) sides_.emplace_back(a.get(), a->coalition);
  }
  void restore() {
    group_ = *saved_;
    for (auto& [a, side] : sides_) a->coalition = side;
  }

 private:
  Table& group_;
  TableRef saved_;
  std::vector<std::pair<kestrix::Airport*, std::string>> sides_;
};

// Runs the changes; a failure of any of them puts everything back before it passes on.
template <typename F>
json guarded(Undo& undo, F&& changes) {
  try {
    return changes();
  } catch (...) {
    undo.restore();
    throw;
  }
}

bool flying(std::string_view cat) { return cat == "plane" || cat == "helicopter"; }

// The route's insertion position for an index as add_waypoint reads it.
std::size_t insertion_position(const std::vector<TableRef>& points, const std::optional<std::int64_t>& index) {
  const auto n = static_cast<std::int64_t>(points.size());
  if (index) {
    std::int64_t i = *index < 0 ? std::max<std::int64_t>(0, n + *index) : *index;
    return static_cast<std::size_t>(std::min(i, n));
  }
  if (!points.empty() && is_landing_action(kestrix::text_field(*points.back(), "action").value_or(""))) return points.size() - 1;
  return points.size();
}

double stored_kmh(const Table& wp) { return kestrix::as_number(wp.find("speed")).value_or(0.0) * 3.6; }

void refuse_static(const naming::GroupRecord& rec, std::int64_t group_id) {
  if (rec.category == "static")
    throw RouteRefusal("group " + std::to_string(group_id) + " (" + pyfmt::repr(rec.group.name().value_or("")) +
                       ") is a static object: it has no route to change. Nothing was changed.");
}

// The report's derived-speed findings of this group (by its name), or of its waypoint `only`: the unlocked
// speeds the editor's solver derived above the airframe's maximum, which the flight can hold only by arriving late.
json derived_speed_records(const kestrix::Mission& mission, const kestrix::Group& g,
                           std::optional<std::int64_t> only = std::nullopt) {
  json out = json::array();
  const std::string name = g.name().value_or("");
  const std::string at = only ? "group \"" + name + "\" waypoint " + std::to_string(*only) + " has " : "";
  for (const report::Issue& r : report::_check_derived_speed_envelope(mission))
    if (r.value("group_name", "") == name && r.value("message", "").rfind(at, 0) == 0)
      out.push_back({{"code", r["check"]}, {"message", r["message"]}});
  return out;
}

// Where the group stands before a route tool moves its waypoint 0: that waypoint (`route`), else the group's own
// position, else its lead's; none when it holds none of them.
std::optional<std::pair<double, double>> group_place(const kestrix::Group& g, const std::vector<TableRef>& route) {
  if (!route.empty())
    if (auto at = route_eta::_position(*route.front())) return at;
  const Table& t = *g.node();
  auto x = kestrix::as_number(t.find("x")), y = kestrix::as_number(t.find("y"));
  if (x && y) return std::make_pair(*x, *y);
  const auto units = g.units();
  return units.empty() ? std::nullopt : units.front().position();
}

// Whether the units go where a route tool puts waypoint 0 `wp0` (the route was `old`), and where (checked before
// anything changes): a flight that then starts in the air or from the ground is placed there when waypoint 0
// moved, the route had no waypoint before it, or the flight left an airfield, deck, pad or ground start; another
// group is shifted with a waypoint 0 that moved. Waypoint 0 given where the group stands moves none of them; a
// flight's start at an airfield is placed by its stands or runway, not here. A ship whose waypoint 0 moved takes along what move_group carries with it: the
// flights linked to its units and the statics on its deck; a group shifted with it, its tree-clearing zone. Each
// point is checked on the globe first.
struct Follow {
  bool follows = false;
  std::pair<double, double> from;
  std::vector<std::pair<double, double>> places;
  linked_cargo::LinkedCargo cargo;
  // A group that is not a flight is shifted whole, by (dx, dy).
  bool shifted = false;
  double dx = 0, dy = 0;
};
Follow units_follow(kestrix::Mission& mission, const kestrix::Group& g, std::string_view cat,
                    const std::vector<TableRef>& old, const Table& wp0) {
  Follow out;
  const std::pair<double, double> at = route_eta::_xy(wp0);
  out.from = group_place(g, old).value_or(at);
  const bool moved = std::fabs(at.first - out.from.first) >= 1e-6 || std::fabs(at.second - out.from.second) >= 1e-6;
  const std::string was = old.empty() ? "" : kestrix::text_field(*old.front(), "action").value_or("");
  const std::string now = kestrix::text_field(wp0, "action").value_or("");
  // A flight given its first waypoint starts there, wherever its aircraft stood.
  out.follows = flying(cat) ? !is_anchor_action(now) && (moved || old.empty() || is_takeoff_action(was) ||
                                                          (is_ground_start_action(was) && !is_ground_start_action(now)))
                            : moved;
  if (!out.follows) return out;
  std::vector<paste::Landing> carried;
  if (!flying(cat)) {
    out.shifted = true;
    out.dx = at.first - out.from.first;
    out.dy = at.second - out.from.second;
    if (auto zone = tree_clear::_zone_landing(mission, *g.node(), out.dx, out.dy))
      carried.push_back({zone->what, zone->x, zone->y});
  }
  if (cat == "ship") {
    out.cargo = linked_cargo::_linked_cargo(mission, cat, g.units(), out.dx, out.dy, std::nullopt);
    linked_cargo::_cargo_landings(carried, out.cargo, out.dx, out.dy);
  }
  out.places = places_at_waypoint0(mission, g, cat, wp0, out.from, carried);
  return out;
}

// Moves what a ship takes with it (`follow.cargo`) and says so in `warnings`; moves the tree-clearing zone of a
// group shifted with waypoint 0, answering it as move_group does (null when it has none).
json carry_with_waypoint0(kestrix::Mission& mission, const Follow& follow, const kestrix::Group& g, json& warnings) {
  const json zone =
      follow.shifted ? tree_clear::_move_tree_clear(mission, *g.node(), follow.dx, follow.dy) : json(nullptr);
  const linked_cargo::LinkedCargo& cargo = follow.cargo;
  if (cargo.flights.empty() && cargo.statics.empty()) return zone;
  const json statics = linked_cargo::_carry_linked_cargo(cargo, follow.dx, follow.dy);
  std::vector<std::string> parts;
  if (const std::size_t n = cargo.flights.size())
    parts.push_back(std::to_string(n) + (n == 1 ? " flight" : " flights") + " linked to its units");
  if (!statics.empty()) {
    std::vector<std::string> names;
    for (const json& s : statics) names.push_back(s["name"].get<std::string>());
    parts.push_back(std::string("the ") + (names.size() == 1 ? "static" : "statics") + " on its deck (" +
                    pyfmt::quoted_list(names) + "), still tied to it");
  }
  warnings.push_back(
      {{"code", "carried_with_waypoint0"},
       {"message", pyfmt::repr(g.name().value_or("")) + " moved with its waypoint 0 and took along " +
                       (parts.size() == 2 ? parts[0] + " and " + parts[1] : parts[0]) +
                       ", as move_group carries them."}});
  return zone;
}

// The altitude of a flight's first waypoint in the air at x, y, as the editor gives it: 2,000 m for a plane, 500 m
// for a helicopter, or the ground's height there where that is higher.
double air_start_altitude(kestrix::Mission& mission, std::string_view cat, double x, double y) {
  const double ground = flight_common::editor_ground_height(mission, x, y).value_or(0.0);
  return std::max(ground, cat == "helicopter" ? 500.0 : 2000.0);
}

json list_of(const std::optional<json>& rec) { return rec ? json::array({*rec}) : json::array(); }

// A waypoint's name is held to the rule of every name before anything changes.
void refuse_unholdable_waypoint_name(const json& spec, const std::string& label) {
  if (auto name = opt_text(spec, "name")) naming::refuse_control_in_name(*name, "Nothing was changed.", label);
}

// A flight's waypoint request completed as the editor fills in a new waypoint: where its speed or altitude is not
// given and it is no take-off, landing or pad landing, waypoint 0 (no waypoint `before` it) takes the route's first
// speed and the editor's air-start altitude, a later waypoint (`index`) the editor's carry-over from the one before
// it. A filled-in altitude is written in its own reference; `convert_to` is the reference the request asked, reached
// by converting it.
struct Completed {
  json spec;
  std::optional<std::string> convert_to;
  std::optional<json> default_note;
};
Completed complete_waypoint(kestrix::Mission& mission, const naming::GroupRecord& rec, std::string_view cat, json spec,
                            const Table* before, std::int64_t index) {
  Completed out;
  const auto type = opt_text(spec, "type");
  const auto action = action_of_type(type && !type->empty() ? *type : "Turning Point");
  if (flying(cat) && !opt_int(spec, "pad_group_id") && !(action && is_anchor_action(*action)) &&
      (!opt_num(spec, "speed_kmh") || !opt_num(spec, "altitude_m"))) {
    const kestrix::Point at = flight_common::_point_from_position(mission, spec["position"]);
    double kmh = 0;
    json note, alt_type = "BARO";
    std::optional<double> alt;
    if (!before) {
      std::tie(kmh, note) = flight_common::default_route_speed_kmh(rec.group, cat, true);
      alt = air_start_altitude(mission, cat, at.x, at.y);
    } else {
      auto nw = flight_common::editor_new_waypoint(mission, rec.group, cat, *before, index, at.x, at.y);
      kmh = nw.speed_kmh;
      note = nw.speed_note;
      alt = nw.alt;
      alt_type = nw.alt_type;
    }
    if (!opt_num(spec, "speed_kmh")) {
      spec["speed_kmh"] = kmh;
      out.default_note = note;
    }
    if (!opt_num(spec, "altitude_m") && alt) {
      spec["altitude_m"] = *alt;
      out.convert_to = opt_text(spec, "alt_type");
      spec["alt_type"] = alt_type;
    }
  }
  out.spec = std::move(spec);
  return out;
}

// The ship or static group holding the deck's or pad's unit `unit` given alone (as get_route shows it, helipadId);
// a unit no ship or static group holds is refused, `label` naming the field given.
std::int64_t group_of_pad_unit(const kestrix::Mission& mission, std::int64_t unit, const std::string& label) {
  const std::optional<flight_start::Holder> on = flight_start::holder_of(mission, unit);
  if (!on || !on->rec.group.id())
    throw RouteRefusal(label + " " + std::to_string(unit) +
                       " is not a unit of a ship or static group (a carrier, a FARP or a helipad) in this mission, so "
                       "it names no deck or pad to land on. Nothing was changed. get_route shows a landing's pad unit "
                       "as helipadId; list_groups lists the ships and FARPs.");
  return *on->rec.group.id();
}

// A landing (or a start on waypoint `index` 0) given its deck's or pad's unit alone names that unit's one ship or
// static group as its pad_group_id; a unit of 0 names none (get_route's helipadId 0 at an airfield). A refusal
// that follows names the unit given (`label`), not the group it was read as.
void name_pad_of_unit(const kestrix::Mission& mission, json& spec, std::size_t index, const std::string& label) {
  const auto unit = opt_int(spec, "pad_unit_id");
  if (unit == std::optional<std::int64_t>(0)) spec.erase("pad_unit_id");
  if (!unit || *unit == 0 || opt_int(spec, "pad_group_id") || opt_int(spec, "airdrome_id")) return;
  const auto type = opt_text(spec, "type");
  const auto action = action_of_type(type && !type->empty() ? *type : "Turning Point");
  if (!action || !(is_landing_action(*action) || (index == 0 && is_takeoff_action(*action)))) return;
  const std::int64_t group = group_of_pad_unit(mission, *unit, label);
  spec["pad_group_id"] = group;
  spec["wendral_pad_given"] = label + " " + std::to_string(*unit) + " (a unit of group " + std::to_string(group) + ")";
}

// The warning naming a landing a tool moved onto its airfield's reference point or its pad unit (`index` in the
// route, `airfield` and `pad` the landing's records), more than 1 m from the position `given`; null for any other
// waypoint.
json landing_moved(const kestrix::Mission& mission, const Table& pt, std::size_t index, std::pair<double, double> given,
                   const json& airfield, const json& pad) {
  if (airfield.is_null() && pad.is_null()) return nullptr;
  const auto [x, y] = route_eta::_xy(pt);
  const double moved = std::hypot(x - given.first, y - given.second);
  if (moved <= 1.0) return nullptr;
  json out = json::object();
  out["code"] = "landing_moved";
  out["waypoint_index"] = index;
  out["moved_m"] = flight_common::one_decimal(moved);
  const std::string lead = "waypoint " + std::to_string(index) + ", a landing ";
  const std::string distance = pyfmt::format_f(moved, 1) + " m from the position given, as the Mission Editor puts ";
  if (!airfield.is_null()) {
    out["airfield"] = airfield;
    out["message"] = lead + "at " + airfield["airfield"].get<std::string>() +
                     ", was put on the airfield's reference point, " + distance +
                     "every landing at an airfield; that position was not used.";
  } else {
    out["pad"] = pad;
    const std::optional<flight_start::Holder> on = flight_start::holder_of(mission, kestrix::whole_number(pt.find("helipadId")));
    const std::string where =
        on ? "on " + pyfmt::repr(on->unit.name().value_or("")) + " of " +
                 pyfmt::repr(on->rec.group.name().value_or("")) + " (group " +
                 std::to_string(on->rec.group.id().value_or(0)) + ")"
           : "on its deck or pad";
    out["message"] = lead + where + ", was put on that unit, " + distance + "a landing on a deck or pad; that position "
                     "was not used.";
  }
  return out;
}


// The correction naming the altitude a pad landing (waypoint `index`, `pt`) was written at in place of the one
// given, taken off the point's marks; or null.
json pad_correction(Table& pt, std::int64_t index) {
  json& marks = pt.meta().data;
  if (!marks.is_object() || !marks.contains("wendral_pad_altitude_fix")) return nullptr;
  json fix = std::move(marks["wendral_pad_altitude_fix"]);
  marks.erase("wendral_pad_altitude_fix");
  json out = json::object();
  out["code"] = fix["code"];
  out["waypoint_index"] = index;
  for (const auto& [key, value] : fix.items())
    if (key != "code") out[key] = value;
  return out;
}

// The altitude corrections of one waypoint a tool wrote (`pt`, `index` in its route), in order: the radio altitude
// capped or written in BARO (`capped`, or null), the terrain's correction, then the pad landing's.
json waypoint_altitude_corrections(const json& capped, const std::optional<json>& terrain, Table& pt,
                                   std::int64_t index) {
  json out = list_of(terrain);
  if (!capped.is_null()) out.insert(out.begin(), capped);
  if (json fix = pad_correction(pt, index); !fix.is_null()) out.push_back(std::move(fix));
  return out;
}

// landing_moved for a point built from a request, its records kept on the point.
json landing_moved(const kestrix::Mission& mission, const Table& pt, std::size_t index, std::pair<double, double> given) {
  return landing_moved(mission, pt, index, given, airfield_record(pt), pad_record(pt));
}

// What a route tool's reply tells of the route it changed, beside its own records: the formation link dropped, a
// start from the ground left (its type), the old waypoint 0's automatic tasks carried over, the tasks the old route
// held that the new one does not (tasks_dropped), and each landing moved onto its airfield or pad.
struct RouteNotes {
  json formation = nullptr;
  std::optional<std::string> ground_left;
  json automatic_kept = json::array();
  json dropped = nullptr;
  json actions_changed = nullptr;
  std::vector<json> landings_moved;
};
// The type of the start from the ground (`was`, waypoint 0 before the change) that a flight's waypoint 0 of action
// `now` no longer holds, making it an air start there; none when it holds one still or did not start so.
std::optional<std::string> ground_start_left_by(std::string_view cat, const Table& was, std::string_view now) {
  if (!flying(cat) || !is_ground_start_action(kestrix::text_field(was, "action").value_or("")) ||
      is_ground_start_action(now) || is_takeoff_action(now))
    return std::nullopt;
  return kestrix::text_field(was, "type").value_or("TakeOffGround");
}

// The notes, in that order, added to the reply's warnings.
void add_route_notes(json& warnings, RouteNotes notes) {
  if (!notes.formation.is_null()) warnings.push_back(std::move(notes.formation));
  if (notes.ground_left) warnings.push_back(ground_start_left(*notes.ground_left));
  if (!notes.automatic_kept.empty())
    warnings.push_back({{"code", "automatic_tasks_kept"},
                        {"message", "waypoint 0's automatic tasks (" + notes.automatic_kept.dump() +
                                        ") were carried over from the old route, since the new waypoint 0 brings "
                                        "none of its own; without them the group loses its datalink and beacons. "
                                        "remove_task takes one off."}});
  if (!notes.dropped.is_null()) warnings.push_back(std::move(notes.dropped));
  if (!notes.actions_changed.is_null()) warnings.push_back(std::move(notes.actions_changed));
  for (json& moved : notes.landings_moved)
    if (!moved.is_null()) warnings.push_back(std::move(moved));
}

}  // namespace

// ---- add_waypoint ----------------------------------------------------------------------------------------

json add_waypoint(SessionManager& pool, json& p) {
  refuse_unholdable_waypoint_name(p, "name");
  // Named references, not a structured binding: the lambdas below capture them, which clang refuses for a
  // binding (set_route and modify_waypoint do the same).
  GroupCall call = group_call(pool, p);
  Session& session = call.session;
  kestrix::Mission& mission = call.mission;
  std::int64_t& group_id = call.group_id;
  naming::GroupRecord& rec = call.rec;
  refuse_static(rec, group_id);
  Table& group = *rec.group.node();
  const std::string cat = rec.category;
  const auto type = railway::waypoint_type_for(&group, opt_text(p, "type"));
  const auto index = opt_int(p, "index");
  // A pad unit given alone names its ship or FARP.
  json given = p;
  refuse_airfield_and_pad(p, static_cast<std::int64_t>(insertion_position(route_points::of(group), index)), "");
  name_pad_of_unit(mission, given, insertion_position(route_points::of(group), index), "pad_unit_id");
  const bool pad = opt_int(given, "pad_group_id").has_value();
  const std::optional<double> speed_kmh = opt_num(p, "speed_kmh"), altitude = opt_num(p, "altitude_m");
  const std::optional<std::string> alt_type = opt_text(p, "alt_type");
  const auto action = action_of_type(type && !type->empty() ? *type : "Turning Point");
  std::vector<TableRef> points = route_points::of(group);
  if (type && !type->empty())
    refuse_type_for_group(*type, _group_category(cat, rec.group),
                          static_cast<std::int64_t>(insertion_position(points, index)),
                          pad || opt_int(p, "airdrome_id").has_value());
  // A take-off on a route that has none is where the flight starts: it is built as set_route builds a start, the
  // aircraft parked on free stands that fit (all or none) or on the runway, a neutral airfield claimed.
  const bool builds_start = points.empty() && flying(cat) && action && is_takeoff_action(*action);

  json asked = json::object();
  asked["position"] = p["position"];
  asked["altitude_m"] = altitude ? json(*altitude) : json(nullptr);
  asked["speed_kmh"] = speed_kmh ? json(*speed_kmh) : json(nullptr);
  asked["type"] = type ? json(*type) : json(nullptr);
  for (const char* k : {"name", "airdrome_id", "pad_group_id", "pad_unit_id", "ETA", "speed_locked", "wendral_pad_given",
                        "formation_template"})
    asked[k] = given.contains(k) ? given[k] : json(nullptr);
  asked["alt_type"] = alt_type ? json(*alt_type) : json(nullptr);
  const std::size_t at_pos = insertion_position(points, index);
  // The first point of a route that has none is where the flight starts, in the air, as set_route's waypoint 0.
  Completed done{asked, std::nullopt, std::nullopt};
  if (points.empty() || at_pos >= 1)
    done = complete_waypoint(mission, rec, cat, asked, points.empty() ? nullptr : points[at_pos - 1].get(),
                             static_cast<std::int64_t>(at_pos));
  json spec = std::move(done.spec);
  const std::optional<std::string> convert_to = done.convert_to;
  std::optional<json> default_note = done.default_note;
  if (flying(cat) && !opt_num(spec, "speed_kmh") && !pad && !builds_start) {
    auto [kmh, note] = flight_common::default_route_speed_kmh(rec.group, cat);
    spec["speed_kmh"] = kmh;
    default_note = note;
  }
  TableRef pt = _make_moving_point(mission, spec, _group_category(cat, rec.group), "airdrome_id", &rec, false,
                                   points.empty());
  json capped = nullptr;
  if (convert_to)
    capped = set_alt_type(mission, *pt, validate_alt_type(*convert_to, std::nullopt, _group_category(cat, rec.group)),
                          false, static_cast<std::int64_t>(insertion_position(points, index)), true);
  const auto new_index = static_cast<std::int64_t>(insertion_position(points, index));
  // A start's radio altitude is written in BARO once the start is built.
  if (flying(cat) && !builds_start && asks_radio(p) && written_in_baro(mission, *pt, new_index))
    capped = write_in_baro(mission, *pt, new_index, opt_num(p, "altitude_m"), true);

  if (!has_points_list(group))
    throw RouteRefusal("Group " + std::to_string(group_id) + " (category=" + cat + ") has no route points list");
  const std::size_t pos = insertion_position(points, index);
  if (index && pos == 0 && !points.empty())
    throw RouteRefusal(
        "index=0 would insert a waypoint BEFORE the group's spawn, and nothing was changed. Waypoint 0 is not a route "
        "point -- it is where the group comes into existence, and it carries the start type, the airfield and the "
        "parking its units are assigned to. Inserting before it leaves the aircraft spawning at the new waypoint "
        "while their parking still points at the old one. The Mission Editor has no such operation either. Use "
        "index=1 to put a waypoint immediately after the spawn, or one of the sixteen create_*_flight tools (or "
        "set_route) to change where the group starts.");
  if ((cat == "vehicle" || cat == "ship") && !opt_num(p, "speed_kmh") && !points.empty() && pos >= 1) {
    const double ms = editor_ground_waypoint_speed(*points[pos - 1], static_cast<std::int64_t>(pos), cat);
    pt->set("speed", Value(ms));
    default_note = _ground_speed_note(ms, static_cast<std::int64_t>(pos));
  }
  // The first point of a route that has none is waypoint 0, whose arrival time is the group's start time.
  if (points.empty()) {
    pt->set("ETA_locked", Value(true));
    pt->set("ETA", Value(kestrix::as_number(group.find("start_time")).value_or(0.0)));
  }
  route_rules::refuse_if_invalid(route_rules::_prospective(points, pt.get(), pos), "Adding this waypoint", true);
  // In a file of keyed names the new waypoint's name takes a key at the save.
  name_keys::refuse_past_top(mission, name_keys::keyed_names(mission) ? 1 : 0, "Nothing was changed.");
  // The first waypoint of a route that had none is where the group starts.
  const Follow follow = pos == 0 ? units_follow(mission, rec.group, cat, points, *pt) : Follow{};
  const std::optional<linked_cargo::DeckPlaces> deck = linked_cargo::ship_deck(mission, rec.group, cat);

  Undo undo(mission, group);
  return guarded(undo, [&]() -> json {
    points.insert(points.begin() + static_cast<std::ptrdiff_t>(pos), pt);
    write_points(group, points);
    json warnings = json::array();
    for (std::size_t i = 1; i < pos; ++i)
      if (flying(cat) && kestrix::text_field(*points[i], "action") == "Landing") {
        points[i]->set("type", Value("Turning Point"));
        points[i]->set("action", Value("Turning Point"));
        warnings.push_back(leave_the_ground(mission, *points[i], cat, static_cast<std::int64_t>(i), "Landing"));
      }
    json start_note = nullptr;
    if (builds_start) {
      // The caller's values win over what the start writes.
      StartValues own;
      if (altitude) own.alt = Value(*altitude);
      if (speed_kmh) own.speed = Value(*speed_kmh / 3.6);
      if (alt_type) own.alt_type = *pt->find("alt_type");
      const StartBuilt built = build_start(
          mission, *pt,
          [&] { return reanchor_spawn(session, rec, *pt, cat, opt_int(p, "airdrome_id"), std::nullopt); }, own, {},
          asks_radio(p), altitude);
      start_note = built.note;
      if (!built.radio.is_null()) capped = built.radio;
    }
    const auto at = static_cast<std::int64_t>(pos) + 1;
    json renumbered = waypoint_refs::renumber(group, at, false);
    std::vector<std::string> stale;
    if (pos + 1 != points.size()) stale = waypoint_refs::stale_references(*mission.mission, group, at);
    route_eta::recompute_group_etas(group);
    route_rules::refuse_untimed(group);
    _inherit_ground_action(points, cat, *pt, type);
    const bool human = flying(cat) && flight_common::human_led(rec.group);
    auto findings = flight_common::terrain_altitude_findings(mission, *pt, cat, static_cast<std::int64_t>(pos),
                                                             kestrix::as_number(pt->find("alt")),
                                                             kestrix::shown_name(*pt).value_or(""), human,
                                                             opt_num(p, "altitude_m").has_value());
    if (findings.corrected_altitude) pt->set("alt", Value(*findings.corrected_altitude));
    std::optional<json> advisory = findings.advisory;
    json ground = _ground_wp_altitude(mission, *pt, cat, opt_num(spec, "altitude_m"), static_cast<std::int64_t>(pos));
    if (!ground.is_null()) advisory = ground;
    session.dirty = true;
    for (auto& w : _ground_water_warnings(mission, cat, {pt}, static_cast<std::int64_t>(pos), true)) warnings.push_back(w);
    if (!start_note.is_null()) warnings.push_back(start_note);
    const kestrix::Point asked_at = flight_common::_point_from_position(mission, p["position"]);
    RouteNotes told;
    told.landings_moved.push_back(landing_moved(mission, *pt, pos, {asked_at.x, asked_at.y}));
    add_route_notes(warnings, std::move(told));
    json zone_moved = nullptr;
    if (follow.follows) {
      for (auto& w : follow_waypoint0(mission, rec.group, cat, *pt, follow.from, follow.places))
        warnings.push_back(std::move(w));
      zone_moved = carry_with_waypoint0(mission, follow, rec.group, warnings);
    }
    if (json turn = linked_cargo::turn_at_save_warning(mission, rec.group, deck); !turn.is_null()) warnings.push_back(turn);
    if (flying(cat))
      for (auto& d : derived_speed_records(mission, rec.group, static_cast<std::int64_t>(pos))) warnings.push_back(d);
    json speeds = _over_max_speed_warnings(rec.group, cat, {{static_cast<std::int64_t>(pos), opt_num(p, "speed_kmh")}});
    for (auto& s : speeds) warnings.push_back(s);
    for (auto& s : stale) warnings.push_back(s);

    json out = json::object();
    out["group_id"] = group_id;
    out["inserted_at"] = pos;
    out["route_length"] = points.size();
    out["waypoint"] = _wp_to_dict(mission, *pt);
    out["warnings"] = std::move(warnings);
    if (!zone_moved.is_null()) out["tree_clear_moved"] = std::move(zone_moved);
    out["references_renumbered"] = std::move(renumbered);
    out["speed_advisories"] = std::move(speeds);
    out["speed_corrections"] =
        default_note && default_note->value("capped", false) ? json::array({*default_note}) : json::array();
    out["altitude_corrections"] =
        waypoint_altitude_corrections(capped, findings.correction, *pt, static_cast<std::int64_t>(pos));
    out["altitude_advisories"] = list_of(advisory);
    if (default_note) out["default_speed"] = *default_note;
    if (!start_note.is_null()) out["airbase_claimed"] = write_claim(session, start_note["airbase_claimed"]);
    const json on_pad = pad_record(*pt);
    if (!on_pad.is_null()) out["pad"] = on_pad;
    const json landing = airfield_record(*pt);
    if (!landing.is_null()) {
      out["airfield"] = landing;
      out["airbase_claimed"] =
          _claim_landing_airfield(session, rec.coalition, landing["airdrome_id"].get<std::int64_t>());
    }
    return out;
  });
}

// ---- set_route -------------------------------------------------------------------------------------------

namespace {

// A number the new point holds with the file's own value keeps the file's kind (a whole 0 stays 0, not 0.0),
// in the point and in every table both hold under the same keys.
void keep_file_number_kinds(Table& now, const Table& was) {
  std::vector<std::pair<kestrix::Key, Value>> kept;
  for (const kestrix::Entry& e : now) {
    const Value* old = was.find(e.key);
    if (!old) continue;
    if (e.value.is_number() && old->is_number() && e.value.kind() != old->kind() &&
        *kestrix::as_number(&e.value) == *kestrix::as_number(old))
      kept.emplace_back(e.key, *old);
    else if (e.value.table() && old->table() && e.value.table() != old->table())
      keep_file_number_kinds(*e.value.table(), *old->table());
  }
  for (auto& [key, value] : kept) now.set(key, std::move(value));
}

// The record naming every task of the old route `old` that the new route does not carry over (all but the
// automatic tasks of waypoint 0 in `carried`); null when the old route held none.
json dropped_tasks(const std::vector<TableRef>& old, const std::set<const Table*>& carried) {
  return tasks_dropped(old, 0, carried,
                       "set_route replaced the route with its waypoints, and these tasks of the old route were not "
                       "carried over: ",
                       "add_task puts a task on the new route. To change one point and keep every other waypoint's "
                       "tasks, use modify_waypoint, add_waypoint or remove_waypoint instead.");
}

// What set_route's waypoint 0 `wp0` (built from the request `spec0`, its type completed as `first_type`) keeps of
// the old waypoint 0 `was` when given back where it stood: what the editor stored there and the call does not set
// (its name and tasks go with the old route). The altitude and speed stay unless asked or the flight was `lifted`
// off the ground (the altitude only where the ground height is not known); an air start keeps its properties, a
// point given its own type keeps its action, altitude type, properties and formation; `keeps_link`, an airfield
// start kept where it stands keeps the file's link to a unit no ship or static holds (the start is read by its
// airfield). An altitude kept in another reference than the one asked is converted: the record of a radio altitude
// that conversion capped, or null; none when nothing was converted.
std::optional<json> keep_given_back_start(kestrix::Mission& mission, Table& wp0, const Table& was,
                                          std::string_view cat, const json& spec0, const std::string& first_type,
                                          bool lifted, bool keeps_link) {
  auto same = [&](const char* key) {
    const Value* a = wp0.find(key);
    const Value* b = was.find(key);
    return a && b && *a == *b;
  };
  auto near = [&](const char* key) {
    auto a = kestrix::as_number(wp0.find(key)), b = kestrix::as_number(was.find(key));
    return a && b && std::fabs(*a - *b) < 1e-6;
  };
  if (!near("x") || !near("y")) return std::nullopt;
  auto keep = [&](const char* key) {
    if (const Value* v = was.find(key)) wp0.set(key, v->clone());
  };
  auto lacks = [&](const char* key) { return !wp0.find(key) || wp0.find(key)->is_nil(); };
  const bool asked_alt = opt_num(spec0, "altitude_m").has_value();
  bool kept_alt = false;
  auto keep_alt = [&]() {
    if (asked_alt || !was.find("alt")) return;
    keep("alt");
    kept_alt = true;
  };
  auto [x, y] = route_eta::_xy(wp0);
  if (!lifted) {
    if (!flight_common::editor_ground_height(mission, x, y)) keep_alt();
    if (!opt_num(spec0, "speed_kmh")) keep("speed");
  }
  const bool air_start = flying(cat) && !is_anchor_action(kestrix::text_field(wp0, "action").value_or(""));
  if (air_start && lacks("properties")) keep("properties");
  if (keeps_link && lacks("linkUnit")) keep("linkUnit");
  if (same("type")) {
    // The point's action (a fly-over point, say) is the file's when the call named only its type.
    if (editor_type_of(first_type) == first_type) keep("action");
    keep_alt();
    if (!opt_text(spec0, "alt_type")) keep("alt_type");
    for (const char* key : {"properties", "formation_template"})
      if (lacks(key)) keep(key);
  }
  // An altitude kept is in the old waypoint 0's reference; the one asked (written on wp0 when it was built) is
  // reached by converting it, as modify_waypoint converts alt_type given alone.
  if (!kept_alt || !opt_text(spec0, "alt_type")) return std::nullopt;
  const std::string asked = kestrix::text_field(wp0, "alt_type").value_or("BARO");
  wp0.set("alt_type", Value(kestrix::text_field(was, "alt_type").value_or("BARO")));
  return set_alt_type(mission, wp0, asked, false, 0);
}

// The old waypoint 0's (`was`) automatic tasks (datalink, beacons and the like) copied onto the new waypoint 0
// `wp0` when it brings no tasks of its own, since dropping them silently would break the group's datalink: their
// ids added to `ids`, the old tasks to `carried`.
void carry_automatic_tasks(const Table& was, Table& wp0, json& ids, std::set<const Table*>& carried) {
  if (!waypoint_refs::waypoint_tasks(wp0).empty()) return;
  Table* list = nullptr;
  if (Value* task = wp0.find("task"); task && task->table())
    if (Value* tp = task->table()->find("params"); tp && tp->table())
      if (Value* l = tp->table()->find("tasks"); l && l->table()) list = l->table();
  if (!list) return;
  for (const TableRef& t : waypoint_refs::waypoint_tasks(was))
    if (!kestrix::empty_or_false(t->find("auto"))) {
      TableRef copy = t->clone();
      copy->set("number", Value(static_cast<std::int64_t>(list->size() + 1)));
      list->push_back(Value(copy));
      ids.push_back(kestrix::text_field(*t, "id").value_or(""));
      carried.insert(t.get());
    }
}

}  // namespace

json set_route(SessionManager& pool, json& p) {
  const json& specs = p["waypoints"];
  if (!specs.is_array() || specs.empty()) throw RouteRefusal("set_route requires at least one waypoint");
  for (std::size_t i = 0; i < specs.size(); ++i)
    refuse_unholdable_waypoint_name(specs[i], "waypoints[" + std::to_string(i) + "].name");
  GroupCall call = group_call(pool, p);
  Session& session = call.session;
  kestrix::Mission& mission = call.mission;
  std::int64_t& group_id = call.group_id;
  naming::GroupRecord& rec = call.rec;
  Table& group = *rec.group.node();
  const std::string cat = rec.category;
  if (!has_points_list(group))
    throw RouteRefusal("Group " + std::to_string(group_id) + " (category=" + cat + ") has no route points list");
  refuse_static(rec, group_id);
  IndexedSpeeds asked;
  for (std::size_t i = 0; i < specs.size(); ++i)
    asked.push_back({static_cast<std::int64_t>(i), opt_num(specs[i], "speed_kmh")});
  std::optional<json> route_default;
  std::vector<TableRef> built;
  // Per waypoint, the record of a radio altitude capped when the altitude filled in was converted to the
  // reference asked, or null.
  std::vector<json> capped;
  // Per waypoint, the record of a radio altitude replaced at an airfield, or null.
  std::vector<json> replaced;
  std::optional<std::string> previous_type;
  std::string first_type;  // spec 0's type as completed
  std::vector<bool> turning;  // a vehicle's waypoint whose type is "Turning Point", asked or inherited
  const bool train = railway::is_train(&group);
  std::vector<TableRef> old = route_points::of(group);
  // A flight's start at an airfield or on a deck or pad, and what the new waypoint 0 makes of it.
  const std::optional<HeldStart> held = flying(cat) && !old.empty() ? held_start(mission, rec.group, *old[0]) : std::nullopt;
  StartChange start_change_asked = StartChange::rebuilt;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    json spec = specs[i];
    auto type = railway::waypoint_type_for(&group, opt_text(spec, "type"));
    spec["type"] = type ? json(*type) : json(nullptr);
    if (train && i == 0 && !opt_num(spec, "speed_kmh")) spec["speed_kmh"] = railway::TRAIN_SPEED_KMH;
    if (cat == "vehicle" && !type) {
      std::string inherited = i == 0 || !previous_type || previous_type->empty() ? "Off Road" : *previous_type;
      spec["type"] = inherited;
    }
    previous_type = opt_text(spec, "type");
    if (previous_type && !previous_type->empty())
      refuse_type_for_group(*previous_type, _group_category(cat, rec.group), static_cast<std::int64_t>(i),
                            opt_int(spec, "airdrome_id") || opt_int(spec, "pad_group_id"));
    refuse_airfield_and_pad(spec, static_cast<std::int64_t>(i), "waypoints[" + std::to_string(i) + "]: ");
    name_pad_of_unit(mission, spec, i, "waypoints[" + std::to_string(i) + "].pad_unit_id");
    if (i == 0) first_type = previous_type.value_or("");
    turning.push_back(cat == "vehicle" && previous_type == "Turning Point");
    const auto action = action_of_type(previous_type && !previous_type->empty() ? *previous_type : "Turning Point");
    Completed done = complete_waypoint(mission, rec, cat, std::move(spec), i == 0 ? nullptr : built[i - 1].get(),
                                       static_cast<std::int64_t>(i));
    spec = std::move(done.spec);
    const std::optional<std::string> convert_to = done.convert_to;
    if (!route_default) route_default = done.default_note;
    // A landing given no speed flies its leg at the speed of the waypoint before it (or the route's default),
    // not at a speed of 0, which would put its arrival days after the mission's start.
    if (flying(cat) && action && is_landing_action(*action) && !opt_num(spec, "speed_kmh") &&
        !opt_int(spec, "pad_group_id")) {
      const double before = i > 0 ? stored_kmh(*built[i - 1]) : 0.0;
      if (before > 0) {
        spec["speed_kmh"] = before;
      } else {
        auto [kmh, note] = flight_common::default_route_speed_kmh(rec.group, cat);
        spec["speed_kmh"] = kmh;
        if (!route_default) route_default = note;
      }
    }
    // A start kept where it stands takes its own airfield, or its deck or pad link once built.
    if (i == 0 && held) start_change_asked = start_change(mission, *held, spec);
    const bool kept = i == 0 && start_change_asked == StartChange::kept;
    if (kept) {
      if (held->start.link())
        for (const char* key : {"pad_group_id", "pad_unit_id"}) spec.erase(key);
      else
        spec["airdrome_id"] = *held->start.airdrome;
    }
    built.push_back(_make_moving_point(mission, spec, _group_category(cat, rec.group),
                                       "waypoints[" + std::to_string(i) + "].airdrome_id", &rec, kept, old.empty()));
    capped.push_back(convert_to ? set_alt_type(mission, *built.back(),
                                               validate_alt_type(*convert_to, std::nullopt,
                                                                 _group_category(cat, rec.group)),
                                               false, static_cast<std::int64_t>(i), true)
                                : json(nullptr));
    // A landing at an airfield or on a deck or pad is written in BARO; waypoint 0's start once it is re-established.
    replaced.push_back(i > 0 && flying(cat) && asks_radio(spec) &&
                               written_in_baro(mission, *built.back(), static_cast<std::int64_t>(i))
                           ? write_in_baro(mission, *built.back(), static_cast<std::int64_t>(i),
                                           opt_num(spec, "altitude_m"), true)
                           : json(nullptr));
    // The altitude the caller asked, not one filled in above, is what the ground rule reports on.
    built.back()->meta().data["wendral_asked_alt"] =
        opt_num(specs[i], "altitude_m") ? json(*opt_num(specs[i], "altitude_m")) : json(nullptr);
  }
  const json start_unused = start_change_asked == StartChange::kept ? keep_start(mission, rec, *built[0], *held)
                                                                     : json(nullptr);
  const std::optional<std::string> old_action = old.empty() ? std::nullopt : kestrix::text_field(*old[0], "action");
  // A flight that started on a deck or pad: the new waypoint 0 holds no link to it (none can be asked here).
  const std::optional<std::int64_t> old_link = held ? held->start.link() : std::nullopt;
  const bool left_pad = old_link.has_value();
  // A flight that started on an airfield, a deck, a pad or the ground and is given an air start: its aircraft
  // leave the ground for waypoint 0, placed there as a new air start places them, and no value of the ground start
  // stays.
  const std::string first_action = kestrix::text_field(*built[0], "action").value_or("");
  const bool lifted = flying(cat) &&
                      (is_takeoff_action(old_action.value_or("")) || is_ground_start_action(old_action.value_or(""))) &&
                      !is_anchor_action(first_action) && !is_ground_start_action(first_action);
  // Waypoint 0 given back where it stands keeps what the editor stored there; a flight's start is judged once it
  // is re-established, a ground group's before the ground speeds that follow from it.
  const bool keeps_link = start_change_asked == StartChange::kept && held && held->start.airdrome;
  auto keep_old_start = [&](Table& wp0) {
    if (old.empty()) return;
    if (auto cap = keep_given_back_start(mission, wp0, *old[0], cat, specs[0], first_type, lifted, keeps_link))
      capped[0] = *cap;
  };
  if (!flying(cat)) keep_old_start(*built[0]);
  // Each vehicle turning point repeats the road or formation choice of the waypoint before it.
  for (std::size_t i = 0; i < built.size(); ++i)
    if (turning[i]) {
      built[i]->set("action", Value(vehicle_turning_action(*built[i], i ? built[i - 1].get() : nullptr)));
      repeat_custom_template(*built[i], i ? built[i - 1].get() : nullptr);
    }
  if (cat == "vehicle" || cat == "ship")
    for (std::size_t i = 1; i < built.size(); ++i)
      if (!asked[i].second) {
        const double ms = editor_ground_waypoint_speed(*built[i - 1], static_cast<std::int64_t>(i), cat);
        built[i]->set("speed", Value(ms));
        if (!route_default) route_default = _ground_speed_note(ms, static_cast<std::int64_t>(i));
      }
  const bool eta_auto_locked = kestrix::empty_or_false(built[0]->find("ETA_locked"));
  built[0]->set("ETA_locked", Value(true));
  built[0]->set("ETA", Value(kestrix::as_number(group.find("start_time")).value_or(0.0)));
  refuse_route_with_copied_eta(built, specs);
  const Follow follow = units_follow(mission, rec.group, cat, old, *built[0]);

  // The old waypoint 0's automatic tasks stay with the route when the new waypoint 0 brings none of its own.
  json carried = json::array();
  std::set<const Table*> carried_tasks;
  if (!old.empty()) carry_automatic_tasks(*old[0], *built[0], carried, carried_tasks);
  // A follower's link and its follow tasks stay together.
  const json follow_kept =
      flying(cat) && !old.empty() ? carry_follow_tasks(mission, *old[0], *built[0], carried_tasks) : json(nullptr);
  // The values waypoint 0 was built with; the caller's win over what the start's re-establishment writes.
  const Value built_alt = *built[0]->find("alt"), built_alt_type = *built[0]->find("alt_type"),
              built_speed = *built[0]->find("speed");
  const std::optional<linked_cargo::DeckPlaces> deck = linked_cargo::ship_deck(mission, rec.group, cat);
  Undo undo(mission, group);
  return guarded(undo, [&]() -> json {
    write_points(group, built);
    // In a file of keyed names the new waypoints' names take keys at the save.
    name_keys::refuse_past_top(mission, 0, "Nothing was changed.");
    Table& wp0 = *built[0];
    json start_note = nullptr, formation = nullptr;
    if (flying(cat)) {
      StartValues own;
      if (opt_num(specs[0], "altitude_m")) own.alt = built_alt;
      if (opt_num(specs[0], "speed_kmh")) own.speed = built_speed;
      if (opt_text(specs[0], "alt_type")) own.alt_type = built_alt_type;
      StartBuilt start = build_start(
          mission, wp0,
          [&]() -> json {
            json note = nullptr;
            if (start_change_asked == StartChange::reparked)
              note = reanchor_spawn(session, rec, wp0, cat, opt_int(specs[0], "airdrome_id"), std::nullopt);
            else if (start_change_asked == StartChange::rebuilt)
              note = _rehome_spawn(mission, rec.group, cat, wp0, old_action, left_pad,
                                   old.empty() ? std::nullopt : kestrix::whole_number(old[0]->find("airdromeId")),
                                   old_link);
            if (is_takeoff_action(kestrix::text_field(wp0, "action").value_or("")))
              flight_common::attract_waypoint0(mission, wp0, cat);
            return note;
          },
          own,
          [&] {
            keep_old_start(wp0);
            if (!old.empty()) formation = keep_formation_link(mission, rec.group, *old[0], wp0);
          },
          asks_radio(specs[0]), opt_num(specs[0], "altitude_m"));
      start_note = std::move(start.note);
      if (!start.radio.is_null()) {
        replaced[0] = std::move(start.radio);
        capped[0] = nullptr;
      }
    }
    route_eta::recompute_group_etas(group);
    route_rules::refuse_untimed(group);
    for (std::size_t i = 0; i < built.size() && i < old.size(); ++i) keep_file_number_kinds(*built[i], *old[i]);
    session.dirty = true;
    // A start built at a neutral airfield claims it, as a first placement there does.
    if (flying(cat) && start_change_asked == StartChange::rebuilt) claim_start_airfield(session, rec, wp0, start_note);
    json warnings = _ground_water_warnings(mission, cat, built, 0);
    if (!start_note.is_null()) warnings.push_back(start_note);
    if (!start_unused.is_null()) warnings.push_back(start_unused);
    RouteNotes told;
    told.formation = formation.is_null() ? follow_kept : formation;
    // A start from the ground that the new waypoint 0 does not hold is an air start there; the reply says how to
    // put it back.
    if (!old.empty())
      told.ground_left = ground_start_left_by(cat, *old[0], kestrix::text_field(wp0, "action").value_or(""));
    told.automatic_kept = carried;
    told.dropped = dropped_tasks(old, carried_tasks);
    told.actions_changed = actions_changed(old, built, _group_category(cat, rec.group), train);
    for (std::size_t i = 0; i < built.size(); ++i) {
      const kestrix::Point given = flight_common::_point_from_position(mission, specs[i]["position"]);
      told.landings_moved.push_back(landing_moved(mission, *built[i], i, {given.x, given.y}));
    }
    add_route_notes(warnings, std::move(told));
    const bool human = flying(cat) && flight_common::human_led(rec.group);
    json corrections = json::array(), advisories = json::array();
    for (std::size_t i = 0; i < built.size(); ++i) {
      Table& wp = *built[i];
      auto f = flight_common::terrain_altitude_findings(mission, wp, cat, static_cast<std::int64_t>(i),
                                                        kestrix::as_number(wp.find("alt")),
                                                        kestrix::shown_name(wp).value_or(""), human && i > 0);
      if (f.corrected_altitude) wp.set("alt", Value(*f.corrected_altitude));
      json g = _ground_wp_altitude(mission, wp, cat, asked_altitude(wp), static_cast<std::int64_t>(i));
      if (!g.is_null()) advisories.push_back(g);
      if (!capped[i].is_null()) corrections.push_back(capped[i]);
      if (!replaced[i].is_null()) corrections.push_back(replaced[i]);
      if (json fix = pad_correction(wp, static_cast<std::int64_t>(i)); !fix.is_null())
        corrections.push_back(std::move(fix));
      if (f.correction) corrections.push_back(*f.correction);
      if (f.advisory) advisories.push_back(*f.advisory);
    }
    json zone_moved = nullptr;
    if (follow.follows) {
      for (auto& w : follow_waypoint0(mission, rec.group, cat, *built[0], follow.from, follow.places))
        warnings.push_back(std::move(w));
      zone_moved = carry_with_waypoint0(mission, follow, rec.group, warnings);
    }
    if (json turn = linked_cargo::turn_at_save_warning(mission, rec.group, deck); !turn.is_null()) warnings.push_back(turn);
    if (flying(cat) && left_pad && on_the_deck_left(mission, *built[0], old_link))
      if (json apart = lay_apart_in_air(mission, cat, rec.group, *built[0]); !apart.is_null())
        warnings.push_back(std::move(apart));
    if (flying(cat))
      for (auto& d : derived_speed_records(mission, rec.group)) warnings.push_back(d);
    IndexedSpeeds stored;
    for (std::size_t i = 0; i < built.size(); ++i) stored.push_back({static_cast<std::int64_t>(i), stored_kmh(*built[i])});
    json speeds = _over_max_speed_warnings(rec.group, cat, stored, asked);
    for (auto& s : speeds) warnings.push_back(s);
    // The airfield claims come last: the warehouse entry they write is outside the group's undo.
    json claims = json::array();
    if (!start_note.is_null())
      if (json c = write_claim(session, start_note.value("airbase_claimed", json(nullptr))); !c.is_null())
        claims.push_back(std::move(c));
    for (const TableRef& pt : built) {
      const json landing = airfield_record(*pt);
      if (landing.is_null()) continue;
      json c = _claim_landing_airfield(session, rec.coalition, landing["airdrome_id"].get<std::int64_t>());
      if (!c.is_null()) claims.push_back(c);
    }
    if (flying(cat))
      if (json w = warehouses::neutral_start_warning(mission, cat, rec.group); !w.is_null()) warnings.push_back(std::move(w));
    json route = json::array();
    for (const TableRef& pt : built) route.push_back(_wp_to_dict(mission, *pt));
    json out = json::object();
    out["group_id"] = group_id;
    out["route_length"] = built.size();
    out["eta_auto_locked"] = eta_auto_locked;
    out["route"] = std::move(route);
    out["warnings"] = std::move(warnings);
    if (!zone_moved.is_null()) out["tree_clear_moved"] = std::move(zone_moved);
    out["speed_advisories"] = std::move(speeds);
    out["speed_corrections"] =
        route_default && route_default->value("capped", false) ? json::array({*route_default}) : json::array();
    out["altitude_corrections"] = std::move(corrections);
    out["altitude_advisories"] = std::move(advisories);
    if (route_default) out["default_speed"] = *route_default;
    out["airbases_claimed"] = std::move(claims);
    return out;
  });
}

// ---- modify_waypoint -------------------------------------------------------------------------------------

namespace {

// A modify_waypoint request read against the waypoint it changes (`index` in the route `points`): the fields given,
// the type as the editor writes it with its action, what the waypoint held, and what the change makes of it.
struct WaypointEdit {
  std::int64_t index = 0;
  std::optional<std::string> type, new_action, name, alt_type_asked, formation_template;
  std::optional<double> altitude, speed_kmh, eta;
  std::optional<bool> eta_locked, speed_locked;
  std::optional<std::int64_t> airdrome_id, pad_group_id, pad_unit_id;
  // The altitude reference asked, as validated by the check.
  std::optional<std::string> alt_type;
  std::string old_action;
  // The waypoint is a landing once changed (waypoint 0 never is).
  bool landing = false;
  // The unit of the ship's deck or FARP's pad the waypoint is linked to; a formation follower's aircraft is none.
  std::optional<std::int64_t> old_link;
  // Waypoint 0 moves to another airfield, or onto a ship or FARP.
  bool reanchors = false;
};

// Reads the request; refuses a route with no such waypoint, a static group and a type unknown or not for the group.
WaypointEdit read_edit(kestrix::Mission& mission, const naming::GroupRecord& rec, std::int64_t group_id,
                       const std::vector<TableRef>& points, const json& p) {
  if (points.empty()) throw RouteRefusal("Group " + std::to_string(group_id) + " has no waypoints");
  WaypointEdit e;
  e.index = p["waypoint_index"].get<std::int64_t>();
  const auto n = static_cast<std::int64_t>(points.size());
  if (e.index < 0 || e.index >= n)
    throw RouteRefusal("waypoint_index " + std::to_string(e.index) + " out of range (group has " + std::to_string(n) +
                       " waypoints, 0-" + std::to_string(n - 1) + ")");
  refuse_static(rec, group_id);
  const Table& wp = *points[static_cast<std::size_t>(e.index)];
  const auto type_asked = opt_text(p, "type");
  e.name = opt_text(p, "name");
  e.altitude = opt_num(p, "altitude_m");
  e.speed_kmh = opt_num(p, "speed_kmh");
  e.eta_locked = opt_bool(p, "ETA_locked");
  e.speed_locked = opt_bool(p, "speed_locked");
  e.airdrome_id = opt_int(p, "airdrome_id");
  e.alt_type_asked = opt_text(p, "alt_type");
  e.eta = opt_num(p, "ETA");
  e.pad_group_id = opt_int(p, "pad_group_id");
  e.pad_unit_id = opt_int(p, "pad_unit_id");
  refuse_airfield_and_pad(p, e.index, "");
  if (e.pad_unit_id == std::optional<std::int64_t>(0)) e.pad_unit_id.reset();  // get_route's helipadId 0: no pad
  if (type_asked) {
    e.type = railway::waypoint_type_for(&*rec.group.node(), type_asked);
    e.new_action = action_of_type(*e.type);
    if (!e.new_action)
      throw RouteRefusal("Unknown waypoint type " + pyfmt::excerpt(pyfmt::repr(*e.type)) + ". Valid types: " + accepted_type_names() +
                         ".");
    refuse_type_for_group(*e.type, _group_category(rec.category, rec.group), e.index,
                          e.airdrome_id || e.pad_group_id);
    if (rec.category == "vehicle" && *e.type == "Turning Point")
      e.new_action =
          vehicle_turning_action(wp, e.index > 0 ? points[static_cast<std::size_t>(e.index - 1)].get() : nullptr);
  }
  e.old_action = kestrix::text_field(wp, "action").value_or("");
  if (e.type || opt_text(p, "formation_template")) {
    const std::string action = e.new_action.value_or(e.old_action);
    // A point that stays a custom formation keeps its template; a turning point repeating the one before, that one's.
    const Table* before = e.index > 0 ? points[static_cast<std::size_t>(e.index - 1)].get() : nullptr;
    const std::optional<std::string> held =
        action == e.old_action                  ? kestrix::text_field(wp, "formation_template")
        : e.type == "Turning Point" && before ? kestrix::text_field(*before, "formation_template")
                                                : std::nullopt;
    e.formation_template = formation_template_for(action, e.type.value_or(action), opt_text(p, "formation_template"),
                                                  held, "waypoint " + std::to_string(e.index));
  }
  e.landing = e.index != 0 && is_landing_action(e.new_action.value_or(e.old_action));
  // A pad unit given alone names its one ship or FARP.
  if (e.pad_unit_id && !e.pad_group_id && (e.index == 0 || e.landing))
    e.pad_group_id = group_of_pad_unit(mission, *e.pad_unit_id, "pad_unit_id");
  const std::optional<flight_start::Holder> deck =
      e.index == 0 ? flight_start::read(mission, wp).holder : flight_start::deck_or_pad_of(mission, wp);
  if (deck) e.old_link = deck->unit_id;
  const auto current_airdrome = kestrix::whole_number(wp.find("airdromeId"));
  e.reanchors = e.index == 0 && (e.pad_group_id || (e.airdrome_id && (*e.airdrome_id != current_airdrome || deck)));
  return e;
}

// Refuses an airfield, ship or pad named where the waypoint neither starts nor lands, two of them for one landing,
// and a take-off or landing left with neither.
void refuse_misplaced_anchor(kestrix::Mission& mission, const Table& wp, const WaypointEdit& e) {
  if (!e.reanchors) refuse_unknown_airdrome(mission, e.airdrome_id);
  if ((e.pad_group_id || e.pad_unit_id) && e.index != 0 && !e.landing)
    throw RouteRefusal("pad_group_id and pad_unit_id set where a flight starts (waypoint 0) or where it lands (a Land "
                       "waypoint). Nothing was changed.");
  const auto airdrome = e.airdrome_id ? e.airdrome_id : kestrix::whole_number(wp.find("airdromeId"));
  const bool on_pad = e.pad_group_id || (!e.airdrome_id && e.old_link);
  const std::string shown_type = e.type ? *e.type : kestrix::text_field(wp, "type").value_or("?");
  if (is_anchor_action(e.new_action.value_or(e.old_action)) && !airdrome && !on_pad)
    throw RouteRefusal("Waypoint type " + pyfmt::repr(shown_type) +
                       " is a takeoff/landing waypoint and requires airdrome_id (the airfield it departs from or lands "
                       "at). Use list_airfields to find a valid id.");
}

// Refuses timing fields that contradict each other or waypoint 0's, which are the group's start.
void refuse_timing_fields(const WaypointEdit& e) {
  if (e.speed_locked == false && e.index == 0)
    throw RouteRefusal(
        "waypoint 0's speed cannot be unlocked. Nothing was changed. An unlocked speed is DERIVED from the leg into "
        "the waypoint, and waypoint 0 has no leg into it -- which is why the Mission Editor disables that checkbox on "
        "the first waypoint (me_route.lua:454) and always stores speed_locked = true there. To change how fast the "
        "flight leaves the spawn, set speed_kmh instead. Unlocking is valid on every LATER waypoint.");
  if (e.eta && e.index == 0)
    throw RouteRefusal("waypoint 0's arrival time IS the group's start_time -- in DCS they are one value under two "
                       "names, and the editor writes each from the other. Nothing was changed. Use "
                       "modify_group(start_time=...), which moves waypoint 0 and recomputes the rest of the route "
                       "with it.");
  if (e.eta_locked == true)
    throw RouteRefusal(
        "ETA_locked cannot be set on its own, and nothing was changed. In DCS a locked arrival time IS the input the "
        "editor solves the surrounding speeds against, so the flag without a time is half an instruction. PASS `ETA` "
        "INSTEAD -- supplying the time is the lock. On a waypoint that is not already a time anchor, pair it with "
        "`speed_locked=false` so there is something for DCS to solve; on one that already is, `ETA` alone retimes "
        "it and the solved speeds move with it.");
  if (e.eta && e.eta_locked == false)
    throw RouteRefusal("ETA makes the waypoint a time anchor and ETA_locked=false takes the anchor away; give one of "
                       "the two. Nothing was changed.");
}

// Refuses a change that leaves the route without a time anchor or with timing the editor rejects.
void refuse_route_timing(const std::vector<TableRef>& points, const WaypointEdit& e) {
  if (e.eta_locked == false) {
    bool other = false;
    for (std::size_t i = 0; i < points.size(); ++i)
      if (static_cast<std::int64_t>(i) != e.index && !kestrix::empty_or_false(points[i]->find("ETA_locked")))
        other = true;
    if (!other)
      throw RouteRefusal("waypoint " + std::to_string(e.index) +
                         " is this route's only ETA-locked waypoint and unlocking it would leave the route with no "
                         "time anchor. Nothing was changed. The DCS Mission Editor rejects such a route on save with "
                         "\"Route has no waypoints with locked time!\". Every route needs at least one waypoint with "
                         "a locked time; lock another one (give it an ETA) before unlocking this one.");
  }
  if (!(e.eta || e.eta_locked || e.speed_locked || e.speed_kmh)) return;
  route_rules::Overrides o;
  o.ETA = e.eta;
  o.ETA_locked = e.eta ? std::optional<bool>(true) : e.eta_locked;
  o.speed_locked = e.speed_locked;
  if (e.speed_kmh) o.speed = *e.speed_kmh / 3.6;
  route_rules::refuse_if_invalid(
      route_rules::_prospective(points, nullptr, std::nullopt, static_cast<std::size_t>(e.index), o), "This change",
      e.eta.has_value());
}

// The whole request checked before anything changes; the altitude reference asked is validated into `e.alt_type`.
void refuse_edit(kestrix::Mission& mission, const naming::GroupRecord& rec, const std::vector<TableRef>& points,
                 WaypointEdit& e) {
  refuse_misplaced_anchor(mission, *points[static_cast<std::size_t>(e.index)], e);
  if (e.alt_type_asked)
    e.alt_type = validate_alt_type(*e.alt_type_asked, e.altitude, _group_category(rec.category, rec.group));
  refuse_timing_fields(e);
  if (e.index == 0 && e.new_action == "From Runway" && e.old_link && !e.airdrome_id)
    throw RouteRefusal("a ship or FARP start is from parking, cold or hot; there is no runway to roll down. Nothing "
                       "was changed. Give type 'TakeOffParking' or 'TakeOffParkingHot', or airdrome_id with 'TakeOff' "
                       "to start from an airfield's runway.");
  refuse_route_timing(points, e);
}

// What the changes written so far answer: the fields written, the notes for the reply's warnings, the claim planned
// on a neutral airfield the start moved to, the landing's airfield or pad record, and the record of a radio altitude
// capped or written in BARO.
struct EditApplied {
  json updated = json::array(), notes = json::array(), claim = nullptr, capped = nullptr;
  std::optional<json> airfield, pad;
};

// Writes the type asked, moving waypoint 0 to the airfield, ship or FARP named; a take-off or landing retyped into
// the air gets the editor's values there, and an uncontrolled group becomes controlled, as in the editor.
void apply_type(GroupCall& call, Table& wp, const WaypointEdit& e, EditApplied& out) {
  const naming::GroupRecord& rec = call.rec;
  const std::string& cat = rec.category;
  if (e.reanchors) {
    if (e.type) {
      wp.set("type", Value(editor_type_of(*e.type)));
      wp.set("action", Value(*e.new_action));
    }
    json r = reanchor_spawn(call.session, rec, wp, cat, e.airdrome_id, e.pad_group_id, e.pad_unit_id);
    out.claim = r.value("airbase_claimed", json(nullptr));
    out.notes.push_back(std::move(r));
    out.updated.push_back(e.pad_group_id ? "pad_group_id" : "airdrome_id");
    if (e.type) out.updated.push_back("type");
  } else if (e.type) {
    wp.set("type", Value(editor_type_of(*e.type)));
    wp.set("action", Value(*e.new_action));
    out.updated.push_back("type");
    if (flying(cat) && leaves_the_ground(e.old_action, *e.new_action))
      out.notes.push_back(leave_the_ground(call.mission, wp, cat, e.index, e.old_action));
  }
  if (!e.type) return;
  set_refuel_rearm_time(wp);
  Table& group = *rec.group.node();
  if (!kestrix::empty_or_false(group.find("uncontrolled"))) {
    group.set("uncontrolled", Value(false));
    out.notes.push_back({{"code", "uncontrolled_cleared"},
                         {"message", "the group was uncontrolled; a waypoint type change clears that, as in the "
                                     "Mission Editor."}});
  }
  if (*e.new_action != "Custom") wp.set("formation_template", Value(""));
}

// Writes the template of a custom formation given or repeated.
void apply_formation_template(Table& wp, const WaypointEdit& e, json& updated) {
  if (!e.formation_template || kestrix::text_field(wp, "formation_template") == *e.formation_template) return;
  wp.set("formation_template", Value(*e.formation_template));
  if (!e.formation_template->empty()) updated.push_back("formation_template");
}

// Writes the name, altitude, speed and timing fields given.
void apply_values(Table& wp, const WaypointEdit& e, json& updated) {
  if (e.name) {
    wp.set("name", Value(*e.name));
    if (e.name->empty()) {
      if (!wp.meta().data.is_object()) wp.meta().data = json::object();
      wp.meta().data[editor_defaults::NAME_KEY] = true;
    }
    updated.push_back("name");
  }
  if (e.altitude) {
    wp.set("alt", Value(*e.altitude));
    updated.push_back("altitude_m");
  }
  if (e.speed_kmh) {
    wp.set("speed", Value(*e.speed_kmh / 3.6));
    updated.push_back("speed_kmh");
  }
  if (e.eta) {
    wp.set("ETA", Value(*e.eta));
    wp.set("ETA_locked", Value(true));
    updated.push_back("ETA");
  }
  if (e.eta_locked) {
    wp.set("ETA_locked", Value(*e.eta_locked));
    updated.push_back("ETA_locked");
  }
  if (e.speed_locked) {
    wp.set("speed_locked", Value(*e.speed_locked));
    updated.push_back("speed_locked");
  }
}

// Puts a landing on the ship or FARP named, or names the airfield given (a landing placed on it) where waypoint 0
// does not move there.
void apply_landing_place(kestrix::Mission& mission, const naming::GroupRecord& rec, Table& wp, const WaypointEdit& e,
                         EditApplied& out) {
  if (e.pad_group_id && e.landing) {
    json request = json::object();
    request["pad_group_id"] = *e.pad_group_id;
    request["pad_unit_id"] = e.pad_unit_id ? json(*e.pad_unit_id) : json(nullptr);
    request["speed_kmh"] = e.speed_kmh ? json(*e.speed_kmh) : json(nullptr);
    request["altitude_m"] = e.altitude ? json(*e.altitude) : json(nullptr);
    out.pad = _apply_pad_landing(mission, wp, request, &rec);
    wp.erase("airdromeId");
    out.updated.push_back("pad_group_id");
  } else if (e.airdrome_id && !e.reanchors) {
    wp.set("airdromeId", Value(*e.airdrome_id));
    out.updated.push_back("airdrome_id");
    if (e.landing) {
      json landing = _apply_airfield_landing(mission, wp, *e.airdrome_id);
      if (!landing.is_null()) out.airfield = landing;
    }
  }
}

// Writes every field the request gives, in the editor's order; the altitude reference last.
EditApplied apply_fields(GroupCall& call, Table& wp, const WaypointEdit& e) {
  EditApplied out;
  apply_type(call, wp, e, out);
  apply_values(wp, e, out.updated);
  apply_formation_template(wp, e, out.updated);
  apply_landing_place(call.mission, call.rec, wp, e, out);
  if (e.alt_type) {
    // A radio altitude asked for a take-off or landing written in BARO is not worked out: it is written in BARO after.
    if (!(flying(call.rec.category) && *e.alt_type == "RADIO" && written_in_baro(call.mission, wp, e.index)))
      out.capped = set_alt_type(call.mission, wp, *e.alt_type, e.altitude.has_value(), e.index);
    out.updated.push_back("alt_type");
  }
  return out;
}

// Waypoint 0 of a flight retyped where it stands (not moved to another airfield, ship or FARP).
bool retypes_start(std::string_view cat, const WaypointEdit& e) {
  return e.type && e.index == 0 && !e.reanchors && flying(cat);
}

// Rebuilds the start of waypoint 0 retyped where it stands through the start plan, the caller's altitude, speed and
// altitude type put back over it; the note telling the start, or null. A deck or pad start retyped to anything but a
// start from parking leaves its ship or FARP.
json rebuild_retyped_start(kestrix::Mission& mission, const naming::GroupRecord& rec, Table& wp,
                           const WaypointEdit& e) {
  const bool left_pad = e.old_link && is_takeoff_action(e.old_action) && !is_takeoff_action(*e.new_action);
  StartValues own;
  if (e.altitude) own.alt = Value(*e.altitude);
  if (e.speed_kmh) own.speed = Value(*e.speed_kmh / 3.6);
  if (e.alt_type) own.alt_type = Value(*e.alt_type);
  // The radio altitude of an airfield's take-off is written in BARO after, with a landing's.
  return build_start(
             mission, wp,
             [&] {
               return _rehome_spawn(mission, rec.group, rec.category, wp, e.old_action, left_pad, std::nullopt,
                                    e.old_link);
             },
             own, {}, false, std::nullopt)
      .note;
}

// The reply's notes of the change: the formation link a start change leaves (waypoint 0 as it `was`), the ground start
// left, and the landing moved from where it `stood`.
RouteNotes edit_notes(const kestrix::Mission& mission, const naming::GroupRecord& rec, const WaypointEdit& e,
                      const Table& was, Table& wp, std::pair<double, double> stood, const EditApplied& done) {
  RouteNotes told;
  if (e.index == 0 && flying(rec.category) && (e.type || e.reanchors))
    told.formation = keep_formation_link(mission, rec.group, was, wp);
  if (retypes_start(rec.category, e)) told.ground_left = ground_start_left_by(rec.category, was, *e.new_action);
  if (e.landing)
    told.landings_moved.push_back(landing_moved(mission, wp, static_cast<std::size_t>(e.index), stood,
                                                done.airfield.value_or(json(nullptr)),
                                                done.pad.value_or(json(nullptr))));
  return told;
}

// A take-off or landing at an airfield or on a deck or pad the call writes is in BARO, whatever reference was asked
// or held; a file's own radio altitude on one the call does not write stays. The record of it replaces `capped`.
void write_radio_in_baro(kestrix::Mission& mission, std::string_view cat, Table& wp, const WaypointEdit& e,
                         json& capped) {
  const bool written = e.type || e.airdrome_id || e.pad_group_id || e.altitude || e.alt_type;
  if (!flying(cat) || !written || !written_in_baro(mission, wp, e.index) ||
      !(e.alt_type == "RADIO" || kestrix::text_field(wp, "alt_type") == "RADIO"))
    return;
  const bool asked = e.alt_type == "RADIO";
  capped = write_in_baro(mission, wp, e.index, asked ? e.altitude : kestrix::as_number(wp.find("alt")), asked);
}

// The waypoint's altitude held to the ground: the terrain findings (an altitude corrected written) and the advisory,
// a ground group's waypoint written at the ground's height.
struct AltitudeChecked {
  flight_common::TerrainFindings findings;
  std::optional<json> advisory;
};
AltitudeChecked check_altitude(GroupCall& call, Table& wp, const WaypointEdit& e) {
  const naming::GroupRecord& rec = call.rec;
  const std::string& cat = rec.category;
  const bool human = flying(cat) && flight_common::human_led(rec.group) && e.index > 0;
  AltitudeChecked out;
  out.findings =
      flight_common::terrain_altitude_findings(call.mission, wp, cat, e.index, kestrix::as_number(wp.find("alt")),
                                               kestrix::shown_name(wp).value_or(""), human);
  if (out.findings.corrected_altitude) {
    wp.set("alt", Value(*out.findings.corrected_altitude));
    call.session.dirty = true;
  }
  out.advisory = out.findings.advisory;
  if (e.altitude) {
    json g = _ground_wp_altitude(call.mission, wp, cat, e.altitude, e.index);
    if (!g.is_null()) out.advisory = g;
  }
  return out;
}

// A flight whose start at an airfield, on a deck or pad or from the ground became an air start leaves the ground
// for waypoint 0, laid apart from the other air starts; the note saying where goes into `notes`.
void lift_retyped_start(kestrix::Mission& mission, const naming::GroupRecord& rec, Table& wp, const WaypointEdit& e,
                        json& notes) {
  if (!(e.type && e.index == 0 && flying(rec.category) &&
        (is_takeoff_action(e.old_action) || is_ground_start_action(e.old_action)) &&
        leaves_the_ground(e.old_action, *e.new_action)))
    return;
  lift_to_waypoint0(rec.group, wp);
  if (json apart = lay_apart_in_air(mission, rec.category, rec.group, wp); !apart.is_null())
    notes.push_back(std::move(apart));
}

// The reply, the airfield claims written first: the warehouse entry they write is outside the group's undo.
json edit_reply(GroupCall& call, Table& wp, const WaypointEdit& e, EditApplied done, const AltitudeChecked& altitude) {
  kestrix::Mission& mission = call.mission;
  const naming::GroupRecord& rec = call.rec;
  const std::string& cat = rec.category;
  json airbase_claimed = write_claim(call.session, done.claim);
  if (done.airfield)
    airbase_claimed =
        _claim_landing_airfield(call.session, rec.coalition, (*done.airfield)["airdrome_id"].get<std::int64_t>());
  json speeds =
      _over_max_speed_warnings(rec.group, cat, {{e.index, stored_kmh(wp)}}, IndexedSpeeds{{e.index, e.speed_kmh}});
  json warnings = std::move(done.notes);
  if (flying(cat) && e.index == 0)
    if (json w = warehouses::neutral_start_warning(mission, cat, rec.group); !w.is_null())
      warnings.push_back(std::move(w));
  if (flying(cat))
    for (auto& d : derived_speed_records(mission, rec.group, e.index)) warnings.push_back(d);
  for (auto& s : speeds) warnings.push_back(s);
  json out = json::object();
  out["group_id"] = call.group_id;
  out["waypoint_index"] = e.index;
  out["updated"] = std::move(done.updated);
  out["waypoint"] = _wp_to_dict(mission, wp);
  out["warnings"] = std::move(warnings);
  out["speed_advisories"] = std::move(speeds);
  out["speed_corrections"] = json::array();
  out["altitude_corrections"] = waypoint_altitude_corrections(done.capped, altitude.findings.correction, wp, e.index);
  out["altitude_advisories"] = list_of(altitude.advisory);
  out["airbase_claimed"] = airbase_claimed;
  if (done.pad) out["pad"] = *done.pad;
  if (done.airfield) out["airfield"] = *done.airfield;
  return out;
}

}  // namespace

json modify_waypoint(SessionManager& pool, json& p) {
  refuse_unholdable_waypoint_name(p, "name");
  GroupCall call = group_call(pool, p);
  Session& session = call.session;
  kestrix::Mission& mission = call.mission;
  naming::GroupRecord& rec = call.rec;
  Table& group = *rec.group.node();
  std::vector<TableRef> points = route_points::of(group);
  WaypointEdit edit = read_edit(mission, rec, call.group_id, points, p);
  refuse_edit(mission, rec, points, edit);
  Table& wp = *points[static_cast<std::size_t>(edit.index)];
  // Waypoint 0 as it was, for the formation link a retype leaves; where the waypoint stood, for a landing moved.
  const TableRef was = wp.clone();
  const std::pair<double, double> stood = route_eta::_xy(wp);
  Undo undo(mission, group);
  return guarded(undo, [&]() -> json {
    EditApplied done = apply_fields(call, wp, edit);
    if (retypes_start(rec.category, edit))
      if (json note = rebuild_retyped_start(mission, rec, wp, edit); !note.is_null()) done.notes.push_back(note);
    add_route_notes(done.notes, edit_notes(mission, rec, edit, *was, wp, stood, done));
    write_radio_in_baro(mission, rec.category, wp, edit, done.capped);
    if (!done.updated.empty()) {
      route_eta::recompute_group_etas(group);
      route_rules::refuse_untimed(group);
      session.dirty = true;
    }
    const AltitudeChecked altitude = check_altitude(call, wp, edit);
    lift_retyped_start(mission, rec, wp, edit, done.notes);
    return edit_reply(call, wp, edit, std::move(done), altitude);
  });
}

}  // namespace wendral::tools::route
