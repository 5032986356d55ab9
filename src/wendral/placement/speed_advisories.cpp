// The speed advisory records, one definition per kind, shared by every writer of waypoint speeds.
#include "wendral/placement/speed_advisories.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "wendral/placement/flight.h"
#include "wendral/placement/rounding.h"
#include "wendral/placement/route_speed.h"
#include "wendral/placement/terrain_findings.h"
#include "wendral/text/pyfmt.h"

namespace wendral::flight_common {

namespace {

// The indexes without repeats, ascending, joined with ", "; empty text for none.
std::pair<std::vector<std::int64_t>, std::string> index_list(const std::vector<std::int64_t>& indexes) {
  // The set drops repeats and sorts in one go, so {3, 1, 3} gives the vector {1, 3} and the text
  // "1, 3". Callers test the vector for emptiness before they use the text.
  const std::set<std::int64_t> unique(indexes.begin(), indexes.end());
  std::vector<std::int64_t> sorted(unique.begin(), unique.end());
  std::string text;
  for (std::int64_t i : sorted) text += (text.empty() ? "" : ", ") + std::to_string(i);
  return {sorted, text};
}

std::string two_decimals(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

}  // namespace

std::optional<json> _speed_over_max_record(const kestrix::Group& flight, double speed_kmh,
                                           std::optional<std::int64_t> waypoint_index,
                                           std::optional<std::string> waypoint_name, std::string_view source) {
  // A missing type id is looked up as empty text and a missing maximum becomes 0, which the next
  // line takes as "no maximum". That also keeps the division by max further down from dividing by
  // zero.
  const double max = airframe_max_kmh(flight_type_id(flight).value_or("")).value_or(0);
  // The comparison goes through exceeds_maximum rather than a plain >, so a speed written at
  // exactly the maximum and read back from m/s is not reported.
  if (max == 0 || !std::isfinite(speed_kmh) || !exceeds_maximum(speed_kmh, max)) return std::nullopt;
  const std::string airframe = airframe_word(flight);
  json r;
  r["code"] = "speed_above_airframe_maximum";
  r["message"] = whole_text(speed_kmh) + " km/h is above the " + airframe + "'s maximum of " + whole_text(max) +
                 " km/h. Written as asked -- DCS accepts it and the aircraft will simply fly as fast as it can.";
  r["requested_kmh"] = speed_kmh;
  r["airframe_max_kmh"] = whole(max);
  // The short form ends here. With an index, the fields set so far stay and the message is
  // overwritten below by one that names the waypoint.
  if (!waypoint_index) return r;
  const std::string name = waypoint_name.value_or("");
  // At 1200 km/h against a maximum of 600, the excess is 600 and the ratio 2, which the message
  // shows as "2.00x".
  const double over = one_decimal(speed_kmh - max);
  const double ratio = pyfmt::round(speed_kmh / max, 2);
  r["airframe"] = airframe;
  r["waypoint_index"] = *waypoint_index;
  r["waypoint_name"] = name;
  r["speed_kmh"] = one_decimal(speed_kmh);
  r["over_by_kmh"] = over;
  r["ratio_of_maximum"] = ratio;
  r["source"] = source;
  r["message"] = "waypoint " + std::to_string(*waypoint_index) + (name.empty() ? "" : " (" + name + ")") +
                 " is set to " + whole_text(speed_kmh) + " km/h; the " + airframe + "'s maximum is " +
                 whole_text(max) + " km/h -- " + two_decimals(ratio) + "x, over by " + whole_text(over) +
                 " km/h. Written as asked: DCS accepts the value and the aircraft flies as fast as it can, so the "
                 "route is valid; it simply will not hold the timing this speed implies.";
  return r;
}

std::optional<json> _speed_unverifiable_record(const kestrix::Group& flight,
                                               const std::vector<std::int64_t>& waypoint_indexes) {
  // airframe_word may throw. The advisory is then dropped, so that a failure to name the airframe
  // does not reach the code that is setting the speed.
  std::string airframe;
  try {
    airframe = airframe_word(flight);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // A flight whose maximum is known is left to _speed_over_max_record, so the same flight does not
  // get both kinds of record.
  if (airframe_max_kmh(flight_type_id(flight).value_or(""))) return std::nullopt;
  auto [sorted, text] = index_list(waypoint_indexes);
  if (sorted.empty()) return std::nullopt;
  json r;
  r["code"] = "speed_maximum_not_verifiable";
  r["airframe"] = airframe;
  r["waypoint_indexes"] = sorted;
  r["message"] = "The " + airframe +
                 "'s maximum speed cannot be verified -- DCS's readable data declares none for it -- so the speed set "
                 "on waypoint(s) " +
                 text +
                 " was written as asked without a check. The aircraft will fly that speed, or as fast as it can if the "
                 "speed is above its maximum.";
  return r;
}

std::optional<json> _ground_speed_not_held_record(std::string_view group_category,
                                                  const std::vector<std::int64_t>& waypoint_indexes) {
  // Planes and helicopters get nothing here, because their speeds are judged against an airframe
  // maximum by the other records.
  if (group_category != "ship" && group_category != "vehicle") return std::nullopt;
  auto [sorted, text] = index_list(waypoint_indexes);
  if (sorted.empty()) return std::nullopt;
  json r;
  r["code"] = "speed_maximum_not_held";
  r["category"] = group_category;
  r["waypoint_indexes"] = sorted;
  r["message"] = "The speed set on waypoint(s) " + text +
                 " was written as asked without a check against a maximum: this server does not hold a " +
                 std::string(group_category) + "'s maximum speed.";
  return r;
}

json _speeds_above_airframe_maximum(const kestrix::Group& flight) {
  // Starting from an explicit array makes a route without findings come back as [] and not as
  // null.
  json out = json::array();
  const std::vector<kestrix::TableRef> points = route_points::of(flight);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const kestrix::Table& p = *points[i];
    // A waypoint without a type is treated as a flying one and is still checked.
    if (auto type = text_field(p, "type"); type && on_the_ground_type(*type)) continue;
    // An absent speed and a stored 0 both count as no speed. Skipped points still advance i, so
    // reported indexes remain positions in the route.
    const std::optional<double> ms = number_field(p, "speed");
    if (!ms || *ms == 0) continue;
    const std::string name = text_field(p, "name").value_or("");
    // This test must come before the call below, which returns nothing for a speed that is not
    // finite and would let the waypoint pass in silence. NaN does get this far, since NaN == 0 is
    // false.
    if (!std::isfinite(*ms)) {
      json r;
      r["code"] = "speed_not_finite";
      r["waypoint_index"] = static_cast<std::int64_t>(i);
      r["waypoint_name"] = name;
      r["message"] = "waypoint " + std::to_string(i) + "'s stored speed is " + pyfmt::repr(*ms) +
                     ", which is not a speed, so it was not compared with the airframe's maximum. Nothing was "
                     "changed; set a speed on it to mend it.";
      out.push_back(r);
      continue;
    }
    // The route stores m/s, so a stored 250 is compared as 900 km/h. Passing the index selects the
    // long form of the record.
    if (auto r = _speed_over_max_record(flight, *ms * 3.6, static_cast<std::int64_t>(i), name, "route"))
      out.push_back(*r);
  }
  return out;
}

}  // namespace wendral::flight_common
