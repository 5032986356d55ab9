// clone_group and move_group: the editor's copy and paste of a group, and its drag of one. Every check runs before
// the mission changes.
#include "wendral/tools/groups/write_clonemove.h"

#include <cmath>
#include <set>

#include "kestrix/table_text.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/groups/editor_defaults.h"
#include "wendral/mission/groups/static_shape.h"
#include "wendral/mission/groups/static_ties.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/routes/linked_cargo.h"
#include "wendral/routes/route_eta.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/ground_height.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/follow_tasks.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/placement/paste.h"
#include "wendral/text/pyfmt.h"
#include "wendral/triggers/group_removal.h"
#include "wendral/triggers/tree_clear.h"
#include "wendral/tools/report/report.h"
#include "wendral/tools/resources/page_sides.h"
#include "wendral/routes/deck_moves.h"
#include "wendral/tools/groups/write.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/tools/routes/air_point_notes.h"
#include "wendral/tools/routes/route_legs.h"

namespace wendral::tools::write {

using mcp::json;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

std::optional<double> number_at(const Table& t, std::string_view key) { return kestrix::as_number(t.find(key)); }

using linked_cargo::shift;
using linked_cargo::shift_group;

std::vector<std::tuple<std::string, double, double>> unit_points(const kestrix::Group& group) {
  std::vector<std::tuple<std::string, double, double>> out;
  for (const kestrix::Unit& u : group.units()) {
    auto p = u.position().value_or(std::make_pair(0.0, 0.0));
    out.emplace_back(u.name().value_or(""), p.first, p.second);
  }
  return out;
}

// Whether every unit of `copy` stands where the unit of `source` in its place does.
bool stands_where(const kestrix::Group& copy, const kestrix::Group& source) {
  const std::vector<kestrix::Unit> made = copy.units(), from = source.units();
  if (made.size() != from.size()) return false;
  for (std::size_t i = 0; i < made.size(); ++i)
    if (made[i].position() != from[i].position()) return false;
  return true;
}

std::string map_name(kestrix::Mission& m) {
  kestrix::Terrain* map = mission_map_or_null(m);
  return map ? map->name() : std::string();
}

// The airfield waypoint 0 names, as a sentence names it.
std::string airfield_of(kestrix::Mission& m, const Table* wp0) {
  const auto id = wp0 ? kestrix::whole_number(wp0->find("airdromeId")) : std::nullopt;
  const kestrix::Airport* airport = mission_map_or_null(m) && id ? airport_of(m, *id) : nullptr;
  if (airport) return airport->name;
  return "airfield " + (id ? std::to_string(*id) : pyfmt::repr_none());
}

// A vehicle's or ship's waypoint takes the ground height under it as its altitude, where that height is known.
void ground_wp_altitude(kestrix::Mission& m, Table& wp, std::string_view category) {
  if (category != "vehicle" && category != "ship") return;
  auto x = number_at(wp, "x"), y = number_at(wp, "y");
  if (!x || !y) return;
  if (auto h = flight_common::editor_ground_height(m, *x, *y)) wp.set("alt", Value(*h));
}

bool is_pad(const kestrix::Group& group) {
  for (const kestrix::Unit& u : group.units()) {
    const Value* t = u.node()->find("type");
    if (t && t->if_text() && paste::FARP_TYPE_IDS().count(*t->if_text())) return true;
  }
  return false;
}

// The ship unit as a sentence names it: "unit 80 ('Boat-1')".
std::string ship_named(const kestrix::Mission& m, std::int64_t ship) {
  std::string out = "unit " + std::to_string(ship);
  if (const std::optional<UnitRecord> found = _find_unit(m, ship))
    out += " (" + pyfmt::repr(found->unit.name().value_or("")) + ")";
  return out;
}

// What a static tied to the unit `unit` stands on, as its sentences name it: `place` ("the deck of unit 80
// ('Boat-1')"; for a static's unit "unit 81 ('Crate-1'), a static on the deck of unit 80 ('Boat-1')"), `noun` for what
// holds it ("ship", "static") and `deck`, the words naming its place there (" on the deck" for a ship, else none).
struct TiedTo {
  std::string place, noun, deck;
};
TiedTo tied_to_named(const kestrix::Mission& m, std::int64_t unit) {
  const std::optional<flight_start::Holder> holder = flight_start::holder_of(m, unit);
  if (!holder || holder->ship()) return {"the deck of " + ship_named(m, unit), "ship", " on the deck"};
  std::string place = "unit " + std::to_string(unit) + " (" + pyfmt::repr(holder->unit.name().value_or("")) + "), a static";
  for (const static_ties::Tie& t : static_ties::ties(*m.mission))
    if (t.group == holder->rec.group.node() && t.carrier)
      if (const std::optional<flight_start::Holder> ship = flight_start::holder_of(m, *t.carrier); ship && ship->ship())
        place += " on the deck of " + ship_named(m, *t.carrier);
  return {place, "static", ""};
}

// What a copy of the ship `source` leaves behind on it, as a sentence naming the copy `made`: the statics tied to
// its deck and the flights that start or land on it; none when nothing is tied to it.
std::optional<std::string> left_on_deck(const kestrix::Mission& m, const kestrix::Group& source,
                                        const kestrix::Group& made) {
  const linked_cargo::LinkedCargo cargo = linked_cargo::_linked_cargo(m, "ship", source.units(), 0, 0, std::nullopt);
  std::vector<std::string> parts;
  auto named = [](const auto& list) {
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.group.name().value_or(""));
    return pyfmt::quoted_list(names);
  };
  if (const std::size_t n = cargo.statics.size())
    parts.push_back(n == 1 ? "the static tied to its deck (" + named(cargo.statics) + ")"
                           : "the " + std::to_string(n) + " statics tied to its deck (" + named(cargo.statics) + ")");
  if (const std::size_t n = cargo.flights.size())
    parts.push_back(n == 1 ? "the flight that starts or lands on it (" + named(cargo.flights) + ")"
                           : "the " + std::to_string(n) + " flights that start or land on it (" +
                                 named(cargo.flights) + ")");
  if (parts.empty()) return std::nullopt;
  const std::string from = pyfmt::repr(source.name().value_or(""));
  std::string out = pyfmt::repr(made.name().value_or("")) + " is a copy of " + from +
                    " alone, as the Mission Editor's paste copies a group: " +
                    (parts.size() == 2 ? parts[0] + " and " + parts[1] : parts[0]) +
                    (cargo.statics.size() + cargo.flights.size() == 1 ? " stays with " : " stay with ") + from + ".";
  if (!cargo.flights.empty())
    out += " To start a flight on the copy, clone_group the flight and give its copy modify_waypoint on waypoint 0 "
           "with pad_group_id " + std::to_string(made.id().value_or(0)) + ".";
  return out;
}

// A copy of a flight started in formation keeps its waypoint 0's link and follow tasks: the sentence that says so;
// none for a copy of any other flight.
std::optional<std::string> formation_kept(const kestrix::Mission& m, const GroupRecord& source, const GroupRecord& made) {
  const std::optional<flight_start::Start> start = flight_start::of_group(m, made.category, *made.group.node());
  if (!start || !start->followed) return std::nullopt;
  const std::vector<Value> points = route_points::kept_at_their_waypoint_numbers(*made.group.node());
  const std::vector<follow_tasks::FollowTask> follows = follow_tasks::of_waypoint(*points.front().table());
  return pyfmt::repr(made.group.name().value_or("")) + " is a copy of " + pyfmt::repr(source.group.name().value_or("")) +
         ", which starts in formation: its waypoint 0 keeps the link (linkUnit) to " +
         follow_tasks::aircraft_named(m, *start->followed) +
         (follows.empty() ? std::string() : " and " + follow_tasks::tasks_named(follows)) +
         ", so the copy starts in formation with the same aircraft. modify_waypoint on its waypoint 0 gives it a start "
         "of its own.";
}

}  // namespace

std::vector<CarriedGroup> _farp_working_set(kestrix::Mission& m, const kestrix::Group& group,
                                            std::string_view category, double cx, double cy) {
  std::vector<CarriedGroup> out;
  if (category != "static" || !is_pad(group)) return out;
  std::optional<kestrix::Coalition> side;
  for (std::string_view s : kestrix::SIDES) {
    auto c = m.coalition(s);
    if (!c || side) continue;
    for (const kestrix::Country& country : c->countries())
      for (const kestrix::Group& g : country.groups("static"))
        if (g.node() == group.node()) side = c;
  }
  if (!side) return out;
  for (const kestrix::Country& country : side->countries())
    for (const char* cat : {"vehicle", "static"})
      for (const kestrix::Group& g : country.groups(cat)) {
        if (g.node() == group.node() || is_pad(g)) continue;
        const std::vector<kestrix::Unit> units = g.units();
        if (units.empty()) continue;
        bool inside = true;
        for (const kestrix::Unit& u : units) {
          auto p = u.position().value_or(std::make_pair(1e300, 1e300));
          if (std::hypot(p.first - cx, p.second - cy) > FARP_SERVICE_RADIUS_M) inside = false;
        }
        if (inside) out.push_back({cat, g});
      }
  return out;
}

json _carry_farp_working_set(const std::vector<CarriedGroup>& working_set, double dx, double dy,
                             route_eta::Retimed& retimed) {
  json out = json::array();
  for (const auto& [category, g] : working_set) {
    const route_eta::TimesBefore times = route_eta::times_before(*g.node());
    for (const kestrix::Unit& u : g.units()) shift(*u.node(), dx, dy);
    shift_group(*g.node(), dx, dy);
    const std::vector<Value> points = route_points::kept_at_their_waypoint_numbers(*g.node());
    if (!points.empty() && points.front().table()) shift(*points.front().table(), dx, dy);
    if (category == "vehicle") retimed.retime(*g.node(), times);
    out.push_back({{"group_id", g.id().value_or(0)}, {"name", g.name().value_or("")}});
  }
  return out;
}

json clone_group(Session& session, const json& p) {
  kestrix::Mission& m = *session.mission;
  const GroupRecord rec = _find_group(m, p["group_id"].get<std::int64_t>());
  if (rec.coalition == "neutrals") coalitions::refuse_neutral_country(rec.country.name().value_or(""));
  std::optional<std::pair<double, double>> offset;
  if (auto it = p.find("offset_position"); it != p.end() && !it->is_null()) {
    const kestrix::Point pt = flight_common::_point_from_position(m, *it);
    offset = std::make_pair(pt.x, pt.y);
  }
  std::optional<std::string> new_name;
  if (auto it = p.find("new_name"); it != p.end() && !it->is_null()) new_name = it->get<std::string>();
  std::vector<std::optional<std::string>> types;
  for (const kestrix::Unit& u : rec.group.units()) {
    const Value* t = u.node()->find("type");
    types.push_back(t && t->if_text() ? std::optional<std::string>(*t->if_text()) : std::nullopt);
  }
  tree_clear::require_definitions_before_building(types, std::nullopt);
  const resources::page_sides::Seen pages_seen = resources::page_sides::seen(m);
  json result = paste::paste_group(m, rec, new_name, offset, p.value("terrain_check", true));
  if (!rec.side)
    result["warnings"].push_back(coalitions::unread_side_text(rec.group.name().value_or(""), rec.coalition) +
                                 ": its copy stands there too and, like it, takes no part in the mission.");
  const GroupRecord made = _find_group(m, result["group_id"].get<std::int64_t>());
  result["tree_clear"] =
      tree_clear::maybe_wire_tree_clear(session, {made.group.node()}, made.group.name().value_or(""), std::nullopt);
  // A copy of a static on a ship's deck placed elsewhere stands where it is placed: tied, the game would put it
  // back on the deck on top of its source. One given no place stays tied where its source stands.
  std::optional<std::string> deck_note;
  if (rec.category == "static")
    if (const std::optional<std::int64_t> ship = static_ties::tied_unit(*made.group.node())) {
      const TiedTo on = tied_to_named(m, *ship);
      const std::string copy = pyfmt::repr(made.group.name().value_or("")) + " is a copy of " +
                               pyfmt::repr(rec.group.name().value_or("")) + ", which stands on " + on.place;
      if (stands_where(made.group, rec.group)) {
        deck_note = copy + ": the copy is tied to that " + on.noun + " at its source's place" + on.deck +
                    " (linkUnit and linkOffset kept), so the game stands it on top of its source; give it "
                    "offset_position to place it elsewhere, untied.";
      } else {
        group_removal::unlink_static(m, *made.group.node());
        deck_note = copy + "; the copy is not tied to that " + on.noun +
                    " (linkUnit and linkOffset dropped), so the game keeps it where it was placed instead of putting "
                    "it" + on.deck + " on top of its source.";
      }
    }
  // The editor's paste copies the ship alone: what stands or starts on its deck stays with the source, and is named.
  if (rec.category == "ship")
    if (std::optional<std::string> behind = left_on_deck(m, rec.group, made.group)) {
      if (!result.contains("warnings")) result["warnings"] = json::array();
      result["warnings"].push_back(*behind);
    }
  if (std::optional<std::string> kept = formation_kept(m, rec, made)) {
    if (!result.contains("warnings")) result["warnings"] = json::array();
    result["warnings"].push_back(*kept);
  }
  if (rec.category == "vehicle" || rec.category == "static") {
    auto [structures, notes] = terrain_checks::unit_structures(map_name(m), unit_points(made.group));
    json warnings = result.contains("warnings") ? result["warnings"] : json::array();
    if (deck_note) warnings.push_back(*deck_note);
    for (const std::string& n : notes) warnings.push_back(n);
    result["warnings"] = warnings;
    result["structures"] = structures;
  }
  // A copy put somewhere else takes its route with it: each leg of it on the wrong side of the shore is told.
  if (offset) {
    json legs = route::group_leg_warnings(m, rec.category, made.group);
    if (!legs.empty() && !result.contains("warnings")) result["warnings"] = json::array();
    for (json& said : legs) result["warnings"].push_back(std::move(said));
  }
  // A copy of a flight put on a point in the air with its source or another flight is told, as move_group tells it.
  route::tell_shared_air_points(m, *made.group.node(), result);
  // A copy put on another ship's point is told, as validate tells it.
  json on_one_point = json::array();
  route::warn_shared_ship_points(m, *made.group.node(), on_one_point);
  for (json& said : on_one_point) {
    if (!result.contains("warnings")) result["warnings"] = json::array();
    result["warnings"].push_back(std::move(said));
  }
  for (std::string& said : resources::page_sides::now_seen(m, pages_seen)) {
    if (!result.contains("warnings")) result["warnings"] = json::array();
    result["warnings"].push_back(std::move(said));
  }
  // A copy of a tanker or AWACS keeps its source's TACAN channel: told as validate tells it.
  for (std::string& said : report::_support_tacan_shared_by(m, made.group.name().value_or(""))) {
    if (!result.contains("warnings")) result["warnings"] = json::array();
    result["warnings"].push_back(std::move(said));
  }
  session.dirty = true;
  return result;
}

json move_group(Session& session, const json& p) {
  kestrix::Mission& m = *session.mission;
  const std::int64_t group_id = p["group_id"].get<std::int64_t>();
  const GroupRecord rec = _find_group(m, group_id);
  const std::string& cat = rec.category;
  const std::vector<kestrix::Unit> units = rec.group.units();
  if (units.empty()) throw WriteRefusal("Group " + std::to_string(group_id) + " has no units to move");
  const std::optional<flight_start::Start> start = flight_start::of_group(m, cat, *rec.group.node());
  const std::vector<Value> points = route_points::kept_at_their_waypoint_numbers(*rec.group.node());
  if (start && start->anchored()) {
    const Table* wp0 = points.front().table();
    std::string place, noun;
    if (start->on_deck_or_pad()) {
      place = "on a ship or FARP pad";
      noun = "deck or pad";
    } else if (start->parked_at_airfield()) {
      place = "on parking stands at " + airfield_of(m, wp0);
      noun = "stand";
    } else {
      place = "on the runway at " + airfield_of(m, wp0);
      noun = "runway";
    }
    throw WriteRefusal(pyfmt::repr(rec.group.name().value_or("")) + " starts " + place + ", so its position is its " +
                       noun +
                       " and it is not moved by position. Nothing was moved. To start it somewhere else, name the "
                       "new place: modify_waypoint on waypoint 0 with airdrome_id (an airfield) or pad_group_id (a "
                       "ship or FARP).");
  }
  const kestrix::Point target = flight_common::_point_from_position(m, p["position"]);
  const auto first = units.front().position().value_or(std::make_pair(0.0, 0.0));
  const paste::Shift moved = paste::group_shift(units, target.x, target.y);
  const double dx = moved.dx(), dy = moved.dy();
  const json rotate = p.contains("rotate_to_heading") ? p["rotate_to_heading"] : json(nullptr);
  const std::optional<double> rad =
      rotate.is_null() ? std::nullopt : std::optional<double>(rotate.get<double>() * M_PI / 180.0);

  // What goes with the group, found before anything moves: every point of it is checked with the group's own.
  const linked_cargo::LinkedCargo cargo = linked_cargo::_linked_cargo(m, cat, units, dx, dy, rad);
  const std::vector<CarriedGroup> working_set = _farp_working_set(m, rec.group, cat, first.first, first.second);
  std::vector<paste::Landing> carried;
  linked_cargo::_cargo_landings(carried, cargo, dx, dy);
  for (const CarriedGroup& g : working_set) linked_cargo::add_landings(carried, g.group, true, {0}, dx, dy);
  if (auto zone = tree_clear::_zone_landing(m, *rec.group.node(), dx, dy))
    carried.push_back({zone->what, zone->x, zone->y});
  const std::vector<Value> wp0 = points.empty() ? points : std::vector<Value>{points.front()};
  paste::check_shift_placeable(m, rec.group, wp0, moved, "Moving", "Nothing was moved.", carried);
  const std::vector<std::string> near_shore = p.value("terrain_check", true)
                                                  ? paste::check_surface(m, cat, units, points, moved, true)
                                                  : std::vector<std::string>();

  // Nothing refuses from here on.
  const route_eta::TimesBefore times = route_eta::times_before(*rec.group.node());
  route_eta::Retimed retimed;
  const linked_cargo::DeckPlaces deck_before = linked_cargo::deck_places(m, rec.group, cat, &cargo);
  for (const kestrix::Unit& u : units) moved.apply(*u.node());
  if (rec.group.node()->contains("x") && rec.group.node()->contains("y")) moved.apply(*rec.group.node());
  std::int64_t route_kept = 0;
  if (!points.empty() && points.front().table()) {
    Table& wp0 = *points.front().table();
    moved.apply(wp0);
    route_kept = static_cast<std::int64_t>(points.size()) - 1;
    ground_wp_altitude(m, wp0, cat);
  }
  if (rad) {
    for (const kestrix::Unit& u : units) {
      Table& t = *u.node();
      if (!t.contains("heading")) continue;
      t.set("heading", Value(*rad));
      // An aircraft stores its heading a second time, turned the other way.
      if (t.contains("psi")) t.set("psi", Value(-*rad));
    }
    if (cat == "static") static_shape::group_heading_from_unit(*rec.group.node());
  }
  linked_cargo::_carry_linked_cargo(cargo, dx, dy, retimed);
  // The game stands a static tied to a ship at its offset on the deck, wherever the file puts it: a moved one is
  // untied, or the game would put it back on the ship.
  std::optional<std::string> untied;
  if (cat == "static" && (dx != 0 || dy != 0))
    if (const std::optional<std::int64_t> ship = static_ties::tied_unit(*rec.group.node())) {
      const TiedTo on = tied_to_named(m, *ship);
      group_removal::unlink_static(m, *rec.group.node());
      untied = pyfmt::repr(rec.group.name().value_or("")) + " stood on " + on.place +
               "; moved off it, it is no longer tied to that " + on.noun +
               " (linkUnit and linkOffset dropped), so the game keeps it where it was moved to instead of putting it "
               "back" + (on.deck.empty() ? " on it." : on.deck + ".");
    }
  const json farp = _carry_farp_working_set(working_set, dx, dy, retimed);
  const json zone_moved = tree_clear::_move_tree_clear(m, *rec.group.node(), dx, dy);
  retimed.retime(*rec.group.node(), times);
  session.dirty = true;
  // What the save writes moved or turned, named: nothing at the group's own place and heading.
  const linked_cargo::DeckPlaces deck = linked_cargo::deck_places(m, rec.group, cat, &cargo);
  // The point answered is the one written under the first unit.
  const auto written = units.front().position().value_or(std::make_pair(target.x, target.y));
  const coords::LatLon ll = coords::xy_to_latlon(mission_map(m), written.first, written.second);
  json linked_flights = linked_cargo::moved_on_deck(deck_before, deck, false);
  const auto linked_flights_moved = static_cast<std::int64_t>(linked_flights.size());
  json result = {{"group_id", group_id},
                 {"new_position", {{"lat", pyfmt::round(ll.lat, 6)}, {"lon", pyfmt::round(ll.lon, 6)}}},
                 {"rotated_to", rotate},
                 {"route_kept", route_kept},
                 {"linked_flights_moved", linked_flights_moved},
                 {"linked_flights", std::move(linked_flights)},
                 {"linked_statics_moved", linked_cargo::moved_on_deck(deck_before, deck, true)},
                 {"moved_with_farp", farp},
                 {"tree_clear_moved", zone_moved},
                 {"retimed", retimed.reply()}};
  if (cat == "vehicle" || cat == "static") {
    auto [structures, notes] = terrain_checks::unit_structures(map_name(m), unit_points(rec.group));
    result["structures"] = structures;
    result["warnings"] = notes;
    if (untied) result["warnings"].push_back(*untied);
  }
  for (const std::string& said : near_shore) {
    if (!result.contains("warnings")) result["warnings"] = json::array();
    result["warnings"].push_back(said);
  }
  // A heading the save replaces with the bearing of the group's first leg is told, not reported as kept; a ship
  // not given one whose first leg the move turns is turned at the save, with the statics on its deck.
  std::optional<std::string> turned;
  if (rad) turned = editor_defaults::heading_replaced(*rec.group.node(), cat, *rad);
  else if (cat == "ship") turned = linked_cargo::turned_at_save(deck_before, deck, rec.group);
  if (turned) {
    if (!result.contains("warnings")) result["warnings"] = json::array();
    result["warnings"].push_back(*turned);
  }
  // A start moved off the map is told, as the route tools tell a point put there (its units past the margin are
  // refused above).
  for (std::string& said : map_area::points_off_map(m, rec.group.name().value_or(""),
                                                    route_points::of(*rec.group.node()), 0, 1)) {
    if (!result.contains("warnings")) result["warnings"] = json::array();
    result["warnings"].push_back(std::move(said));
  }
  // A flight moved onto another's point in the air is told, as validate tells it.
  route::tell_shared_air_points(m, *rec.group.node(), result);
  // The first leg of a route kept runs from the new waypoint 0: on the wrong side of the shore it is told.
  if (route_kept > 0) {
    const std::vector<kestrix::TableRef> route = route_points::of(*rec.group.node());
    json legs = route::leg_warnings(m, route::shore_side_kind(cat, rec.group), route, 0, 1);
    if (!legs.empty() && !result.contains("warnings")) result["warnings"] = json::array();
    for (json& said : legs) result["warnings"].push_back(std::move(said));
  }
  // A ship moved onto another's point is told, as validate tells it.
  json on_one_point = json::array();
  route::warn_shared_ship_points(m, *rec.group.node(), on_one_point);
  for (json& said : on_one_point) {
    if (!result.contains("warnings")) result["warnings"] = json::array();
    result["warnings"].push_back(std::move(said));
  }
  return result;
}

}  // namespace wendral::tools::write
