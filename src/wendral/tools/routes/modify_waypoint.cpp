// modify_waypoint: one waypoint edited in place.
#include "wendral/tools/routes/route_edit_parts.h"
#include "wendral/mission/groups/flight_groups.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/placement/paste.h"

namespace wendral::tools::route {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using namespace edit_parts;

namespace {

// A modify_waypoint request read against the waypoint it changes (`index` in the route `points`): the fields given,
// the type as the editor writes it with its action, what the waypoint held, and what the change makes of it.
struct WaypointEdit {
  std::int64_t index = 0;
  std::optional<std::string> type, new_action, name, alt_type_asked, formation_template;
  std::optional<double> altitude, speed_kmh, eta;
  std::optional<bool> eta_locked, speed_locked;
  std::optional<std::int64_t> airdrome_id, pad_group_id, pad_unit_id;
  // The altitude reference asked, as validated by the check; a radio altitude past the box given back as held.
  std::optional<std::string> alt_type;
  bool radio_given_back = false;
  // The waypoint's action before the change: a flight's waypoint 0's as its start reads it (`old_start`).
  std::string old_action;
  std::optional<OldStart> old_start;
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
  flight_common::refuse_unreachable_speed(e.speed_kmh, "speed_kmh");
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
  e.old_start = e.index == 0 ? old_start(mission, rec.category, &wp) : std::nullopt;
  e.old_action = e.old_start ? e.old_start->start.action : flight_start::action_of_waypoint(wp);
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
  // Waypoint 0's deck or pad as its start reads it (a flight's start, read above), a landing's by its link.
  const std::optional<flight_start::Holder> deck = e.index != 0   ? flight_start::deck_or_pad_of(mission, wp)
                                                   : e.old_start ? e.old_start->start.holder
                                                                 : flight_start::read(mission, wp).holder;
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

// A flight held off water (paste::ground_start_held) whose waypoint 0 is retyped to another start from the ground
// is refused where its aircraft, put there as such a start puts them, would stand on water; the band's sentence of
// each aircraft placed within the shore's band is answered.
std::vector<std::string> refuse_ground_start_on_water(const kestrix::Mission& mission, const naming::GroupRecord& rec,
                                                      const Table& wp, const WaypointEdit& e) {
  if (e.index != 0 || !e.new_action || *e.new_action == e.old_action || !is_ground_start_action(*e.new_action))
    return {};
  const TableRef asked = wp.clone();
  asked->set("action", Value(*e.new_action));
  const std::vector<kestrix::Unit> units = rec.group.units();
  if (!paste::ground_start_held(rec.category, units, asked.get())) return {};
  const auto [x, y] = route_eta::_xy(wp);
  const std::string map = map_area::map_name(mission);
  // A flight that started from the ground already stands where it stood.
  std::vector<std::pair<double, double>> stood;
  if (e.old_start && e.old_start->from_the_ground())
    for (const kestrix::Unit& u : units) stood.push_back(u.position().value_or(std::make_pair(0.0, 0.0)));
  try {
    return paste::held_start_at(map, terrain_checks::MapWater(map), units,
                                flight_groups::air_places(x, y, units.size()), false, stood);
  } catch (const terrain_checks::TerrainRefusal& refused) {
    throw RouteRefusal("Waypoint 0 is where " + pyfmt::repr(rec.group.name().value_or("")) +
                       " would start from the ground, and its aircraft stand there: " + refused.what() +
                       " Nothing was changed.");
  }
}

// The whole request checked before anything changes; the altitude reference asked is validated into `e.alt_type`.
// Answers the band's sentences of a ground start placed within the shore's band.
std::vector<std::string> refuse_edit(kestrix::Mission& mission, const naming::GroupRecord& rec,
                                     const std::vector<TableRef>& points, WaypointEdit& e) {
  refuse_misplaced_anchor(mission, *points[static_cast<std::size_t>(e.index)], e);
  std::vector<std::string> near_shore =
      refuse_ground_start_on_water(mission, rec, *points[static_cast<std::size_t>(e.index)], e);
  if (e.alt_type_asked) {
    const Table& wp = *points[static_cast<std::size_t>(e.index)];
    e.radio_given_back = radio_given_back(&wp, route_eta::_xy(wp), e.altitude, e.alt_type_asked);
    e.alt_type = validate_alt_type(*e.alt_type_asked, e.altitude, _group_category(rec.category, rec.group),
                                   e.radio_given_back);
  } else if (const Table& wp = *points[static_cast<std::size_t>(e.index)];
             e.altitude && !e.type && !e.airdrome_id && !e.pad_group_id && flying(rec.category) &&
             kestrix::text_field(wp, "alt_type") == "RADIO" && !written_in_baro(mission, wp, e.index)) {
    // The altitude takes the reference the waypoint holds, and its cap.
    e.radio_given_back = radio_given_back(&wp, route_eta::_xy(wp), e.altitude, std::string("RADIO"));
    refuse_radio_past_cap(e.altitude, e.radio_given_back, e.index);
  }
  refuse_timing_fields(e);
  // A runway start on a deck that stays one (an editor file holds them on an LHA) is not refused.
  if (e.index == 0 && e.new_action == "From Runway" && e.old_action != "From Runway" && e.old_link &&
      !e.airdrome_id)
    throw RouteRefusal("a ship or FARP start is from parking, cold or hot; there is no runway to roll down. Nothing "
                       "was changed. Give type 'TakeOffParking' or 'TakeOffParkingHot', or airdrome_id with 'TakeOff' "
                       "to start from an airfield's runway.");
  refuse_route_timing(points, e);
  return near_shore;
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
    json r = move_start_to(call.session, rec, wp, cat, e.airdrome_id, e.pad_group_id, e.pad_unit_id);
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
    if (!speed_given_back(*e.speed_kmh, wp.find("speed"))) wp.set("speed", Value(*e.speed_kmh / 3.6));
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
               return restart_after_type_change(mission, rec.group, rec.category, wp, e.old_action, left_pad,
                                                std::nullopt, e.old_link);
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
  if (retypes_start(rec.category, e)) told.ground_left = ground_start_left_by(e.old_start, *e.new_action);
  if (e.landing) {
    told.landings_moved.push_back(landing_moved(mission, wp, static_cast<std::size_t>(e.index), stood,
                                                done.airfield.value_or(json(nullptr)),
                                                done.pad.value_or(json(nullptr))));
    told.landings_moved.push_back(
        landing_altitude_kept(wp, static_cast<std::size_t>(e.index), done.airfield.value_or(json(nullptr)), &was));
  }
  return told;
}

// A take-off or landing at an airfield or on a deck or pad the call writes is in BARO, whatever reference was asked
// or held; a file's own radio altitude on one the call does not write stays. The record of it replaces `capped`.
void write_radio_in_baro(kestrix::Mission& mission, std::string_view cat, Table& wp, const WaypointEdit& e,
                         json& capped) {
  const bool written = e.type || e.airdrome_id || e.pad_group_id || e.altitude || e.alt_type;
  if (!flying(cat) || !written) return;
  const bool asked = e.alt_type == "RADIO";
  const bool radio = asked || kestrix::text_field(wp, "alt_type") == "RADIO";
  json rec = radio_in_baro(mission, wp, e.index, radio, asked ? e.altitude : kestrix::as_number(wp.find("alt")), asked);
  if (!rec.is_null()) capped = std::move(rec);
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
  if (!(e.type && e.old_start && e.old_start->on_ground() && leaves_the_ground(e.old_action, *e.new_action)))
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
        _claim_landing_airfield(call.session, rec, (*done.airfield)["airdrome_id"].get<std::int64_t>());
  json speeds =
      _over_max_speed_warnings(rec.group, cat, {{e.index, stored_kmh(wp)}}, IndexedSpeeds{{e.index, e.speed_kmh}});
  json warnings = std::move(done.notes);
  if (flying(cat) && e.index == 0)
    if (json w = warehouses::neutral_start_warning(mission, cat, rec.group); !w.is_null())
      warnings.push_back(std::move(w));
  if (flying(cat))
    for (auto& d : derived_speed_records(mission, rec.group, e.index)) warnings.push_back(d);
  for (auto& s : speeds) warnings.push_back(s);
  // The legs either side of the waypoint: one taken off the road is judged now.
  if (!flying(cat)) {
    const std::vector<TableRef> route = route_points::of(*rec.group.node());
    const auto at = static_cast<std::size_t>(e.index);
    for (auto& w : leg_warnings(mission, shore_side_kind(cat, rec.group), route, at ? at - 1 : 0, at + 1))
      warnings.push_back(std::move(w));
  }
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
  const std::vector<std::string> near_shore = refuse_edit(mission, rec, points, edit);
  Table& wp = *points[static_cast<std::size_t>(edit.index)];
  // Waypoint 0 as it was, for the formation link a retype leaves; where the waypoint stood, for a landing moved.
  const TableRef was = wp.clone();
  const std::pair<double, double> stood = route_eta::_xy(wp);
  Undo undo(mission, group);
  const route_eta::TimesBefore times = route_eta::times_before_copy(points, undo.saved());
  return guarded(undo, [&]() -> json {
    EditApplied done = apply_fields(call, wp, edit);
    for (const std::string& w : near_shore) done.notes.push_back(w);
    if (retypes_start(rec.category, edit))
      if (json note = rebuild_retyped_start(mission, rec, wp, edit); !note.is_null()) done.notes.push_back(note);
    add_route_notes(done.notes, edit_notes(mission, rec, edit, *was, wp, stood, done));
    write_radio_in_baro(mission, rec.category, wp, edit, done.capped);
    route_eta::Retimed retimed;
    if (!done.updated.empty()) {
      retimed.retime(group, times, &points);
      route_rules::refuse_untimed(group);
      session.dirty = true;
    }
    const AltitudeChecked altitude = check_altitude(call, wp, edit);
    lift_retyped_start(mission, rec, wp, edit, done.notes);
    json out = edit_reply(call, wp, edit, std::move(done), altitude);
    if (edit.radio_given_back) out["warnings"].push_back(radio_kept_warning(edit.index, *edit.altitude));
    if (edit.speed_kmh == 0.0)
      for (json& w : route_rules::zero_speed_legs(group, {edit.index})) out["warnings"].push_back(std::move(w));
    out["retimed"] = retimed.reply();
    return out;
  });
}

}  // namespace wendral::tools::route
