// What the route tools build: waypoints of the editor's types, landings placed where the editor places them,
// ground waypoints' altitudes and speeds, waypoints lifted off the ground, and the speed and water advisories.
#include <algorithm>
#include <cmath>

#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "wendral/mission/groups/deck_kinds.h"
#include "wendral/mission/groups/editor_defaults.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/maps/route_sides.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/placement/airbase_claim.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/ground_height.h"
#include "wendral/placement/new_waypoint.h"
#include "wendral/placement/pads.h"
#include "wendral/placement/rounding.h"
#include "wendral/placement/speed_advisories.h"
#include "wendral/routes/air_lift.h"
#include "wendral/routes/route_eta.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/flights/flight_common.h"
#include "wendral/tools/routes/formation_points.h"
#include "wendral/tools/routes/route_internal.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::tools::route {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Hands back a writable reference to the side data a waypoint carries in its meta. Anything there
// that is not an object, null included, is replaced by an empty object first, so callers can
// assign keys straight away. The reference points into the table and must not outlive it.
json& marks(Table& pt) {
  json& d = pt.meta().data;
  if (!d.is_object()) d = json::object();
  return d;
}

}  // namespace

// A group looked up as static is sorted by the type of its first unit: a type ending in "_ship"
// gives "ship", any other gives "vehicle", and so does a group without units. Other categories
// pass through unchanged.
std::string _group_category(const std::string& lookup_category, const kestrix::Group& group) {
  if (lookup_category != "static") return lookup_category;
  auto units = group.units();
  if (units.empty()) return "vehicle";
  auto type = kestrix::text_field(*units[0].node(), "type").value_or("");
  // The length is tested first because size() is unsigned: for a three-letter type, size() - 5
  // would wrap round to a huge position and compare would throw.
  return type.size() >= 5 && type.compare(type.size() - 5, 5, "_ship") == 0 ? "ship" : "vehicle";
}

// Reads back what _make_moving_point stored for a landing at an airfield. Null means either that
// no such landing was placed or that the airfield was not found, as _apply_airfield_landing
// returns null then.
json airfield_record(const Table& pt) {
  const json& d = pt.meta().data;
  return d.is_object() && d.contains("wendral_airfield") ? d["wendral_airfield"] : json(nullptr);
}

// Tells an altitude of 0 that was asked for from one never given. The waypoint's alt cannot:
// _make_moving_point writes 0 in both cases, but marks the second with null, which fails the
// number test here.
std::optional<double> asked_altitude(const Table& pt) {
  const json& d = pt.meta().data;
  if (d.is_object() && d.contains("wendral_asked_alt") && d["wendral_asked_alt"].is_number())
    return d["wendral_asked_alt"].get<double>();
  return std::nullopt;
}

// Moves the waypoint onto the airfield's own position, whatever x and y it was built with, and
// returns a record of what was written. An unknown airfield gives null before anything is set,
// leaving the waypoint as it was.
json _apply_airfield_landing(kestrix::Mission& mission, Table& pt, std::int64_t airdrome_id) {
  kestrix::Airport* airport = airport_of(mission, airdrome_id);
  if (!airport) return nullptr;
  const double x = airport->position.x, y = airport->position.y;
  pt.set("x", Value(x));
  pt.set("y", Value(y));
  pt.set("airdromeId", Value(airport->id));
  // Links to a pad left from an earlier landing are dropped, so that the waypoint names one
  // landing place and not two.
  pt.erase("helipadId");
  pt.erase("linkUnit");
  pt.set("alt_type", Value("BARO"));
  auto ground = flight_common::editor_ground_height(mission, x, y);
  // With no ground height known, the altitude already on the waypoint stays. The record reads it
  // back from the table for that reason, and its altitude_source says which of the two happened.
  if (ground) pt.set("alt", Value(*ground));
  json rec = json::object();
  rec["airdrome_id"] = airport->id;
  rec["airfield"] = airport->name;
  rec["snapped_to_airfield"] = true;
  rec["altitude_m"] = kestrix::as_number(pt.find("alt")).value_or(0.0);
  rec["altitude_source"] = ground ? "the ground at the airfield" : AIRFIELD_HEIGHT_KEPT;
  return rec;
}

json pad_record(const Table& pt) {
  const json& d = pt.meta().data;
  return d.is_object() && d.contains("wendral_pad") ? d["wendral_pad"] : json(nullptr);
}

// Puts a landing on a ship's deck or a static pad. The checks that can refuse run before the first
// write to the waypoint, so a refusal leaves it untouched; keep new checks above the pt.set calls.
json _apply_pad_landing(kestrix::Mission& mission, Table& pt, const json& wp, const naming::GroupRecord* flying) {
  if (!flying)
    throw std::logic_error("pad_group_id needs to know what is landing -- pad capacity is airframe-dependent (an escort "
                           "takes helicopters but no planes). This is a bug in wendral, not a bad argument.");
  // The optional is dereferenced unchecked: the caller must have made sure that wp holds
  // pad_group_id, as _make_moving_point does.
  const std::int64_t pad_group_id = *opt_int(wp, "pad_group_id");
  const naming::GroupRecord pad = naming::_find_group(mission, pad_group_id);
  if (pad.category != "ship" && pad.category != "static")
    throw RouteRefusal("pad_group_id " + std::to_string(pad_group_id) + " refers to a " + pyfmt::repr(pad.category) +
                       " group. Only ship groups (carriers and other decks) and static groups (FARPs, helipads) can be "
                       "landed on. Nothing was changed.");
  flight_common::refuse_other_sides_pad(mission, pad_group_id, flying->coalition, "land on", "Nothing was changed.");
  const bool helicopter = flying->category == "helicopter";
  const TableRef unit =
      pads::resolve_pad_unit(pad.group, helicopter, opt_int(wp, "pad_unit_id"), pad.category, "Nothing was changed.");
  // Ships and statics part ways from here on. The deck check is made for ships and its findings
  // end up as warnings in the record; the ground height is looked up for statics, and stays empty
  // for a ship.
  const bool is_static = pad.category == "static";
  const std::vector<std::string> unchecked =
      is_static ? std::vector<std::string>{}
                : deck_kinds::check(mission, flying->category, deck_kinds::types_of(flying->group), *unit,
                                    deck_kinds::Use::Landing, "Nothing was changed.");
  std::optional<double> ground;
  if (is_static) {
    auto coord = [&](const char* k) { return kestrix::as_number(unit->find(k)).value_or(0.0); };
    ground = flight_common::editor_ground_height(mission, coord("x"), coord("y"));
  }
  pads::PadWaypoint at = pads::pad_waypoint_values(*unit, is_static, ground);
  // A FARP's ground height unknown, the altitude given stands; any other written in its place is named.
  const std::optional<double> given = opt_num(wp, "altitude_m");
  // With 120 m asked and no terrain data, at.alt becomes 120, so the comparison further down finds
  // no difference and no correction is reported.
  if (is_static && !ground && given) at.alt = *given;
  // The pad's own speed is the starting value; planes and helicopters replace it with the editor's
  // landing speed for their category.
  double speed = at.speed;
  if (flying->category == "plane") speed = flight_common::ME_LANDING_SPEED_PLANE_MS;
  if (flying->category == "helicopter") speed = flight_common::ME_LANDING_SPEED_HELICOPTER_MS;
  const Value* unit_id = unit->find("unitId");
  pt.set("x", Value(at.x));
  pt.set("y", Value(at.y));
  pt.set("alt", Value(at.alt));
  pt.set("alt_type", Value("BARO"));
  // Both keys carry the same unit id, and a unit without one leaves both nil.
  pt.set("helipadId", unit_id ? *unit_id : Value());
  pt.set("linkUnit", unit_id ? *unit_id : Value());
  // A speed asked for has already been written in metres per second by _make_moving_point, so it
  // must not be overwritten here.
  if (!opt_num(wp, "speed_kmh")) pt.set("speed", Value(speed));
  json rec = json::object();
  rec["pad_group_id"] = wp["pad_group_id"];
  rec["pad_unit_id"] = unit_id ? kestrix::as_json(*unit_id) : json(nullptr);
  rec["pad_unit_type"] = kestrix::text_field(*unit, "type") ? json(*kestrix::text_field(*unit, "type")) : json(nullptr);
  rec["pad_kind"] = pad.category;
  rec["snapped_to_pad"] = true;
  if (!unchecked.empty()) rec["warnings"] = unchecked;
  rec["altitude_m"] = at.alt;
  rec["altitude_source"] = !is_static ? "sea level"
                           : ground   ? "terrain height"
                           : given    ? "as given -- no terrain data for this theater to read the ground height from"
                                      : "0 -- no terrain data for this theater, so the real ground height is unknown";
  // Differences under 0.05 m are ignored, as they would hardly show in the one-decimal figures of
  // the report. Asked at 30.04 m and written at 30 m, nothing is said; asked at 30.2 m, the
  // correction is recorded.
  if (given && std::fabs(*given - at.alt) >= 0.05) {
    json fix = json::object();
    fix["code"] = "pad_altitude_replaced";
    fix["waypoint_name"] = kestrix::shown_name(pt).value_or("");
    fix["requested_altitude_m"] = flight_common::one_decimal(*given);
    fix["written_altitude_m"] = flight_common::one_decimal(at.alt);
    fix["terrain_height_m"] = ground ? json(flight_common::one_decimal(*ground)) : json(nullptr);
    fix["message"] = "a landing on " + pyfmt::repr(pad.group.name().value_or("")) + " was asked at " +
                     flight_common::whole_text(*given) + " m; the Mission Editor puts a landing on a " +
                     (is_static ? "FARP's pad at the ground's height there" : "ship's deck at sea level") +
                     ", so THIS WAS CORRECTED and it is written at " + flight_common::whole_text(at.alt) + " m BARO.";
    // The correction is kept on the waypoint and not in the returned record, so that write_in_baro
    // can remove it when its own correction replaces this one.
    marks(pt)["wendral_pad_altitude_fix"] = std::move(fix);
  }
  return rec;
}

// A null plan means there is nothing to claim and comes back as null without touching the mission.
// A write that yields nothing also gives null, so callers have one empty value to test.
json write_claim(Session& session, const json& planned) {
  if (planned.is_null()) return nullptr;
  return flight_common::write_airfield_claim(*session.mission, planned).value_or(json(nullptr));
}

// Plans and writes the claim in one go. An empty plan is turned into null, which write_claim
// passes straight through.
json _claim_landing_airfield(Session& session, const naming::GroupRecord& flight, std::int64_t airdrome_id) {
  return write_claim(session, flight_common::plan_airfield_claim(*session.mission,
                                                                 airport_of(*session.mission, airdrome_id), flight)
                                  .value_or(json(nullptr)));
}

// Builds a waypoint from the caller's spec and returns it without putting it into a route. The
// landing placements come last on purpose: they overwrite the position, altitude and alt_type set
// earlier. Facts that the waypoint's own fields cannot hold, such as whether an altitude was asked
// for, are left as marks in its meta for the readers above.
TableRef _make_moving_point(kestrix::Mission& mission, const json& spec, std::string_view category,
                            std::string_view label, const naming::GroupRecord* flying, bool start_kept,
                            bool no_waypoint0) {
  const auto airdrome_id = opt_int(spec, "airdrome_id");
  refuse_unknown_airdrome(mission, airdrome_id, label);
  const kestrix::Point at = flight_common::_point_from_position(mission, spec.at("position"));
  // A missing type and an empty one are treated alike, as a turning point.
  std::string type = opt_text(spec, "type").value_or("");
  if (type.empty()) type = "Turning Point";
  const auto action = action_of_type(type);
  if (!action)
    throw RouteRefusal("Unknown waypoint type " + pyfmt::excerpt(pyfmt::repr(type)) + ". Valid types: " + accepted_type_names() + ".");
  const auto altitude = opt_num(spec, "altitude_m");
  const auto speed_kmh = opt_num(spec, "speed_kmh");
  // Altitude and speed start at 0 when not given; what was really asked is recorded separately
  // below.
  TableRef pt = ground_groups::waypoint_shape(at.x, at.y, altitude.value_or(0.0), *action, 0.0);
  pt->set("type", Value(editor_type_of(type)));
  if (auto name = opt_text(spec, "name")) {
    pt->set("name", Value(*name));
    // The empty text asked for is kept as an empty name key when saved; a name never asked for is left out.
    if (name->empty()) marks(*pt)[editor_defaults::NAME_KEY] = true;
  }
  set_refuel_rearm_time(*pt);
  // The label names the field, and the message needs the waypoint: "waypoints[2].airdrome_id" is
  // cut by its 12-character suffix to "waypoints[2]". A label that is the suffix alone, or lacks
  // it, falls back to the general wording.
  const std::string which = label.size() > 12 && label.substr(label.size() - 12) == ".airdrome_id"
                                ? std::string(label.substr(0, label.size() - 12))
                                : std::string("The new waypoint");
  pt->set("formation_template",
          Value(formation_template_for(*action, type, opt_text(spec, "formation_template"), std::nullopt, which)));
  // Null is written on purpose when no altitude was given; asked_altitude depends on the
  // difference between null and a number.
  marks(*pt)["wendral_asked_alt"] = altitude ? json(*altitude) : json(nullptr);
  // The spec gives km/h and the waypoint holds metres per second: 720 km/h is stored as 200.
  if (speed_kmh) pt->set("speed", Value(*speed_kmh / 3.6));
  const bool anchor = is_anchor_action(*action);
  // A start on a deck or pad is the group's, set where the group's start is set, never by a waypoint built here.
  const std::string deck_start =
      std::string(no_waypoint0 ? "The route has no waypoint 0 yet: give it one first (at an airfield with airdrome_id, "
                                 "or in the air), then, to start the flight on a ship's deck or a FARP's pad, give "
                                 "modify_waypoint waypoint 0 with type "
                               : "To start the flight on a ship's deck or a FARP's pad, give modify_waypoint waypoint "
                                 "0 with type ") +
      pyfmt::repr(is_parking_start_action(*action) ? editor_type_of(type) : std::string("TakeOffParking")) +
      " and pad_group_id, or build it there with one of the sixteen create_*_flight tools and their pad_group_id.";
  // Refuses a pad on a take-off first, with advice on how to start there, and then on anything
  // else that is not a landing. Past this block a pad_group_id therefore implies a landing action,
  // which the placement at the end relies on.
  if (opt_int(spec, "pad_group_id")) {
    // A pad unit given alone is named as given.
    const std::string given = spec.contains("wendral_pad_given") && spec["wendral_pad_given"].is_string()
                                  ? spec["wendral_pad_given"].get<std::string>()
                                  : "pad_group_id";
    if (is_takeoff_action(*action))
      throw RouteRefusal(given + " is only valid on a landing waypoint, not on the take-off " + pyfmt::repr(type) +
                         ": a start on a deck or pad is a property of the group, not of a waypoint built here. "
                         "Nothing was changed. " + deck_start);
    if (!is_landing_action(*action))
      throw RouteRefusal("pad_group_id is only valid on a landing waypoint, not " + pyfmt::repr(type) +
                         ". To DEPART from a deck, pass pad_group_id to one of the sixteen task tools instead -- the "
                         "spawn is a property of the group, not of a waypoint.");
  }
  // A take-off or landing has to name its place unless the caller says the start is kept. A
  // landing may give an airfield or a pad; a take-off gets past this with an airfield alone, since
  // one with a pad was refused above.
  if (anchor && !airdrome_id && !opt_int(spec, "pad_group_id") && !start_kept) {
    if (is_takeoff_action(*action))
      throw RouteRefusal("Waypoint type " + pyfmt::repr(type) +
                         " is a takeoff/landing waypoint and requires airdrome_id (the airfield it departs from). "
                         "Nothing was changed. Use list_airfields to find a valid airfield id. " + deck_start);
    throw RouteRefusal("Waypoint type " + pyfmt::repr(type) +
                       " is a takeoff/landing waypoint and requires airdrome_id (the airfield it departs from or lands "
                       "at), or pad_group_id to recover on a ship or FARP. Use list_airfields to find a valid airfield "
                       "id.");
  }
  // Defaults come first and the caller's wishes after them: take-offs have a locked arrival time
  // and every waypoint a locked speed, then a given ETA locks the time too, and a given
  // speed_locked has the last word on speed.
  pt->set("ETA_locked", Value(is_takeoff_action(*action)));
  pt->set("speed_locked", Value(true));
  if (auto eta = opt_num(spec, "ETA")) {
    pt->set("ETA", Value(*eta));
    pt->set("ETA_locked", Value(true));
  }
  if (auto locked = opt_bool(spec, "speed_locked")) pt->set("speed_locked", Value(*locked));
  std::optional<std::string> alt_type;
  if (auto asked = opt_text(spec, "alt_type")) {
    // Two private keys carry the history of an earlier RADIO request to the validation. The held
    // value is passed on when it is an integer; any other kind, or none, becomes an empty
    // optional.
    const json held = spec.value("wendral_radio_held", json());
    alt_type = validate_alt_type(*asked, altitude, category, spec.value("wendral_radio_given_back", false),
                                 held.is_number_integer() ? std::optional<std::int64_t>(held.get<std::int64_t>())
                                                          : std::nullopt);
    pt->set("alt_type", Value(*alt_type));
  }
  // A take-off gets the airfield's id and keeps the position from the spec, while a landing is
  // also moved onto the field. The result is marked even when null, and airfield_record reads it
  // back.
  if (airdrome_id) {
    pt->set("airdromeId", Value(*airdrome_id));
    if (is_landing_action(*action)) marks(*pt)["wendral_airfield"] = _apply_airfield_landing(mission, *pt, *airdrome_id);
  }
  if (opt_int(spec, "pad_group_id")) {
    // A RADIO reference asked for it is written in BARO by the tool, which names the change.
    marks(*pt)["wendral_pad"] = _apply_pad_landing(mission, *pt, spec, flying);
  }
  return pt;
}

// Changes the altitude reference while keeping the waypoint at the same height in the air. Over
// ground at 400 m, 1500 m BARO becomes 1100 m RADIO, and 300 m RADIO becomes 700 m BARO. Returns
// null unless the RADIO limit cut the altitude down, in which case it returns the report of that.
json set_alt_type(kestrix::Mission& mission, Table& wp, const std::string& alt_type, bool altitude_asked,
                  std::int64_t index, bool filled_in) {
  // A waypoint without alt_type is read as BARO, so setting BARO on it converts nothing.
  const std::string held = kestrix::text_field(wp, "alt_type").value_or("BARO");
  const auto alt_now = kestrix::as_number(wp.find("alt"));
  json capped = nullptr;
  // No conversion is made when the caller gave the altitude, since that figure already belongs to
  // the new reference, nor when the reference stays the same; converting then would add or
  // subtract the ground a second time.
  if (!altitude_asked && alt_now && held != alt_type) {
    auto [x, y] = route_eta::_xy(wp);
    const std::optional<double> known = flight_common::editor_ground_height(mission, x, y);
    // Unknown ground counts as 0, which carries the number over as it is, limits aside. The
    // optional itself is kept so that the report can say the height was not known.
    const double ground = known.value_or(0.0);
    // The limits guard both directions. Going to BARO, a negative RADIO altitude is raised to the
    // ground; going to RADIO, a waypoint below the terrain becomes 0 and one too high is held at
    // the maximum.
    const double converted = alt_type == "BARO" ? std::max(ground, *alt_now + ground)
                                                : std::clamp(*alt_now - ground, 0.0, _RADIO_ALT_MAX_M);
    wp.set("alt", Value(converted));
    // Worked out from the altitude read before the write, so the report shows the height before
    // the cut. At 2000 m BARO over ground at 400 m this is 1600, while the box limit of 1200 is
    // what gets written.
    const double above = *alt_now - ground;
    if (alt_type == "RADIO" && above > _RADIO_ALT_MAX_M) {
      using flight_common::whole_text;
      capped = json::object();
      capped["code"] = "radio_altitude_capped";
      capped["waypoint_index"] = index;
      capped["waypoint_name"] = kestrix::shown_name(wp).value_or("");
      capped["requested_altitude_m"] = flight_common::one_decimal(above);
      capped["written_altitude_m"] = flight_common::one_decimal(converted);
      capped["terrain_height_m"] = known ? json(flight_common::one_decimal(*known)) : json(nullptr);
      capped["max_altitude_m"] = _RADIO_ALT_MAX_M;
      capped["message"] =
          "waypoint " + std::to_string(index) +
          (filled_in ? " was given no altitude_m and took the Mission Editor's " : " stood at ") +
          whole_text(*alt_now) + " m " + held + ", " +
          whole_text(above) + " m above the ground there (" +
          (known ? whole_text(*known) + " m" : std::string("the ground height is not known here, so 0 m was used")) +
          "), and alt_type='RADIO' caps the altitude at " + whole_text(_RADIO_ALT_MAX_M) +
          " m: THIS WAS CORRECTED and the waypoint is written at " + whole_text(converted) +
          " m RADIO, as the Mission Editor's radio-altitude box (0-1200 m) holds it. Pass altitude_m with "
          "alt_type='BARO' to keep it higher.";
    }
  }
  // The reference is set in every case, including those where the altitude needed no conversion.
  wp.set("alt_type", Value(alt_type));
  return capped;
}

// Tells whether a waypoint stands on a deck, pad or airfield, where RADIO does not apply. Waypoint
// 0 is judged as the flight's start and later ones as landings; a landing that names no place
// gives false and may keep RADIO.
bool written_in_baro(const kestrix::Mission& mission, const Table& wp, std::int64_t index) {
  if (index == 0) return flight_start::read(mission, wp).anchored();
  if (!flight_start::is_landing(wp)) return false;
  return flight_start::landing_place(mission, wp).named();
}

// The guarded way into write_in_baro: null means that the waypoint was left alone, either because
// RADIO was not in play or because it is not tied to a place on the ground.
json radio_in_baro(kestrix::Mission& mission, Table& wp, std::int64_t index, bool radio,
                   std::optional<double> requested, bool asked) {
  if (!radio || !written_in_baro(mission, wp, index)) return nullptr;
  return write_in_baro(mission, wp, index, requested, asked);
}

// The comparison ignores case, so "radio" counts as well; a missing alt_type does not.
bool asks_radio(const json& spec) {
  const auto asked = opt_text(spec, "alt_type");
  return asked && pystr::upper(*asked) == "RADIO";
}

// Rewrites a RADIO take-off or landing in BARO and returns the report of it. It makes no test of
// its own whether the waypoint is anchored, so call it through radio_in_baro or after
// written_in_baro. The requested altitude affects the wording alone, never what is written.
json write_in_baro(kestrix::Mission& mission, Table& wp, std::int64_t index, std::optional<double> requested,
                   bool asked) {
  using flight_common::whole_text;
  const bool takeoff = index == 0;
  // The deck, pad or airfield of the take-off, as its start reads it, or of the landing.
  flight_start::LandingPlace at;
  if (takeoff) {
    flight_start::Start start = flight_start::read(mission, wp);
    // The holder is moved out of the start, which must not be read for it afterwards.
    at = {std::move(start.holder), start.airdrome};
  } else {
    at = flight_start::landing_place(mission, wp);
  }
  const std::optional<flight_start::Holder>& holder = at.holder;
  const bool ship = holder && holder->ship();
  auto [x, y] = route_eta::_xy(wp);
  const std::optional<double> ground = flight_common::editor_ground_height(mission, x, y);
  // A deck is at sea level, as a landing there is placed; elsewhere the ground, a take-off at 0 where it is not
  // known and a landing at the altitude it holds.
  if (ship)
    wp.set("alt", Value(pads::SHIP_PAD_ALT_M));
  else if (ground)
    wp.set("alt", Value(*ground));
  else if (takeoff)
    wp.set("alt", Value(0.0));
  wp.set("alt_type", Value("BARO"));
  // The pad placement's own correction of the altitude asked is this one.
  if (holder && wp.meta().data.is_object()) wp.meta().data.erase("wendral_pad_altitude_fix");
  // Read back from the table and not taken from the ground height, because a landing over unknown
  // ground keeps the altitude it had.
  const double written = kestrix::as_number(wp.find("alt")).value_or(0.0);
  std::string place, rule;
  // A deck or pad takes precedence over an airfield in the wording. Without a holder, an airfield
  // id that is not found in the mission is shown by its number.
  if (holder) {
    place = "on " + pyfmt::repr(holder->unit.name().value_or("")) + " (group " +
            pyfmt::repr(holder->rec.group.name().value_or("")) + ")";
    rule = ship ? "a ship's take-offs and landings in BARO at sea level"
                : "a FARP's take-offs and landings in BARO at the ground's height";
  } else {
    const std::optional<std::int64_t>& id = at.airdrome;
    const kestrix::Airport* airport = id ? airport_of(mission, *id) : nullptr;
    place = "at " + (airport ? airport->name : "airfield " + std::to_string(id.value_or(0)));
    rule = "an airfield's take-offs and landings in BARO at the field's height";
  }
  json rec = json::object();
  rec["code"] = "radio_altitude_replaced";
  rec["waypoint_index"] = index;
  rec["waypoint_name"] = kestrix::shown_name(wp).value_or("");
  rec["requested_altitude_m"] = requested ? json(flight_common::one_decimal(*requested)) : json(nullptr);
  rec["written_altitude_m"] = flight_common::one_decimal(written);
  rec["terrain_height_m"] = ground ? json(flight_common::one_decimal(*ground)) : json(nullptr);
  // Three wordings: the waypoint already held RADIO without the caller asking for it, the caller
  // asked for RADIO with an altitude, or the caller asked for RADIO and gave none.
  const std::string was = !asked ? "held " + whole_text(requested.value_or(0.0)) + " m RADIO"
                          : requested ? "was asked at " + whole_text(*requested) + " m RADIO"
                                      : std::string("was asked in alt_type='RADIO'");
  rec["message"] = "waypoint " + std::to_string(index) + (takeoff ? ", a take-off " : ", a landing ") + place + ", " +
                   was + "; the Mission Editor writes " + rule +
                   ", so THIS WAS CORRECTED and the waypoint is written at " +
                   whole_text(written) + " m BARO, " +
                   (ship     ? "sea level."
                    : ground ? "the ground there."
                             : "as the ground height there is not known.");
  return rec;
}

// air_lift::put_in_the_air makes the change and this puts it into words. The old action has to be
// passed in, because the waypoint is read here after that call and shows its new one.
json leave_the_ground(kestrix::Mission& mission, Table& wp, std::string_view cat, std::int64_t index,
                      std::string_view old_action) {
  const auto [alt, kmh] = air_lift::put_in_the_air(mission, wp, cat, index);
  json note = json::object();
  note["code"] = "waypoint_left_the_ground";
  // A start from the ground holds the values of an air start there, as the editor's files hold them.
  const bool ground_start = is_ground_start_action(kestrix::text_field(wp, "action").value_or(""));
  // One that leaves it had no airfield or pad link to clear.
  const bool from_ground_start = is_ground_start_action(old_action);
  note["message"] = "waypoint " + std::to_string(index) +
                    (ground_start        ? " is now a start from the ground where it is, so it was given the values "
                                           "the Mission Editor writes on one: "
                     : from_ground_start ? " is no longer a start from the ground, so it was given the Mission "
                                           "Editor's values for a waypoint in the air: "
                                         : " is no longer a take-off or landing, so it was given the Mission Editor's "
                                           "values for a waypoint in the air: ") +
                    pyfmt::format_f(alt, 0) + " m BARO at " + pyfmt::format_f(kmh, 0) + " km/h" +
                    (from_ground_start ? "" : ", with its airfield or pad link cleared") +
                    ". Pass altitude_m or speed_kmh to set others.";
  return note;
}

// ---- Ground waypoints ---------------------------------------------------------------------------------

json _ground_wp_altitude(kestrix::Mission& mission, Table& pt, std::string_view cat, std::optional<double> asked,
                         std::int64_t index) {
  // Gives a ground or naval waypoint the height of the terrain under it, whatever altitude was
  // asked. Null means there is nothing to report, not that nothing was written: the altitude may
  // have been set all the same.
  if (cat != "vehicle" && cat != "ship") return nullptr;
  std::optional<double> height;
  // Failing to read the position or the height is not an error for the caller; the waypoint keeps
  // its altitude.
  try {
    auto [x, y] = route_eta::_xy(pt);
    height = flight_common::editor_ground_height(mission, x, y);
  } catch (const std::exception&) {
    return nullptr;
  }
  if (!height) return nullptr;
  pt.set("alt", Value(*height));
  // Asked at 100 m where the ground is at 152.4 m, a note is returned; with no altitude asked, or
  // exactly the ground's, the height is written silently.
  if (!asked || *asked == *height) return nullptr;
  json rec = json::object();
  rec["code"] = "ground_waypoint_altitude_not_used";
  rec["waypoint_index"] = index;
  rec["requested_altitude_m"] = flight_common::one_decimal(*asked);
  rec["written_altitude_m"] = flight_common::one_decimal(*height);
  rec["message"] = "waypoint " + std::to_string(index) + " was given altitude_m " + flight_common::whole_text(*asked) +
                   " m; it is written at " + flight_common::whole_text(*height) +
                   " m, the ground height there, as the Mission Editor writes every " +
                   (cat == "ship" ? "ship" : "vehicle") + " waypoint. Nothing needs doing.";
  return rec;
}

// Looks for a ground movement action on the waypoint itself, then on the one before it, and
// settles on "Off Road" when neither has one. The second pointer may be null, as for the first
// waypoint of a route.
std::string vehicle_turning_action(const Table& wp, const Table* before) {
  for (const Table* t : {&wp, before})
    if (t)
      if (auto action = kestrix::text_field(*t, "action"); action && is_ground_move_action(*action)) return *action;
  return "Off Road";
}

// Lets a vehicle waypoint carry on the way its predecessor moves. An explicit type other than
// "Turning Point" is left as asked, whereas a missing or empty type inherits.
void _inherit_ground_action(const std::vector<TableRef>& route, std::string_view cat, Table& pt,
                            const std::optional<std::string>& asked_type) {
  const bool turning = asked_type == "Turning Point";
  if (cat != "vehicle" || (asked_type && !asked_type->empty() && !turning)) return;
  const Table* neighbour = nullptr;
  // Works for a waypoint already in the route and for one still to be added. The first takes the
  // waypoint before it, or none if it leads the route; the second is treated as going at the end
  // and takes the last one.
  auto here = std::find_if(route.begin(), route.end(), [&](const TableRef& t) { return t.get() == &pt; });
  if (here != route.end()) {
    if (here != route.begin()) neighbour = (here - 1)->get();
  } else if (!route.empty()) {
    neighbour = route.back().get();
  }
  // A turning point takes an action and keeps its type. It is settled even with no neighbour, and
  // an action the waypoint already has wins over the neighbour's.
  if (turning) {
    pt.set("action", Value(vehicle_turning_action(pt, neighbour)));
    repeat_custom_template(pt, neighbour);
    return;
  }
  if (!neighbour) return;
  const Value* action = neighbour->find("action");
  const Value* type = neighbour->find("type");
  // Type and action are copied as a pair or not at all, so a neighbour lacking either leaves this
  // waypoint unchanged instead of mixing the two sources.
  if (!action || !type || action->is_nil() || type->is_nil()) return;
  pt.set("type", *type);
  pt.set("action", *action);
  repeat_custom_template(pt, neighbour);
}

// Returns metres per second, taken from the waypoint before this index. The default for a stopped
// predecessor applies to index 1 alone: after a stop at waypoint 3, waypoint 4 gets 0.
double editor_ground_waypoint_speed(const Table& prev, std::int64_t index, std::string_view cat) {
  const double previous = kestrix::as_number(prev.find("speed")).value_or(0.0);
  if (index == 1 && previous == 0) return cat == "ship" ? SHIP_FIRST_LEG_MS : VEHICLE_FIRST_LEG_MS;
  return previous;
}

json _ground_speed_note(double speed_ms, std::int64_t index) {
  json note = json::object();
  // Rounding hides the residue of the unit conversion: 5.55556 m/s comes out as 20.0 km/h and not
  // 20.000016.
  note["speed_kmh"] = pyfmt::round(speed_ms * 3.6, 3);
  note["taken_from"] = index == 1 ? "the Mission Editor's first leg after a stopped start"
                                  : "the previous waypoint, as the Mission Editor";
  note["capped"] = false;
  note["capped_by"] = nullptr;
  return note;
}

// ---- Advisories ------------------------------------------------------------------------------------------

json _over_max_speed_warnings(const kestrix::Group& g, std::string_view cat, const IndexedSpeeds& indexed,
                              const std::optional<IndexedSpeeds>& given) {
  // Collects speed advisories without changing the route. The indexed speeds are those to examine;
  // the given ones, if passed, are those the caller named, which decides whether a record is
  // attributed to the caller or to the route.
  json out = json::array();
  // A speed of 0 counts as not set, the same as an empty one.
  auto set = [](const std::optional<double>& s) { return s && *s != 0; };
  if (cat != "plane" && cat != "helicopter") {
    std::vector<std::int64_t> named;
    for (const auto& [i, s] : given ? *given : indexed)
      if (set(s)) named.push_back(i);
    // A check that throws loses its own advisory and nothing more; the results of the others are
    // still returned. The two further try blocks follow the same rule.
    try {
      if (auto rec = flight_common::_ground_speed_not_held_record(cat, named)) out.push_back(*rec);
    } catch (const std::exception&) {
    }
    return out;
  }
  std::vector<TableRef> points = route_points::of(*g.node());
  // An empty optional and an empty set differ here: without a list every speed counts as the
  // caller's, while an empty list means that none does. Given waypoint 2 alone, a record for 2
  // says "caller" and one for 3 says "route".
  std::optional<std::set<std::int64_t>> asked;
  if (given) {
    asked.emplace();
    for (const auto& [i, s] : *given)
      if (set(s)) asked->insert(i);
  }
  std::vector<std::int64_t> set_here;
  for (const auto& [i, s] : indexed) {
    if (!set(s)) continue;
    // An index outside the route gives null. The speed is then still checked against the maximum,
    // just without the tests that need the waypoint.
    const Table* wp = i >= 0 && i < static_cast<std::int64_t>(points.size()) ? points[static_cast<std::size_t>(i)].get()
                                                                             : nullptr;
    if (wp && is_takeoff_action(kestrix::text_field(*wp, "action").value_or(""))) continue;
    const bool named = !asked || asked->count(i);
    // Collected before the unlocked speeds are skipped, so the closing record on speeds that
    // cannot be verified covers those too.
    if (named) set_here.push_back(i);
    // An unlocked speed is the one the editor's solver derives from the arrival times, whatever was asked; the
    // derived-speed record reports it.
    const Value* locked = wp ? wp->find("speed_locked") : nullptr;
    if (locked && kestrix::empty_or_false(locked)) continue;
    try {
      if (auto rec = flight_common::_speed_over_max_record(g, *s, i, std::string(), named ? "caller" : "route"))
        out.push_back(*rec);
    } catch (const std::exception&) {
    }
  }
  try {
    // Asked once for the whole group after the loop, as it needs the full list of indices.
    if (auto rec = flight_common::_speed_unverifiable_record(g, set_here)) out.push_back(*rec);
  } catch (const std::exception&) {
  }
  return out;
}

// The empty kind returned for vehicles that may swim switches the shore checks off, since
// leg_warnings answers with an empty list for anything but "vehicle" and "ship".
std::string_view shore_side_kind(std::string_view cat, const kestrix::Group& group) {
  return cat == "vehicle" && ground_groups::may_swim(group) ? std::string_view() : cat;
}

json water_warnings(kestrix::Mission& mission, std::string_view cat, const std::vector<NamedPlace>& places) {
  json out = json::array();
  if (cat != "vehicle" && cat != "ship") return out;
  const std::string theatre = map_area::map_name(mission);
  // Made once and used for all the places in the list.
  const terrain_checks::MapWater water(theatre);
  for (const auto& [where, at] : places) {
    const auto [x, y] = at;
    const std::optional<bool> wet = water.at(x, y);
    // Warns of a ship on land or a vehicle on water. The comparison covers both: for a ship, wet
    // equal to true is as it should be, and for a vehicle, wet equal to false. Where water is not
    // known, nothing is said.
    if (!wet || *wet == (cat == "ship")) continue;
    const route_sides::Surface surface = route_sides::surface_of(theatre, x, y, *wet);
    const std::string& shown = surface.name;
    // A place whose coordinates cannot be converted is still reported, with this text in their
    // stead.
    std::string ll = "?/?";
    if (auto p = latlon_of(mission, x, y)) ll = pyfmt::format_f(p->lat, 5) + "/" + pyfmt::format_f(p->lon, 5);
    if (cat == "ship")
      out.push_back(where + " is on land (" + shown + ") at " + ll + " -- placement succeeded (warn only; the " +
                    (surface.by_pack ? "100 m terrain grid" : "shipped shoreline") +
                    " cannot see a quay or a narrow channel). The Mission Editor does not allow a ship's waypoint on "
                    "land.");
    else
      out.push_back(where + " is over water (" + shown + ") at " + ll +
                    " -- placement succeeded (warn only; amphibious/ford/bridge crossings are valid).");
  }
  return out;
}

// Checks the legs starting at first up to, but not including, last; leg i runs from waypoint i to
// i + 1. With four waypoints, first 1 and last 3 cover the legs 1-2 and 2-3.
json leg_warnings(kestrix::Mission& mission, std::string_view cat, const std::vector<TableRef>& route,
                  std::size_t first, std::size_t last) {
  json out = json::array();
  if (cat != "vehicle" && cat != "ship") return out;
  const std::string theatre = map_area::map_name(mission);
  const terrain_checks::MapWater water(theatre);
  const bool ship = cat == "ship";
  auto end = [&](std::size_t i) {
    const auto at = route_eta::_xy(*route[i]);
    return route_sides::LegEnd{*route[i], at, water.at(at.first, at.second)};
  };
  // Testing i + 1 against the size lets callers pass the route's size as last, and copes with an
  // empty route, where size() - 1 would wrap round.
  for (std::size_t i = first; i < last && i + 1 < route.size(); ++i) {
    const auto crossing = route_sides::route_leg_crossing(theatre, water, ship, end(i), end(i + 1));
    if (!crossing) continue;
    const auto ll = latlon_of(mission, crossing->x, crossing->y);
    // Unlike a single place in water_warnings, a crossing without latitude and longitude is left
    // out, as its sentence is built around them.
    if (!ll) continue;
    out.push_back(route_sides::crossing_words(ship, i, *crossing, ll->lat, ll->lon) + " (warn only).");
  }
  return out;
}

// Covers the whole route, with amphibious vehicles exempted through shore_side_kind.
json group_leg_warnings(kestrix::Mission& mission, std::string_view cat, const kestrix::Group& group) {
  const std::vector<TableRef> route = route_points::of(*group.node());
  return leg_warnings(mission, shore_side_kind(cat, group), route, 0, route.size());
}

json _ground_water_warnings(kestrix::Mission& mission, std::string_view cat, const std::vector<TableRef>& points,
                            std::int64_t base_index, bool single) {
  std::vector<NamedPlace> places;
  for (std::size_t off = 0; off < points.size(); ++off) {
    const Table& wp = *points[off];
    auto x = kestrix::as_number(wp.find("x")), y = kestrix::as_number(wp.find("y"));
    // A point without coordinates is skipped but still counts in the numbering: with base_index 3,
    // the second point is called waypoint 4 whether or not the first was usable.
    if (!x || !y) continue;
    places.push_back({single ? "the new waypoint"
                             : "waypoint " + std::to_string(base_index + static_cast<std::int64_t>(off)),
                      {*x, *y}});
  }
  return water_warnings(mission, cat, places);
}

// Turns the sentences about points off the map into a JSON array, which is empty and not null when
// there are none. A group without a name is passed on with an empty one.
json off_map_warnings(const kestrix::Mission& mission, const kestrix::Group& group,
                      const std::vector<TableRef>& points, std::size_t first, std::size_t end) {
  json out = json::array();
  for (std::string& said : map_area::points_off_map(mission, group.name().value_or(""), points, first, end))
    out.push_back(std::move(said));
  return out;
}

}  // namespace wendral::tools::route
