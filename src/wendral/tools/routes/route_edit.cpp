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
#include "wendral/routes/route_eta.h"
#include "wendral/routes/route_rules.h"
#include "wendral/routes/waypoint_refs.h"
#include "wendral/tasks/controlled_task.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/routes/route_internal.h"
#include "wendral/tools/routes/route_spawn.h"
#include "wendral/tools/routes/task_listing.h"
#include "wendral/tools/report/report.h"
#include "wendral/tools/groups/write.h"
#include "wendral/tools/groups/write_clonemove.h"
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

void refuse_static(const write::GroupRecord& rec, std::int64_t group_id) {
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
// moved or the flight left an airfield, deck, pad or ground start; another group is shifted with a waypoint 0 that
// moved. Waypoint 0 given where the group stands moves none of them; a flight's start at an airfield is placed by
// its stands or runway, not here. A ship whose waypoint 0 moved takes along what move_group carries with it: the
// flights linked to its units and the statics on its deck; a group shifted with it, its tree-clearing zone. Each
// point is checked on the globe first.
struct Follow {
  bool follows = false;
  std::pair<double, double> from;
  std::vector<std::pair<double, double>> places;
  write::LinkedCargo cargo;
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
  out.follows = flying(cat) ? !is_anchor_action(now) && (moved || is_takeoff_action(was) ||
                                                          (is_ground_start_action(was) && !is_ground_start_action(now)))
                            : moved;
  if (!out.follows) return out;
  std::vector<paste::Landing> carried;
  if (!flying(cat)) {
    out.shifted = true;
    out.dx = at.first - out.from.first;
    out.dy = at.second - out.from.second;
    write::_zone_landing(carried, mission, g, out.dx, out.dy);
  }
  if (cat == "ship") {
    out.cargo = write::_linked_cargo(mission, cat, g.units(), out.dx, out.dy, std::nullopt);
    write::_cargo_landings(carried, out.cargo, out.dx, out.dy);
  }
  out.places = places_at_waypoint0(mission, g, cat, wp0, out.from, carried);
  return out;
}

// Moves what a ship takes with it (`follow.cargo`) and says so in `warnings`; moves the tree-clearing zone of a
// group shifted with waypoint 0, answering it as move_group does (null when it has none).
json carry_with_waypoint0(kestrix::Mission& mission, const Follow& follow, const kestrix::Group& g, json& warnings) {
  const json zone =
      follow.shifted ? tree_clear::_move_tree_clear(mission, *g.node(), follow.dx, follow.dy) : json(nullptr);
  const write::LinkedCargo& cargo = follow.cargo;
  if (cargo.flights.empty() && cargo.statics.empty()) return zone;
  const json statics = write::_carry_linked_cargo(cargo, follow.dx, follow.dy);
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

// The ship or FARP unit a start on a deck or pad is linked to (linkUnit, else helipadId), or none.
std::optional<std::int64_t> link_of(const Table& wp) {
  if (auto unit = kestrix::whole_number(wp.find("linkUnit"))) return unit;
  return kestrix::whole_number(wp.find("helipadId"));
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
  write::GroupRecord& rec = call.rec;
  refuse_static(rec, group_id);
  Table& group = *rec.group.node();
  const std::string cat = rec.category;
  const auto type = railway::waypoint_type_for(&group, opt_text(p, "type"));
  const auto index = opt_int(p, "index");
  const bool pad = opt_int(p, "pad_group_id").has_value();
  std::optional<double> speed_kmh = opt_num(p, "speed_kmh"), altitude = opt_num(p, "altitude_m");
  std::optional<std::string> alt_type = opt_text(p, "alt_type");
  // The reference asked for an altitude filled in below: that altitude is built in its own reference and then
  // converted to the one asked, as modify_waypoint converts alt_type given alone.
  std::optional<std::string> convert_to;
  std::optional<json> default_note;
  const auto action = action_of_type(type && !type->empty() ? *type : "Turning Point");
  std::vector<TableRef> points = route_eta::route_points(group);
  if (type && !type->empty())
    refuse_type_for_group(*type, _group_category(cat, rec.group),
                          static_cast<std::int64_t>(insertion_position(points, index)),
                          pad || opt_int(p, "airdrome_id").has_value());
  // A take-off on a route that has none is where the flight starts: it is built as set_route builds a start, the
  // aircraft parked on free stands that fit (all or none) or on the runway, a neutral airfield claimed.
  const bool builds_start = points.empty() && flying(cat) && action && is_takeoff_action(*action);

  if (flying(cat) && !pad && !(action && is_anchor_action(*action)) && (!speed_kmh || !altitude)) {
    const std::size_t pos = insertion_position(points, index);
    if (!points.empty() && pos >= 1) {
      const kestrix::Point at = flight_common::_point_from_position(mission, p["position"]);
      auto nw = flight_common::editor_new_waypoint(mission, rec.group, cat, *points[pos - 1],
                                                   static_cast<std::int64_t>(pos), at.x, at.y);
      if (!speed_kmh) {
        speed_kmh = nw.speed_kmh;
        default_note = nw.speed_note;
      }
      if (!altitude && nw.alt) {
        altitude = nw.alt;
        convert_to = alt_type;
        alt_type = nw.alt_type;
      }
    } else if (points.empty()) {
      // The first point of a route that has none is where the flight starts, in the air, as set_route's waypoint 0.
      const kestrix::Point at = flight_common::_point_from_position(mission, p["position"]);
      if (!speed_kmh) {
        auto [kmh, note] = flight_common::default_route_speed_kmh(rec.group, cat, true);
        speed_kmh = kmh;
        default_note = note;
      }
      if (!altitude) {
        altitude = air_start_altitude(mission, cat, at.x, at.y);
        convert_to = alt_type;
        alt_type = "BARO";
      }
    }
  }
  if (flying(cat) && !speed_kmh && !pad && !builds_start) {
    auto [kmh, note] = flight_common::default_route_speed_kmh(rec.group, cat);
    speed_kmh = kmh;
    default_note = note;
  }
  json spec = json::object();
  spec["position"] = p["position"];
  spec["altitude_m"] = altitude ? json(*altitude) : json(nullptr);
  spec["speed_kmh"] = speed_kmh ? json(*speed_kmh) : json(nullptr);
  spec["type"] = type ? json(*type) : json(nullptr);
  for (const char* k : {"name", "airdrome_id", "pad_group_id", "pad_unit_id", "ETA", "speed_locked"})
    spec[k] = p.contains(k) ? p[k] : json(nullptr);
  spec["alt_type"] = alt_type ? json(*alt_type) : json(nullptr);
  TableRef pt = _make_moving_point(mission, spec, _group_category(cat, rec.group), "airdrome_id", &rec, false,
                                   points.empty());
  json capped = nullptr;
  if (convert_to)
    capped = set_alt_type(mission, *pt, validate_alt_type(*convert_to, std::nullopt, _group_category(cat, rec.group)),
                          false, static_cast<std::int64_t>(insertion_position(points, index)), true);
  const auto new_index = static_cast<std::int64_t>(insertion_position(points, index));
  if (flying(cat) && asks_radio(p) && at_airfield(*pt, new_index))
    capped = baro_at_airfield(mission, *pt, new_index, opt_num(p, "altitude_m"), true);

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
      // The values the point was built with; the caller's win over what the start writes.
      const Value built_alt_type = *pt->find("alt_type");
      start_note = reanchor_spawn(session, rec, *pt, cat, opt_int(p, "airdrome_id"), std::nullopt);
      if (auto asked = opt_num(p, "altitude_m")) pt->set("alt", Value(*asked));
      if (auto asked = opt_num(p, "speed_kmh")) pt->set("speed", Value(*asked / 3.6));
      if (opt_text(p, "alt_type")) pt->set("alt_type", built_alt_type);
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
    json ground = _ground_wp_altitude(mission, *pt, cat, altitude, static_cast<std::int64_t>(pos));
    if (!ground.is_null()) advisory = ground;
    session.dirty = true;
    for (auto& w : _ground_water_warnings(mission, cat, {pt}, static_cast<std::int64_t>(pos), true)) warnings.push_back(w);
    if (!start_note.is_null()) warnings.push_back(start_note);
    json zone_moved = nullptr;
    if (follow.follows) {
      for (auto& w : follow_waypoint0(mission, rec.group, cat, *pt, follow.from, follow.places))
        warnings.push_back(std::move(w));
      zone_moved = carry_with_waypoint0(mission, follow, rec.group, warnings);
    }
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
    json corrections = list_of(findings.correction);
    if (!capped.is_null()) corrections.insert(corrections.begin(), capped);
    out["altitude_corrections"] = std::move(corrections);
    out["altitude_advisories"] = list_of(advisory);
    if (default_note) out["default_speed"] = *default_note;
    if (!start_note.is_null()) out["airbase_claimed"] = start_note["airbase_claimed"];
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

// A landing (or a start on waypoint `index` 0) given its deck's or pad's unit alone, as get_route shows it
// (helipadId), names that unit's ship or static group as its pad_group_id; a unit no ship or static group holds
// is refused.
void name_pad_of_unit(const kestrix::Mission& mission, json& spec, std::size_t index) {
  const auto unit = opt_int(spec, "pad_unit_id");
  if (!unit || opt_int(spec, "pad_group_id") || opt_int(spec, "airdrome_id")) return;
  const auto type = opt_text(spec, "type");
  const auto action = action_of_type(type && !type->empty() ? *type : "Turning Point");
  if (!action || !(is_landing_action(*action) || (index == 0 && is_takeoff_action(*action)))) return;
  const std::optional<UnitHolder> on = ship_or_static_holding(mission, unit);
  if (!on || !on->rec.group.id())
    throw RouteRefusal("waypoints[" + std::to_string(index) + "].pad_unit_id " + std::to_string(*unit) +
                       " is not a unit of a ship or static group (a carrier, a FARP or a helipad) in this mission, so "
                       "it names no deck or pad to land on. Nothing was changed. get_route shows a landing's pad unit "
                       "as helipadId; list_groups lists the ships and FARPs.");
  spec["pad_group_id"] = *on->rec.group.id();
}

// The warning naming a landing the construction moved onto its airfield's reference point or its pad unit (`index`
// in the route), more than 1 m from the position `given`; null for any other waypoint.
json landing_moved(const kestrix::Mission& mission, const Table& pt, std::size_t index,
                   std::pair<double, double> given) {
  const json airfield = airfield_record(pt), pad = pad_record(pt);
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
    const std::optional<UnitHolder> on = ship_or_static_holding(mission, kestrix::whole_number(pt.find("helipadId")));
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

// The record naming every task of the old route `old` that the new route does not carry over (all but the
// automatic tasks of waypoint 0 in `carried`): its waypoint, its type and, for an option, its name; null when the
// old route held none.
json dropped_tasks(const std::vector<TableRef>& old, const std::set<const Table*>& carried) {
  json tasks = json::array();
  std::string said;
  for (std::size_t i = 0; i < old.size(); ++i) {
    const std::vector<TableRef> stored = waypoint_refs::waypoint_tasks(*old[i]);
    const json summary = task_listing::_task_summary(*old[i]);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < stored.size() && k < summary.size(); ++k) {
      if (carried.count(stored[k].get())) continue;
      const json& s = summary[k];
      json e = json::object();
      e["waypoint_index"] = i;
      e["task_type"] = s["task_type"];
      const std::string type = s["task_type"].is_string() ? s["task_type"].get<std::string>() : "";
      std::string name = pyfmt::repr(type);
      if (s.contains("option_id")) {
        e["option_id"] = s["option_id"];
        e["option_name"] = s["option_name"];
        name = "option " + (s["option_name"].is_string() ? pyfmt::repr(s["option_name"].get<std::string>())
                                                         : s["option_id"].dump());
      } else if (type == "ControlledTask") {
        if (const Value inner = controlled_task::wrapped_task(Value(stored[k])); inner.table()) {
          const std::string wrapped = task_listing::_readable_task_type(*inner.table());
          e["wrapped_task_type"] = wrapped;
          name += " (wrapping " + pyfmt::repr(wrapped) + ")";
        }
      }
      tasks.push_back(std::move(e));
      names.push_back(std::move(name));
    }
    if (names.empty()) continue;
    said += (said.empty() ? "" : "; ") + ("waypoint " + std::to_string(i) + ": ");
    for (std::size_t k = 0; k < names.size(); ++k) said += (k ? ", " : "") + names[k];
  }
  if (tasks.empty()) return nullptr;
  json out = json::object();
  out["code"] = "tasks_dropped";
  out["tasks"] = std::move(tasks);
  out["message"] = "set_route replaced the route with its waypoints, and these tasks of the old route were not carried "
                   "over: " + said + ". add_task puts a task on the new route. To change one point and keep every "
                   "other waypoint's tasks, use modify_waypoint, add_waypoint or remove_waypoint instead.";
  return out;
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
  write::GroupRecord& rec = call.rec;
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
  std::vector<TableRef> old = route_eta::route_points(group);
  // A flight's start at an airfield or on a deck or pad, and what the new waypoint 0 makes of it.
  const std::optional<HeldStart> held = flying(cat) && !old.empty() ? held_start(rec.group, *old[0]) : std::nullopt;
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
    name_pad_of_unit(mission, spec, i);
    if (i == 0) first_type = previous_type.value_or("");
    turning.push_back(cat == "vehicle" && previous_type == "Turning Point");
    const auto action = action_of_type(previous_type && !previous_type->empty() ? *previous_type : "Turning Point");
    // The reference asked for an altitude filled in below, reached by converting that altitude from its own.
    std::optional<std::string> convert_to;
    if (flying(cat) && !opt_int(spec, "pad_group_id") && !(action && is_anchor_action(*action)) &&
        (!opt_num(spec, "speed_kmh") || !opt_num(spec, "altitude_m"))) {
      const kestrix::Point at = flight_common::_point_from_position(mission, spec["position"]);
      if (i == 0) {
        if (!opt_num(spec, "speed_kmh")) {
          auto [kmh, note] = flight_common::default_route_speed_kmh(rec.group, cat, true);
          spec["speed_kmh"] = kmh;
          if (!route_default) route_default = note;
        }
        if (!opt_num(spec, "altitude_m")) {
          spec["altitude_m"] = air_start_altitude(mission, cat, at.x, at.y);
          convert_to = opt_text(spec, "alt_type");
          spec["alt_type"] = "BARO";
        }
      } else {
        auto nw = flight_common::editor_new_waypoint(mission, rec.group, cat, *built[i - 1],
                                                     static_cast<std::int64_t>(i), at.x, at.y);
        if (!opt_num(spec, "speed_kmh")) {
          spec["speed_kmh"] = nw.speed_kmh;
          if (!route_default) route_default = nw.speed_note;
        }
        if (!opt_num(spec, "altitude_m") && nw.alt) {
          spec["altitude_m"] = *nw.alt;
          convert_to = opt_text(spec, "alt_type");
          spec["alt_type"] = nw.alt_type;
        }
      }
    }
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
      if (held->link)
        for (const char* key : {"pad_group_id", "pad_unit_id"}) spec.erase(key);
      else
        spec["airdrome_id"] = *held->airdrome;
    }
    built.push_back(_make_moving_point(mission, spec, _group_category(cat, rec.group),
                                       "waypoints[" + std::to_string(i) + "].airdrome_id", &rec, kept, old.empty()));
    capped.push_back(convert_to ? set_alt_type(mission, *built.back(),
                                               validate_alt_type(*convert_to, std::nullopt,
                                                                 _group_category(cat, rec.group)),
                                               false, static_cast<std::int64_t>(i), true)
                                : json(nullptr));
    // An airfield landing is written in BARO at the field's height; waypoint 0's start once it is re-established.
    replaced.push_back(i > 0 && flying(cat) && asks_radio(spec) && at_airfield(*built.back(), static_cast<std::int64_t>(i))
                           ? baro_at_airfield(mission, *built.back(), static_cast<std::int64_t>(i),
                                              opt_num(spec, "altitude_m"), true)
                           : json(nullptr));
    // The altitude the caller asked, not one filled in above, is what the ground rule reports on.
    built.back()->meta().data["wendral_asked_alt"] =
        opt_num(specs[i], "altitude_m") ? json(*opt_num(specs[i], "altitude_m")) : json(nullptr);
  }
  const json start_unused = start_change_asked == StartChange::kept ? keep_start(mission, rec.group, *built[0], *held)
                                                                     : json(nullptr);
  const std::optional<std::string> old_action = old.empty() ? std::nullopt : kestrix::text_field(*old[0], "action");
  // A flight that started on a deck or pad: the new waypoint 0 holds no link to it (none can be asked here).
  bool left_pad = false;
  if (!old.empty() && is_takeoff_action(old_action.value_or("")))
    for (const char* key : {"helipadId", "linkUnit"})
      if (const Value* v = old[0]->find(key); v && !v->is_nil()) left_pad = true;
  // A flight that started on an airfield, a deck, a pad or the ground and is given an air start: its aircraft
  // leave the ground for waypoint 0, placed there as a new air start places them, and no value of the ground start
  // stays.
  const std::string first_action = kestrix::text_field(*built[0], "action").value_or("");
  const bool lifted = flying(cat) &&
                      (is_takeoff_action(old_action.value_or("")) || is_ground_start_action(old_action.value_or(""))) &&
                      !is_anchor_action(first_action) && !is_ground_start_action(first_action);
  // Waypoint 0 given back where it stands keeps what the editor stored there and the call does not set; its
  // name and tasks go with the old route. A flight's start is judged once it is re-established, a ground
  // group's before the ground speeds that follow from it.
  auto keep_old_start = [&](Table& wp0) {
    if (old.empty()) return;
    const Table& was = *old[0];
    auto same = [&](const char* key) {
      const Value* a = wp0.find(key);
      const Value* b = was.find(key);
      return a && b && *a == *b;
    };
    auto near = [&](const char* key) {
      auto a = kestrix::as_number(wp0.find(key)), b = kestrix::as_number(was.find(key));
      return a && b && std::fabs(*a - *b) < 1e-6;
    };
    if (!near("x") || !near("y")) return;
    auto keep = [&](const char* key) {
      if (const Value* v = was.find(key)) wp0.set(key, v->clone());
    };
    auto lacks = [&](const char* key) { return !wp0.find(key) || wp0.find(key)->is_nil(); };
    const bool asked_alt = opt_num(specs[0], "altitude_m").has_value();
    bool kept_alt = false;
    auto keep_alt = [&]() {
      if (asked_alt || !was.find("alt")) return;
      keep("alt");
      kept_alt = true;
    };
    auto [x, y] = route_eta::_xy(wp0);
    if (!lifted) {
      if (!flight_common::editor_ground_height(mission, x, y)) keep_alt();
      if (!opt_num(specs[0], "speed_kmh")) keep("speed");
    }
    const bool air_start = flying(cat) && !is_anchor_action(kestrix::text_field(wp0, "action").value_or(""));
    if (air_start && lacks("properties")) keep("properties");
    if (same("type")) {
      // The point's action (a fly-over point, say) is the file's when the call named only its type.
      if (editor_type_of(first_type) == first_type) keep("action");
      keep_alt();
      if (!opt_text(specs[0], "alt_type")) keep("alt_type");
      for (const char* key : {"properties", "formation_template"})
        if (lacks(key)) keep(key);
    }
    // An altitude kept is in the old waypoint 0's reference; the one asked (written on wp0 when it was built) is
    // reached by converting it, as modify_waypoint converts alt_type given alone.
    if (kept_alt && opt_text(specs[0], "alt_type")) {
      const std::string asked = kestrix::text_field(wp0, "alt_type").value_or("BARO");
      wp0.set("alt_type", Value(kestrix::text_field(was, "alt_type").value_or("BARO")));
      capped[0] = set_alt_type(mission, wp0, asked, false, 0);
    }
  };
  if (!flying(cat)) keep_old_start(*built[0]);
  // Each vehicle turning point repeats the road or formation choice of the waypoint before it.
  for (std::size_t i = 0; i < built.size(); ++i)
    if (turning[i]) built[i]->set("action", Value(vehicle_turning_action(*built[i], i ? built[i - 1].get() : nullptr)));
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
  route_rules::refuse_if_invalid(route_rules::rule_points(built), "This route", true);
  const Follow follow = units_follow(mission, rec.group, cat, old, *built[0]);

  // The old waypoint 0's automatic tasks (datalink, beacons and the like) stay with the route when the new
  // waypoint 0 brings no tasks of its own; dropping them silently would break the group's datalink.
  json carried = json::array();
  std::set<const Table*> carried_tasks;
  if (!old.empty() && waypoint_refs::waypoint_tasks(*built[0]).empty()) {
    Table* list = nullptr;
    if (Value* task = built[0]->find("task"); task && task->table())
      if (Value* tp = task->table()->find("params"); tp && tp->table())
        if (Value* l = tp->table()->find("tasks"); l && l->table()) list = l->table();
    for (const TableRef& t : waypoint_refs::waypoint_tasks(*old[0]))
      if (!kestrix::empty_or_false(t->find("auto")) && list) {
        TableRef copy = t->clone();
        copy->set("number", Value(static_cast<std::int64_t>(list->size() + 1)));
        list->push_back(Value(copy));
        carried.push_back(kestrix::text_field(*t, "id").value_or(""));
        carried_tasks.insert(t.get());
      }
  }
  // The values waypoint 0 was built with; the caller's win over what the start's re-establishment writes.
  const Value built_alt = *built[0]->find("alt"), built_alt_type = *built[0]->find("alt_type"),
              built_speed = *built[0]->find("speed");
  Undo undo(mission, group);
  return guarded(undo, [&]() -> json {
    write_points(group, built);
    // In a file of keyed names the new waypoints' names take keys at the save.
    name_keys::refuse_past_top(mission, 0, "Nothing was changed.");
    Table& wp0 = *built[0];
    json start_note = nullptr;
    if (start_change_asked == StartChange::reparked)
      start_note = reanchor_spawn(session, rec, wp0, cat, opt_int(specs[0], "airdrome_id"), std::nullopt);
    else if (flying(cat) && start_change_asked == StartChange::rebuilt)
      start_note = _rehome_spawn(mission, rec.group, cat, wp0, old_action, left_pad,
                                 old.empty() ? std::nullopt : kestrix::whole_number(old[0]->find("airdromeId")),
                                 old.empty() ? std::nullopt : link_of(*old[0]));
    if (flying(cat) && is_takeoff_action(kestrix::text_field(wp0, "action").value_or(""))) {
      const Value &alt = built_alt, &type = built_alt_type, &speed = built_speed;
      flight_common::attract_waypoint0(mission, wp0, cat);
      if (opt_num(specs[0], "altitude_m")) wp0.set("alt", alt);
      if (opt_num(specs[0], "speed_kmh")) wp0.set("speed", speed);
      if (opt_text(specs[0], "alt_type")) wp0.set("alt_type", type);
    }
    if (flying(cat)) keep_old_start(wp0);
    const json formation = flying(cat) && !old.empty() ? keep_formation_link(mission, rec.group, *old[0], wp0)
                                                       : json(nullptr);
    if (flying(cat) && asks_radio(specs[0]) && at_airfield(wp0, 0)) {
      replaced[0] = baro_at_airfield(mission, wp0, 0, opt_num(specs[0], "altitude_m"), true);
      capped[0] = nullptr;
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
    if (!formation.is_null()) warnings.push_back(formation);
    // A start from the ground that the new waypoint 0 does not hold is an air start there; the reply says how to
    // put it back.
    const std::string new_action = kestrix::text_field(wp0, "action").value_or("");
    if (flying(cat) && is_ground_start_action(old_action.value_or("")) && !is_ground_start_action(new_action) &&
        !is_takeoff_action(new_action)) {
      warnings.push_back(ground_start_left(kestrix::text_field(*old[0], "type").value_or("TakeOffGround")));
    }
    if (!carried.empty())
      warnings.push_back({{"code", "automatic_tasks_kept"},
                          {"message", "waypoint 0's automatic tasks (" + json(carried).dump() +
                                          ") were carried over from the old route, since the new waypoint 0 brings "
                                          "none of its own; without them the group loses its datalink and "
                                          "beacons. remove_task takes one off."}});
    if (json dropped = dropped_tasks(old, carried_tasks); !dropped.is_null()) warnings.push_back(std::move(dropped));
    for (std::size_t i = 0; i < built.size(); ++i) {
      const kestrix::Point given = flight_common::_point_from_position(mission, specs[i]["position"]);
      if (json moved = landing_moved(mission, *built[i], i, {given.x, given.y}); !moved.is_null())
        warnings.push_back(std::move(moved));
    }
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
      if (f.correction) corrections.push_back(*f.correction);
      if (f.advisory) advisories.push_back(*f.advisory);
    }
    json zone_moved = nullptr;
    if (follow.follows) {
      for (auto& w : follow_waypoint0(mission, rec.group, cat, *built[0], follow.from, follow.places))
        warnings.push_back(std::move(w));
      zone_moved = carry_with_waypoint0(mission, follow, rec.group, warnings);
    }
    if (flying(cat))
      for (auto& d : derived_speed_records(mission, rec.group)) warnings.push_back(d);
    IndexedSpeeds stored;
    for (std::size_t i = 0; i < built.size(); ++i) stored.push_back({static_cast<std::int64_t>(i), stored_kmh(*built[i])});
    json speeds = _over_max_speed_warnings(rec.group, cat, stored, asked);
    for (auto& s : speeds) warnings.push_back(s);
    // The airfield claims come last: the warehouse entry they write is outside the group's undo.
    json claims = json::array();
    if (!start_note.is_null() && !start_note.value("airbase_claimed", json(nullptr)).is_null())
      claims.push_back(start_note["airbase_claimed"]);
    for (const TableRef& pt : built) {
      const json landing = airfield_record(*pt);
      if (landing.is_null()) continue;
      json c = _claim_landing_airfield(session, rec.coalition, landing["airdrome_id"].get<std::int64_t>());
      if (!c.is_null()) claims.push_back(c);
    }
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

json modify_waypoint(SessionManager& pool, json& p) {
  refuse_unholdable_waypoint_name(p, "name");
  GroupCall call = group_call(pool, p);
  Session& session = call.session;
  kestrix::Mission& mission = call.mission;
  std::int64_t& group_id = call.group_id;
  write::GroupRecord& rec = call.rec;
  Table& group = *rec.group.node();
  const std::string cat = rec.category;
  std::vector<TableRef> points = route_eta::route_points(group);
  if (points.empty()) throw RouteRefusal("Group " + std::to_string(group_id) + " has no waypoints");
  const std::int64_t index = p["waypoint_index"].get<std::int64_t>();
  const auto n = static_cast<std::int64_t>(points.size());
  if (index < 0 || index >= n)
    throw RouteRefusal("waypoint_index " + std::to_string(index) + " out of range (group has " + std::to_string(n) +
                       " waypoints, 0-" + std::to_string(n - 1) + ")");
  refuse_static(rec, group_id);
  Table& wp = *points[static_cast<std::size_t>(index)];
  const auto type_asked = opt_text(p, "type");
  const auto name = opt_text(p, "name");
  const auto altitude = opt_num(p, "altitude_m");
  const auto speed_kmh = opt_num(p, "speed_kmh");
  const auto eta_locked = opt_bool(p, "ETA_locked");
  const auto speed_locked = opt_bool(p, "speed_locked");
  const auto airdrome_id = opt_int(p, "airdrome_id");
  const auto alt_type_asked = opt_text(p, "alt_type");
  const auto eta = opt_num(p, "ETA");
  const auto pad_group_id = opt_int(p, "pad_group_id");
  const auto pad_unit_id = opt_int(p, "pad_unit_id");

  std::optional<std::string> type, new_action;
  if (type_asked) {
    type = railway::waypoint_type_for(&group, type_asked);
    new_action = action_of_type(*type);
    if (!new_action)
      throw RouteRefusal("Unknown waypoint type " + pyfmt::repr(*type) + ". Valid types: " + accepted_type_names() + ".");
    refuse_type_for_group(*type, _group_category(cat, rec.group), index,
                          opt_int(p, "airdrome_id") || opt_int(p, "pad_group_id"));
    if (cat == "vehicle" && *type == "Turning Point")
      new_action = vehicle_turning_action(wp, index > 0 ? points[static_cast<std::size_t>(index - 1)].get() : nullptr);
  }
  const std::string old_action = kestrix::text_field(wp, "action").value_or("");
  const std::string old_type = kestrix::text_field(wp, "type").value_or("TakeOffGround");
  const std::string effective_action = new_action.value_or(old_action);
  const auto current_airdrome = kestrix::whole_number(wp.find("airdromeId"));
  const auto effective_airdrome = airdrome_id ? airdrome_id : current_airdrome;
  const bool landing = index != 0 && is_landing_action(effective_action);
  // A link to a ship's deck or a FARP's pad; a formation follower's link to an aircraft is none.
  const bool has_link = paste::on_deck_or_pad(mission, wp);
  const std::optional<std::int64_t> old_link = link_of(wp);
  const bool on_pad = pad_group_id || (!airdrome_id && has_link);
  const bool reanchors = index == 0 && (pad_group_id || (airdrome_id && (*airdrome_id != current_airdrome || has_link)));
  if (!reanchors) refuse_unknown_airdrome(mission, airdrome_id);
  if ((pad_group_id || pad_unit_id) && index != 0 && !landing)
    throw RouteRefusal("pad_group_id and pad_unit_id set where a flight starts (waypoint 0) or where it lands (a Land "
                       "waypoint). Nothing was changed.");
  if (pad_unit_id && !pad_group_id)
    throw RouteRefusal("pad_unit_id picks a unit of pad_group_id; give pad_group_id too. Nothing was changed.");
  if (landing && airdrome_id && pad_group_id)
    throw RouteRefusal("airdrome_id and pad_group_id both name where the flight lands; give one. Nothing was changed.");
  if (is_anchor_action(effective_action) && !effective_airdrome && !on_pad)
    throw RouteRefusal("Waypoint type " + pyfmt::repr(type ? *type : kestrix::text_field(wp, "type").value_or("?")) +
                       " is a takeoff/landing waypoint and requires airdrome_id (the airfield it departs from or lands "
                       "at). Use list_airfields to find a valid id.");
  std::optional<std::string> alt_type;
  if (alt_type_asked) alt_type = validate_alt_type(*alt_type_asked, altitude, _group_category(cat, rec.group));
  if (speed_locked == false && index == 0)
    throw RouteRefusal(
        "waypoint 0's speed cannot be unlocked. Nothing was changed. An unlocked speed is DERIVED from the leg into "
        "the waypoint, and waypoint 0 has no leg into it -- which is why the Mission Editor disables that checkbox on "
        "the first waypoint (me_route.lua:454) and always stores speed_locked = true there. To change how fast the "
        "flight leaves the spawn, set speed_kmh instead. Unlocking is valid on every LATER waypoint.");
  if (eta && index == 0)
    throw RouteRefusal("waypoint 0's arrival time IS the group's start_time -- in DCS they are one value under two "
                       "names, and the editor writes each from the other. Nothing was changed. Use "
                       "modify_group(start_time=...), which moves waypoint 0 and recomputes the rest of the route "
                       "with it.");
  if (eta_locked == true)
    throw RouteRefusal(
        "ETA_locked cannot be set on its own, and nothing was changed. In DCS a locked arrival time IS the input the "
        "editor solves the surrounding speeds against, so the flag without a time is half an instruction. PASS `ETA` "
        "INSTEAD -- supplying the time is the lock. On a waypoint that is not already a time anchor, pair it with "
        "`speed_locked=false` so there is something for DCS to solve; on one that already is, `ETA` alone retimes "
        "it and the solved speeds move with it.");
  if (eta && eta_locked == false)
    throw RouteRefusal("ETA makes the waypoint a time anchor and ETA_locked=false takes the anchor away; give one of "
                       "the two. Nothing was changed.");
  if (index == 0 && new_action == "From Runway" && has_link && !airdrome_id)
    throw RouteRefusal("a ship or FARP start is from parking, cold or hot; there is no runway to roll down. Nothing "
                       "was changed. Give type 'TakeOffParking' or 'TakeOffParkingHot', or airdrome_id with 'TakeOff' "
                       "to start from an airfield's runway.");
  if (eta_locked == false) {
    bool other = false;
    for (std::int64_t i = 0; i < n; ++i)
      if (i != index && !kestrix::empty_or_false(points[static_cast<std::size_t>(i)]->find("ETA_locked"))) other = true;
    if (!other)
      throw RouteRefusal("waypoint " + std::to_string(index) +
                         " is this route's only ETA-locked waypoint and unlocking it would leave the route with no "
                         "time anchor. Nothing was changed. The DCS Mission Editor rejects such a route on save with "
                         "\"Route has no waypoints with locked time!\". Every route needs at least one waypoint with "
                         "a locked time; lock another one (give it an ETA) before unlocking this one.");
  }
  if (eta || eta_locked || speed_locked || speed_kmh) {
    route_rules::Overrides o;
    o.ETA = eta;
    o.ETA_locked = eta ? std::optional<bool>(true) : eta_locked;
    o.speed_locked = speed_locked;
    if (speed_kmh) o.speed = *speed_kmh / 3.6;
    route_rules::refuse_if_invalid(route_rules::_prospective(points, nullptr, std::nullopt,
                                                             static_cast<std::size_t>(index), o),
                                   "This change", eta.has_value());
  }

  Undo undo(mission, group);
  return guarded(undo, [&]() -> json {
    json updated = json::array(), notes = json::array(), airbase_claimed = nullptr;
    std::optional<json> airfield;
    if (reanchors) {
      if (type) {
        wp.set("type", Value(editor_type_of(*type)));
        wp.set("action", Value(*new_action));
      }
      json r = reanchor_spawn(session, rec, wp, cat, airdrome_id, pad_group_id, pad_unit_id);
      airbase_claimed = r.value("airbase_claimed", json(nullptr));
      notes.push_back(std::move(r));
      updated.push_back(pad_group_id ? "pad_group_id" : "airdrome_id");
      if (type) updated.push_back("type");
    } else if (type) {
      wp.set("type", Value(editor_type_of(*type)));
      wp.set("action", Value(*new_action));
      updated.push_back("type");
      if (flying(cat) && leaves_the_ground(old_action, *new_action))
        notes.push_back(leave_the_ground(mission, wp, cat, index, old_action));
    }
    if (type) {
      set_refuel_rearm_time(wp);
      if (!kestrix::empty_or_false(group.find("uncontrolled"))) {
        group.set("uncontrolled", Value(false));
        notes.push_back({{"code", "uncontrolled_cleared"},
                         {"message", "the group was uncontrolled; a waypoint type change clears that, as in the "
                                     "Mission Editor."}});
      }
      if (*new_action != "Custom") wp.set("formation_template", Value(""));
    }
    if (name) {
      wp.set("name", Value(*name));
      if (name->empty()) {
        if (!wp.meta().data.is_object()) wp.meta().data = json::object();
        wp.meta().data[editor_defaults::NAME_KEY] = true;
      }
      updated.push_back("name");
    }
    if (altitude) {
      wp.set("alt", Value(*altitude));
      updated.push_back("altitude_m");
    }
    if (speed_kmh) {
      wp.set("speed", Value(*speed_kmh / 3.6));
      updated.push_back("speed_kmh");
    }
    if (eta) {
      wp.set("ETA", Value(*eta));
      wp.set("ETA_locked", Value(true));
      updated.push_back("ETA");
    }
    if (eta_locked) {
      wp.set("ETA_locked", Value(*eta_locked));
      updated.push_back("ETA_locked");
    }
    if (speed_locked) {
      wp.set("speed_locked", Value(*speed_locked));
      updated.push_back("speed_locked");
    }
    std::optional<json> pad;
    if (pad_group_id && landing) {
      json request = json::object();
      request["pad_group_id"] = *pad_group_id;
      request["pad_unit_id"] = pad_unit_id ? json(*pad_unit_id) : json(nullptr);
      request["speed_kmh"] = speed_kmh ? json(*speed_kmh) : json(nullptr);
      pad = _apply_pad_landing(mission, wp, request, &rec);
      wp.erase("airdromeId");
      updated.push_back("pad_group_id");
    } else if (airdrome_id && !reanchors) {
      wp.set("airdromeId", Value(*airdrome_id));
      updated.push_back("airdrome_id");
      if (landing) {
        json rec_landing = _apply_airfield_landing(mission, wp, *airdrome_id);
        if (!rec_landing.is_null()) airfield = rec_landing;
      }
    }
    json capped = nullptr;
    if (alt_type) {
      // A radio altitude asked for an airfield's take-off or landing is not worked out: it is written in BARO below.
      if (!(flying(cat) && *alt_type == "RADIO" && at_airfield(wp, index)))
        capped = set_alt_type(mission, wp, *alt_type, altitude.has_value(), index);
      updated.push_back("alt_type");
    }
    if (type && index == 0 && !reanchors && flying(cat)) {
      // A deck or pad start retyped to anything but a start from parking leaves that ship or FARP.
      const bool left_pad = old_link && is_takeoff_action(old_action) && !is_takeoff_action(*new_action);
      json note = _rehome_spawn(mission, rec.group, cat, wp, old_action, left_pad, std::nullopt, old_link);
      if (!note.is_null()) notes.push_back(note);
      // A start from the ground that waypoint 0 no longer holds: the reply says how to put it back.
      if (is_ground_start_action(old_action) && !is_ground_start_action(*new_action) && !is_takeoff_action(*new_action))
        notes.push_back(ground_start_left(old_type));
      if (altitude) wp.set("alt", Value(*altitude));
      if (speed_kmh) wp.set("speed", Value(*speed_kmh / 3.6));
      if (alt_type) wp.set("alt_type", Value(*alt_type));
    }
    // An airfield's take-off or landing the call writes is in BARO at the field's height, whatever reference was
    // asked or held; a file's own radio altitude on one the call does not write stays.
    const bool written = type || airdrome_id || pad_group_id || altitude || alt_type;
    if (flying(cat) && written && at_airfield(wp, index) &&
        (alt_type == "RADIO" || kestrix::text_field(wp, "alt_type") == "RADIO")) {
      const bool asked = alt_type == "RADIO";
      capped = baro_at_airfield(mission, wp, index, asked ? altitude : kestrix::as_number(wp.find("alt")), asked);
    }
    if (!updated.empty()) {
      route_eta::recompute_group_etas(group);
      route_rules::refuse_untimed(group);
      session.dirty = true;
    }
    const bool human = flying(cat) && flight_common::human_led(rec.group) && index > 0;
    auto f = flight_common::terrain_altitude_findings(mission, wp, cat, index, kestrix::as_number(wp.find("alt")),
                                                      kestrix::shown_name(wp).value_or(""), human);
    if (f.corrected_altitude) {
      wp.set("alt", Value(*f.corrected_altitude));
      session.dirty = true;
    }
    // A flight whose start at an airfield, on a deck or pad or from the ground became an air start leaves the
    // ground for waypoint 0.
    if (type && index == 0 && flying(cat) && (is_takeoff_action(old_action) || is_ground_start_action(old_action)) &&
        leaves_the_ground(old_action, *new_action))
      lift_to_waypoint0(rec.group, wp);
    std::optional<json> advisory = f.advisory;
    if (altitude) {
      json g = _ground_wp_altitude(mission, wp, cat, altitude, index);
      if (!g.is_null()) advisory = g;
    }
    // The claim comes last: the warehouse entry it writes is outside the group's undo.
    if (airfield)
      airbase_claimed = _claim_landing_airfield(session, rec.coalition, (*airfield)["airdrome_id"].get<std::int64_t>());
    json speeds = _over_max_speed_warnings(rec.group, cat, {{index, stored_kmh(wp)}}, IndexedSpeeds{{index, speed_kmh}});
    json warnings = notes;
    if (flying(cat))
      for (auto& d : derived_speed_records(mission, rec.group, index)) warnings.push_back(d);
    for (auto& s : speeds) warnings.push_back(s);
    json out = json::object();
    out["group_id"] = group_id;
    out["waypoint_index"] = index;
    out["updated"] = std::move(updated);
    out["waypoint"] = _wp_to_dict(mission, wp);
    out["warnings"] = std::move(warnings);
    out["speed_advisories"] = std::move(speeds);
    out["speed_corrections"] = json::array();
    json corrections = list_of(f.correction);
    if (!capped.is_null()) corrections.insert(corrections.begin(), capped);
    out["altitude_corrections"] = std::move(corrections);
    out["altitude_advisories"] = list_of(advisory);
    out["airbase_claimed"] = airbase_claimed;
    if (pad) out["pad"] = *pad;
    if (airfield) out["airfield"] = *airfield;
    return out;
  });
}

}  // namespace wendral::tools::route
