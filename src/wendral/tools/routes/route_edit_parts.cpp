// What the three route tools that change a route share.
#include "wendral/tools/routes/route_edit_parts.h"

namespace wendral::tools::route::edit_parts {

// The match is exact. Every other category counts as not flying: units_follow shifts such a group
// only when its waypoint 0 moved, and complete_waypoint fills in no default speed or altitude for
// it.
bool flying(std::string_view cat) { return cat == "plane" || cat == "helicopter"; }

std::size_t insertion_position(const std::vector<TableRef>& points, const std::optional<std::int64_t>& index) {
  const auto n = static_cast<std::int64_t>(points.size());
  if (index) {
    // A negative index counts back from the end and names the point to insert before: with 5
    // points, -1 gives 4, just ahead of the last one. Out-of-range values are clamped, so -9 gives
    // 0 and 12 gives 5.
    std::int64_t i = *index < 0 ? std::max<std::int64_t>(0, n + *index) : *index;
    return static_cast<std::size_t>(std::min(i, n));
  }
  // With no index, a route that ends in a landing keeps it last: 4 points ending in one give 3. An
  // explicit index gets no such adjustment.
  if (!points.empty() && flight_start::is_landing(*points.back())) return points.size() - 1;
  return points.size();
}

// The stored speed is in metres per second, so 100 becomes 360 km/h. A missing or non-numeric
// speed reads as 0.
double stored_kmh(const Table& wp) { return kestrix::as_number(wp.find("speed")).value_or(0.0) * 3.6; }

// Call this before the first edit, since the message promises that nothing was changed.
void refuse_static(const naming::GroupRecord& rec, std::int64_t group_id) {
  if (rec.category == "static")
    throw RouteRefusal("group " + std::to_string(group_id) + " (" + pyfmt::repr(rec.group.name().value_or("")) +
                       ") is a static object: it has no route to change. Nothing was changed.");
}

// Runs the speed check over the whole mission, then picks this group's issues by group name and,
// when a waypoint is asked for, by how the message begins. That filter depends on the wording of
// the check's messages.
json derived_speed_records(const kestrix::Mission& mission, const kestrix::Group& g,
                           std::optional<std::int64_t> only) {
  json out = json::array();
  const std::string name = g.name().value_or("");
  // The trailing " has " ends the waypoint number, so a search for waypoint 1 doesn't also match
  // waypoint 12. Without a waypoint the prefix is empty and every message passes.
  const std::string at = only ? "group \"" + name + "\" waypoint " + std::to_string(*only) + " has " : "";
  for (const report::Issue& r : report::_check_derived_speed_envelope(mission))
    if (r.value("group_name", "") == name && r.value("message", "").rfind(at, 0) == 0)
      out.push_back({{"code", r["check"]}, {"message", r["message"]}});
  return out;
}

// Tries the first waypoint, then the group's own x and y, which count only if both are present,
// then the first unit. The result is empty when none of them gives a position.
std::optional<std::pair<double, double>> group_place(const kestrix::Group& g, const std::vector<TableRef>& route) {
  if (!route.empty())
    if (auto at = route_eta::_position(*route.front())) return at;
  const Table& t = *g.node();
  auto x = kestrix::as_number(t.find("x")), y = kestrix::as_number(t.find("y"));
  if (x && y) return std::make_pair(*x, *y);
  const auto units = g.units();
  return units.empty() ? std::nullopt : units.front().position();
}

// Works out whether the units go along with the new waypoint 0 and by what shift. Here old is the
// route before the change and wp0 the new first waypoint. carry_with_waypoint0 later applies the
// shift to the zone and the linked cargo.
Follow units_follow(kestrix::Mission& mission, const kestrix::Group& g, std::string_view cat,
                    const std::vector<TableRef>& old, const std::optional<OldStart>& was, const Table& wp0) {
  Follow out;
  const std::pair<double, double> at = route_eta::_xy(wp0);
  out.from = group_place(g, old).value_or(at);
  // A difference below 1e-6 on both axes counts as standing still. A group with no known old place
  // was given wp0's own position above, so it counts as not moved either.
  const bool moved = std::fabs(at.first - out.from.first) >= 1e-6 || std::fabs(at.second - out.from.second) >= 1e-6;
  // For a flight, an anchored new start rules out following even when the position changed, while
  // a missing old start makes it follow even at zero distance.
  const std::string now = kestrix::text_field(wp0, "action").value_or("");
  // A flight given its first waypoint starts there, wherever its aircraft stood: so does one that stood at an
  // airfield, on a deck or a pad, or on the ground and no longer starts there.
  out.follows = flying(cat) ? !is_anchor_action(now) && (moved || !was || was->start.anchored() ||
                                                          (was->from_the_ground() && !is_ground_start_action(now)))
                            : moved;
  if (!out.follows) return out;
  std::vector<paste::Landing> carried;
  // The shift is new minus old: going from x 1000 to x 1500 gives dx 500. Flights get none, so no
  // zone is moved for them.
  if (!flying(cat)) {
    out.shifted = true;
    out.dx = at.first - out.from.first;
    out.dy = at.second - out.from.second;
    if (auto zone = tree_clear::_zone_landing(mission, *g.node(), out.dx, out.dy))
      carried.push_back({zone->what, zone->x, zone->y});
  }
  // Only ships take linked cargo along. Its landing spots must join the zone's in carried before
  // the places are worked out below, because that call is given the whole list.
  if (cat == "ship") {
    out.cargo = linked_cargo::_linked_cargo(mission, cat, g.units(), out.dx, out.dy, std::nullopt);
    linked_cargo::_cargo_landings(carried, out.cargo, out.dx, out.dy);
  }
  out.places = places_at_waypoint0(mission, g, cat, wp0, out.from, carried);
  return out;
}

// Applies what units_follow worked out. It returns the record of the moved zone, or null when
// there was no shift, and adds a warning only when linked cargo went along.
json carry_with_waypoint0(kestrix::Mission& mission, const Follow& follow, const kestrix::Group& g, json& warnings,
                          route_eta::Retimed& retimed) {
  // This comes before the cargo test, so a group without linked cargo still has its zone moved.
  const json zone =
      follow.shifted ? tree_clear::_move_tree_clear(mission, *g.node(), follow.dx, follow.dy) : json(nullptr);
  const linked_cargo::LinkedCargo& cargo = follow.cargo;
  if (cargo.flights.empty() && cargo.statics.empty()) return zone;
  const json statics = linked_cargo::_carry_linked_cargo(cargo, follow.dx, follow.dy, retimed);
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

// Gives an empty array for no record, so a caller can insert and append without handling null.
json list_of(const std::optional<json>& rec) { return rec ? json::array({*rec}) : json::array(); }

void refuse_unholdable_waypoint_name(const json& spec, const std::string& label) {
  if (auto name = opt_text(spec, "name")) naming::refuse_control_in_name(*name, "Nothing was changed.", label);
}

// Fills in a flight's missing speed and altitude; values the caller gave are kept. The spec is
// taken by value, so the caller's copy stays as it was. A null before selects the route's default
// speed and a default altitude for the spot; otherwise both follow from the point before.
Completed complete_waypoint(kestrix::Mission& mission, const naming::GroupRecord& rec, std::string_view cat, json spec,
                            const Table* before, std::int64_t index) {
  Completed out;
  const auto type = opt_text(spec, "type");
  const auto action = action_of_type(type && !type->empty() ? *type : "Turning Point");
  // Defaults are skipped when a pad group is named, including one name_pad_of_unit has already
  // written, and for anchored actions. A type that maps to no action still gets them.
  if (flying(cat) && !opt_int(spec, "pad_group_id") && !(action && is_anchor_action(*action)) &&
      (!opt_num(spec, "speed_kmh") || !opt_num(spec, "altitude_m"))) {
    const kestrix::Point at = flight_common::_point_from_position(mission, spec["position"]);
    double kmh = 0;
    json note, alt_type = "BARO";
    std::optional<double> alt;
    if (!before) {
      std::tie(kmh, note) = flight_common::default_route_speed_kmh(rec.group, cat, true);
      alt = air_lift::air_altitude(mission, cat, at.x, at.y);
    } else {
      auto nw = flight_common::editor_new_waypoint(mission, rec.group, cat, *before, index, at.x, at.y);
      kmh = nw.speed_kmh;
      note = nw.speed_note;
      alt = nw.alt;
      alt_type = nw.alt_type;
    }
    // The note explains the default speed, so it is passed on only when that default is used.
    if (!opt_num(spec, "speed_kmh")) {
      spec["speed_kmh"] = kmh;
      out.default_note = note;
    }
    // The default altitude is only right together with its own reference, so both are written. The
    // caller's alt_type is saved first: "RADIO" given without an altitude leaves convert_to as
    // "RADIO", while alt_type becomes, say, "BARO".
    if (!opt_num(spec, "altitude_m") && alt) {
      spec["altitude_m"] = *alt;
      out.convert_to = opt_text(spec, "alt_type");
      spec["alt_type"] = alt_type;
    }
  }
  out.spec = std::move(spec);
  return out;
}

// Fails both when no ship or static group holds the unit and when the holding group has no id, so
// a returned id can be used directly as pad_group_id.
std::int64_t group_of_pad_unit(const kestrix::Mission& mission, std::int64_t unit, const std::string& label) {
  const std::optional<flight_start::Holder> on = flight_start::holder_of(mission, unit);
  if (!on || !on->rec.group.id())
    throw RouteRefusal(label + " " + std::to_string(unit) +
                       " is not a unit of a ship or static group (a carrier, a FARP or a helipad) in this mission, so "
                       "it names no deck or pad to land on. Nothing was changed. get_route shows a landing's pad unit "
                       "as helipadId; list_groups lists the ships and FARPs.");
  return *on->rec.group.id();
}

// Turns a pad_unit_id into the pad_group_id of the group that holds the unit. A pad_group_id or
// airdrome_id already in the spec takes precedence, and then the unit isn't looked up.
void name_pad_of_unit(const kestrix::Mission& mission, json& spec, std::size_t index, const std::string& label) {
  const auto unit = opt_int(spec, "pad_unit_id");
  // Zero means no pad was given, so the key is dropped; the next line still sees the 0 in unit and
  // returns.
  if (unit == std::optional<std::int64_t>(0)) spec.erase("pad_unit_id");
  if (!unit || *unit == 0 || opt_int(spec, "pad_group_id") || opt_int(spec, "airdrome_id")) return;
  const auto type = opt_text(spec, "type");
  const auto action = action_of_type(type && !type->empty() ? *type : "Turning Point");
  // A landing may name a pad at any index, a takeoff only at waypoint 0. For other types the unit
  // is left unchecked.
  if (!action || !(is_landing_action(*action) || (index == 0 && is_takeoff_action(*action)))) return;
  // The lookup throws for an unusable unit, so it runs before the pad keys are written.
  const std::int64_t group = group_of_pad_unit(mission, *unit, label);
  spec["pad_group_id"] = group;
  spec["wendral_pad_given"] = label + " " + std::to_string(*unit) + " (a unit of group " + std::to_string(group) + ")";
}

// Returns null unless the point is a landing with an airfield or pad record and lies more than 1 m
// from the given position. Given (0, 0) and stored at (3, 4), it reports 5.0 m.
json landing_moved(const kestrix::Mission& mission, const Table& pt, std::size_t index, std::pair<double, double> given,
                   const json& airfield, const json& pad, std::string_view given_back_by) {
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
  // The airfield record wins if both are present. given_back_by changes only the airfield wording
  // and has no effect on a pad landing.
  if (!airfield.is_null() && !given_back_by.empty()) {
    out["airfield"] = airfield;
    out["message"] = lead + "at " + airfield["airfield"].get<std::string>() +
                     ", was given back where the route held it, " + pyfmt::format_f(moved, 1) +
                     " m from the airfield's reference point; " + std::string(given_back_by) +
                     " moved it onto that point, as the Mission Editor puts every landing at an airfield.";
  } else if (!airfield.is_null()) {
    out["airfield"] = airfield;
    out["message"] = lead + "at " + airfield["airfield"].get<std::string>() +
                     ", was put on the airfield's reference point, " + distance +
                     "every landing at an airfield; that position was not used.";
  } else {
    out["pad"] = pad;
    const std::optional<flight_start::Holder> on = flight_start::deck_or_pad_of(mission, pt);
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

// Takes the altitude fix noted in the point's metadata and turns it into a record. The mark is
// removed on the way, so a second call for the same point returns null.
json pad_correction(Table& pt, std::int64_t index) {
  json& marks = pt.meta().data;
  if (!marks.is_object() || !marks.contains("wendral_pad_altitude_fix")) return nullptr;
  // The value is moved out before the erase, which would otherwise destroy it.
  json fix = std::move(marks["wendral_pad_altitude_fix"]);
  marks.erase("wendral_pad_altitude_fix");
  json out = json::object();
  out["code"] = fix["code"];
  out["waypoint_index"] = index;
  for (const auto& [key, value] : fix.items())
    if (key != "code") out[key] = value;
  return out;
}

// The records come out in a fixed order: the cap, the terrain correction, then the pad fix. The
// point isn't const because reading the pad fix removes its mark.
json waypoint_altitude_corrections(const json& capped, const std::optional<json>& terrain, Table& pt,
                                   std::int64_t index) {
  json out = list_of(terrain);
  if (!capped.is_null()) out.insert(out.begin(), capped);
  if (json fix = pad_correction(pt, index); !fix.is_null()) out.push_back(std::move(fix));
  return out;
}

// Reads the airfield and pad records from the point itself, for callers that don't already hold
// them.
json landing_moved(const kestrix::Mission& mission, const Table& pt, std::size_t index, std::pair<double, double> given,
                   std::string_view given_back_by) {
  return landing_moved(mission, pt, index, given, airfield_record(pt), pad_record(pt), given_back_by);
}

json landing_altitude_kept(const Table& pt, std::size_t index, const json& airfield, const Table* was) {
  // The type test comes first because value() throws on JSON that isn't an object, and the record
  // may be null.
  if (!airfield.is_object() || airfield.value("altitude_source", "") != AIRFIELD_HEIGHT_KEPT) return nullptr;
  // A missing altitude is reported as 0, but an old landing without one still doesn't equal it in
  // the test below, so the note is given.
  const double alt = kestrix::as_number(pt.find("alt")).value_or(0.0);
  // A landing there already, at the altitude it holds (the editor's own file's, say), is no height kept unsaid.
  if (was && flight_start::is_landing(*was) &&
      flight_start::named_id(*was, "airdromeId") == flight_start::named_id(pt, "airdromeId") &&
      kestrix::as_number(was->find("alt")) == std::optional<double>(alt))
    return nullptr;
  json out = json::object();
  out["code"] = "landing_altitude_kept";
  out["waypoint_index"] = index;
  out["airfield"] = airfield.value("airfield", "");
  out["altitude_m"] = alt;
  out["message"] = "waypoint " + std::to_string(index) + ", a landing at " + airfield.value("airfield", "") +
                   ", keeps its altitude of " + flight_common::whole_text(alt) +
                   " m BARO: this map has no terrain data to read the airfield's ground height from, where the "
                   "Mission Editor puts a landing, and the airfield tables give no field's height. Give altitude_m "
                   "the field's height to write it, or install the map's terrain data.";
  return out;
}

// Returns the old start's type only when the flight began from the ground and the new action is
// neither a ground start nor a takeoff. An empty stored type is reported as "TakeOffGround".
std::optional<std::string> ground_start_left_by(const std::optional<OldStart>& was, std::string_view now) {
  if (!was || !was->from_the_ground() || is_ground_start_action(now) || is_takeoff_action(now)) return std::nullopt;
  return was->type.empty() ? "TakeOffGround" : was->type;
}

// Appends the notes in a fixed order and skips the empty ones. The notes are taken by value so
// that their JSON can be moved into warnings.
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
  // Entries may be null, since landing_moved returns null for a point with nothing to report.
  for (json& moved : notes.landings_moved)
    if (!moved.is_null()) warnings.push_back(std::move(moved));
}

}  // namespace wendral::tools::route::edit_parts
