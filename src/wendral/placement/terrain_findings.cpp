// Terrain corrections and terrain-margin advisories over the editor's whole-metre ground.
#include "wendral/placement/terrain_findings.h"

#include <array>
#include <cmath>

#include "wendral/placement/flight.h"
#include "wendral/placement/ground_height.h"
#include "wendral/placement/rounding.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"

namespace wendral::flight_common {

namespace {
// Names are compared exactly, case included. A waypoint with one of these types gets no terrain
// finding, and its speed is not compared with the airframe's maximum.
constexpr std::array<std::string_view, 6> ON_THE_GROUND_TYPES = {"TakeOff",          "TakeOffParking",
                                                                 "TakeOffParkingHot", "TakeOffGround",
                                                                 "TakeOffGroundHot",  "Land"};
// A person's waypoint at this height or lower counts as standing on the ground; only a greater
// height is reported.
constexpr double HUMAN_ABOVE_GROUND_THRESHOLD_M = 1.0;

// Starts each record with the same three fields. The JSON type keeps insertion order, so they also
// come first in the output.
nlohmann::ordered_json head(std::string_view code, std::int64_t index, std::string_view name) {
  nlohmann::ordered_json r;
  r["code"] = code;
  r["waypoint_index"] = index;
  r["waypoint_name"] = std::string(name);
  return r;
}
}  // namespace

bool on_the_ground_type(std::string_view type) {
  for (std::string_view t : ON_THE_GROUND_TYPES)
    if (t == type) return true;
  return false;
}

TerrainFindings _terrain_findings_at(kestrix::Mission& mission, std::string_view cat, std::int64_t index,
                                     double altitude, std::string_view name, double x, double y,
                                     const std::optional<std::string>& wp_type,
                                     const std::optional<std::string>& alt_type, const FindingOptions& options) {
  // Without a ground height there is nothing to compare with, so the altitude is left alone and no
  // finding is made.
  const std::optional<double> raw = _terrain_height_at(mission, x, y);
  if (!raw) return {};
  // Comparisons and the correction use ground rounded to whole metres, while records carry the raw
  // height to one decimal. With raw ground at 412.6 the working value is 413, so an altitude of
  // 412.8 counts as below ground.
  const double ground = pyfmt::round_half_up(*raw);
  const double margin = cat == "helicopter" ? AI_TERRAIN_MARGIN_HELICOPTER_M : AI_TERRAIN_MARGIN_M;
  // Only an unset clearance falls back to 100 m. The 0 set for a person's flight or a landing is a
  // real value and is kept.
  const double clearance = options.clearance_m.value_or(TERRAIN_CLEARANCE_M);
  if (wp_type && on_the_ground_type(*wp_type)) return {};
  // Upper-casing makes "radio" match too. A missing alt_type is handled like a barometric
  // altitude.
  const bool radio = pystr::upper(alt_type.value_or("")) == "RADIO";
  bool advise_margin = options.advise_margin;
  if (options.human) {
    // A RADIO altitude is already measured from the ground, so only the other kind has the ground
    // subtracted. Over ground at 413 m, 500 m is 87 m up when barometric and 500 m up when RADIO.
    const double above = radio ? altitude : altitude - ground;
    if (above > HUMAN_ABOVE_GROUND_THRESHOLD_M) {
      nlohmann::ordered_json r = head("client_waypoint_above_ground", index, name);
      r["altitude_m"] = one_decimal(altitude);
      r["terrain_height_m"] = one_decimal(*raw);
      r["height_above_ground_m"] = one_decimal(above);
      r["message"] = "waypoint " + std::to_string(index) + " is " + whole_text(above) + " m above the ground (" +
                     whole_text(altitude) + " m over terrain at " + whole_text(ground) +
                     " m) AND THIS FLIGHT'S LEAD IS FLOWN BY A PERSON. It was written as asked. DCS designates at a "
                     "waypoint's own altitude, so a steerpoint above the ground designates a point in the air, not "
                     "the target under it -- which is what a pilot uses these for. Unless the person asked for a "
                     "profile altitude, pass altitude_m=0 and the waypoint is written at terrain height; fly the "
                     "profile from the briefing instead.";
      return {std::nullopt, std::nullopt, r};
    }
    // A person's waypoint that reaches this line is at most 1 m above the ground, where margin
    // advice would contradict the advisory above. The below-ground correction still applies to it.
    advise_margin = false;
  }
  // The checks below compare the altitude with the ground's own height, which means nothing for an
  // altitude counted from the ground.
  if (radio) return {};
  // An altitude equal to the rounded ground is not corrected; it goes on to the margin check.
  if (altitude < ground) {
    // With ground at 413 m, the default clearance gives 513 m, while the 0 clearance of a landing
    // or a person's flight gives 413 m.
    const double corrected = ground + clearance;
    std::string message = "waypoint " + std::to_string(index) +
                          (options.asked ? " was asked for " : " had no altitude asked for and would stand at ") +
                          whole_text(altitude) + " m, which is " + whole_text(ground - altitude) + " m BELOW the ground there (" +
                          whole_text(ground) + " m). THIS WAS CORRECTED and the waypoint is written at " +
                          whole_text(corrected);
    // Landing is tested before human, so it decides the wording if both are set. Both texts say
    // that no clearance was added, which holds only if the caller also set clearance_m to 0, as
    // the two public wrappers do.
    if (options.landing) {
      message +=
          " m -- terrain height exactly, with no clearance added. THIS IS A WAYPOINT THE AIRCRAFT LANDS AT: a "
          "helicopter putting troops down is landing there, not flying over it, so the clearance the route surface "
          "adds to a waypoint it cannot see being flown does not apply and the editor's own value is the right one.";
    } else if (options.human) {
      message += " m -- terrain height exactly, with no clearance added. THIS FLIGHT'S LEAD IS FLOWN BY A PERSON: "
                 "their waypoints are navigation and designation references, not altitude commands, and a waypoint "
                 "above the ground cannot be used to designate a target on it. The clearance the route surface adds "
                 "is for a waypoint an AI flies, which this is not. Pass an altitude above " +
                 whole_text(ground) + " m to fly a profile instead.";
    } else {
      message += " m -- terrain height plus " + whole_text(clearance) +
                 " m of clearance. A waypoint under the ground is not a low altitude, it is not a place, so unlike a "
                 "speed you supply it is not left as asked. THE EDITOR WOULD PUT IT AT EXACTLY " +
                 whole_text(ground) +
                 " m; the clearance is ours, because a designer in the editor can SEE an aircraft sitting on a ridge "
                 "and we cannot. Pass an altitude above " +
                 whole_text(ground) + " m to choose your own.";
    }
    nlohmann::ordered_json r = head("waypoint_below_terrain_corrected", index, name);
    r["requested_altitude_m"] = one_decimal(altitude);
    r["written_altitude_m"] = one_decimal(corrected);
    r["terrain_height_m"] = one_decimal(*raw);
    r["clearance_m"] = clearance;
    r["message"] = message;
    // Nothing is written to the waypoint here. The message says the waypoint "is written at" the
    // corrected height, so the caller has to store corrected_altitude for that to be true.
    return {corrected, r, std::nullopt};
  }
  // Over ground at 413 m, a plane is advised below 718 m and a helicopter below 565 m; exactly at
  // the limit there is no advice. No corrected altitude is returned, so the asked value stands.
  if (advise_margin && altitude < ground + margin) {
    nlohmann::ordered_json r = head("waypoint_below_ai_terrain_margin", index, name);
    r["altitude_m"] = one_decimal(altitude);
    r["terrain_height_m"] = one_decimal(*raw);
    r["margin_m"] = margin;
    r["clearance_m"] = one_decimal(altitude - ground);
    r["message"] = "waypoint " + std::to_string(index) + " is " + whole_text(altitude - ground) +
                   " m above the ground, inside this server's " + whole_text(margin) +
                   " m terrain margin for AI flights (ours, not a DCS setting). Written as asked. This is ADVICE, "
                   "not a correction: the margin matters for an AI flight and a human pilot may be flying a "
                   "deliberate low pass, and this call cannot tell which. Raise it above " +
                   whole_text(ground + margin) + " m if the flight is AI.";
    return {std::nullopt, std::nullopt, r};
  }
  return {};
}

namespace {
// The shared gate of both public functions: it unpacks the waypoint's fields and passes on only
// what can be judged, namely an aircraft category, a given altitude and a complete position.
TerrainFindings guarded(kestrix::Mission& mission, const kestrix::Table& mp, std::string_view cat, std::int64_t index,
                        std::optional<double> altitude_m, std::string_view name, const FindingOptions& options) {
  if (!altitude_m || (cat != "plane" && cat != "helicopter")) return {};
  const std::optional<double> x = number_field(mp, "x");
  const std::optional<double> y = number_field(mp, "y");
  if (!x || !y) return {};
  return _terrain_findings_at(mission, cat, index, *altitude_m, name, *x, *y, text_field(mp, "type"),
                              text_field(mp, "alt_type"), options);
}
}  // namespace

TerrainFindings terrain_altitude_findings(kestrix::Mission& mission, const kestrix::Table& mp, std::string_view cat,
                                          std::int64_t index, std::optional<double> altitude_m, std::string_view name,
                                          bool human, bool asked) {
  // For an AI flight clearance_m stays unset and so becomes 100 m. Margin advice is left on even
  // for a person's flight, because _terrain_findings_at turns it off itself.
  FindingOptions o;
  if (human) o.clearance_m = HUMAN_CLEARANCE_M;
  o.human = human;
  o.asked = asked;
  return guarded(mission, mp, cat, index, altitude_m, name, o);
}

TerrainFindings landing_altitude_findings(kestrix::Mission& mission, const kestrix::Table& mp, std::string_view cat,
                                          std::int64_t index, std::optional<double> altitude_m,
                                          std::string_view name) {
  // Margin advice is off because a landing waypoint belongs near the ground. The human flag stays
  // false, so a landing by a person's flight is not reported as a steerpoint in the air. A
  // waypoint whose type is already "Land" gets no finding at all.
  FindingOptions o;
  o.clearance_m = LANDING_CLEARANCE_M;
  o.advise_margin = false;
  o.landing = true;
  return guarded(mission, mp, cat, index, altitude_m, name, o);
}

}  // namespace wendral::flight_common
