// add_waypoint: a waypoint inserted into a route.
#include "wendral/tools/routes/route_edit_parts.h"
#include "wendral/tools/routes/air_point_notes.h"

namespace wendral::tools::route {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using namespace edit_parts;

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
  // Read from given after name_pad_of_unit, so a pad known only by its unit counts as a pad in the
  // checks and defaults that follow.
  const bool pad = opt_int(given, "pad_group_id").has_value();
  const std::optional<double> speed_kmh = opt_num(p, "speed_kmh"), altitude = opt_num(p, "altitude_m");
  flight_common::refuse_unreachable_speed(speed_kmh, "speed_kmh");
  const std::optional<std::string> alt_type = opt_text(p, "alt_type");
  // A missing type and an empty one both count as Turning Point here, so neither can make
  // builds_start true.
  const auto action = action_of_type(type && !type->empty() ? *type : "Turning Point");
  std::vector<TableRef> points = route_points::of(group);
  if (type && !type->empty())
    refuse_type_for_group(*type, _group_category(cat, rec.group),
                          static_cast<std::int64_t>(insertion_position(points, index)),
                          pad || opt_int(p, "airdrome_id").has_value());
  // A take-off on a route that has none is where the flight starts: it is built as set_route builds a start, the
  // aircraft parked on free stands that fit (all or none) or on the runway, a neutral airfield claimed.
  const bool builds_start = points.empty() && flying(cat) && action && is_takeoff_action(*action);

  // complete_waypoint gets one object in which each key is present, with null for what the caller
  // left out. The pad keys come from given, so a pad found through its unit travels with them.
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
  // A point at position 2 is completed with points[1] as the one before it, and the first point of
  // an empty route with none. Position 0 of a route that has points has no predecessor, so the
  // spec stays as asked; an explicit index leading there is refused further down.
  if (points.empty() || at_pos >= 1)
    done = complete_waypoint(mission, rec, cat, asked, points.empty() ? nullptr : points[at_pos - 1].get(),
                             static_cast<std::int64_t>(at_pos));
  json spec = std::move(done.spec);
  const std::optional<std::string> convert_to = done.convert_to;
  std::optional<json> default_note = done.default_note;
  // Only an aircraft point with no speed after completion gets the default. Pad points and built
  // starts are left out, and the note goes to the reply as default_speed.
  if (flying(cat) && !opt_num(spec, "speed_kmh") && !pad && !builds_start) {
    auto [kmh, note] = flight_common::default_route_speed_kmh(rec.group, cat);
    spec["speed_kmh"] = kmh;
    default_note = note;
  }
  TableRef pt = _make_moving_point(mission, spec, _group_category(cat, rec.group), "airdrome_id", &rec, false,
                                   points.empty());
  // Holds one altitude record at most for the reply: what set_alt_type answers, replaced by
  // radio_in_baro's record if there is one, and that by the radio record of a built start.
  json capped = nullptr;
  if (convert_to)
    capped = set_alt_type(mission, *pt, validate_alt_type(*convert_to, std::nullopt, _group_category(cat, rec.group)),
                          false, static_cast<std::int64_t>(insertion_position(points, index)), true);
  const auto new_index = static_cast<std::int64_t>(insertion_position(points, index));
  // A start's radio altitude is written in BARO once the start is built.
  if (flying(cat) && !builds_start)
    if (json rec = radio_in_baro(mission, *pt, new_index, asks_radio(p), opt_num(p, "altitude_m")); !rec.is_null())
      capped = std::move(rec);

  // Up to the guarded block the route's list is not written; the new point stands apart from it,
  // so a refusal here or below leaves the list as it was.
  if (!has_points_list(group))
    throw RouteRefusal("Group " + std::to_string(group_id) + " (category=" + cat + ") has no route points list");
  const std::size_t pos = insertion_position(points, index);
  // Position 0 is refused only where a waypoint already stands there: index 0 on a route of three
  // points throws, while on an empty route it goes through and makes the first point.
  if (index && pos == 0 && !points.empty()) {
    const std::string spawn = "index=0 would insert a waypoint BEFORE the group's spawn, and nothing was changed. "
                              "Waypoint 0 is not a route point -- it is where the group comes into existence, and ";
    const std::string editor = " The Mission Editor has no such operation either. Use index=1 to put a waypoint "
                               "immediately after the spawn, or ";
    if (!flying(cat))
      throw RouteRefusal(spawn +
                         "its units stand round it. Inserting before it leaves the units standing at the old place "
                         "while the route starts at the new one." +
                         editor + "move_group (or modify_waypoint on waypoint 0) to change where the group starts.");
    throw RouteRefusal(spawn +
                       "it carries the start type, the airfield and the parking its units are assigned to. Inserting "
                       "before it leaves the aircraft spawning at the new waypoint while their parking still points at "
                       "the old one." +
                       editor + "one of the sixteen create_*_flight tools (or set_route) to change where the group "
                       "starts.");
  }
  // A ground or ship point without a speed takes one worked out from the point before it, in
  // metres per second. This replaces the speed the point was built with, and its note replaces an
  // earlier default_note.
  if ((cat == "vehicle" || cat == "ship") && !opt_num(p, "speed_kmh") && !points.empty() && pos >= 1) {
    const double ms = editor_ground_waypoint_speed(*points[pos - 1], static_cast<std::int64_t>(pos), cat);
    pt->set("speed", Value(ms));
    default_note = _ground_speed_note(ms, static_cast<std::int64_t>(pos));
  }
  // The first point of a route that has none is waypoint 0, whose arrival time is the group's start time.
  if (points.empty()) {
    pt->set("ETA_locked", Value(true));
    // A group without a readable start_time gets 0 as its arrival time.
    pt->set("ETA", Value(kestrix::as_number(group.find("start_time")).value_or(0.0)));
  }
  // The rules are tried on a prospective route with the new point at pos, because points itself
  // does not hold it yet.
  route_rules::refuse_if_invalid(route_rules::_prospective(points, pt.get(), pos), "Adding this waypoint", true);
  // In a file of keyed names the new waypoint's name takes a key at the save.
  name_keys::refuse_past_top(mission, name_keys::keyed_names(mission) ? 1 : 0, "Nothing was changed.");
  // The first waypoint of a route that had none is where the group starts.
  const Follow follow =
      pos == 0 ? units_follow(mission, rec.group, cat, points,
                              old_start(mission, cat, points.empty() ? nullptr : points.front().get()), *pt)
               : Follow{};
  // The deck places, like the arrival times below, must be read before the insertion: the warning
  // and the retiming at the end need the state from before the edit.
  const std::optional<linked_cargo::DeckPlaces> deck = linked_cargo::ship_deck(mission, rec.group, cat);

  const route_eta::TimesBefore times = route_eta::times_before(group);
  // Made before the first write to the route, since refuse_untimed below can still refuse when the
  // new point is already in the list.
  Undo undo(mission, group);
  return guarded(undo, [&]() -> json {
    // From here points holds the new waypoint at pos and is no longer empty, so builds_start and
    // follow had to be settled earlier. Later changes to pt go through the same table reference.
    points.insert(points.begin() + static_cast<std::ptrdiff_t>(pos), pt);
    write_points(group, points);
    json warnings = json::array();
    // A landing before the new point is no longer where the flight ends, so it becomes a turning
    // point. With pos 3, points 1 and 2 are looked at; waypoint 0 is left alone.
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
      // The route stores metres per second: 720 km/h becomes 200.
      if (speed_kmh) own.speed = Value(*speed_kmh / 3.6);
      // Taken from the built point, not from the caller's text, so the start keeps the value as
      // the point stores it.
      if (alt_type) own.alt_type = *pt->find("alt_type");
      const StartBuilt built = build_start(
          mission, *pt,
          [&] { return move_start_to(session, rec, *pt, cat, opt_int(p, "airdrome_id"), std::nullopt); }, own, {},
          asks_radio(p), altitude);
      start_note = built.note;
      if (!built.radio.is_null()) capped = built.radio;
    }
    const auto at = static_cast<std::int64_t>(pos) + 1;
    json renumbered = waypoint_refs::renumber(group, at, false);
    std::vector<std::string> stale;
    // A point appended at the end shifts no other waypoint, so stale references are looked for
    // only when something follows it: with pos 4 and five points the search is skipped.
    if (pos + 1 != points.size()) stale = waypoint_refs::stale_references(*mission.mission, group, at);
    route_eta::Retimed retimed;
    // Runs with the new point in the list and the old times in hand; the check for untimed points
    // must come after it, to judge the finished times.
    retimed.retime(group, times);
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
    // The ground altitude record, where there is one, takes the place of the terrain advisory, so
    // the reply carries one of them, not both.
    if (!ground.is_null()) advisory = ground;
    session.dirty = true;
    const std::string_view side = shore_side_kind(cat, rec.group);
    for (auto& w : _ground_water_warnings(mission, side, {pt}, static_cast<std::int64_t>(pos), true)) warnings.push_back(w);
    // Only the legs that touch the new point are looked at: pos 2 gives points 1 to 3, and pos 0
    // starts at 0 because there is no leg before it.
    for (auto& w : leg_warnings(mission, side, points, pos ? pos - 1 : 0, pos + 1)) warnings.push_back(std::move(w));
    if (pos > 0)
      for (auto& w : off_map_warnings(mission, rec.group, points, pos, pos + 1)) warnings.push_back(std::move(w));
    if (!start_note.is_null()) warnings.push_back(start_note);
    // The caller's position is worked out again, because the point may no longer stand there and
    // landing_moved needs both places.
    const kestrix::Point asked_at = flight_common::_point_from_position(mission, p["position"]);
    RouteNotes told;
    told.landings_moved.push_back(landing_moved(mission, *pt, pos, {asked_at.x, asked_at.y}));
    told.landings_moved.push_back(landing_altitude_kept(*pt, pos, airfield_record(*pt), nullptr));
    add_route_notes(warnings, std::move(told));
    json zone_moved = nullptr;
    if (follow.follows) {
      for (auto& w : follow_waypoint0(mission, rec.group, cat, *pt, follow.from, follow.places))
        warnings.push_back(std::move(w));
      zone_moved = carry_with_waypoint0(mission, follow, rec.group, warnings, retimed);
    }
    if (json turn = linked_cargo::turn_at_save_warning(mission, rec.group, deck); !turn.is_null()) warnings.push_back(turn);
    warn_shared_air_points(mission, group, warnings);
    // Asked only at position 0, where the group starts; the check for flights above runs for each
    // insertion.
    if (pos == 0) warn_shared_ship_points(mission, group, warnings);
    if (flying(cat))
      for (auto& d : derived_speed_records(mission, rec.group, static_cast<std::int64_t>(pos))) warnings.push_back(d);
    // Judges the speed the caller gave, not a default filled in above. The records are copied into
    // the warnings, since speed_advisories takes the same list later.
    json speeds = _over_max_speed_warnings(rec.group, cat, {{static_cast<std::int64_t>(pos), opt_num(p, "speed_kmh")}});
    for (auto& s : speeds) warnings.push_back(s);
    // True only for a speed given as 0; an absent speed does not equal 0.0 and passes by.
    if (speed_kmh == 0.0)
      for (json& w : route_rules::zero_speed_legs(group, {static_cast<std::int64_t>(pos)})) warnings.push_back(std::move(w));
    for (auto& s : stale) warnings.push_back(s);

    json out = json::object();
    out["group_id"] = group_id;
    out["inserted_at"] = pos;
    out["route_length"] = points.size();
    out["waypoint"] = _wp_to_dict(mission, *pt);
    out["retimed"] = retimed.reply();
    // The list is moved into the reply, so a warning added to it after this line would be lost.
    out["warnings"] = std::move(warnings);
    if (!zone_moved.is_null()) out["tree_clear_moved"] = std::move(zone_moved);
    out["references_renumbered"] = std::move(renumbered);
    out["speed_advisories"] = std::move(speeds);
    // The default speed is also listed as a correction when its note says it was capped; otherwise
    // the list is empty.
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
          _claim_landing_airfield(session, rec, landing["airdrome_id"].get<std::int64_t>());
    }
    return out;
  });
}

// ---- set_route -------------------------------------------------------------------------------------------

}  // namespace wendral::tools::route
