// set_route: a route replaced whole.
#include "wendral/tools/routes/route_edit_parts.h"
#include "wendral/tools/routes/air_point_notes.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/placement/paste.h"

#include <array>

namespace wendral::tools::route {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using namespace edit_parts;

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

// A speed given back in km/h (`asked`) at the index of the old route's waypoint that holds it (speed_given_back) is
// kept as stored.
void keep_given_back_speeds(const std::vector<TableRef>& built, const std::vector<TableRef>& old,
                            const IndexedSpeeds& asked) {
  for (const auto& [i, kmh] : asked) {
    const auto at = static_cast<std::size_t>(i);
    if (!kmh || at >= built.size() || at >= old.size()) continue;
    if (const Value* held = old[at]->find("speed"); speed_given_back(*kmh, held)) built[at]->set("speed", *held);
  }
}

// How far a place given may lie from where the old route's waypoint stood and still be that waypoint given back. A
// lat/lon that get_route gives, projected back to the map, lands within 6e-9 m of the point's x and y anywhere
// within twice each map's frame (measured over the fourteen maps' projections); a micrometre is well above it.
constexpr double GIVEN_BACK_M = 1e-6;

// Whether the place `now` (map x and y) is where the old route's waypoint `was` stood.
bool at_its_place(std::pair<double, double> now, const Table& was) {
  auto x = kestrix::as_number(was.find("x")), y = kestrix::as_number(was.find("y"));
  return x && y && std::fabs(now.first - *x) < GIVEN_BACK_M && std::fabs(now.second - *y) < GIVEN_BACK_M;
}
bool at_its_place(const Table& now, const Table& was) {
  auto x = kestrix::as_number(now.find("x")), y = kestrix::as_number(now.find("y"));
  return x && y && at_its_place({*x, *y}, was);
}

// Each waypoint request given, in any position form, at the place of the old route's waypoint of its index is
// given that waypoint's own x and y: the same point whichever form named it, read so by every rule of a point given
// back. A position that names no place is left for the waypoint's build to refuse in its turn.
void give_back_places(kestrix::Mission& mission, json& specs, const std::vector<TableRef>& old) {
  for (std::size_t i = 0; i < specs.size() && i < old.size(); ++i) {
    json& spec = specs[i];
    if (!spec.is_object() || !spec.contains("position")) continue;
    std::pair<double, double> at;
    try {
      const kestrix::Point given = flight_common::_point_from_position(mission, spec["position"]);
      at = {given.x, given.y};
    } catch (const std::exception&) {
      continue;
    }
    if (!at_its_place(at, *old[i])) continue;
    spec["position"] = json{{"xy", {{"x", *kestrix::as_number(old[i]->find("x"))},
                                    {"y", *kestrix::as_number(old[i]->find("y"))}}}};
  }
}

// The map x and y a waypoint request was given at (its position in map metres, as get_route reads it), or none.
std::optional<std::pair<double, double>> given_xy(const json& spec) {
  json xy;
  if (spec.is_object() && spec.contains("position") && spec["position"].is_object())
    xy = spec["position"].value("xy", json());
  if (xy.is_object() && xy.value("x", json()).is_number() && xy.value("y", json()).is_number())
    return std::make_pair(xy["x"].get<double>(), xy["y"].get<double>());
  return std::nullopt;
}

// Each waypoint after the first given an altitude and no alt_type at the place of the old route's waypoint of its
// index, which holds its altitude in RADIO, keeps that reference (an aircraft's only; a landing the editor writes in
// BARO aside), and is marked so.
void keep_stored_radio(const kestrix::Mission& mission, json& specs, const std::vector<TableRef>& old,
                       std::string_view category) {
  if (!flying(category)) return;
  for (std::size_t i = 1; i < specs.size() && i < old.size(); ++i) {
    json& spec = specs[i];
    if (!spec.is_object() || opt_text(spec, "alt_type") || !opt_num(spec, "altitude_m")) continue;
    if (kestrix::text_field(*old[i], "alt_type") != "RADIO") continue;
    if (written_in_baro(mission, *old[i], static_cast<std::int64_t>(i))) continue;
    const auto at = given_xy(spec);
    if (!at || !at_its_place(*at, *old[i])) continue;
    spec["alt_type"] = "RADIO";
    spec["wendral_radio_held"] = i;
  }
}

// Each waypoint given back with a radio altitude past the editor's box where the old route's waypoint of its index
// holds it (radio_given_back) is marked so, to be taken as it stands; their indexes.
std::vector<std::int64_t> mark_radio_given_back(json& specs, const std::vector<TableRef>& old) {
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < specs.size() && i < old.size(); ++i) {
    json& spec = specs[i];
    if (!radio_given_back(old[i].get(), given_xy(spec), opt_num(spec, "altitude_m"), opt_text(spec, "alt_type")))
      continue;
    spec["wendral_radio_given_back"] = true;
    out.push_back(static_cast<std::int64_t>(i));
  }
  return out;
}


// The position each waypoint of the call was given at, map x and y, in order.
std::vector<std::pair<double, double>> given_places(kestrix::Mission& mission, const json& specs) {
  std::vector<std::pair<double, double>> out;
  for (const json& spec : specs) {
    const kestrix::Point given = flight_common::_point_from_position(mission, spec["position"]);
    out.emplace_back(given.x, given.y);
  }
  return out;
}

// The old route's times (`times`) as the new route's points stand for its points: a new waypoint given back at the
// place of the old route's waypoint of its index is that waypoint; any other is a new point, which held no time.
route_eta::TimesBefore given_back_points(route_eta::TimesBefore times, const std::vector<TableRef>& old,
                                         const std::vector<TableRef>& built,
                                         const std::vector<std::pair<double, double>>& given) {
  times.by_index = false;
  for (std::size_t i = 0; i < old.size() && i < built.size() && i < times.times.size(); ++i)
    if (at_its_place(*built[i], *old[i]) || (i < given.size() && at_its_place(given[i], *old[i])))
      times.times[i].first = built[i].get();
  return times;
}

// Each new waypoint that comes back at the place of the old route's waypoint of its index keeps the `properties`
// table the file held there (the navigation settings of the waypoint panel, whatever it holds), kept through the
// save as its tasks are kept; a landing given back there and put on its airfield's point comes back at its place
// too. A new waypoint elsewhere takes what the editor gives a new one. The record naming the old waypoints whose
// table is not kept and differs from the editor's for a new waypoint of the group's type, or null.
json keep_file_properties(const naming::GroupRecord& rec, const std::vector<TableRef>& old,
                          const std::vector<TableRef>& built, const std::vector<std::pair<double, double>>& given) {
  const TableRef made = flying(rec.category) ? editor_defaults::new_waypoint_properties(*rec.group.node()) : nullptr;
  json dropped = json::array();
  for (std::size_t i = 0; i < old.size(); ++i) {
    const Value* held = old[i]->find("properties");
    if (!held || !held->table()) continue;
    if (i < built.size() && (at_its_place(*built[i], *old[i]) || (i < given.size() && at_its_place(given[i], *old[i])))) {
      built[i]->set("properties", held->clone());
      built[i]->meta().data[editor_defaults::FILE_PROPERTIES] = true;
      continue;
    }
    if (!made || !(Value(made) == *held)) dropped.push_back(i);
  }
  if (dropped.empty()) return nullptr;
  return json{{"code", "properties_dropped"},
              {"message", "set_route replaced the route with its waypoints, and the properties table (the "
                          "waypoint panel's settings) that these waypoints of the old route held was not kept, "
                          "since no new waypoint stands at their place: waypoints " + dropped.dump() +
                          ". A new waypoint takes the Mission Editor's for the type. To keep them, give those "
                          "waypoints back where they stand, or change one point with modify_waypoint."},
              {"waypoints", dropped}};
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
// (its name and tasks go with the old route; its properties stay with every point given back, keep_file_properties).
// The altitude and speed stay unless asked or the flight was `lifted` off the ground (the altitude only where the
// ground height is not known); a point given its own type keeps its action, altitude type and formation;
// `keeps_link`, an airfield start kept where it stands keeps the file's link to a unit no ship or static holds (the
// start is read by its airfield). An altitude kept in another reference than the one asked is converted: the record
// of a radio altitude that conversion capped, or null; none when nothing was converted.
std::optional<json> keep_given_back_start(kestrix::Mission& mission, Table& wp0, const Table& was, const json& spec0,
                                          const std::string& first_type, bool lifted, bool keeps_link) {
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
  if (keeps_link && lacks("linkUnit")) keep("linkUnit");
  if (same("type")) {
    // The point's action (a fly-over point, say) is the file's when the call named only its type.
    if (editor_type_of(first_type) == first_type) keep("action");
    keep_alt();
    if (!opt_text(spec0, "alt_type")) keep("alt_type");
    if (lacks("formation_template")) keep("formation_template");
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

// Refuses, before anything changes, a waypoint 0 that shifts a vehicle or ship group onto a surface move_group does
// not move it to: a ship on land, a vehicle (of a type that may not stand there) on water. Answers the warning of
// each unit taken within the shore's band, as move_group gives it.
std::vector<std::string> refuse_wrong_side(kestrix::Mission& mission, const naming::GroupRecord& rec,
                                           std::string_view cat, const Follow& follow) {
  try {
    return paste::check_surface(mission, cat, rec.group.units(), {}, paste::Shift::by(follow.dx, follow.dy), true);
  } catch (const terrain_checks::TerrainRefusal& e) {
    throw RouteRefusal("Waypoint 0 is where " + pyfmt::repr(rec.group.name().value_or("")) +
                       " starts, and its units move with it: " + e.what() + " Nothing was changed.");
  }
}

// Refuses, before anything changes, a new waypoint 0 `wp0` that starts a flight held off water
// (paste::ground_start_held) from the ground with an aircraft on water: where waypoint 0 puts its aircraft, or where
// they stand when they stay and the flight did not start from the ground before. Answers the band's sentence of each
// aircraft placed within the shore's band, but for one that started from the ground there already.
std::vector<std::string> refuse_held_start_on_water(kestrix::Mission& mission, const naming::GroupRecord& rec,
                                                    std::string_view cat, const std::optional<OldStart>& was,
                                                    const Follow& follow, const Table& wp0) {
  const std::vector<kestrix::Unit> units = rec.group.units();
  if (!paste::ground_start_held(cat, units, &wp0)) return {};
  const bool from_the_ground = was && was->from_the_ground();
  if (!follow.follows && from_the_ground) return {};
  std::vector<std::pair<double, double>> places, stood;
  if (follow.follows) places = follow.places;
  for (const kestrix::Unit& u : units) {
    const auto at = u.position().value_or(std::make_pair(0.0, 0.0));
    if (!follow.follows) places.push_back(at);
    if (from_the_ground) stood.push_back(at);
  }
  try {
    const std::string map = map_area::map_name(mission);
    return paste::held_start_at(map, terrain_checks::MapWater(map), units, places, true, stood);
  } catch (const terrain_checks::TerrainRefusal& e) {
    throw RouteRefusal("Waypoint 0 is where " + pyfmt::repr(rec.group.name().value_or("")) +
                       " starts from the ground, and its aircraft stand there: " + e.what() + " Nothing was changed.");
  }
}

// How the old route's flight started and what the new waypoint 0 makes of it, read before anything changes: the
// start, the start at an airfield or on a deck or pad it holds, and the change the request asks of that one.
struct StartPlan {
  std::optional<OldStart> before;
  std::optional<HeldStart> held;
  StartChange change = StartChange::rebuilt;
  // The deck or pad the flight started on: the new waypoint 0 holds no link to it (none can be asked here).
  std::optional<std::int64_t> old_link;
  // Started on an airfield, a deck, a pad or the ground and given an air start: its aircraft leave the ground for
  // waypoint 0, placed there as a new air start places them, and no value of the ground start stays.
  bool lifted = false;
  // An airfield start kept where it stands keeps the file's link to a unit no ship or static holds.
  bool keeps_link = false;
};

// The route built from the request, before it is written.
struct NewRoute {
  std::vector<TableRef> built;
  // Per waypoint, the record of a radio altitude capped when the altitude filled in was converted to the
  // reference asked, or null.
  std::vector<json> capped;
  // Per waypoint, the record of a radio altitude replaced at an airfield, or null.
  std::vector<json> replaced;
  std::vector<bool> turning;  // a vehicle's waypoint whose type is "Turning Point", asked or inherited
  std::string first_type;     // spec 0's type as completed
  std::optional<json> route_default;
};

// The request's waypoint `i` (`asked`) with its type completed as the group takes it: a train's own, a vehicle's
// inherited from the type of the waypoint before it (`previous`) or "Off Road", a train's first waypoint at the
// train's speed. Refused, before anything is built, where the group cannot hold that type or the waypoint names an
// airfield and a pad both; a pad named by its unit is named by its group.
json typed_spec(kestrix::Mission& mission, const naming::GroupRecord& rec, const json& asked, std::size_t i,
                const std::optional<std::string>& previous) {
  Table& group = *rec.group.node();
  const std::string& cat = rec.category;
  json spec = asked;
  auto type = railway::waypoint_type_for(&group, opt_text(spec, "type"));
  spec["type"] = type ? json(*type) : json(nullptr);
  if (railway::is_train(&group) && i == 0 && !opt_num(spec, "speed_kmh")) spec["speed_kmh"] = railway::TRAIN_SPEED_KMH;
  if (cat == "vehicle" && !type) {
    std::string inherited = i == 0 || !previous || previous->empty() ? "Off Road" : *previous;
    spec["type"] = inherited;
  }
  const std::optional<std::string> now = opt_text(spec, "type");
  if (now && !now->empty())
    refuse_type_for_group(*now, _group_category(cat, rec.group), static_cast<std::int64_t>(i),
                          opt_int(spec, "airdrome_id") || opt_int(spec, "pad_group_id"));
  refuse_airfield_and_pad(spec, static_cast<std::int64_t>(i), "waypoints[" + std::to_string(i) + "]: ");
  name_pad_of_unit(mission, spec, i, "waypoints[" + std::to_string(i) + "].pad_unit_id");
  return spec;
}

// A flight's landing (`action`) given no speed flies its leg at the speed of the waypoint `before` it (or the
// route's default), not at a speed of 0, which would put its arrival days after the mission's start.
void give_landing_speed(const naming::GroupRecord& rec, const std::optional<std::string>& action, const Table* before,
                        json& spec, std::optional<json>& route_default) {
  if (!flying(rec.category) || !action || !is_landing_action(*action) || opt_num(spec, "speed_kmh") ||
      opt_int(spec, "pad_group_id"))
    return;
  const double kmh = before ? stored_kmh(*before) : 0.0;
  if (kmh > 0) {
    spec["speed_kmh"] = kmh;
    return;
  }
  auto [fallback, note] = flight_common::default_route_speed_kmh(rec.group, rec.category);
  spec["speed_kmh"] = fallback;
  if (!route_default) route_default = note;
}

// Builds the request's waypoint `i` (`spec`, its type completed; `action`, its type's) onto `route`: the editor's
// values filled in, a start kept where it stands given its own airfield, or its deck or pad link once built, and a
// landing written in BARO where a radio altitude was asked for it.
void add_point(kestrix::Mission& mission, const naming::GroupRecord& rec, const json& specs, std::size_t i, json spec,
               const std::optional<std::string>& action, bool first_of_group, StartPlan& plan, NewRoute& route) {
  const std::string& cat = rec.category;
  const auto n = static_cast<std::int64_t>(i);
  const Table* before = i == 0 ? nullptr : route.built[i - 1].get();
  Completed done = complete_waypoint(mission, rec, cat, std::move(spec), before, n);
  spec = std::move(done.spec);
  if (!route.route_default) route.route_default = done.default_note;
  give_landing_speed(rec, action, before, spec, route.route_default);
  if (i == 0 && plan.held) plan.change = start_change(mission, *plan.held, spec);
  const bool kept = i == 0 && plan.change == StartChange::kept;
  if (kept) {
    if (plan.held->start.link())
      for (const char* key : {"pad_group_id", "pad_unit_id"}) spec.erase(key);
    else
      spec["airdrome_id"] = *plan.held->start.airdrome;
  }
  route.built.push_back(_make_moving_point(mission, spec, _group_category(cat, rec.group),
                                           "waypoints[" + std::to_string(i) + "].airdrome_id", &rec, kept,
                                           first_of_group));
  Table& pt = *route.built.back();
  route.capped.push_back(done.convert_to ? set_alt_type(mission, pt,
                                                        validate_alt_type(*done.convert_to, std::nullopt,
                                                                          _group_category(cat, rec.group)),
                                                        false, n, true)
                                         : json(nullptr));
  // A landing at an airfield or on a deck or pad is written in BARO; waypoint 0's start once it is re-established.
  route.replaced.push_back(i > 0 && flying(cat)
                               ? radio_in_baro(mission, pt, n, asks_radio(spec), opt_num(spec, "altitude_m"))
                               : json(nullptr));
  // The altitude the caller asked, not one filled in above, is what the ground rule reports on.
  pt.meta().data["wendral_asked_alt"] =
      opt_num(specs[i], "altitude_m") ? json(*opt_num(specs[i], "altitude_m")) : json(nullptr);
}

// The new route built from the request's waypoints `specs`, each refused before anything changes where the group
// cannot hold it; the change asked of a held start is read into `plan`.
NewRoute build_route(kestrix::Mission& mission, const naming::GroupRecord& rec, const json& specs, bool first_of_group,
                     StartPlan& plan) {
  NewRoute route;
  std::optional<std::string> previous_type;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    json spec = typed_spec(mission, rec, specs[i], i, previous_type);
    previous_type = opt_text(spec, "type");
    if (i == 0) route.first_type = previous_type.value_or("");
    route.turning.push_back(rec.category == "vehicle" && previous_type == "Turning Point");
    const auto action = action_of_type(previous_type && !previous_type->empty() ? *previous_type : "Turning Point");
    add_point(mission, rec, specs, i, std::move(spec), action, first_of_group, plan, route);
  }
  return route;
}

// What the new waypoint 0 `wp0`, built, makes of the old start in `plan`: the deck or pad left, the flight lifted
// off the ground, the file's link kept with an airfield start.
void read_new_start(StartPlan& plan, const Table& wp0) {
  plan.old_link = plan.held ? plan.held->start.link() : std::nullopt;
  const std::string first_action = kestrix::text_field(wp0, "action").value_or("");
  plan.lifted = plan.before && plan.before->on_ground() && !is_anchor_action(first_action) &&
                !is_ground_start_action(first_action);
  plan.keeps_link = plan.change == StartChange::kept && plan.held && plan.held->start.airdrome;
}

// Waypoint 0 given back where the old one stood keeps what the editor stored there (keep_given_back_start).
void give_back_start(kestrix::Mission& mission, Table& wp0, const std::vector<TableRef>& old, const json& spec0,
                     const StartPlan& plan, NewRoute& route) {
  if (old.empty()) return;
  if (auto cap = keep_given_back_start(mission, wp0, *old[0], spec0, route.first_type, plan.lifted,
                                       plan.keeps_link))
    route.capped[0] = *cap;
}

// Each vehicle turning point repeats the road or formation choice of the waypoint before it; a vehicle's or ship's
// waypoint given no speed (`asked`) takes the editor's ground speed after the one before it.
void follow_ground_choices(NewRoute& route, std::string_view cat, const IndexedSpeeds& asked) {
  std::vector<TableRef>& built = route.built;
  for (std::size_t i = 0; i < built.size(); ++i)
    if (route.turning[i]) {
      built[i]->set("action", Value(vehicle_turning_action(*built[i], i ? built[i - 1].get() : nullptr)));
      repeat_custom_template(*built[i], i ? built[i - 1].get() : nullptr);
    }
  if (cat != "vehicle" && cat != "ship") return;
  for (std::size_t i = 1; i < built.size(); ++i)
    if (!asked[i].second) {
      const double ms = editor_ground_waypoint_speed(*built[i - 1], static_cast<std::int64_t>(i), cat);
      built[i]->set("speed", Value(ms));
      if (!route.route_default) route.route_default = _ground_speed_note(ms, static_cast<std::int64_t>(i));
    }
}

// What the new waypoint 0 carries of the old one: the old automatic tasks when it brings none of its own, and a
// follower's link with its follow tasks.
struct Carried {
  json automatic = json::array();
  std::set<const Table*> tasks;
  json follow = nullptr;
};
Carried carry_from_old_start(const kestrix::Mission& mission, const naming::GroupRecord& rec,
                             const std::vector<TableRef>& old, Table& wp0) {
  Carried out;
  if (old.empty()) return out;
  carry_automatic_tasks(*old[0], wp0, out.automatic, out.tasks);
  if (flying(rec.category)) out.follow = carry_follow_tasks(mission, rec.group, *old[0], wp0, out.tasks);
  return out;
}

// Re-establishes a flight's start on the new waypoint 0, written: kept, parked again where the request names an
// airfield, or rebuilt from the waypoint as given; the values waypoint 0 was built with (`alt`, `alt_type`, `speed`)
// put back where the caller asked them, and what a waypoint 0 given back keeps. The start's note, or null; the
// formation link it keeps in `formation`.
json rebuild_start(Session& session, const naming::GroupRecord& rec, const std::vector<TableRef>& old,
                   const json& spec0, const StartPlan& plan, const std::array<Value, 3>& asked_values,
                   NewRoute& route, json& formation) {
  kestrix::Mission& mission = *session.mission;
  const std::string& cat = rec.category;
  Table& wp0 = *route.built[0];
  StartValues own;
  if (opt_num(spec0, "altitude_m")) own.alt = asked_values[0];
  if (opt_text(spec0, "alt_type")) own.alt_type = asked_values[1];
  if (opt_num(spec0, "speed_kmh")) own.speed = asked_values[2];
  const std::optional<std::string> old_action =
      plan.before ? std::optional<std::string>(plan.before->start.action) : std::nullopt;
  StartBuilt start = build_start(
      mission, wp0,
      [&]() -> json {
        json note = nullptr;
        if (plan.change == StartChange::reparked)
          note = move_start_to(session, rec, wp0, cat, opt_int(spec0, "airdrome_id"), std::nullopt);
        else if (plan.change == StartChange::rebuilt)
          note = restart_after_type_change(
              mission, rec.group, cat, wp0, old_action, plan.old_link.has_value(),
              old.empty() ? std::nullopt : kestrix::whole_number(old[0]->find("airdromeId")), plan.old_link);
        if (is_takeoff_action(kestrix::text_field(wp0, "action").value_or("")))
          flight_common::attract_waypoint0(mission, wp0, cat);
        return note;
      },
      own,
      [&] {
        give_back_start(mission, wp0, old, spec0, plan, route);
        if (!old.empty()) formation = keep_formation_link(mission, rec.group, *old[0], wp0);
      },
      asks_radio(spec0), opt_num(spec0, "altitude_m"));
  if (!start.radio.is_null()) {
    route.replaced[0] = std::move(start.radio);
    route.capped[0] = nullptr;
  }
  return std::move(start.note);
}

// The reply's notes of the route replaced: the formation link kept (`formation`, else the follower's link carried),
// the ground start left, the automatic tasks kept and the old route's tasks dropped, the actions changed and each
// landing moved from the position given.
RouteNotes route_notes(kestrix::Mission& mission, const naming::GroupRecord& rec,
                       const std::vector<std::pair<double, double>>& given, const std::vector<TableRef>& old,
                       const NewRoute& route, const StartPlan& plan, const Carried& carried, const json& formation) {
  const std::vector<TableRef>& built = route.built;
  RouteNotes told;
  told.formation = formation.is_null() ? carried.follow : formation;
  // A start from the ground that the new waypoint 0 does not hold is an air start there; the reply says how to
  // put it back.
  told.ground_left = ground_start_left_by(plan.before, kestrix::text_field(*built[0], "action").value_or(""));
  told.automatic_kept = carried.automatic;
  told.dropped = dropped_tasks(old, carried.tasks);
  told.actions_changed =
      actions_changed(old, built, _group_category(rec.category, rec.group), railway::is_train(rec.group.node().get()));
  // A landing given back where the old route held it is moved by set_route, not given elsewhere by the caller.
  for (std::size_t i = 0; i < built.size(); ++i) {
    const bool given_back = i < old.size() && at_its_place(given[i], *old[i]);
    told.landings_moved.push_back(landing_moved(mission, *built[i], i, given[i], given_back ? "set_route" : ""));
    told.landings_moved.push_back(
        landing_altitude_kept(*built[i], i, airfield_record(*built[i]), given_back ? old[i].get() : nullptr));
  }
  return told;
}

// The altitude of each waypoint held to the ground, and the records of the altitudes corrected on the way.
struct Altitudes {
  json corrections = json::array(), advisories = json::array();
};
Altitudes hold_altitudes(kestrix::Mission& mission, const naming::GroupRecord& rec, const NewRoute& route) {
  const std::string& cat = rec.category;
  const bool human = flying(cat) && flight_common::human_led(rec.group);
  Altitudes out;
  for (std::size_t i = 0; i < route.built.size(); ++i) {
    Table& wp = *route.built[i];
    const auto n = static_cast<std::int64_t>(i);
    auto f = flight_common::terrain_altitude_findings(mission, wp, cat, n, kestrix::as_number(wp.find("alt")),
                                                      kestrix::shown_name(wp).value_or(""), human && i > 0);
    if (f.corrected_altitude) wp.set("alt", Value(*f.corrected_altitude));
    json g = _ground_wp_altitude(mission, wp, cat, asked_altitude(wp), n);
    if (!g.is_null()) out.advisories.push_back(g);
    if (!route.capped[i].is_null()) out.corrections.push_back(route.capped[i]);
    if (!route.replaced[i].is_null()) out.corrections.push_back(route.replaced[i]);
    if (json fix = pad_correction(wp, n); !fix.is_null()) out.corrections.push_back(std::move(fix));
    if (f.correction) out.corrections.push_back(*f.correction);
    if (f.advisory) out.advisories.push_back(*f.advisory);
  }
  return out;
}

// What moved with waypoint 0, told in `warnings`: the units and what a ship takes with it, a ship turned at the
// save, a flight off a deck or pad laid apart in the air. The tree-clearing zone moved, or null.
json tell_waypoint0_moves(kestrix::Mission& mission, const naming::GroupRecord& rec, const NewRoute& route,
                          const Follow& follow, const std::optional<linked_cargo::DeckPlaces>& deck,
                          const StartPlan& plan, json& warnings, route_eta::Retimed& retimed) {
  const std::string& cat = rec.category;
  Table& wp0 = *route.built[0];
  json zone_moved = nullptr;
  if (follow.follows) {
    for (auto& w : follow_waypoint0(mission, rec.group, cat, wp0, follow.from, follow.places))
      warnings.push_back(std::move(w));
    zone_moved = carry_with_waypoint0(mission, follow, rec.group, warnings, retimed);
  }
  if (json turn = linked_cargo::turn_at_save_warning(mission, rec.group, deck); !turn.is_null()) warnings.push_back(turn);
  if (flying(cat) && plan.old_link && on_the_deck_left(mission, wp0, plan.old_link))
    if (json apart = lay_apart_in_air(mission, cat, rec.group, wp0); !apart.is_null())
      warnings.push_back(std::move(apart));
  return zone_moved;
}

// The neutral airfields the new route's start (`start_note`) and landings claim, written once the last refusal has
// passed: the warehouse entries are outside the group's undo.
json write_airfield_claims(Session& session, const naming::GroupRecord& rec, const json& start_note,
                           const NewRoute& route) {
  json claims = json::array();
  if (!start_note.is_null())
    if (json c = write_claim(session, start_note.value("airbase_claimed", json(nullptr))); !c.is_null())
      claims.push_back(std::move(c));
  for (const TableRef& pt : route.built) {
    const json landing = airfield_record(*pt);
    if (landing.is_null()) continue;
    json c = _claim_landing_airfield(session, rec, landing["airdrome_id"].get<std::int64_t>());
    if (!c.is_null()) claims.push_back(c);
  }
  return claims;
}

}  // namespace

json set_route(SessionManager& pool, json& p) {
  const json& specs = p["waypoints"];
  if (!specs.is_array() || specs.empty()) throw RouteRefusal("set_route requires at least one waypoint");
  for (std::size_t i = 0; i < specs.size(); ++i) {
    refuse_unholdable_waypoint_name(specs[i], "waypoints[" + std::to_string(i) + "].name");
    flight_common::refuse_unreachable_speed(opt_num(specs[i], "speed_kmh"), "waypoints[" + std::to_string(i) + "].speed_kmh");
  }
  GroupCall call = group_call(pool, p);
  Session& session = call.session;
  kestrix::Mission& mission = call.mission;
  naming::GroupRecord& rec = call.rec;
  Table& group = *rec.group.node();
  const std::string cat = rec.category;
  if (!has_points_list(group))
    throw RouteRefusal("Group " + std::to_string(call.group_id) + " (category=" + cat + ") has no route points list");
  refuse_static(rec, call.group_id);
  IndexedSpeeds asked;
  for (std::size_t i = 0; i < specs.size(); ++i)
    asked.push_back({static_cast<std::int64_t>(i), opt_num(specs[i], "speed_kmh")});
  std::vector<TableRef> old = route_points::of(group);
  const route_eta::TimesBefore times = route_eta::times_before(group);
  give_back_places(mission, p["waypoints"], old);
  keep_stored_radio(mission, p["waypoints"], old, cat);
  const std::vector<std::int64_t> radio_kept = mark_radio_given_back(p["waypoints"], old);
  refuse_etas_out_of_range(p["waypoints"], old);
  drop_etas_read_back(p["waypoints"], old);
  // How the flight started, read once; a start at an airfield or on a deck or pad, and what the new waypoint 0
  // makes of it.
  StartPlan plan;
  plan.before = old_start(mission, cat, old.empty() ? nullptr : old[0].get());
  plan.held = plan.before ? held_start(rec.group, *old[0], *plan.before) : std::nullopt;
  NewRoute route = build_route(mission, rec, specs, old.empty(), plan);
  std::vector<TableRef>& built = route.built;
  const json start_unused = plan.change == StartChange::kept ? keep_start(mission, rec, *built[0], *plan.held)
                                                             : json(nullptr);
  read_new_start(plan, *built[0]);
  // Waypoint 0 given back where it stands keeps what the editor stored there; a flight's start is judged once it
  // is re-established, a ground group's before the ground speeds that follow from it.
  if (!flying(cat)) give_back_start(mission, *built[0], old, specs[0], plan, route);
  follow_ground_choices(route, cat, asked);
  const bool eta_auto_locked = kestrix::empty_or_false(built[0]->find("ETA_locked"));
  built[0]->set("ETA_locked", Value(true));
  built[0]->set("ETA", Value(kestrix::as_number(group.find("start_time")).value_or(0.0)));
  refuse_route_with_copied_eta(built, specs);
  const Follow follow = units_follow(mission, rec.group, cat, old, plan.before, *built[0]);
  std::vector<std::string> near_shore;
  if (follow.shifted && p.value("terrain_check", true)) near_shore = refuse_wrong_side(mission, rec, cat, follow);
  if (flying(cat) && p.value("terrain_check", true))
    for (std::string& w : refuse_held_start_on_water(mission, rec, cat, plan.before, follow, *built[0]))
      near_shore.push_back(std::move(w));
  const Carried carried = carry_from_old_start(mission, rec, old, *built[0]);
  // The values waypoint 0 was built with; the caller's win over what the start's re-establishment writes.
  const std::array<Value, 3> built_values = {*built[0]->find("alt"), *built[0]->find("alt_type"),
                                             *built[0]->find("speed")};
  const std::optional<linked_cargo::DeckPlaces> deck = linked_cargo::ship_deck(mission, rec.group, cat);
  Undo undo(mission, group);
  return guarded(undo, [&]() -> json {
    write_points(group, built);
    // In a file of keyed names the new waypoints' names take keys at the save.
    name_keys::refuse_past_top(mission, 0, "Nothing was changed.");
    Table& wp0 = *built[0];
    json start_note = nullptr, formation = nullptr;
    if (flying(cat)) start_note = rebuild_start(session, rec, old, specs[0], plan, built_values, route, formation);
    keep_given_back_speeds(built, old, asked);
    const std::vector<std::pair<double, double>> given = given_places(mission, specs);
    route_eta::Retimed retimed;
    retimed.retime(group, given_back_points(times, old, built, given));
    route_rules::refuse_untimed(group);
    for (std::size_t i = 0; i < built.size() && i < old.size(); ++i) keep_file_number_kinds(*built[i], *old[i]);
    const json properties_dropped = keep_file_properties(rec, old, built, given);
    session.dirty = true;
    // A start built at a neutral airfield claims it, as a first placement there does.
    if (flying(cat) && plan.change == StartChange::rebuilt) claim_start_airfield(session, rec, wp0, start_note);
    const std::string_view side = shore_side_kind(cat, rec.group);
    json warnings = _ground_water_warnings(mission, side, built, 0);
    for (std::string& w : near_shore) warnings.push_back(std::move(w));
    for (auto& w : leg_warnings(mission, side, built, 0, built.size())) warnings.push_back(std::move(w));
    for (auto& w : off_map_warnings(mission, rec.group, built, 1, built.size())) warnings.push_back(std::move(w));
    if (!start_note.is_null()) warnings.push_back(start_note);
    if (!start_unused.is_null()) warnings.push_back(start_unused);
    add_route_notes(warnings, route_notes(mission, rec, given, old, route, plan, carried, formation));
    if (!properties_dropped.is_null()) warnings.push_back(properties_dropped);
    for (std::int64_t i : radio_kept)
      warnings.push_back(radio_kept_warning(i, *opt_num(specs[static_cast<std::size_t>(i)], "altitude_m")));
    Altitudes altitudes = hold_altitudes(mission, rec, route);
    json zone_moved = tell_waypoint0_moves(mission, rec, route, follow, deck, plan, warnings, retimed);
    warn_shared_air_points(mission, group, warnings);
    warn_shared_ship_points(mission, group, warnings);
    if (flying(cat))
      for (auto& d : derived_speed_records(mission, rec.group)) warnings.push_back(d);
    IndexedSpeeds stored;
    for (std::size_t i = 0; i < built.size(); ++i) stored.push_back({static_cast<std::int64_t>(i), stored_kmh(*built[i])});
    json speeds = _over_max_speed_warnings(rec.group, cat, stored, asked);
    for (auto& s : speeds) warnings.push_back(s);
    std::vector<std::int64_t> zero;
    for (const auto& [i, kmh] : asked)
      if (kmh == 0.0) zero.push_back(i);
    for (json& w : route_rules::zero_speed_legs(group, zero)) warnings.push_back(std::move(w));
    json claims = write_airfield_claims(session, rec, start_note, route);
    if (flying(cat))
      if (json w = warehouses::neutral_start_warning(mission, cat, rec.group); !w.is_null()) warnings.push_back(std::move(w));
    json reply_route = json::array();
    for (const TableRef& pt : built) reply_route.push_back(_wp_to_dict(mission, *pt));
    const std::optional<json>& route_default = route.route_default;
    json out = json::object();
    out["group_id"] = call.group_id;
    out["route_length"] = built.size();
    out["eta_auto_locked"] = eta_auto_locked;
    out["route"] = std::move(reply_route);
    out["retimed"] = retimed.reply();
    out["warnings"] = std::move(warnings);
    if (!zone_moved.is_null()) out["tree_clear_moved"] = std::move(zone_moved);
    out["speed_advisories"] = std::move(speeds);
    out["speed_corrections"] =
        route_default && route_default->value("capped", false) ? json::array({*route_default}) : json::array();
    out["altitude_corrections"] = std::move(altitudes.corrections);
    out["altitude_advisories"] = std::move(altitudes.advisories);
    if (route_default) out["default_speed"] = *route_default;
    out["airbases_claimed"] = std::move(claims);
    return out;
  });
}

}  // namespace wendral::tools::route
