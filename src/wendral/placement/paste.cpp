// The editor's copy and paste of a group. Everything that can refuse runs on a copy before the mission changes;
// once the copy joins its country nothing refuses.
#include "wendral/placement/paste.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <tuple>

#include "kestrix/table_text.h"
#include "wendral/mission/groups/deck_kinds.h"
#include "wendral/mission/groups/static_ties.h"
#include "wendral/mission/groups/aircraft_defaults.h"
#include "wendral/mission/groups/flight_groups.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/open/name_keys.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/tail_text.h"
#include "wendral/mission/groups/stands.h"
#include "wendral/mission/groups/static_shape.h"
#include "wendral/mission/groups/static_sides.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/mission/warehouses/warehouses.h"
#include "wendral/gamedata/ed_callnames.h"
#include "wendral/gamedata/ed_vehicles.h"
#include "wendral/placement/air_starts.h"
#include "wendral/placement/airbase_claim.h"
#include "wendral/placement/ground_height.h"
#include "wendral/mission/groups/farp_pads.h"
#include "wendral/text/pyfmt.h"

namespace wendral::paste {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

std::optional<double> number_at(const Table& t, std::string_view key) { return kestrix::as_number(t.find(key)); }

bool present(const Table& t, std::string_view key) {
  const Value* v = t.find(key);
  return v && !v->is_nil();
}

// The map's name for the terrain data, or empty when the mission's theatre names no map.
std::string map_name(kestrix::Mission& mission) {
  kestrix::Terrain* map = mission_map_or_null(mission);
  return map ? map->name() : std::string();
}

// The name a node stores again: the dictionary key it was read with, or is saved under, no longer stands for it.
void set_name(Table& node, const std::string& name) {
  node.set("name", Value(name));
  if (node.meta().data.is_object()) node.meta().data.erase(kestrix::DICTIONARY_NAME);
  name_keys::forget(node);
}

const char* anchored_place(const flight_start::Start& start) {
  if (start.on_deck_or_pad()) return "on its ship or pad";
  if (start.parked_at_airfield()) return "on stands at its airfield";
  return "on its runway";
}

// How the clone's reply names an anchored start: "linked" (a deck or pad), "parking" or "runway".
const char* start_word(const flight_start::Start& start) {
  if (start.on_deck_or_pad()) return "linked";
  return start.parked_at_airfield() ? "parking" : "runway";
}

// The task lists of a group: each route point's, in point order, then the group-level list.
std::vector<Table*> task_lists(Table& group) {
  std::vector<Table*> out;
  for (const Value& point : route_points::kept_at_their_waypoint_numbers(group))
    if (Table* list = kestrix::child_table(kestrix::child_table(kestrix::child_table(point.table(), "task"), "params"), "tasks")) out.push_back(list);
  if (Table* own = kestrix::child_table(&group, "tasks")) out.push_back(own);
  return out;
}

// How many keys remap_tasks numbers for a pasted group: one for each message subtitle and each sound file of
// a task's action.
std::int64_t texts_numbered(Table& group) {
  std::int64_t keys = 0;
  for (Table* list : task_lists(group))
    for (const kestrix::Entry& entry : *list) {
      Table* action = kestrix::child_table(kestrix::child_table(entry.value.table(), "params"), "action");
      Table* ap = kestrix::child_table(action, "params");
      if (!ap || kestrix::text_field(*action, "id") == std::optional<std::string>("EPLRS")) continue;
      const Value* subtitle = ap->find("subtitle");
      if (subtitle && subtitle->if_text() && subtitle->if_text()->rfind("DictKey_", 0) == 0) ++keys;
      const Value* file = ap->find("file");
      if (file && file->if_text() && !file->if_text()->empty()) ++keys;
    }
  return keys;
}

// Takes a task out of its list, the later ones moving up with their numbers.
void drop_task(Table& list, const Table* task) {
  std::vector<Value> kept;
  for (const kestrix::Entry& e : list)
    if (e.value.table() != task) kept.push_back(e.value);
  list.clear();
  std::int64_t n = 1;
  for (Value& v : kept) {
    if (Table* t = v.table(); t && t->contains("number")) t->set("number", Value(n));
    list.set(n++, v);
  }
}

// Whether a static's point is tied to a unit a ship or static group holds (a ship's deck, a rig).
bool tied_to_a_unit(const kestrix::Mission& mission, const std::vector<Value>& points) {
  return flight_start::holder_of(mission, static_ties::tied_unit(points)).has_value();
}

}  // namespace

std::pair<double, double> Shift::of(double x, double y) const {
  if (none()) return {x, y};
  const double ox = x - from_x, oy = y - from_y;
  if (!std::isfinite(ox) || !std::isfinite(oy)) return {x + dx(), y + dy()};
  return {to_x + ox, to_y + oy};
}

void Shift::apply(Table& t) const {
  const auto [x, y] = of(number_at(t, "x").value_or(0.0), number_at(t, "y").value_or(0.0));
  t.set("x", Value(x));
  t.set("y", Value(y));
}

Shift group_shift(const std::vector<kestrix::Unit>& units, double to_x, double to_y) {
  const auto first = units.empty() ? std::make_pair(0.0, 0.0)
                                   : units.front().position().value_or(std::make_pair(0.0, 0.0));
  return {first.first, first.second, to_x, to_y};
}

const std::set<std::string>& _VTOL_TYPES() {
  static const std::set<std::string> types = {"AV8BNA", "AJS37", "Falcon_Gyrocopter"};
  return types;
}

const std::set<std::string>& FARP_TYPE_IDS() {
  static const std::set<std::string> types = {"FARP", "SINGLE_HELIPAD", "Invisible FARP"};
  return types;
}

bool ground_start_held(std::string_view cat, const std::vector<kestrix::Unit>& units, const Table* wp0) {
  if (cat != "plane" && cat != "helicopter") return false;
  bool no_ai = true, heli_like = cat == "helicopter";
  for (const kestrix::Unit& u : units) {
    const std::string skill = u.skill().value_or("");
    if (skill != "Client" && skill != "Player") no_ai = false;
    if (_VTOL_TYPES().count(kestrix::text_field(*u.node(), "type").value_or(""))) heli_like = true;
  }
  if (!no_ai && !heli_like) return false;
  return wp0 && flight_start::is_ground_start_action(kestrix::text_field(*wp0, "action").value_or(""));
}

std::vector<std::string> held_start_at(const std::string& map, const terrain_checks::MapWater& water,
                                       const std::vector<kestrix::Unit>& units,
                                       const std::vector<std::pair<double, double>>& places, bool override_hint,
                                       const std::vector<std::pair<double, double>>& stood) {
  for (std::size_t i = 0; i < units.size() && i < places.size(); ++i) {
    const stands::Fit fit = stands::fit_of(kestrix::text_field(*units[i].node(), "type").value_or(""));
    const double footprint = std::max(fit.width, fit.length);
    const auto [x, y] = places[i];
    // The pack's water and slope check where its footprint can be measured; the water check of the map's reader
    // where the pack holds no answer.
    if (footprint > 0)
      terrain_data::run_pack_check(map, x, y, footprint, 5.0, false, "Aircraft", override_hint);
    if (!(footprint > 0) || !water.pack_at(x, y))
      terrain_checks::refuse_ground_unit_at(water, map, x, y, 30.0, 90.0, false, "Aircraft", override_hint);
  }
  std::vector<std::string> near_shore;
  for (std::size_t i = 0; i < units.size() && i < places.size(); ++i)
    if (i >= stood.size() || stood[i] != places[i]) water.at(places[i].first, places[i].second, &near_shore);
  return near_shore;
}

std::vector<std::string> check_surface(kestrix::Mission& mission, std::string_view cat,
                                       const std::vector<kestrix::Unit>& units, const std::vector<Value>& points,
                                       const Shift& shift, bool override_hint) {
  const std::string map = map_name(mission);
  auto at = [&](const kestrix::Unit& u) {
    auto p = u.position().value_or(std::make_pair(0.0, 0.0));
    return shift.of(p.first, p.second);
  };
  std::vector<std::string> near_shore;
  std::optional<terrain_checks::MapWater> water;
  const bool held_flight = !points.empty() && ground_start_held(cat, units, points.front().table());
  if (cat == "ship" || cat == "vehicle" || cat == "static" || held_flight) water.emplace(map);
  if (cat == "ship") {
    for (const kestrix::Unit& u : units) {
      auto [x, y] = at(u);
      terrain_checks::refuse_hull_at(*water, map, x, y, u.name().value_or(""), override_hint);
    }
  } else if (cat == "vehicle") {
    for (const kestrix::Unit& u : units) {
      auto [x, y] = at(u);
      const bool swims = ed_vehicles::may_stand_on_water(kestrix::text_field(*u.node(), "type").value_or(""));
      terrain_checks::refuse_ground_unit_at(*water, map, x, y, 30.0, 90.0, swims, "Ground units", override_hint);
      // A unit that may swim taken on water is told so, as the builders tell it.
      if (swims)
        if (auto note = terrain_checks::may_swim_note(*water, x, y)) near_shore.push_back(std::move(*note));
    }
  } else if (cat == "static") {
    // A static tied to a unit (on a ship's deck or a rig) stands where that unit carries it while it stays there;
    // moved or copied elsewhere it is untied, and stands on the surface under it.
    const bool tied = tied_to_a_unit(mission, points);
    if (tied && shift.none()) return near_shore;
    for (const kestrix::Unit& u : units) {
      const std::string type = kestrix::text_field(*u.node(), "type").value_or("");
      const std::string stored = kestrix::text_field(*u.node(), "category").value_or("");
      static_sides::Side side = static_sides::side_of(type, stored);
      // Where the file stands it, but for a deck it leaves.
      if (const auto now = u.position(); now && !tied)
        side = static_sides::side_for_a_move(side, water->at(now->first, now->second));
      if (side == static_sides::Side::either) continue;
      const std::string label = static_sides::label_of(type, stored);
      auto [x, y] = at(u);
      if (side == static_sides::Side::water)
        terrain_checks::refuse_hull_at(*water, map, x, y, label, override_hint);
      else
        terrain_checks::refuse_ground_unit_at(*water, map, x, y, 30.0, 90.0, false, label, override_hint);
    }
  } else if (held_flight) {
    std::vector<std::pair<double, double>> places, stood;
    for (const kestrix::Unit& u : units) {
      places.push_back(at(u));
      stood.push_back(u.position().value_or(std::make_pair(0.0, 0.0)));
    }
    return held_start_at(map, *water, units, places, override_hint, stood);
  }
  // Every unit the shift takes within the shore's band is told, as the builders tell it; one put back on its own
  // spot is not.
  if (water && !shift.none())
    for (const kestrix::Unit& u : units) {
      auto [x, y] = at(u);
      water->at(x, y, &near_shore);
    }
  return near_shore;
}

Landing shifted(const Table& t, std::string what, double dx, double dy) {
  return shifted(t, std::move(what), Shift::by(dx, dy));
}

Landing shifted(const Table& t, std::string what, const Shift& shift) {
  const auto [x, y] = shift.of(number_at(t, "x").value_or(0.0), number_at(t, "y").value_or(0.0));
  return {std::move(what), x, y};
}

void check_shift_placeable(kestrix::Mission& mission, const kestrix::Group& group,
                           const std::vector<Value>& points, const Shift& shift, std::string_view verb,
                           std::string_view nothing, const std::vector<Landing>& carried) {
  std::vector<Landing> landings;
  for (const kestrix::Unit& u : group.units())
    landings.push_back(shifted(*u.node(), "its unit " + pyfmt::repr(u.name().value_or("")), shift));
  if (group.node()->contains("x") && group.node()->contains("y"))
    landings.push_back(shifted(*group.node(), "the group's own position", shift));
  for (std::size_t i = 0; i < points.size(); ++i)
    if (const Table* point = points[i].table())
      landings.push_back(shifted(*point, "its waypoint " + std::to_string(i), shift));
  landings.insert(landings.end(), carried.begin(), carried.end());
  check_placeable(mission, std::string(verb) + " " + pyfmt::repr(group.name().value_or("")) + " there", landings,
                  nothing);
  const std::vector<kestrix::Unit> units = group.units();
  for (std::size_t i = 0; i < units.size(); ++i) {
    const Landing at = shifted(*units[i].node(), "", shift);
    map_area::refuse_off_map(mission,
                             map_area::unit_words(i + 1, group.name().value_or(""),
                                                  kestrix::text_field(*units[i].node(), "type").value_or("")),
                             at.x, at.y, map_area::OFF_MAP_MEND, nothing);
  }
}

void check_placeable(kestrix::Mission& mission, std::string_view opening, const std::vector<Landing>& landings,
                     std::string_view nothing) {
  const kestrix::Terrain* map = mission_map_or_null(mission);
  for (const Landing& l : landings) {
    const std::string lead = std::string(opening) + " would put " + l.what;
    if (!std::isfinite(l.x) || !std::isfinite(l.y))
      throw PasteRefusal(lead + " at x = " + pyfmt::repr(l.x) + ", y = " + pyfmt::repr(l.y) +
                         ", a position that is not a finite number, which no mission file can hold. " +
                         std::string(nothing));
    if (!map) continue;
    try {
      coords::require_on_globe(*map, l.x, l.y, lead, nothing);
    } catch (const coords::PositionRefusal& e) {
      throw PasteRefusal(e.what());
    }
  }
}

std::optional<std::vector<std::int64_t>> free_pads(const kestrix::Mission& mission, const Table& pad,
                                                   std::string_view pad_group, std::int64_t count,
                                                   std::string_view nothing_changed) {
  try {
    return farp_pads::free_pads(mission, pad, pad_group, count, nothing_changed);
  } catch (const farp_pads::PadsRefusal& e) {
    throw PasteRefusal(e.what());
  }
}

std::vector<std::string> remap_tasks(kestrix::Mission& mission, Table& clone, std::string_view category,
                                     const std::vector<std::pair<std::int64_t, std::int64_t>>& unit_id_by_old,
                                     const std::set<std::int64_t>& existing_groups) {
  std::vector<std::string> warnings;
  auto mapped = [&](const Value* v) -> std::optional<std::int64_t> {
    auto id = kestrix::whole_number(v);
    if (!id) return std::nullopt;
    for (const auto& [old_id, new_id] : unit_id_by_old)
      if (old_id == *id) return new_id;
    return std::nullopt;
  };
  std::vector<std::pair<Table*, const Table*>> dropped;
  for (Table* list : task_lists(clone)) {
    for (const kestrix::Entry& entry : *list) {
      Table* task = entry.value.table();
      if (!task) continue;
      Table* params = kestrix::child_table(task, "params");
      if (!params) continue;
      if (Table* action = kestrix::child_table(params, "action")) {
        Table* ap = kestrix::child_table(action, "params");
        if (kestrix::text_field(*action, "id") == std::optional<std::string>("EPLRS")) {
          if (ap) {
            if (auto n = naming::new_eplrs_id(mission, &clone, category)) {
              ap->set("groupId", Value(*n));
            } else {
              dropped.emplace_back(list, task);
            }
          }
        } else if (ap) {
          TableRef copy = ap->clone();
          const Value* subtitle = copy->find("subtitle");
          if (subtitle && subtitle->if_text() && subtitle->if_text()->rfind("DictKey_", 0) == 0) {
            const Value text = mission.archive.text(*subtitle);
            const std::string shown = text.if_text() ? *text.if_text() : *subtitle->if_text();
            copy->set("subtitle", Value(mission.archive.new_text("subtitle", shown)));
          }
          const Value* file = copy->find("file");
          if (file && file->if_text() && !file->if_text()->empty())
            copy->set("file", Value(mission.archive.alias_resource(*file->if_text(), "advancedFile")));
          // A command bound to a unit of the source is bound to the copy's unit; every other field stays as the
          // file stores it (a beacon's air-to-air flag, system and frequency are the source's).
          if (auto id = mapped(copy->find("unitId"))) copy->set("unitId", Value(*id));
          action->set("params", Value(copy));
        }
      }
      const std::string id = kestrix::text_field(*task, "id").value_or("");
      if (id == "CargoTransportationPlane" || id == "CargoUnloadPlane") {
        if (present(*params, "unitIdTransport")) {
          if (auto nid = mapped(params->find("unitIdTransport"))) params->set("unitIdTransport", Value(*nid));
          else params->erase("unitIdTransport");
        }
        if (present(*params, "groupId")) {
          auto g = kestrix::whole_number(params->find("groupId"));
          if (!g || !existing_groups.count(*g)) {
            params->erase("groupId");
            params->erase("unitId");
          }
        }
      }
    }
  }
  for (const auto& [list, task] : dropped) drop_task(*list, task);
  if (!dropped.empty())
    warnings.push_back(ground_groups::_eplrs_numbers_used_up(category, kestrix::text_field(clone, "name").value_or("")));
  return warnings;
}

void record_clone(kestrix::Mission& mission, std::int64_t source_group_id, std::int64_t clone_group_id,
                  const std::vector<std::int64_t>& unit_ids, std::string_view category, std::int64_t country_id) {
  mission.bookkeeping.clones.push_back({{"source", source_group_id},
                                        {"clone", clone_group_id},
                                        {"units", unit_ids},
                                        {"category", std::string(category)},
                                        {"country", country_id}});
}

namespace {

// What the editor's paste leaves out of a pasted copy: links to waypoints and zones tied to the source's units,
// a carrier's squadrons, INU fix and navigation target points, and datalink networks of the source's units.
void as_the_editor_pastes(Table& clone) {
  for (const Value& u : kestrix::_lua_list(clone.find("units"))) {
    Table* unit = u.table();
    if (!unit) continue;
    unit->erase("linkChildren");
    unit->erase("linkChildrenTZone");
    if (Table* squadrons = kestrix::child_table(kestrix::child_table(kestrix::child_table(unit, "Supercarrier"), "air_wing"), "air_squadrons"))
      for (const kestrix::Entry& s : *squadrons)
        if (Table* squadron = s.value.table()) squadron->set("groups", Value(Table::make()));
  }
  for (const char* key : {"INUFixPoints", "NavTargetPoints"})
    if (clone.contains(key)) clone.set(key, Value(Table::make()));
  aircraft_defaults::rebuild_datalinks(clone);
}

std::string type_list(const std::vector<kestrix::Unit>& units) {
  std::set<std::string> types;
  for (const kestrix::Unit& u : units) types.insert(kestrix::text_field(*u.node(), "type").value_or(""));
  std::string out;
  for (const std::string& t : types) out += (out.empty() ? "" : ", ") + t;
  return out;
}

std::string number_text(const Value* v) {
  if (!v) return pyfmt::repr_none();
  if (auto i = v->if_integer()) return std::to_string(*i);
  if (auto d = v->if_real()) return pyfmt::repr(*d);
  if (auto s = v->if_text()) return *s;
  return pyfmt::repr_none();
}

// ---- Where the clone stands ---------------------------------------------------------------------------------

// The shift of a clone that is not anchored: to where `offset_xy` puts its first unit, or CLONE_STEP_M east of its
// source, a copy of a flight in the air stepping on east until it shares no point with another air start.
Shift clone_shift(kestrix::Mission& mission, const std::optional<flight_start::Start>& start,
                  const std::vector<kestrix::Unit>& units,
                  const std::optional<std::pair<double, double>>& offset_xy) {
  if (offset_xy) return group_shift(units, offset_xy->first, offset_xy->second);
  const double dx = 0;
  double dy = CLONE_STEP_M;
  if (start && start->in_the_air()) {
    std::vector<std::pair<double, double>> places;
    for (const kestrix::Unit& u : units) {
      const auto at = u.position().value_or(std::make_pair(0.0, 0.0));
      places.emplace_back(at.first + dx, at.second + dy);
    }
    const double lead_alt = number_at(*units.front().node(), "alt").value_or(0.0);
    dy += air_starts::clear_step(mission, places, lead_alt, CLONE_STEP_M).dy;
  }
  const auto first = units.front().position().value_or(std::make_pair(0.0, 0.0));
  return group_shift(units, first.first + dx, first.second + dy);
}

// The airfield an anchored start stays at; none off an airfield, or on a map the mission does not name.
kestrix::Airport* airfield_kept(kestrix::Mission& mission, const std::optional<flight_start::Start>& start,
                                bool anchored) {
  if (!anchored || !start->at_airfield()) return nullptr;
  const std::optional<std::int64_t> airdrome = start->airdrome;
  return mission_map_or_null(mission) && airdrome ? airport_of(mission, *airdrome) : nullptr;
}

// Free stands at the same airfield for a clone of a parked flight; refuses a clone they cannot hold.
std::vector<kestrix::ParkingSlot*> stands_at_the_same_airfield(kestrix::Mission& mission, kestrix::Airport* airport,
                                                               const std::vector<kestrix::Unit>& units,
                                                               const std::string& src_name) {
  std::optional<std::vector<kestrix::ParkingSlot*>> chosen;
  if (airport) chosen = stands::_free_stands(mission, *airport, units);
  if (!chosen)
    throw PasteRefusal(stands::too_few_stands(airport ? airport->name : std::string("The airfield"), units.size(),
                                              type_list(units),
                                              "the clone of " + pyfmt::repr(src_name) + " cannot be parked there") +
                       " Nothing was cloned. A cloned parked flight takes free stands at the same airfield; free "
                       "some, or clone a group that starts elsewhere.");
  return *chosen;
}

// The decks the clone takes off from and lands on, as their kinds allow; answers the warnings.
std::vector<std::string> check_decks(kestrix::Mission& mission, const std::string& cat, const kestrix::Group& src,
                                     const std::optional<flight_start::Start>& start, bool anchored) {
  std::vector<std::string> warnings;
  if (anchored && start->on_deck_or_pad() && start->holder->ship()) {
    for (std::string& w : deck_kinds::check(mission, cat, deck_kinds::types_of(kestrix::Group(src)),
                                            *start->holder->unit.node(), deck_kinds::Use::TakeOff,
                                            "Nothing was cloned."))
      warnings.push_back(std::move(w));
    const std::size_t n = src.units().size();
    if (auto no = stands::too_many_on_deck(*start->holder->unit.node(), n,
                                           "a copy of " + pyfmt::repr(src.name().value_or("")) + ", a flight of " +
                                               std::to_string(n) + ", cannot start there"))
      throw PasteRefusal(*no + " Nothing was cloned.");
  }
  for (std::string& w : deck_kinds::check_landings(mission, cat, deck_kinds::types_of(kestrix::Group(src)), *src.node(),
                                                   "Nothing was cloned."))
    warnings.push_back(std::move(w));
  return warnings;
}

// ---- Its names ------------------------------------------------------------------------------------------------

// The names the clone's names must differ from. In a file of keyed names a static's one unit is named as its
// group, so its group's name is one no unit holds either.
struct NamesHeld {
  bool unit_shares_name = false;
  std::set<std::string> groups;
  std::set<std::string> units;
};

// Refuses a new_name no group may take; answers the names held.
NamesHeld check_new_name(kestrix::Mission& mission, const std::string& cat, const std::vector<kestrix::Unit>& units,
                         const std::optional<std::string>& new_name) {
  NamesHeld held;
  held.unit_shares_name = cat == "static" && units.size() == 1 && name_keys::statics_share_name(mission);
  held.groups = naming::group_names(mission);
  held.units = naming::unit_names(mission);
  if (new_name) naming::refuse_empty_name(*new_name, "group", "Nothing was cloned.", "new_name");
  if (new_name) naming::refuse_control_in_name(*new_name, "Nothing was cloned.", "new_name");
  if (new_name && held.groups.count(*new_name))
    throw PasteRefusal("A group named " + pyfmt::repr(*new_name) +
                       " already exists. Nothing was cloned. Group names are unique in DCS; choose another, or omit "
                       "new_name.");
  if (new_name && held.unit_shares_name && held.units.count(*new_name))
    throw PasteRefusal("A unit named " + pyfmt::repr(*new_name) +
                       " already exists. Nothing was cloned. In this mission's file a static's unit takes its group's "
                       "name, and unit names are unique in DCS; choose another, or omit new_name.");
  if (held.unit_shares_name) held.groups.insert(held.units.begin(), held.units.end());
  return held;
}

// ---- The copy changed, once nothing refuses ---------------------------------------------------------------------

// The units, the group's own position where the file stores one, and the waypoints shifted; a BARO
// altitude the shift puts less than 30 m over the terrain is raised to 30 m over it, save an anchored start's.
void shift_clone(kestrix::Mission& mission, Table& clone, const std::vector<kestrix::Unit>& units,
                 const std::vector<Value>& points, const Shift& shift, bool anchored) {
  auto raised = [&](double x, double y, const Value* alt) -> std::optional<double> {
    auto a = kestrix::as_number(alt);
    if (!a) return std::nullopt;
    auto h = flight_common::_terrain_height_at(mission, x, y);
    if (!h || *h + 30.0 <= *a) return a;
    return *h + 30.0;
  };
  for (const kestrix::Unit& u : units) {
    Table& t = *u.node();
    if (!anchored && kestrix::text_field(t, "alt_type") == std::optional<std::string>("BARO"))
      if (auto a = raised(number_at(t, "x").value_or(0), number_at(t, "y").value_or(0), t.find("alt")))
        t.set("alt", Value(*a));
    shift.apply(t);
  }
  if (clone.contains("x") && clone.contains("y")) shift.apply(clone);
  for (std::size_t i = 0; i < points.size(); ++i) {
    Table* p = points[i].table();
    if (!p) continue;
    shift.apply(*p);
    name_keys::forget(*p);  // the clone's waypoints are saved under keys of their own
    if (kestrix::text_field(*p, "alt_type") == std::optional<std::string>("BARO") && !(i == 0 && anchored))
      if (auto a = raised(number_at(*p, "x").value_or(0), number_at(*p, "y").value_or(0), p->find("alt")))
        p->set("alt", Value(*a));
  }
}

// The clone's new ids and names: the group's next id and new_name or the editor's next name after its source's,
// each unit's next id and a name after the group's (a static's one unit its group's own, where the file shares).
struct CloneIds {
  std::int64_t group_id = 0;
  std::string name;
  std::vector<std::pair<std::int64_t, std::int64_t>> unit_id_by_old;
  std::vector<std::int64_t> unit_ids;
};

CloneIds renumber(kestrix::Mission& mission, Table& clone, const std::vector<kestrix::Unit>& units,
                  const std::optional<std::string>& new_name, const std::string& src_name, const NamesHeld& held) {
  CloneIds ids;
  ids.group_id = naming::next_group_id(mission);
  clone.set("groupId", Value(ids.group_id));
  ids.name = new_name ? *new_name : naming::group_name(held.groups, src_name);
  set_name(clone, ids.name);
  std::set<std::string> unit_names_taken = held.units;
  for (const kestrix::Unit& u : units) {
    const auto old_id = u.id();
    const std::int64_t id = naming::next_unit_id(mission);
    u.node()->set("unitId", Value(id));
    if (old_id) ids.unit_id_by_old.emplace_back(*old_id, id);
    ids.unit_ids.push_back(id);
    std::string unit = held.unit_shares_name ? ids.name : naming::unit_name(unit_names_taken, ids.name);
    unit_names_taken.insert(unit);
    set_name(*u.node(), unit);
  }
  return ids;
}

// A copy on the deck of the ship unit `ship` takes deck stands by the deck rule, whatever its source holds: each
// aircraft one of its own, from the first up to the ship's number of stands (flights of different groups share deck
// stands, so its source's do not count against it); a flight whose aircraft hold no stand keeps that shape. Answers
// them for the reply, as every tool that puts aircraft on a deck names them. Elsewhere (no `ship`) a copy's stands
// go, to be taken again.
json take_deck_stands(const std::vector<kestrix::Unit>& units, const Table* ship) {
  json allocated = json::array();
  if (!ship) {
    for (const kestrix::Unit& u : units) {
      u.node()->erase("parking");
      u.node()->erase("parking_id");
    }
    return allocated;
  }
  if (!stands::holds_deck_stands(units)) return allocated;
  // A flight of more aircraft than the ship has stands was refused before.
  const std::vector<std::int64_t> free =
      stands::free_deck_stands(kestrix::text_field(*ship, "type").value_or(""), {}, units.size()).value_or(std::vector<std::int64_t>{});
  for (std::size_t i = 0; i < units.size() && i < free.size(); ++i) {
    // The editor stores a deck stand as text in both fields.
    units[i].node()->set("parking", Value(std::to_string(free[i])));
    units[i].node()->set("parking_id", Value(std::to_string(free[i])));
    allocated.push_back(free[i]);
  }
  return allocated;
}

// Each aircraft's tail number and callsign, as the editor's paste gives them: one number of its own in a country
// that calls by number, else the country's callnames for the type (without them the source's callsign name, with
// a new flight number); a Player slot becomes a Client one.
void name_aircrews(const kestrix::Country& country, const std::vector<kestrix::Unit>& units,
                   std::vector<std::string>& warnings) {
  const std::int64_t country_id = country.id().value_or(0);
  std::set<std::string> used_tails;
  std::vector<std::int64_t> used_numeric;
  std::set<std::string> used_names;
  for (const kestrix::Unit& u : naming::_country_aircraft_units(country)) {
    if (auto t = naming::tail_text(*u.node())) used_tails.insert(*t);
    const Value* cs = u.node()->find("callsign");
    if (auto n = kestrix::whole_number(cs)) used_numeric.push_back(*n);
    else if (cs && cs->table())
      if (auto nm = kestrix::text_field(*cs->table(), "name")) used_names.insert(*nm);
  }
  const bool numeric = naming::NON_WESTERN_COUNTRY_IDS().count(country_id) > 0;
  std::optional<std::string> previous;
  std::optional<naming::Callsign> lead_cs;
  std::int64_t index = 1;
  for (const kestrix::Unit& u : units) {
    Table& t = *u.node();
    const std::string tail = naming::onboard_num(used_tails, index, previous);
    t.set("onboard_num", Value(tail));
    previous = tail;
    if (numeric) {
      t.set("callsign", Value(naming::numeric_callsign(used_numeric)));
    } else {
      const std::string type = kestrix::text_field(t, "type").value_or("");
      std::vector<naming::CallName> list;
      if (auto known = ed_callnames::callnames(country_id, type); known && !known->empty()) {
        for (const auto& [key, n] : *known) list.emplace_back(key, n);
      } else {
        const Value* cs = t.find("callsign");
        const Table* record = cs ? cs->table() : nullptr;
        const std::int64_t key = record ? kestrix::whole_number(record->find(1)).value_or(1) : 1;
        std::string base = record ? kestrix::text_field(*record, "name").value_or("") : "";
        while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) base.pop_back();
        list.emplace_back(key, base);
        if (index == 1)
          warnings.push_back("No callsign list is known for " + type + " in " + country.name().value_or("") +
                             "; the clone kept its source's callsign name with a new flight number.");
      }
      const naming::Callsign cs = naming::western_callsign(used_names, list, index, lead_cs);
      t.set("callsign", Value(cs.table()));
      if (index == 1) lead_cs = cs;
    }
    if (u.skill() == std::optional<std::string>("Player")) t.set("skill", Value("Client"));
    ++index;
  }
}

// A clone of a parked flight on the stands it was given, waypoint 0 on its lead's; answers them for the reply.
void park_on_stands(const std::vector<kestrix::Unit>& units, const std::vector<std::int64_t>& unit_ids,
                    const std::vector<kestrix::ParkingSlot*>& stands, const std::vector<Value>& points,
                    json& parking) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    kestrix::ParkingSlot* s = stands[i];
    Table& t = *units[i].node();
    s->unit_id = unit_ids[i];
    t.set("parking", Value(s->crossroad_idx));
    t.set("parking_id", Value(s->slot_name));
    t.set("x", Value(s->position.x));
    t.set("y", Value(s->position.y));
    parking.push_back({{"unit_id", unit_ids[i]}, {"parking_id", s->crossroad_idx}, {"slot_name", s->slot_name}});
  }
  if (Table* w = points.empty() ? nullptr : points.front().table(); w && !units.empty()) {
    w->set("x", Value(number_at(*units.front().node(), "x").value_or(0)));
    w->set("y", Value(number_at(*units.front().node(), "y").value_or(0)));
  }
}

// A copy of a heliport shares its source's radio, as the editor's paste leaves it: the warning that says so.
void shared_heliport_radios(const std::vector<kestrix::Unit>& units, const std::string& name,
                            const std::string& src_name, std::vector<std::string>& warnings) {
  for (const kestrix::Unit& u : units) {
    const Value* freq = u.node()->find("heliport_frequency");
    const Value* callsign = u.node()->find("heliport_callsign_id");
    if (!freq && !callsign) continue;
    warnings.push_back(pyfmt::repr(name) + " shares " + pyfmt::repr(src_name) + "'s radio, " + number_text(freq) +
                       " MHz and callsign " + number_text(callsign) +
                       ", as the Mission Editor's paste leaves a copy. modify_group can change its frequency. No "
                       "tool changes a placed heliport's callsign: for one of its own, delete the copy and place "
                       "it with add_static, which takes an unused callsign while one of DCS's ten is free.");
  }
}

}  // namespace

json paste_group(kestrix::Mission& mission, const naming::GroupRecord& source,
                 const std::optional<std::string>& new_name,
                 const std::optional<std::pair<double, double>>& offset_xy, bool terrain_check) {
  const kestrix::Country& country = source.country;
  const std::string& cat = source.category;
  const kestrix::Group& src = source.group;
  const std::string src_name = src.name().value_or("");
  // 1-2: an anchored start stays where its source starts.
  const std::optional<flight_start::Start> start = flight_start::of_group(mission, cat, *src.node());
  const bool anchored = start && start->anchored();
  if (offset_xy && anchored)
    throw PasteRefusal(pyfmt::repr(src_name) + " starts " + anchored_place(*start) +
                       ", so its clone starts there too and cannot be given offset_position. Nothing was cloned. "
                       "Clone it without offset_position; to start it somewhere else, change the clone's waypoint 0 "
                       "afterwards.");
  // 3: the copy, and everything below works on it.
  TableRef clone = src.node()->clone();
  const kestrix::Group copy(clone);
  const std::vector<kestrix::Unit> units = copy.units();
  const std::vector<Value> points = route_points::kept_at_their_waypoint_numbers(*clone);
  std::vector<std::string> warnings;
  // 4: the offset; a static tied to a unit (on a ship's deck) and given no place stays tied where its source stands.
  const bool stays_tied = cat == "static" && !offset_xy && tied_to_a_unit(mission, points);
  Shift shift;
  if (!anchored && !stays_tied && !units.empty()) shift = clone_shift(mission, start, units, offset_xy);
  // 5: a place every number of the clone can hold, and the surface.
  check_shift_placeable(mission, copy, points, shift, "Cloning", "Nothing was cloned.");
  std::vector<std::string> surface;
  try {
    if (terrain_check) surface = check_surface(mission, cat, units, points, shift, true);
  } catch (const terrain_checks::TerrainRefusal& e) {
    // A copy given no place stands where the clone put it, which the caller did not ask for: the refusal says so.
    if (offset_xy || shift.none()) throw;
    throw terrain_checks::TerrainRefusal("The copy, given no offset_position, stands " + pyfmt::format_f(shift.dy(), 0) +
                                         " m east of its source, and there: " + e.what() +
                                         " Give offset_position to put it elsewhere.");
  }
  for (std::string& w : surface) warnings.push_back(std::move(w));
  // 6: stands at the same airfield, and the claim of a neutral one, as a first placement there makes it.
  kestrix::Airport* airport = airfield_kept(mission, start, anchored);
  const std::optional<json> claim = flight_common::plan_airfield_claim(mission, airport, source);
  std::vector<kestrix::ParkingSlot*> stands;
  if (anchored && start->parked_at_airfield()) stands = stands_at_the_same_airfield(mission, airport, units, src_name);
  // 7: the same ship's deck and its landings on decks, as their kinds allow; pads on the same FARP.
  for (std::string& w : check_decks(mission, cat, src, start, anchored)) warnings.push_back(std::move(w));
  std::optional<std::vector<std::int64_t>> pads;
  TableRef pad_unit;
  if (anchored && start->on_deck_or_pad() && !start->holder->ship()) {
    pad_unit = start->holder->unit.node();
    pads = free_pads(mission, *pad_unit, start->holder->rec.group.name().value_or(""),
                     static_cast<std::int64_t>(units.size()), "Nothing was cloned.");
  }
  // 8: the name.
  const NamesHeld held = check_new_name(mission, cat, units, new_name);
  // 8b: the numbers: in a file of keyed names each of the clone's names takes a key at the save, and each of its
  // messages' subtitles and sounds takes one at the paste.
  name_keys::refuse_past_top(mission, name_keys::new_group_keys(mission, *clone, cat) + texts_numbered(*clone),
                             "Nothing was cloned.");

  // Nothing refuses from here on. 9-11: the units, the group's own position and the waypoints.
  shift_clone(mission, *clone, units, points, shift, anchored);
  // 12-14: ids and names.
  const CloneIds ids = renumber(mission, *clone, units, new_name, src_name, held);
  // 15: aircraft.
  json parking = json::array(), deck_stands = json::array();
  const bool aircraft = cat == "plane" || cat == "helicopter";
  const bool on_deck = anchored && start->kind == flight_start::Kind::Deck;
  const std::int64_t country_id = country.id().value_or(0);
  if (aircraft) {
    deck_stands = take_deck_stands(units, on_deck ? start->holder->unit.node().get() : nullptr);
    name_aircrews(country, units, warnings);
    if (anchored && start->parked_at_airfield()) park_on_stands(units, ids.unit_ids, stands, points, parking);
    if (pad_unit) {
      std::vector<Table*> parked;
      for (const kestrix::Unit& u : units) parked.push_back(u.node().get());
      flight_groups::stand_on_pad(parked, *pad_unit, false, pads.value_or(std::vector<std::int64_t>{}));
    }
    // A take-off the start reader reads in the air (one naming no airfield, deck or pad) keeps its altitude.
    if (Table* w = points.empty() ? nullptr : points.front().table(); w && anchored)
      flight_common::attract_waypoint0(mission, *w, cat);
  }
  // 16: the clone joins its country.
  as_the_editor_pastes(*clone);
  ground_groups::add_to_country(*country.node(), cat, clone);
  const std::optional<json> claimed = flight_common::write_airfield_claim(mission, claim);
  // 17-18: a static's warehouse and heliport radio.
  if (cat == "static" && !units.empty() &&
      static_shape::has_ed_warehouse(kestrix::text_field(*units.front().node(), "type").value_or("")))
    warehouses::add_for_placed_unit(mission, ids.unit_ids.front());
  if (cat == "static") shared_heliport_radios(units, ids.name, src_name, warnings);
  // 19: per-aircraft property defaults.
  if (aircraft) {
    const auto values = aircraft_defaults::mission_values_for(mission.mission);
    std::int64_t index = 1;
    for (const kestrix::Unit& u : units) aircraft_defaults::apply_defaults(*u.node(), index++, ids.group_id, values);
  }
  // 20-21: tasks and the record.
  std::set<std::int64_t> existing;
  for (const naming::GroupRecord& r : naming::all_groups(mission))
    if (auto id = r.group.id()) existing.insert(*id);
  for (std::string& w : remap_tasks(mission, *clone, cat, ids.unit_id_by_old, existing))
    warnings.push_back(std::move(w));
  record_clone(mission, src.id().value_or(0), ids.group_id, ids.unit_ids, cat, country_id);
  // 22: the result.
  json result = {{"group_id", ids.group_id},
                 {"name", ids.name},
                 {"coalition", source.coalition},
                 {"category", cat},
                 {"unit_ids", ids.unit_ids}};
  if (anchored && start->parked_at_airfield()) result["parking"] = parking;
  if (aircraft && on_deck) result["allocated_parking"] = deck_stands;
  if (aircraft && pad_unit) result["allocated_parking"] = pads.value_or(std::vector<std::int64_t>{});
  if (anchored) result["start"] = start_word(*start);
  if (claimed) result["airbase_claimed"] = *claimed;
  // A copy of a flight in the air is put east of its source by itself, the first step too, and says so.
  if (!anchored && !offset_xy && start && start->in_the_air())
    warnings.push_back(pyfmt::repr(ids.name) + " starts in the air " + pyfmt::format_f(shift.dy(), 0) + " m east of " +
                       pyfmt::repr(src_name) + " (map y), the first place in steps of " +
                       pyfmt::format_f(CLONE_STEP_M, 0) + " m where no aircraft starting in the air stands within " +
                       air_clearance::clearance_words() + " of altitude of it, so that DCS does not spawn two on one "
                       "point.");
  if (!warnings.empty()) result["warnings"] = warnings;
  return result;
}

}  // namespace wendral::paste
