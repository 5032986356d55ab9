// The editor's carry-over of speed and altitude to a new waypoint, and its first leg after a take-off.
#include "wendral/placement/new_waypoint.h"

#include <cmath>

#include "wendral/mission/groups/flight_start.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/ground_height.h"
#include "wendral/placement/rounding.h"
#include "wendral/placement/route_speed.h"

namespace wendral::flight_common {

namespace {
// A stored number read as the editor reads it: absent, empty or not a finite number counts as 0.
double stored_or_zero(const kestrix::Table& t, std::string_view key) {
  const std::optional<double> v = number_field(t, key);
  return v && std::isfinite(*v) ? *v : 0.0;
}
}  // namespace

// The speed comes from one of three places, and decided stops a later one from replacing an
// earlier: the cruise note for a plane's first leg after a take-off, the default route speed when
// the waypoint before has none, or else that waypoint's speed. The altitude is worked out
// afterwards and does not depend on the speed.
NewWaypoint editor_new_waypoint(kestrix::Mission& mission, const kestrix::Group& flight, std::string_view cat,
                                const kestrix::Table& prev, std::int64_t new_index, double x, double y) {
  NewWaypoint out;
  // After waypoint 0 its action is the start reader's (a stored one, else its type's).
  const std::string prev_action =
      new_index == 1 ? flight_start::read(mission, prev).action : text_field(prev, "action").value_or("");
  const bool takeoff = flight_start::starts_on_ground(prev_action);
  double prev_ms = stored_or_zero(prev, "speed");
  // A take-off waypoint stored without a speed counts as having the category's ground speed. A
  // helicopter then carries on at 150 km/h instead of falling through to the default route speed.
  if (takeoff && prev_ms == 0) prev_ms = _me_ground_speed_kmh(cat) / 3.6;

  bool decided = false;
  // A helicopter's first leg skips this branch and carries over the take-off's speed further down.
  if (takeoff && new_index == 1 && cat == "plane") {
    const std::optional<json> cruise = ed_cruise_note(flight);
    const json* ms = cruise && cruise->is_object() && cruise->contains("speed_ms") ? &(*cruise)["speed_ms"] : nullptr;
    // A cruise speed that is missing, zero or not finite cannot be used, and the default route
    // speed takes its place.
    if (ms && ms->is_number() && ms->get<double>() != 0 && std::isfinite(ms->get<double>())) {
      const bool clamped = cruise->value("clamped_to_max_speed", false);
      out.speed_kmh = ms->get<double>() * 3.6;
      out.speed_note["speed_kmh"] = one_decimal(out.speed_kmh);
      out.speed_note["taken_from"] =
          "ED getCruiseSpeed -- the Mission Editor's first leg after a take-off (me_map_window.lua:2744)";
      out.speed_note["capped"] = clamped;
      // Both arms are wrapped in json because the conditional operator needs one common type for
      // the text and the null.
      out.speed_note["capped_by"] = clamped ? json("ED getCruiseSpeed") : json(nullptr);
    } else {
      std::tie(out.speed_kmh, out.speed_note) = default_route_speed_kmh(flight, cat);
    }
    decided = true;
  }
  if (!decided && prev_ms <= 0) {
    std::tie(out.speed_kmh, out.speed_note) = default_route_speed_kmh(flight, cat);
    decided = true;
  }
  if (!decided) {
    out.speed_kmh = prev_ms * 3.6;
    const std::string taken_from =
        takeoff && cat == "helicopter"
            ? "the waypoint before, as the Mission Editor -- after a take-off a helicopter keeps the take-off's speed "
              "(me_map_window.lua:2745)"
            : "the waypoint before, as the Mission Editor (me_map_window.lua:2720)";
    out.speed_note["speed_kmh"] = one_decimal(out.speed_kmh);
    out.speed_note["taken_from"] = taken_from;
    out.speed_note["capped"] = false;
    out.speed_note["capped_by"] = nullptr;
    // 0 stands for an unknown maximum and switches the cap off. The cap applies to a carried-over
    // speed only; the two branches above bring their own speed note.
    const double max = airframe_max_kmh(flight_type_id(flight).value_or("")).value_or(0);
    if (max != 0 && exceeds_maximum(out.speed_kmh, max)) {
      // The old speed is kept before it is overwritten, because both the note and its explanation
      // quote it.
      const double was = out.speed_kmh;
      out.speed_kmh = CRUISE_FRACTION_OF_MAX * max;
      out.speed_note["speed_kmh"] = one_decimal(out.speed_kmh);
      out.speed_note["capped"] = true;
      out.speed_note["capped_by"] = "this server";
      out.speed_note["speed_was_kmh"] = one_decimal(was);
      out.speed_note["airframe_max_kmh"] = whole(max);
      out.speed_note["why"] = lowered_default_why(was, airframe_word(flight), max, taken_from, out.speed_kmh);
    }
  }
  // The note from default_route_speed_kmh may already name the airframe, so the key is filled in
  // only when absent.
  if (!out.speed_note.contains("airframe")) out.speed_note["airframe"] = airframe_word(flight);

  const std::string prev_alt_type = text_field(prev, "alt_type").value_or("");
  out.alt_type = prev_alt_type.empty() ? "BARO" : prev_alt_type;
  // A human-led flight gets no altitude, and its type is set back to "BARO" even if the waypoint
  // before was "RADIO".
  if (human_led(flight)) {
    out.alt = std::nullopt;
    out.alt_type = "BARO";
  } else if (out.alt_type == "RADIO") {
    // A RADIO altitude is measured from the ground, so it is carried over without the terrain
    // comparison. The fixed altitude after a take-off is not used here either.
    out.alt = stored_or_zero(prev, "alt");
  } else {
    double alt = takeoff ? NEW_WAYPOINT_AFTER_TAKEOFF_ALT_M : stored_or_zero(prev, "alt");
    const double ground = editor_ground_height(mission, x, y).value_or(0.0);
    // Keeps the waypoint from lying below the terrain: 2000 m after a take-off over ground at 2600
    // m becomes 2600, while 500 m over ground at 320 m stays 500. An unknown ground height counts
    // as 0.
    out.alt = std::max(alt, ground);
  }
  return out;
}

}  // namespace wendral::flight_common
