// Default route speed and the airframe maximum, each source the game's own answer before this system's.
#include "wendral/placement/route_speed.h"

#include <cmath>
#include <exception>

#include "wendral/gamedata/ed_export_data.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/placement/ed_cruise_speed.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/rounding.h"
#include "wendral/placement/terrain_findings.h"
#include "wendral/text/pyfmt.h"

namespace wendral::flight_common {

// Picks the speed a flight's route gets when none was given, and refuses speeds beyond twice the
// fastest airframe's maximum. default_route_speed_kmh tries the route's own points, then the
// cruise note built here, then a fraction of the airframe maximum, then a category constant, and
// caps the result at the maximum. Each source reports failure as an empty optional, which lets the
// next one take over. Cruise notes and route points hold m/s, while maxima and results are km/h,
// hence the factor 3.6.
std::optional<json> ed_cruise_note(const kestrix::Group& flight) {
  // The try spans the directory lookups as well as the cruise computation, so a std::exception
  // from either means no note rather than a failed placement.
  try {
    const std::optional<std::string> saved = dcs_paths::find_saved_games_dir();
    const std::optional<std::string> install = dcs_paths::find_install_dir();
    const std::string units = ed_cruise_speed::display_units(saved);
    const kestrix::FlyingTypeRef type = flight_type(flight);
    if (!type) return std::nullopt;
    return ed_cruise_speed::cruise_speed_ms(install, *type, units);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {
// A record's speed_ms when it is a finite number other than 0.
std::optional<double> usable_speed_ms(const std::optional<json>& note) {
  if (!note || !note->is_object()) return std::nullopt;
  auto it = note->find("speed_ms");
  if (it == note->end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  // Zero counts as no answer, so callers fall through to their next source instead of writing a
  // standstill speed.
  if (v == 0 || !std::isfinite(v)) return std::nullopt;
  return v;
}
}  // namespace

std::optional<double> ed_cruise_kmh(const kestrix::Group& flight) {
  const std::optional<double> ms = usable_speed_ms(ed_cruise_note(flight));
  if (!ms) return std::nullopt;
  return *ms * 3.6;
}

bool exceeds_maximum(double speed_kmh, double max_kmh) {
  // The tolerance is relative: for a maximum of 240 it is 2.4e-7 km/h, which absorbs rounding from
  // m/s conversions while 240.1 still exceeds.
  return speed_kmh > max_kmh && speed_kmh - max_kmh > 1e-9 * std::fabs(max_kmh);
}

std::optional<double> airframe_max_kmh(std::string_view type_id) { return ed_cruise_speed::max_speed_row(type_id); }

namespace {

// The fastest airframe of the game's table: its type id and maximum (km/h); none for an empty table.
std::optional<std::pair<std::string, double>> fastest_airframe() {
  std::optional<std::pair<std::string, double>> out;
  try {
    for (const auto& [id, kmh] : ed_export_data::MAX_SPEED_KMH())
      if (std::isfinite(kmh) && (!out || kmh > out->second)) out = std::make_pair(id, kmh);
  } catch (const std::exception&) {
    // A table that cannot be read looks the same as an empty one, and both callers then use
    // FASTEST_KNOWN_FALLBACK_KMH.
    return std::nullopt;
  }
  return out;
}

}  // namespace

double unreachable_speed_kmh() {
  const auto fastest = fastest_airframe();
  return 2 * (fastest ? fastest->second : FASTEST_KNOWN_FALLBACK_KMH);
}

void refuse_unreachable_speed(std::optional<double> kmh, std::string_view field, std::optional<double> shown) {
  if (!kmh) return;
  const double bound = unreachable_speed_kmh();
  // The sign is ignored, so a large negative speed is refused too. NaN fails this comparison and
  // infinity exceeds the bound, so both reach the throw.
  if (std::fabs(*kmh) <= bound) return;
  const auto fastest = fastest_airframe();
  // The test is made in km/h, but the sentence quotes shown when given, so a caller can name the
  // number in the field's own unit.
  throw PlacementRefusal(
      std::string(field) + " " + pyfmt::format_g(shown.value_or(*kmh), 6) +
      " is a speed no vehicle, ship or aircraft in DCS reaches: the fastest airframe the game ships" +
      (fastest ? " (" + fastest->first + ") has a maximum of " + whole_text(fastest->second) + " km/h"
               : std::string(" is taken as flying ") + whole_text(FASTEST_KNOWN_FALLBACK_KMH) + " km/h") +
      ", and a speed past twice that, " + whole_text(bound) + " km/h, is refused. Nothing was changed.");
}

std::string lowered_default_why(double was_kmh, std::string_view airframe, double max_kmh, std::string_view taken_from,
                                double now_kmh) {
  return whole_text(was_kmh) + " km/h is above the " + std::string(airframe) + "'s maximum of " + whole_text(max_kmh) +
         " km/h, and NOBODY ASKED FOR IT -- it was a default taken from " + std::string(taken_from) + ". Set to " +
         pyfmt::repr(CRUISE_FRACTION_OF_MAX) + " of the maximum (" + whole_text(now_kmh) +
         " km/h). A speed you SUPPLY is never changed this way; it is written as asked and reported instead.";
}

std::pair<double, json> default_route_speed_kmh(const kestrix::Group& flight, std::string_view cat, bool air_start) {
  const std::string airframe = airframe_word(flight);
  std::optional<double> speed;
  std::string taken_from;
  bool clamped = false;
  // An air start skips the route's points and begins with the cruise note.
  if (!air_start) {
    const std::vector<kestrix::TableRef> points = route_points::of(flight);
    // Walks from the last point backwards and stops at the first usable speed, so the latest
    // airborne leg decides. With points at 100, 200 and 0 m/s, the 0 is passed over and 200 gives
    // 720 km/h.
    for (auto it = points.rbegin(); it != points.rend() && !speed; ++it) {
      // Points on the ground are passed over, since their speed says nothing about cruise.
      if (auto type = text_field(**it, "type"); type && on_the_ground_type(*type)) continue;
      const std::optional<double> ms = number_field(**it, "speed");
      if (!ms || !std::isfinite(*ms) || !(*ms > 0)) continue;
      speed = *ms * 3.6;
      taken_from = "the route's established cruise";
    }
  }
  const std::optional<double> max_row = airframe_max_kmh(flight_type_id(flight).value_or(""));
  // From here 0 stands for an unknown maximum, and every later use of max tests for it first.
  const double max = max_row.value_or(0);
  if (!speed) {
    const std::optional<json> note = ed_cruise_note(flight);
    // Set before the note is known to be usable; if it is not, speed stays empty and a later
    // branch overwrites this text.
    taken_from = "ED getCruiseSpeed, me_route.lua:2491";
    if (const std::optional<double> ms = usable_speed_ms(note)) {
      speed = *ms * 3.6;
      auto c = note->find("clamped_to_max_speed");
      clamped = c != note->end() && c->is_boolean() && c->get<bool>();
      // Held at the maximum by the editor: exactly the maximum. Its m/s form times 3.6 can come out a hair
      // above it (240 / 3.6 * 3.6 > 240), which would read as a default above the maximum.
      if (clamped && max != 0) speed = max;
    }
  }
  if (!speed && max != 0) {
    speed = CRUISE_FRACTION_OF_MAX * max;
    taken_from = pyfmt::repr(CRUISE_FRACTION_OF_MAX) +
                 " of the airframe maximum -- ED does not declare a cruise speed this server can read for this airframe";
  }
  // Last resort, which guarantees that speed holds a value when it is dereferenced below.
  if (!speed) {
    speed = cat == "helicopter" ? CATEGORY_DEFAULT_HELICOPTER_KMH : CATEGORY_DEFAULT_OTHER_KMH;
    taken_from = "the category constant, this airframe declaring no maximum";
  }
  // Kept before the cap so that the note can report both the replaced speed and the new one.
  const double was = *speed;
  bool lowered = false;
  // Applies to whichever source won, including a speed read from the route. The result drops to
  // the fraction of the maximum, not to the maximum itself.
  if (max != 0 && exceeds_maximum(*speed, max)) {
    speed = CRUISE_FRACTION_OF_MAX * max;
    lowered = true;
  }
  json note;
  note["speed_kmh"] = one_decimal(*speed);
  note["taken_from"] = taken_from;
  note["airframe"] = airframe;
  note["airframe_max_kmh"] = max != 0 ? whole(max) : json(nullptr);
  // Either cap sets this flag; where both happened, capped_by names the later one, made here.
  note["capped"] = lowered || clamped;
  note["capped_by"] = lowered ? json("this server") : clamped ? json("ED getCruiseSpeed") : json(nullptr);
  if (clamped && !lowered)
    note["why"] = "ED's getCruiseSpeed bounded this default at the " + airframe +
                  "'s maximum, as the Mission Editor does (me_route.lua getMaxSpeed). Nothing further was changed.";
  if (lowered) {
    note["speed_was_kmh"] = one_decimal(was);
    note["why"] = lowered_default_why(was, airframe, max, taken_from, *speed);
  }
  // The returned speed is unrounded; only the note's figures are rounded.
  return {*speed, note};
}

std::optional<json> _reconcile_cruise_provenance(const std::optional<json>& cruise, const std::optional<json>& corrections) {
  // Without a cruise record or any actual corrections there is nothing to reconcile, and null or
  // empty JSON counts as absent.
  if (!cruise || cruise->is_null() || cruise->empty() || !corrections || corrections->is_null() || corrections->empty())
    return cruise;
  auto it = cruise->find("speed_source");
  // Only a source of "default" is relabelled, on a copy because the input is const; any other
  // source keeps its label even when corrections exist.
  if (it != cruise->end() && *it == "default") {
    json copy = *cruise;
    copy["speed_source"] = "corrected";
    return copy;
  }
  return cruise;
}

}  // namespace wendral::flight_common
