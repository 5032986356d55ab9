// set_route: a route replaced whole.
#include "wendral/tools/routes/route_edit_parts.h"
#include "wendral/tools/routes/air_point_notes.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/placement/paste.h"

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
  // A start not at an airfield, on a deck or a pad (in the air, following, or from the ground) keeps them.
  const bool unanchored = flying(cat) && !flight_start::read(mission, wp0).anchored();
  if (unanchored && lacks("properties")) keep("properties");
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

// Refuses, before anything changes, a waypoint 0 that shifts a vehicle or ship group onto a surface move_group does
// not move it to: a ship on land, a vehicle (of a type that may not stand there) on water.
void refuse_wrong_side(kestrix::Mission& mission, const naming::GroupRecord& rec, std::string_view cat,
                       const Follow& follow) {
  try {
    paste::check_surface(mission, cat, rec.group.units(), {}, follow.dx, follow.dy, true, true);
  } catch (const terrain_checks::TerrainRefusal& e) {
    throw RouteRefusal("Waypoint 0 is where " + pyfmt::repr(rec.group.name().value_or("")) +
                       " starts, and its units move with it: " + e.what() + " Nothing was changed.");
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
  // How the flight started, read once; a start at an airfield or on a deck or pad, and what the new waypoint 0 makes
  // of it.
  const std::optional<OldStart> before = old_start(mission, cat, old.empty() ? nullptr : old[0].get());
  const std::optional<HeldStart> held = before ? held_start(rec.group, *old[0], *before) : std::nullopt;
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
    replaced.push_back(i > 0 && flying(cat) ? radio_in_baro(mission, *built.back(), static_cast<std::int64_t>(i),
                                                            asks_radio(spec), opt_num(spec, "altitude_m"))
                                            : json(nullptr));
    // The altitude the caller asked, not one filled in above, is what the ground rule reports on.
    built.back()->meta().data["wendral_asked_alt"] =
        opt_num(specs[i], "altitude_m") ? json(*opt_num(specs[i], "altitude_m")) : json(nullptr);
  }
  const json start_unused = start_change_asked == StartChange::kept ? keep_start(mission, rec, *built[0], *held)
                                                                     : json(nullptr);
  const std::optional<std::string> old_action = before ? std::optional<std::string>(before->start.action) : std::nullopt;
  // A flight that started on a deck or pad: the new waypoint 0 holds no link to it (none can be asked here).
  const std::optional<std::int64_t> old_link = held ? held->start.link() : std::nullopt;
  const bool left_pad = old_link.has_value();
  // A flight that started on an airfield, a deck, a pad or the ground and is given an air start: its aircraft
  // leave the ground for waypoint 0, placed there as a new air start places them, and no value of the ground start
  // stays.
  const std::string first_action = kestrix::text_field(*built[0], "action").value_or("");
  const bool lifted = before && before->on_ground() && !is_anchor_action(first_action) &&
                      !is_ground_start_action(first_action);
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
  const Follow follow = units_follow(mission, rec.group, cat, old, before, *built[0]);
  if (follow.shifted && p.value("terrain_check", true)) refuse_wrong_side(mission, rec, cat, follow);

  // The old waypoint 0's automatic tasks stay with the route when the new waypoint 0 brings none of its own.
  json carried = json::array();
  std::set<const Table*> carried_tasks;
  if (!old.empty()) carry_automatic_tasks(*old[0], *built[0], carried, carried_tasks);
  // A follower's link and its follow tasks stay together.
  const json follow_kept =
      flying(cat) && !old.empty() ? carry_follow_tasks(mission, rec.group, *old[0], *built[0], carried_tasks) : json(nullptr);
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
    for (auto& w : leg_warnings(mission, cat, built, 0, built.size())) warnings.push_back(std::move(w));
    if (!start_note.is_null()) warnings.push_back(start_note);
    if (!start_unused.is_null()) warnings.push_back(start_unused);
    RouteNotes told;
    told.formation = formation.is_null() ? follow_kept : formation;
    // A start from the ground that the new waypoint 0 does not hold is an air start there; the reply says how to
    // put it back.
    told.ground_left = ground_start_left_by(before, kestrix::text_field(wp0, "action").value_or(""));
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
    warn_shared_air_points(mission, group, warnings);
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

}  // namespace wendral::tools::route
