// The Mission Editor's area of a map, from the map's theatre record, and how far a point lies beyond it: what
// the map-bounds check of the report and the builders' refusal of a unit far off the map share.
#pragma once

#include <optional>
#include <string>

#include "kestrix/mission.h"

namespace wendral::map_area {

// A point is off the map when it lies more than this beyond the area.
inline constexpr double OFF_MAP_MARGIN_M = 100000.0;
// How far past the area the game's own missions go, quoted in the sentences.
inline constexpr int ED_FURTHEST_KM = 28;

// The area in map metres: x (north) from x0 to x1, y (east) from y0 to y1; `map` is the name it is known by.
struct Area {
  std::string map;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  // How far the point lies beyond the area along the axis on which it is furthest out; 0 inside or on its edge.
  double beyond(double x, double y) const;
};

// The name of the mission's map: its terrain's, else the theatre it names.
std::string map_name(const kestrix::Mission& m);
// The area of the mission's map, or nothing when the map has no theatre record or the record no bounds.
std::optional<Area> of(const kestrix::Mission& m);

}  // namespace wendral::map_area
