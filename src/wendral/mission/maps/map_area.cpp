// The map's area from its theatre record's bounds: top, left, bottom, right, each pair sorted here.
#include "wendral/mission/maps/map_area.h"

#include <algorithm>
#include <exception>

#include "wendral/gamedata/ed_airfield_data.h"

namespace wendral::map_area {

double Area::beyond(double x, double y) const { return std::max({x0 - x, x - x1, y0 - y, y - y1, 0.0}); }

std::string map_name(const kestrix::Mission& m) { return m.terrain ? m.terrain->name() : m.theatre; }

std::optional<Area> of(const kestrix::Mission& m) {
  const std::string map = map_name(m);
  if (map.empty()) return std::nullopt;
  const nlohmann::ordered_json* record = nullptr;
  try {
    record = ed_airfield_data::theatre_data(map);
  } catch (const std::exception&) {
  }
  if (!record || !record->contains("bounds")) return std::nullopt;
  const auto& bounds = (*record)["bounds"];
  if (!bounds.is_array() || bounds.size() != 4) return std::nullopt;
  for (const auto& b : bounds)
    if (!b.is_number()) return std::nullopt;
  const double top = bounds[0].get<double>(), left = bounds[1].get<double>(), bottom = bounds[2].get<double>(),
               right = bounds[3].get<double>();
  return Area{map, std::min(bottom, top), std::max(bottom, top), std::min(left, right), std::max(left, right)};
}

}  // namespace wendral::map_area
