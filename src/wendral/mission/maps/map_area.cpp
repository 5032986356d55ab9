// The map's area from its theatre record's bounds: top, left, bottom, right, each pair sorted here.
#include "wendral/mission/maps/map_area.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

#include "kestrix/drawings.h"
#include "kestrix/table_text.h"
#include "wendral/gamedata/ed_airfield_data.h"
#include "wendral/text/pyfmt.h"

namespace wendral::map_area {

// Measures how far map points lie outside the rectangle of a mission's map, and turns distances
// over the off-map margin into refusals or warning sentences. The rectangle comes from of(), and
// beyond() gives the distance that the other checks compare with the margin. A distance equal to
// the margin still passes. The refuse functions throw, while the zone, drawing and route functions
// return text for the caller to show. Where the area is unknown, on_map falls back to a fixed
// reach from the origin, and the refusals and warnings stay silent.
double Area::beyond(double x, double y) const { return std::max({x0 - x, x - x1, y0 - y, y - y1, 0.0}); }

std::string map_name(const kestrix::Mission& m) { return m.terrain ? m.terrain->name() : m.theatre; }

std::optional<Area> of(const kestrix::Mission& m) {
  const std::string map = map_name(m);
  if (map.empty()) return std::nullopt;
  // Stays null when the lookup throws, so a failed lookup and an absent record both end as an
  // unknown area instead of an error for the caller.
  const nlohmann::ordered_json* record = nullptr;
  try {
    record = ed_airfield_data::theatre_data(map);
  } catch (const std::exception&) {
  }
  if (!record || !record->contains("bounds")) return std::nullopt;
  const auto& bounds = (*record)["bounds"];
  if (!bounds.is_array() || bounds.size() != 4) return std::nullopt;
  // One side that is not a number drops the whole area, since get<double>() below would throw on
  // text or null.
  for (const auto& b : bounds)
    if (!b.is_number()) return std::nullopt;
  // Top and bottom are x (north), left and right are y (east). Bounds of 300000, -500000, -200000,
  // 400000 give x0 = -200000, x1 = 300000, y0 = -500000, y1 = 400000. The sorting matters because
  // beyond() would report inner points as outside if x0 were above x1.
  const double top = bounds[0].get<double>(), left = bounds[1].get<double>(), bottom = bounds[2].get<double>(),
               right = bounds[3].get<double>();
  return Area{map, std::min(bottom, top), std::max(bottom, top), std::min(left, right), std::max(left, right)};
}

bool on_map(const std::optional<Area>& area, double x, double y) {
  // Comes before the distance test because NaN does not compare, so a NaN coordinate could go
  // unnoticed in the maximum that beyond() takes.
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  if (!area) return std::fabs(x) <= NO_AREA_REACH_M && std::fabs(y) <= NO_AREA_REACH_M;
  return area->beyond(x, y) <= OFF_MAP_MARGIN_M;
}

std::vector<UnitOff> units_off_map(const std::optional<Area>& area, const kestrix::Group& group) {
  std::vector<UnitOff> out;
  const std::vector<kestrix::Unit> units = group.units();
  for (std::size_t i = 0; i < units.size(); ++i)
    if (auto p = units[i].position(); p && !on_map(area, p->first, p->second))
      out.push_back({i, units[i].name().value_or(""), p->first, p->second});
  return out;
}

std::string shown_whole(double v) {
  // The bound keeps the cast to a 64-bit integer in range; infinities, NaN and magnitudes from
  // 1e15 up are written as the double itself. A distance of 152.3 is shown as 152.
  return std::isfinite(v) && std::abs(v) < 1e15 ? pyfmt::repr(static_cast<std::int64_t>(pyfmt::round(v)))
                                                : pyfmt::repr(v);
}

std::string unit_words(std::size_t number, std::string_view group, std::string_view type) {
  return "Unit " + std::to_string(number) + " of " + pyfmt::repr(std::string(group)) + ", a " +
         pyfmt::repr(std::string(type));
}

void refuse_off_map(const kestrix::Mission& m, std::string_view unit, double x, double y, std::string_view mend,
                    std::string_view nothing) {
  // A point that is not finite returns without a refusal, although on_map counts it as off the
  // map, so a normal return does not prove the coordinates finite.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const std::optional<Area> area = of(m);
  // An unknown area counts as distance 0 and returns on the next line, which is why the message
  // can read area->map. With x1 = 300000, a point at x = 452300 inside the y range is 152300 m out
  // and is refused as 152 km.
  const double out = area ? area->beyond(x, y) : 0.0;
  if (out <= OFF_MAP_MARGIN_M) return;
  throw OffMapRefusal(std::string(unit) + ", would stand " + shown_whole(out / 1000.0) + " km outside the map at (x=" +
                      shown_whole(x) + ", y=" + shown_whole(y) + "): beyond the Mission Editor's area for " +
                      area->map + ", where ED's own missions go no more than " + std::to_string(ED_FURTHEST_KM) +
                      " km past it. " + std::string(mend) + " " + std::string(nothing));
}

std::optional<double> beyond_margin(const std::optional<Area>& area, double x, double y) {
  if (!area) return std::nullopt;
  const double d = area->beyond(x, y);
  // Written as a negated comparison so that a NaN distance gives none as well.
  if (!(d > OFF_MAP_MARGIN_M)) return std::nullopt;
  return d;
}

std::string off_map_warning(std::string_view subject, double beyond_m, std::string_view where, std::string_view map,
                            std::string_view noun) {
  return std::string(subject) + " is " + shown_whole(beyond_m / 1000.0) + " km outside the map: " +
         std::string(where) + " lies beyond the Mission Editor's area for " + std::string(map) +
         ", where ED's own missions go no more than " + std::to_string(ED_FURTHEST_KM) +
         " km past it. Check its coordinates -- latitude and longitude given the wrong way round put a " +
         std::string(noun) + " far off the map.";
}

std::vector<std::string> points_off_map(const kestrix::Mission& m, std::string_view group_name,
                                        const std::vector<kestrix::TableRef>& points, std::size_t first,
                                        std::size_t end) {
  std::vector<std::string> out;
  const std::optional<Area> area = of(m);
  if (!area) return out;
  // The end is cut to the number of points, so a caller may pass a larger one. The index stays
  // that of the whole route, so starting from 3 still names "its waypoint 3", and only index 0 is
  // "its start".
  for (std::size_t i = first; i < end && i < points.size(); ++i) {
    auto x = kestrix::as_number(points[i]->find("x")), y = kestrix::as_number(points[i]->find("y"));
    // A point lacking a numeric x or y is skipped but keeps its index, so the waypoints after it
    // are still numbered by their place in the route.
    if (!x || !y) continue;
    if (const std::optional<double> d = beyond_margin(area, *x, *y))
      out.push_back(off_map_warning("Group \"" + std::string(group_name) + "\"", *d,
                                    i == 0 ? std::string("its start") : "its waypoint " + std::to_string(i), area->map,
                                    "group"));
  }
  return out;
}

namespace {

// A point of a thing, named by the words a sentence gives it ("its centre", "its point 2"), at map x, y.
struct Place {
  std::string where;
  double x = 0, y = 0;
};

// The warning of the thing's place furthest off the map, or none when each lies on it or the map has no area.
std::optional<std::string> off_map_places(const std::optional<Area>& area, std::string_view subject,
                                          std::string_view noun, const std::vector<Place>& places) {
  // Points into the caller's places, which must outlive the search. The comparison below is
  // strict, so the earlier of two equally distant places is named; with a centre 120 km out and a
  // corner 180 km out, the corner is.
  const Place* worst = nullptr;
  double worst_d = 0;
  for (const Place& p : places)
    if (const std::optional<double> d = beyond_margin(area, p.x, p.y); d && (!worst || *d > worst_d)) {
      worst = &p;
      worst_d = *d;
    }
  // A place is picked only when beyond_margin gave a distance, which needs an area, so area holds
  // a value on the next line.
  if (!worst) return std::nullopt;
  return off_map_warning(subject, worst_d, worst->where, area->map, noun);
}

std::optional<std::pair<double, double>> xy_of(const kestrix::Table& t, const char* x, const char* y) {
  auto a = kestrix::as_number(t.find(x)), b = kestrix::as_number(t.find(y));
  if (!a || !b) return std::nullopt;
  return std::make_pair(*a, *b);
}

std::vector<Place> zone_places(const kestrix::Table& zone) {
  std::vector<Place> out;
  if (auto c = xy_of(zone, "x", "y")) out.push_back({"its centre", c->first, c->second});
  if (const kestrix::Table* corners = kestrix::child_table(&zone, "verticies")) {
    std::size_t n = 0;
    for (const kestrix::Entry& e : *corners)
      if (const kestrix::Table* v = e.value.table()) {
        // Counted before the coordinates are read, so a corner without them still uses up its
        // number: if corner 2 has no y, the next one is still "its corner 3".
        ++n;
        if (auto p = xy_of(*v, "x", "y")) out.push_back({"its corner " + std::to_string(n), p->first, p->second});
      }
  }
  return out;
}

std::vector<Place> drawing_places(const kestrix::Drawing& drawing) {
  std::vector<Place> out;
  const std::optional<kestrix::MapXY> anchor = drawing.position();
  // The points are offsets from the anchor, so without one none of them can be placed and the
  // drawing gives no warning.
  if (!anchor) return out;
  out.push_back({"its anchor", anchor->x, anchor->y});
  const std::vector<kestrix::MapXY> points = drawing.points();
  // An anchor at (1000, 2000) and a first offset of (50, -30) give "its point 1" at (1050, 1970).
  for (std::size_t i = 0; i < points.size(); ++i)
    out.push_back({"its point " + std::to_string(i + 1), anchor->x + points[i].x, anchor->y + points[i].y});
  return out;
}

}  // namespace

std::optional<std::string> zone_off_map(const std::optional<Area>& area, const kestrix::Table& zone) {
  return off_map_places(area, "Trigger zone \"" + kestrix::text_field(zone, "name").value_or("") + "\"", "zone",
                        zone_places(zone));
}

std::optional<std::string> drawing_off_map(const std::optional<Area>& area, const kestrix::Drawing& drawing) {
  return off_map_places(area, "Drawing \"" + kestrix::text_field(*drawing.node(), "name").value_or("") + "\"",
                        "drawing", drawing_places(drawing));
}

void refuse_units_off_map(const kestrix::Mission& m, const kestrix::Group& g, std::string_view mend,
                          std::string_view nothing) {
  const std::string name = g.name().value_or("");
  const std::vector<kestrix::Unit> units = g.units();
  // The first unit beyond the margin throws, so later ones are not looked at. Units without a
  // position are passed over but still counted in the numbering, which starts from 1.
  for (std::size_t i = 0; i < units.size(); ++i)
    if (auto p = units[i].position())
      refuse_off_map(m, unit_words(i + 1, name, kestrix::text_field(*units[i].node(), "type").value_or("")),
                     p->first, p->second, mend, nothing);
}

}  // namespace wendral::map_area
